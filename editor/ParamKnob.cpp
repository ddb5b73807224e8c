/*
 * Turns mouse input into normalised changes of one parameter and paints a rotary knob from the
 * parameter's current value. A press records the start value and opens the drag gesture through
 * the base class. Drags set values relative to that start inside the gesture, and the release
 * closes it. Wheel steps and resets join an open gesture when there is one; otherwise each makes
 * its own. Painting reads the value afresh each time, and the base class's poll decides when a
 * repaint is due.
 */
#include "ParamKnob.h"
#include "Palette.h"

#include <cmath>

namespace qarv::zoxt::ui
{
namespace
{
// The knob turns through +-2.35 rad around the top.
constexpr float travel = 2.35f;
} // namespace

ParamKnob::ParamKnob(MorvaneProcessor& p, const juce::String& id, const juce::String& labelText,
                     const juce::String& helpText)
    : ParamControl(p, id, labelText, helpText, "  (drag; double-click resets)", 66)
{
}

float ParamKnob::wheelStep(int numSteps)
{
    // Between 2 and 399 steps, one notch moves exactly one step: 5 steps give 1/4, so four notches
    // cross the whole range. Any other count falls back to 1% a notch.
    return numSteps >= 2 && numSteps <= 399 ? 1.0f / static_cast<float>(numSteps - 1) : 0.01f;
}

void ParamKnob::resetToDefault()
{
    if (parameter == nullptr)
        return;
    // Inside an open drag gesture (the second click of a double-click opened one) the reset
    // joins it instead of nesting a whole gesture in it.
    setNormalised(parameter->getDefaultValue(), gestureOpen);
}

void ParamKnob::mouseDown(const juce::MouseEvent& e)
{
    if (parameter == nullptr)
        return;
    // A right-click opens the menu and no gesture; drag and release skip popup clicks too.
    if (e.mods.isPopupMenu())
    {
        menu();
        return;
    }
    // Drags measure the total distance from the press, so the start value is kept rather than
    // adding increments.
    dragStart = parameter->getValue();
    beginDragGesture();
}

void ParamKnob::mouseDrag(const juce::MouseEvent& e)
{
    if (parameter == nullptr || e.mods.isPopupMenu())
        return;
    const float dx = static_cast<float>(e.getDistanceFromDragStartX());
    const float dy = static_cast<float>(e.getDistanceFromDragStartY());
    // 480 px right or 240 px up sweep the whole range; Shift is five times finer.
    const float v = e.mods.isShiftDown() ? dragStart + dx / 2400.0f - dy / 1200.0f
                                         : dragStart + dx / 480.0f - dy / 240.0f;
    setNormalised(v, true);
    flash();
}

void ParamKnob::mouseUp(const juce::MouseEvent& e)
{
    if (parameter == nullptr || e.mods.isPopupMenu())
        return;
    endDragGesture();
}

void ParamKnob::mouseDoubleClick(const juce::MouseEvent&)
{
    resetToDefault();
}

void ParamKnob::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (parameter == nullptr)
        return;
    float step = wheelStep(parameter->getNumSteps());
    // A positive deltaY (wheel up) raises the value; isReversed flips the direction.
    if (wheel.deltaY <= 0.0f)
        step = -step;
    if (wheel.isReversed)
        step = -step;
    setNormalised(parameter->getValue() + step, gestureOpen);
    flash();
}

void ParamKnob::menu()
{
    juce::PopupMenu m;
    m.addItem(1, "Reset to default");
    // The menu returns asynchronously and the knob may be gone by then; the callback checks the
    // SafePointer first.
    juce::Component::SafePointer<ParamKnob> safe(this);
    m.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [safe](int result) {
        if (result == 1 && safe != nullptr)
            safe->resetToDefault();
    });
}

void ParamKnob::paint(juce::Graphics& g)
{
    if (parameter == nullptr)
        return;
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // The bottom 30 px hold the two 14-px text rows; the arc's centre sits at radius + 2, leaving
    // a 2-px top margin.
    const float diameter = juce::jmin(h - 30.0f, w);
    const float radius = diameter * 0.5f;
    const float cx = w * 0.5f;
    const float kx = cx - radius;
    const float v = parameter->getValue();
    // 4.7 is twice the travel: v = 0 gives -2.35 rad, v = 0.5 gives 0 (straight up) and v = 1
    // gives +2.35.
    const float angle = 4.7f * v - travel;
    const bool active = isMouseOverOrDragging();
    const juce::PathStrokeType stroke(3.0f, juce::PathStrokeType::curved,
                                      juce::PathStrokeType::rounded);

    // The arc is drawn at radius - 2, so a smaller knob would give an arc of zero or negative
    // size.
    if (radius > 2.0f)
    {
        juce::Path track;
        track.addCentredArc(cx, radius + 2.0f, radius - 2.0f, radius - 2.0f, 0.0f, -travel, travel,
                            true);
        g.setColour(palette::rule);
        g.strokePath(track, stroke);

        // A bipolar parameter grows from the top; an empty arc draws nothing (a zero-length
        // arc would still leave the dot of its rounded end).
        const float start = parameter->getNormalisableRange().start < 0.0f ? 0.0f : -travel;
        if (std::abs(angle - start) > 1e-4f)
        {
            juce::Path value;
            value.addCentredArc(cx, radius + 2.0f, radius - 2.0f, radius - 2.0f, 0.0f, start,
                                angle, true);
            g.setColour(palette::accent);
            g.strokePath(value, stroke);
        }
    }

    // The body is 60% of the diameter, inset by 20%, so its centre (kx + 0.5·diameter, 2 + radius)
    // matches the arc's centre.
    const float size = juce::jmax(0.6f * diameter, 0.0f);
    const juce::Rectangle<float> body(kx + 0.2f * diameter, 2.0f + 0.2f * diameter, size, size);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff3a4552), body.getTopLeft(),
                                           juce::Colour(0xff161c23), body.getBottomRight(),
                                           false));
    g.fillEllipse(body);
    g.setColour(active ? palette::label : palette::rule);
    g.drawEllipse(body, 1.0f);

    const auto centre = body.getCentre();
    // Angles run clockwise from the top, and screen y grows downward, hence -cos. The pointer
    // spans 12% to 36% of the body size from the centre.
    const juce::Point<float> direction(std::sin(angle), -std::cos(angle));
    g.setColour(palette::text);
    g.drawLine(juce::Line<float>(centre + direction * (0.12f * size),
                                 centre + direction * (0.36f * size)),
               2.0f);

    g.setFont(juce::Font(12.0f));
    g.setColour(palette::label);
    // The label row sits 28 px above the bottom and the value row 14 px above it; the value turns
    // accent-coloured while hovered or dragged.
    g.drawText(label, 0, getHeight() - 28, getWidth(), 14, juce::Justification::centred, true);
    g.setColour(active ? palette::accent : palette::text);
    g.drawText(parameter->getCurrentValueAsText(), 0, getHeight() - 14, getWidth(), 14,
               juce::Justification::centred, true);
}

} // namespace qarv::zoxt::ui
