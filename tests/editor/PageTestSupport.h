#pragma once

#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Shared by the page tests.
namespace pagetest
{

// Answers an open modal dialog and waits until the framework has run its callback and
// removed it.
inline bool answer(juce::Component* dialog, int result)
{
    if (dialog == nullptr)
        return false;
    juce::Component::SafePointer<juce::Component> open(dialog);
    dialog->exitModalState(result);
    return morvane_test::pumpMessagesUntil([&] { return open == nullptr; });
}

// The colour at a point of a component painted on its own.
inline juce::uint32 pixelOf(juce::Component& component, juce::Point<int> at)
{
    const auto image = component.createComponentSnapshot({at.x, at.y, 1, 1}, false, 1.0f);
    return image.getPixelAt(0, 0).getARGB();
}

// Whether a colour read back matches the expected one within rounding (one or two steps per
// channel).
inline bool closeTo(juce::uint32 argb, juce::Colour expected, int tolerance = 2)
{
    const juce::Colour c(argb);
    return std::abs(c.getRed() - expected.getRed()) <= tolerance
           && std::abs(c.getGreen() - expected.getGreen()) <= tolerance
           && std::abs(c.getBlue() - expected.getBlue()) <= tolerance;
}

} // namespace pagetest
