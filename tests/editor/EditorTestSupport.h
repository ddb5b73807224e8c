#pragma once

#include "MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Shared by the editor tests: synthesised mouse events and wheel turns aimed at a component, as
// the framework would deliver them.
namespace editortest
{

inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position,
                                juce::Point<float> downPosition, int clicks = 1,
                                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                            &component, &component, now, downPosition, now, clicks,
                            position != downPosition);
}

inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position)
{
    return mouseAt(component, position, position);
}

// A wheel turn as the framework reports it (deltaY > 0 turns away from the user), neither
// smooth nor inertial.
inline juce::MouseWheelDetails wheelTurn(float deltaY, bool reversed = false, float deltaX = 0.0f)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaX = deltaX;
    wheel.deltaY = deltaY;
    wheel.isReversed = reversed;
    return wheel;
}

// A colour read back from a picture, compared as 0xAARRGGBB.
inline juce::uint32 argbAt(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB();
}

// Records the areas a component asks to have repainted, installed as its cached image (which
// the component then owns and deletes).
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        all = true;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.add(area);
        return true;
    }
    void releaseResources() override {}

    bool touched(juce::Rectangle<int> area) const { return all || areas.intersects(area); }
    void clear()
    {
        all = false;
        areas.clear();
    }

    bool all = false;
    juce::RectangleList<int> areas;
};

// Whether call() asks the component to repaint anything of area (in its own coordinates). A
// component repaints only while visible.
inline bool repaints(juce::Component& component, juce::Rectangle<int> area,
                     const std::function<void()>& call)
{
    auto* recorder = new RepaintRecorder;
    component.setCachedComponentImage(recorder);
    recorder->clear(); // installing it repaints everything, which does not count
    call();
    const bool touched = recorder->touched(area);
    component.setCachedComponentImage(nullptr); // deletes the recorder
    return touched;
}

// Closes every open pop-up menu and waits until their windows are gone (the framework deletes
// them from the message loop). Returns whether any was open.
inline bool closeMenus()
{
    const bool any = juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE(
        morvane_test::pumpMessagesUntil([] { return !juce::PopupMenu::dismissAllActiveMenus(); }))
        << "a pop-up menu stayed open";
    return any;
}

} // namespace editortest
