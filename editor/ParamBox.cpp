/*
 * Binds a labelled box to one host parameter through ParamControl, which supplies the attachment,
 * the gesture pair, clamped and snapped writes, and flash to the LCD. mouseDown sorts parameters
 * by kind, which isChoice fixes at construction. A two-choice parameter toggles, a parameter with
 * other choices opens a menu, and a numeric one starts a drag. A drag runs inside beginDragGesture
 * and endDragGesture. The wheel and double-click join a gesture that is already open, or else make
 * a complete one of their own.
 */
#include "ParamBox.h"
#include "Palette.h"

namespace qarv::zoxt::ui
{

// No hint is given, and the value is polled every 100 ms. A missing parameter makes isChoice
// false.
ParamBox::ParamBox(MorvaneProcessor& p, const juce::String& id, const juce::String& labelText,
                   const juce::String& helpText)
    : ParamControl(p, id, labelText, helpText, {}, 100),
      isChoice(dynamic_cast<juce::AudioParameterChoice*>(parameter) != nullptr)
{
}

int ParamBox::effectiveSteps(int numSteps)
{
    // Counts below 3 are read as 2, so numSteps - 1 is at least 1 and the drag and wheel divisions
    // never divide by zero.
    return numSteps < 3 ? 2 : numSteps;
}

bool ParamBox::isTwoChoice() const
{
    const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(parameter);
    return choice != nullptr && choice->choices.size() == 2;
}

void ParamBox::mouseDown(const juce::MouseEvent&)
{
    if (parameter == nullptr)
        return;
    if (isTwoChoice())
    {
        // Values above 0.5 go to choice 0 and all others go to choice 1, each as one complete
        // gesture.
        attachment->setValueAsCompleteGesture(parameter->getValue() > 0.5f ? 0.0f : 1.0f);
        flash();
        return;
    }
    if (isChoice)
    {
        choiceMenu();
        return;
    }
    // The drag is measured from the normalised value at the press.
    dragStart = parameter->getValue();
    beginDragGesture();
}

void ParamBox::choiceMenu()
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter);
    juce::PopupMenu m;
    for (int i = 0; i < choice->choices.size(); ++i)
        m.addItem(i + 1, choice->choices[i], true, i == choice->getIndex());
    juce::Component::SafePointer<ParamBox> safe(this);
    m.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [safe](int result) {
        if (result <= 0 || safe == nullptr || safe->parameter == nullptr)
            return;
        safe->attachment->setValueAsCompleteGesture(static_cast<float>(result - 1));
        safe->flash();
    });
}

void ParamBox::mouseDrag(const juce::MouseEvent& e)
{
    if (parameter == nullptr || isChoice)
        return;
    // With 11 steps e1 is 10, so dragging up 40 px adds 40 / (10 * 4) = 1.0, the whole range,
    // which is 4 px a step. setNormalised clamps and snaps the result.
    const float e1 = static_cast<float>(effectiveSteps(parameter->getNumSteps()) - 1);
    const float dy = static_cast<float>(e.getDistanceFromDragStartY());
    // 4 px a step upward, 16 with Shift.
    const float v = dragStart - dy / (e1 * (e.mods.isShiftDown() ? 16.0f : 4.0f));
    setNormalised(v, true);
    flash();
}

void ParamBox::mouseUp(const juce::MouseEvent&)
{
    if (parameter == nullptr || isChoice)
        return;
    // Closes the gesture that mouseDown opened for a numeric parameter.
    endDragGesture();
}

void ParamBox::mouseDoubleClick(const juce::MouseEvent&)
{
    if (parameter == nullptr || isChoice)
        return;
    // The second click opened a drag gesture: the reset joins it rather than nesting.
    setNormalised(parameter->getDefaultValue(), gestureOpen);
}

void ParamBox::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (parameter == nullptr)
        return;
    const float step = 1.0f / static_cast<float>(effectiveSteps(parameter->getNumSteps()) - 1);
    // Only the sign of deltaY counts: each event moves exactly one step, up for a positive delta.
    const float v = parameter->getValue() + (wheel.deltaY > 0.0f ? step : -step);
    setNormalised(v, gestureOpen);
    flash();
}

void ParamBox::paint(juce::Graphics& g)
{
    if (parameter == nullptr)
        return;
    const int w = getWidth();
    const int h = getHeight();
    const int lh = juce::jmin(h, 16);
    g.setFont(juce::Font(12.0f));
    g.setColour(palette::label);
    g.drawText(label, 0, 0, w, lh, juce::Justification::centredLeft, true);

    const float y0 = static_cast<float>(lh + 1);
    // The box height is zero when the component is too short for the 16 px label plus its margins.
    const float bh = h - lh - 2 >= 1 ? static_cast<float>(h - lh - 2) : 0.0f;
    const float bw = static_cast<float>(juce::jmax(w, 0));
    g.setColour(palette::fieldBox);
    g.fillRoundedRectangle(0.0f, y0, bw, bh, 4.0f);
    g.setColour(isMouseOverOrDragging() ? palette::label : palette::rule);
    g.drawRoundedRectangle(0.5f, y0 + 0.5f, juce::jmax(bw - 1.0f, 0.0f),
                           juce::jmax(bh - 1.0f, 0.0f), 4.0f, 1.0f);

    const bool twoChoice = isTwoChoice();
    g.setFont(juce::Font(14.0f, juce::Font::bold));
    // The off value of a two-choice parameter is drawn in the label colour and the on value in the
    // accent colour.
    g.setColour(twoChoice && parameter->getValue() <= 0.5f ? palette::label : palette::accent);
    g.drawText(parameter->getCurrentValueAsText(), 8, lh + 1, juce::jmax(w - 16, 0),
               static_cast<int>(bh), juce::Justification::centredLeft, true);

    if (isChoice && !twoChoice)
    {
        juce::Path arrow;
        // A small downward triangle near the right edge marks parameters that open a menu.
        arrow.addTriangle(bw - 16.0f, y0 + bh * 0.5f - 2.0f, bw - 8.0f, y0 + bh * 0.5f - 2.0f,
                          bw - 12.0f, y0 + bh * 0.5f + 3.0f);
        g.setColour(palette::label);
        g.fillPath(arrow);
    }
}

} // namespace qarv::zoxt::ui
