#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace morvane_test
{

// An empty user preset folder of the test run's own, named to every processor made while it
// lives (MORVANE_PRESET_DIR): no user's presets take part, and the tests' saves never reach the
// real folder. Removed with everything saved in it when it goes.
class EmptyPresetFolder
{
public:
    EmptyPresetFolder()
    {
        folder.getFile().createDirectory();
        const auto path = folder.getFile().getFullPathName();
#if defined(_WIN32)
        _putenv_s("MORVANE_PRESET_DIR", path.toRawUTF8());
#else
        setenv("MORVANE_PRESET_DIR", path.toRawUTF8(), 1);
#endif
    }

    ~EmptyPresetFolder() { folder.getFile().deleteRecursively(); }

private:
    juce::TemporaryFile folder;

    JUCE_DECLARE_NON_COPYABLE(EmptyPresetFolder)
};

} // namespace morvane_test
