#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class MorvaneProcessor;

namespace qarv::zoxt::ui
{

// What a control bound to one host parameter by id does whatever it looks like: it finds the
// parameter, attaches to it, keeps the host gesture of a drag open from mouse-down to mouse-up
// (and closes it should the control go in the middle of one), repaints when the value changes
// from anywhere, flashes the value on the LCD and shows its help while the mouse is over it.
// Message thread only. An id that names no parameter gives a blank control that ignores all
// input: subclasses return early while parameter is null.
class ParamControl : public juce::Component, private juce::Timer
{
public:
    ~ParamControl() override;

    juce::RangedAudioParameter* getParameter() const { return parameter; }

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

protected:
    // helpHint is added to the help text (how to work the control); pollMs is how often the
    // value is compared with what was last drawn.
    ParamControl(MorvaneProcessor& processor, const juce::String& paramId,
                 const juce::String& label, const juce::String& help, const juce::String& helpHint,
                 int pollMs);

    // Opens the drag gesture unless one is open already.
    void beginDragGesture();
    // Closes the drag gesture if one is open.
    void endDragGesture();
    // Sets a normalised value (clamped, then snapped to a legal value): as part of the open
    // drag gesture when asGesturePart, else as a gesture of its own.
    void setNormalised(float normalised, bool asGesturePart);
    // Shows the label and the current value text on the LCD.
    void flash();

    const juce::String label;
    juce::RangedAudioParameter* const parameter;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    // A drag gesture is open between mouseDown and mouseUp; a reset inside it joins it.
    bool gestureOpen = false;

private:
    void timerCallback() override;

    const juce::String help;
    const juce::String helpHint;
    float shownValue = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParamControl)
};

} // namespace qarv::zoxt::ui
