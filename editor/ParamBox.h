#pragma once

#include "ParamControl.h"

namespace qarv::zoxt::ui
{

// A labelled value box bound to one host parameter by id: a click toggles a two-choice
// parameter, opens the choices of any other choice parameter, and starts a vertical drag of a
// numeric one (4 px a step, 16 with Shift). The wheel steps every kind. Every change goes
// through a parameter attachment inside a host gesture. Message thread only. An id that names
// no parameter gives a blank control that ignores all input.
class ParamBox : public ParamControl
{
public:
    ParamBox(MorvaneProcessor& processor, const juce::String& paramId, const juce::String& label,
             const juce::String& help);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    // The step count a drag and the wheel work with: at least 2.
    static int effectiveSteps(int numSteps);

private:
    bool isTwoChoice() const;
    void choiceMenu();

    const bool isChoice;
    float dragStart = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParamBox)
};

} // namespace qarv::zoxt::ui
