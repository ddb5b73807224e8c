#pragma once

#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cmath>
#include <optional>
#include <string>

// Shared by the page tests.
namespace pagetest
{

// Points the user preset folder somewhere else for one test, and back afterwards.
class ScopedPresetFolder
{
public:
    explicit ScopedPresetFolder(const juce::File& folder)
    {
        if (const char* old = std::getenv("MORVANE_PRESET_DIR"))
            previous = old;
        set(folder.getFullPathName().toStdString());
    }
    ~ScopedPresetFolder()
    {
        if (previous.has_value())
            set(*previous);
    }

private:
    static void set(const std::string& path)
    {
#if defined(_WIN32)
        _putenv_s("MORVANE_PRESET_DIR", path.c_str());
#else
        setenv("MORVANE_PRESET_DIR", path.c_str(), 1);
#endif
    }
    std::optional<std::string> previous;
};

// A fresh, empty folder that goes away with the test.
struct TempFolder
{
    TempFolder() { file.getFile().createDirectory(); }
    ~TempFolder() { file.getFile().deleteRecursively(); }
    juce::File get() const { return file.getFile(); }
    juce::TemporaryFile file;
};

// Answers an open modal dialog and waits until the framework has run its callback and
// removed it.
inline bool answer(juce::Component* dialog, int result)
{
    if (dialog == nullptr)
        return false;
    juce::Component::SafePointer<juce::Component> open(dialog);
    dialog->exitModalState(result);
    return morvane_test::pumpMessagesUntil([&] { return open == nullptr; }, 5000);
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
