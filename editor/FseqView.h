#pragma once

#include "Layer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>

class MorvaneProcessor;

namespace qarv::zoxt
{
struct FseqFrame;
}

namespace qarv::zoxt::ui
{

// The LCD-style display of the current Formant Sequence: voiced formant tracks as lines whose
// weight follows their level, unvoiced ones as dots, the pitch in a strip below, the name and
// frame count, the loop region, the playhead and a readout of the frame under the mouse.
// Dragging edits the loop through the fseq_loop, fseq_lp_start and fseq_lp_end parameters.
// The sequence itself is drawn on a cached layer; loop, playhead and readout on a live one that
// the 33 ms timer repaints only where something moved. Message thread.
class FseqView : public juce::Component, private juce::Timer
{
public:
    // The loop as the player will use it: mode 0 "From Fseq", 1 "One-way", 2 "Round".
    struct LoopRange
    {
        int mode = -1, start = -1, end = -1;
        bool operator==(const LoopRange& o) const
        {
            return mode == o.mode && start == o.start && end == o.end;
        }
        bool operator!=(const LoopRange& o) const { return !(*this == o); }
    };

    static constexpr float plotLeft = 14.0f;
    static constexpr float formantTop = 30.0f;
    // A press closer than this (in pixels) to a loop edge grabs that edge.
    static constexpr float edgeGrabPixels = 8.0f;

    explicit FseqView(MorvaneProcessor& processor);
    ~FseqView() override;

    void refresh();
    void resized() override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    // One timer step: follows sequence, loop and playhead changes.
    void tick();

    int frameAtX(float x) const;
    LoopRange loopRange() const;
    void paintGrid(juce::Graphics& g);
    void paintLive(juce::Graphics& g);

    // Geometry for the current size and sequence.
    float plotWidth() const;
    float xOfFrame(float frame) const;
    float pitchStripHeight() const;
    float formantHeight() const;
    // Every drawn frame is a multiple of this step, about one frame per pixel column.
    int decimationStep() const;

    int getHoverFrame() const { return hoverFrame; }
    int getDragMode() const { return dragMode; }
    float getShownPlayhead() const { return shownPlayhead; }

private:
    void timerCallback() override { tick(); }
    int frameCount() const;
    float bandY(float hz) const;
    float pitchY(float hz) const;
    float readParam(const char* id) const;
    void repaintPlayheadStrip(float position);

    MorvaneProcessor& processor;
    float shownPlayhead = -1.0f;
    int hoverFrame = -1;
    int dragMode = -1;
    int dragAnchor = 0;
    LoopRange shownLoop;
    const FseqFrame* shownFrames = nullptr;
    std::size_t shownFrameCount = 0;
    Layer gridLayer{true};
    Layer liveLayer{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FseqView)
};

} // namespace qarv::zoxt::ui
