#pragma once

#include "ScopedEnv.h"

#include <juce_core/juce_core.h>

// The user preset folder of the processors a test makes. Each processor reads the folder that
// MORVANE_PRESET_DIR names when it is made; the tests point it at folders of their own, so that
// no user's presets take part and no save reaches the real folder.
namespace morvane_test
{

// A fresh, empty folder that goes away, with everything in it, with the test.
struct TempFolder
{
    TempFolder() { file.getFile().createDirectory(); }
    ~TempFolder() { file.getFile().deleteRecursively(); }
    juce::File get() const { return file.getFile(); }
    juce::TemporaryFile file;
};

// Points the user preset folder somewhere else while it lives, and back afterwards (to the
// runner's own folder, not to the user's).
class ScopedPresetFolder
{
public:
    explicit ScopedPresetFolder(const juce::File& folder)
        : path(folder.getFullPathName().toStdString())
    {
    }

private:
    const std::string path;
    const ScopedEnv variable{"MORVANE_PRESET_DIR", path.c_str()};
};

// The test runner's own empty user preset folder, for every processor made while it lives.
class EmptyPresetFolder
{
private:
    TempFolder folder;
    ScopedPresetFolder pointed{folder.get()};
};

} // namespace morvane_test
