// The manual's vowel recipes, done on the Fseq page as a reader would: with the choir preset
// loaded, type the letters and numbers the manual gives, pick the voice and breath, click
// Create Fseq. What the manual promises must then hold: the sequence fits into its 512 frames
// with its last letter whole and looping while the keys are held, playback is on, and the page
// names the sequence as its own.
#include "FseqPage.h"
#include "HelpBus.h"
#include "MessagePump.h"
#include "MorvaneProcessor.h"
#include "ProcessorTestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using qarv::zoxt::ui::FseqPage;
using qarv::zoxt::ui::helpBus;

namespace
{
constexpr int vowelChoir = 4; // "Vowel Choir", program 005
constexpr int framesPerSecond = 126;
constexpr int highVoice = 2;
constexpr int breathy = 2;

struct Recipe
{
    const char* vowels;
    const char* seconds;
    int frames; // letters times their frames
};
} // namespace

TEST(ManualRecipes, TypedVowelsFitOneSequenceAndLoopTheirLastLetter)
{
    const Recipe recipes[] = {{"aoeoa", "0.8", 5 * 101}, {"ya-ya-ya-", "0.15", 9 * 19}};
    for (const auto& recipe : recipes)
    {
        MorvaneProcessor processor;
        processor.loadPreset(vowelChoir);
        ASSERT_EQ(processor.presetName.get(), "Vowel Choir");
        FseqPage page(processor);
        page.setBounds(0, 0, 1600, 720);
        page.refresh();
        juce::String lcd;
        helpBus().lcd = [&lcd](const juce::String& name, const juce::String& value) {
            lcd = name + "=" + value;
        };

        page.getVowelsEditor().setText(recipe.vowels, true);
        page.getPitchEditor().setText("130", true);
        page.getSecondsEditor().setText(recipe.seconds, true);
        page.getVoiceBox().setSelectedId(highVoice);
        page.getBreathBox().setSelectedId(breathy);
        page.getCreateButton().triggerClick();
        morvane_test::pumpMessagesUntil([&] { return processor.getFseqRef().isEmpty(); });
        helpBus().lcd = nullptr;

        const auto& fseq = processor.currentFseq;
        const int perLetter = recipe.frames / static_cast<int>(std::strlen(recipe.vowels));
        EXPECT_EQ(static_cast<int>(fseq.frames.size()), recipe.frames) << recipe.vowels;
        EXPECT_LE(fseq.frames.size(), 512u);
        EXPECT_NEAR(perLetter, std::atof(recipe.seconds) * framesPerSecond, 0.5);
        EXPECT_EQ(fseq.loopEnd, recipe.frames - 1) << recipe.vowels;
        EXPECT_EQ(fseq.loopEnd - fseq.loopStart + 1, perLetter) << recipe.vowels;
        // The sequence is named after the first eight letters.
        const auto name = juce::String(recipe.vowels).substring(0, 8);
        EXPECT_EQ(juce::String(fseq.name), name);
        EXPECT_EQ(morvane_test::plainValue(processor, "fseq"), 1.0f);
        EXPECT_EQ(morvane_test::plainValue(processor, "fseq_loop"), 0.0f) << "Loop is From Fseq";
        EXPECT_EQ(lcd, "Fseq=" + name);

        page.refresh();
        EXPECT_EQ(page.getSourceBox().getText(), name + " (own)");
    }
}
