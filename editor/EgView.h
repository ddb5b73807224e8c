#pragma once

#include "EgModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class MorvaneProcessor;

namespace qarv::zoxt::ui
{

// One envelope of the edit voice as a line graph on an LCD panel. Dragging a break point left
// or right changes its segment's time, up or down its level; each change is written into the
// edit voice and published at once. The view keeps no copy of the envelope: every paint reads
// the voice through the model. Message thread.
class EgView : public juce::Component
{
public:
    static constexpr float plotLeft = 16.0f;
    static constexpr float plotTop = 30.0f;
    // A press within this distance (in pixels) of a point picks it.
    static constexpr float pickRadius = 9.0f;
    // Of the plot width, the part that shows the held sustain level.
    static constexpr float sustainZoneShare = 0.14f;

    EgView(MorvaneProcessor& processor, EgModel model);

    // Shows another envelope (another operator or side); every accessor is replaced.
    void setModel(EgModel newModel);
    const EgModel& getModel() const { return model; }

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // The start point and one point per segment, in pixels.
    std::vector<juce::Point<float>> points() const;
    float levelToY(int level) const;
    // The point within the pick radius of position (later points win), or -1.
    int hitTest(juce::Point<float> position) const;
    // Applies a drag of the grabbed point by dTime and dLevel from its values at the press,
    // and publishes the voice when that changed anything.
    void commitDrag(int dTime, int dLevel);

    // The readout of the grabbed or hovered point, as drawn top right; empty when none.
    juce::String readoutText() const;
    int getDragPoint() const { return dragPoint; }
    int getHoverPoint() const { return hoverPoint; }

private:
    float plotWidth() const;
    float plotHeight() const;
    float sustainZone() const;
    int activePoint() const;

    MorvaneProcessor* processor;
    EgModel model;
    int dragPoint = -1;
    int hoverPoint = -1;
    int dragStartTime = 0;
    int dragStartLevel = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EgView)
};

} // namespace qarv::zoxt::ui
