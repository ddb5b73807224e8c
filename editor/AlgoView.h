#pragma once

#include "AlgoLayout.h"
#include "Layer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MorvaneProcessor;

namespace qarv::zoxt::ui
{

// The edit voice's algorithm as a graph on an LCD panel. A click on an operator box selects it;
// a live view shows each voiced operator's output level as a small 60 dB meter in its box. The
// graph sits on a cached layer redrawn by refresh(); the meters on an uncached layer whose
// 66 ms timer repaints only the meters that moved. Message thread.
class AlgoView : public juce::Component, private juce::Timer
{
public:
    AlgoView(MorvaneProcessor& processor, bool live);
    ~AlgoView() override;

    // Called with the clicked operator 0..7.
    std::function<void(int)> onSelectOperator;
    int selectedOperator = 0;

    // Redraws graph and meters (after a voice change or a new selection).
    void refresh();
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    // One meter step, as the timer runs it.
    void tick();

    void paintGrid(juce::Graphics& g);
    void paintLive(juce::Graphics& g);

    // Where the graph goes for the current size, and its geometry there.
    juce::Rectangle<float> graphArea() const;
    AlgoGeometry geometry() const;
    float getShownLevel(int op) const { return shownLevels[op]; }

    // The share of the meter a level fills on the 60 dB scale; 0 when no meter is drawn.
    static float meterShare(float level);
    // "ALG 01" .. "ALG 88".
    static juce::String algorithmText(int algorithm);
    // "FB --", "FB OP1 7" (an operator feeding itself back) or "FB 1-3 7" (destination first).
    static juce::String feedbackText(int algorithm, int feedback);

private:
    void timerCallback() override { tick(); }
    int algorithm() const;

    MorvaneProcessor* processor;
    bool live;
    Layer gridLayer{true};
    Layer liveLayer{false};
    float shownLevels[8] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AlgoView)
};

} // namespace qarv::zoxt::ui
