#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class MorvaneProcessor;

namespace qarv::zoxt::ui
{

// A rotary knob bound to one host parameter by id, with its label and value text under it.
// Every change goes through a parameter attachment inside a host gesture, so automation
// records it. Drag up or right to turn it (Shift for five times finer), wheel to step,
// double-click or the right-click menu to reset. Message thread only. An id that names no
// parameter gives a blank control that ignores all input.
class ParamKnob : public juce::Component, private juce::Timer
{
public:
    ParamKnob(MorvaneProcessor& processor, const juce::String& paramId, const juce::String& label,
              const juce::String& help);
    ~ParamKnob() override;

    juce::RangedAudioParameter* getParameter() const { return parameter; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

    // The normalised change of one wheel notch for a parameter of numSteps steps.
    static float wheelStep(int numSteps);

private:
    void timerCallback() override;
    void menu();
    void resetToDefault();
    void setAsGesturePart(float normalised);
    void flash();

    MorvaneProcessor& processor;
    juce::String paramId;
    juce::String label;
    juce::String help;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    float dragStart = 0.0f;
    float shownValue = -1.0f;
    // A drag gesture is open between mouseDown and mouseUp; a reset inside it joins it.
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParamKnob)
};

} // namespace qarv::zoxt::ui
