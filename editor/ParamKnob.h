#pragma once

#include "ParamControl.h"

namespace qarv::zoxt::ui
{

// A rotary knob bound to one host parameter by id, with its label and value text under it.
// Every change goes through a parameter attachment inside a host gesture, so automation
// records it. Drag up or right to turn it (Shift for five times finer), wheel to step,
// double-click or the right-click menu to reset. Message thread only. An id that names no
// parameter gives a blank control that ignores all input.
class ParamKnob : public ParamControl
{
public:
    ParamKnob(MorvaneProcessor& processor, const juce::String& paramId, const juce::String& label,
              const juce::String& help);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    // The normalised change of one wheel notch for a parameter of numSteps steps.
    static float wheelStep(int numSteps);

private:
    void menu();
    void resetToDefault();

    float dragStart = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParamKnob)
};

} // namespace qarv::zoxt::ui
