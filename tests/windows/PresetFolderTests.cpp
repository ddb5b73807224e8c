// Where user presets go on Windows and how preset names become Windows file names: things a
// Linux run cannot show (the roaming application-data folder, backslashes and the other
// characters Windows refuses in file names, wide-character paths).

#include "PresetLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <windows.h>

using namespace qarv::zoxt;

namespace
{
class WindowsPresetFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetEnvironmentVariableW(L"MORVANE_PRESET_DIR", nullptr);
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile(juce::String(juce::CharPointer_UTF8(
                         "Morvane Pr\xc3\xa4sets \xe2\x9c\x93")))
                     .getNonexistentSibling(false);
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};
} // namespace

TEST_F(WindowsPresetFolder, UserPresetsLiveInTheRoamingApplicationDataFolder)
{
    const juce::String appData = juce::SystemStats::getEnvironmentVariable("APPDATA", {});
    ASSERT_TRUE(appData.isNotEmpty());
    const auto expected = juce::File(appData).getChildFile("Pellicor\\Morvane\\Presets");
    EXPECT_EQ(userPresetFolder().getFullPathName(), expected.getFullPathName());
    EXPECT_TRUE(userPresetFolder().getFullPathName().containsIgnoreCase("\\Roaming\\"));
}

TEST_F(WindowsPresetFolder, PresetNamesBecomeLegalWindowsFileNamesAndReadBack)
{
    const juce::String names[] = {
        "Vox\\Lead",          "Bass: \"Deep\"",     "what?*",        "a/b|c<d>e",
        "Trailing dots...",   juce::String(juce::CharPointer_UTF8("Ch\xc5\x93ur \xe2\x99\xaa")),
    };
    for (const auto& name : names)
    {
        SCOPED_TRACE(name.toStdString());
        const auto target = userPresetFile(folder, name);
        EXPECT_EQ(target.getParentDirectory(), folder);
        EXPECT_FALSE(target.getFileName().containsAnyOf("\\/:*?\"<>|"));

        PresetData preset;
        preset.name = name;
        ASSERT_TRUE(writePresetFile(presetToJson(preset), target));
        // Saving again replaces the file in place (a rename over an existing file).
        ASSERT_TRUE(writePresetFile(presetToJson(preset), target));
        EXPECT_TRUE(target.existsAsFile());
    }

    const auto entries = readUserPresets(folder);
    ASSERT_EQ(entries.size(), std::size(names));
    for (const auto& name : names)
    {
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&name](const LibraryEntry& e) { return e.name == name; });
        EXPECT_NE(found, entries.end()) << name;
        if (found != entries.end())
            EXPECT_EQ(juce::File(found->file).getParentDirectory(), folder);
    }
}
