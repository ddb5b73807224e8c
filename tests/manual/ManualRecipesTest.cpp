// The manual's vowel recipes, done on the Fseq page as a reader would: with the choir preset
// loaded, type into the fields exactly what the recipe in each language writes for them, pick
// the voice and breath, click Create Fseq. What the manual promises must then hold: the
// sequence fits into its 512 frames with its last letter whole and looping while the keys are
// held, playback is on, and the page names the sequence as its own.
#include "EmbeddedManual.h"
#include "FseqPage.h"
#include "HelpBus.h"
#include "MessagePump.h"
#include "MorvaneProcessor.h"
#include "ProcessorTestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using qarv::manual::MarkdownBlock;
using qarv::manual::MarkdownSpan;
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
    const char* language;
    const char* vowels;
    int frames; // letters times their frames
};

// The first block of the text that shows these letters as code: the recipe step that has the
// reader type them.
const MarkdownBlock* recipeOf(const std::vector<MarkdownBlock>& blocks, const juce::String& vowels)
{
    for (const auto& block : blocks)
        for (const auto& span : block.spans)
            if (span.code && span.text == vowels)
                return &block;
    return nullptr;
}

// What the recipe has the reader type into a field: the first code span after the field's
// name in bold. Empty when the recipe leaves the field as it is.
juce::String typedInto(const MarkdownBlock& recipe, const char* field)
{
    bool named = false;
    for (const auto& span : recipe.spans)
    {
        if (span.bold && span.text == field)
            named = true;
        else if (named && span.code)
            return span.text;
    }
    return {};
}

// The first code span after the code span that reads text, in the same block: what a note
// says a typed text turns into. Empty when there is none.
juce::String codeAfter(const MarkdownBlock& block, const juce::String& text)
{
    bool seen = false;
    for (const auto& span : block.spans)
    {
        if (!span.code)
            continue;
        if (seen)
            return span.text;
        seen = span.text == text;
    }
    return {};
}

// Replaces the text as keys would: whatever the field refuses to take is dropped.
void type(juce::TextEditor& editor, const juce::String& text)
{
    editor.selectAll();
    editor.insertTextAtCaret(text);
}
} // namespace

TEST(ManualRecipes, TypedVowelsFitOneSequenceAndLoopTheirLastLetter)
{
    const Recipe recipes[] = {{"en", "aoeoa", 5 * 101},
                              {"en", "ya-ya-ya-", 9 * 19},
                              {"es", "aoeoa", 5 * 101},
                              {"es", "ya-ya-ya-", 9 * 19}};
    for (const auto& recipe : recipes)
    {
        SCOPED_TRACE(juce::String(recipe.language) + " " + recipe.vowels);
        const auto blocks = manualtest::embeddedDocument(recipe.language);
        const auto* step = recipeOf(blocks, recipe.vowels);
        ASSERT_NE(step, nullptr);
        const auto seconds = typedInto(*step, "Seconds each");
        ASSERT_TRUE(seconds.isNotEmpty()) << "the recipe gives the seconds each letter lasts";
        const auto pitch = typedInto(*step, "Pitch Hz");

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

        type(page.getVowelsEditor(), recipe.vowels);
        if (pitch.isNotEmpty())
            type(page.getPitchEditor(), pitch);
        type(page.getSecondsEditor(), seconds);
        EXPECT_EQ(page.getSecondsEditor().getText(), seconds) << "the field takes it as written";
        page.getVoiceBox().setSelectedId(highVoice);
        page.getBreathBox().setSelectedId(breathy);
        page.getCreateButton().triggerClick();
        const bool created =
            morvane_test::pumpMessagesUntil([&] { return processor.getFseqRef().isEmpty(); });
        helpBus().lcd = nullptr;
        ASSERT_TRUE(created) << "Create Fseq made no sequence of its own; still playing "
                             << processor.getFseqRef();

        const auto& fseq = processor.currentFseq;
        const int perLetter = recipe.frames / static_cast<int>(std::strlen(recipe.vowels));
        EXPECT_EQ(static_cast<int>(fseq.frames.size()), recipe.frames);
        EXPECT_LE(fseq.frames.size(), 512u);
        EXPECT_NEAR(perLetter, seconds.getDoubleValue() * framesPerSecond, 0.5);
        EXPECT_EQ(fseq.loopEnd, recipe.frames - 1);
        EXPECT_EQ(fseq.loopEnd - fseq.loopStart + 1, perLetter);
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

// The Spanish recipe warns against a decimal comma. What it says must be what the page does
// with `0,8` typed as keys: the field drops the comma and shows what the note names next, which
// the page takes as its largest value, 2 s a letter; the sequence is cut to the 512 frames it
// can hold, so it sings only the letters the note names after that and holds the last of them.
TEST(ManualRecipes, TheDecimalCommaNoteSaysWhatThePageMakesOfIt)
{
    const auto blocks = manualtest::embeddedDocument("es");
    const auto* note = recipeOf(blocks, "0,8");
    ASSERT_NE(note, nullptr);
    const auto shown = codeAfter(*note, "0,8");
    ASSERT_TRUE(shown.isNotEmpty()) << "the note shows what the field makes of it";
    juce::StringArray sung;
    for (auto letter = codeAfter(*note, shown); letter.isNotEmpty();
         letter = codeAfter(*note, letter))
        sung.add(letter);
    const auto pitch = typedInto(*note, "Pitch Hz");

    MorvaneProcessor processor;
    processor.loadPreset(vowelChoir);
    FseqPage page(processor);
    page.setBounds(0, 0, 1600, 720);
    page.refresh();
    type(page.getVowelsEditor(), "aoeoa");
    type(page.getPitchEditor(), pitch);
    type(page.getSecondsEditor(), "0,8");
    EXPECT_EQ(page.getSecondsEditor().getText(), shown);
    page.getCreateButton().triggerClick();
    ASSERT_TRUE(
        morvane_test::pumpMessagesUntil([&] { return processor.getFseqRef().isEmpty(); }))
        << "Create Fseq made no sequence of its own; still playing " << processor.getFseqRef();

    const auto sameFormants = [](const qarv::zoxt::FseqFrame& a, const qarv::zoxt::FseqFrame& b) {
        for (int i = 0; i < 8; ++i)
            if (a.voicedFreq[i] != b.voicedFreq[i] || a.voicedLevel[i] != b.voicedLevel[i]
                || a.unvoicedLevel[i] != b.unvoicedLevel[i])
                return false;
        return true;
    };
    // The same frames as the largest value typed as such, cut to what a sequence holds.
    const auto& fseq = processor.currentFseq;
    const auto longest = FseqPage::makeGeneratorFseq("aoeoa", pitch, "2", 1, 1);
    ASSERT_EQ(static_cast<int>(fseq.frames.size()), 512);
    ASSERT_EQ(fseq.frames.size(), longest.frames.size());
    for (size_t n = 0; n < fseq.frames.size(); ++n)
        ASSERT_TRUE(sameFormants(fseq.frames[n], longest.frames[n])) << "frame " << n;
    EXPECT_EQ(fseq.loopStart, 511) << "the last frame is held";
    EXPECT_EQ(fseq.loopEnd, 511);

    // Each letter the note names starts a letter of 2 s; the last one is the one held.
    constexpr int perLetter = 2 * framesPerSecond;
    ASSERT_EQ(sung.size(), (512 + perLetter - 1) / perLetter) << sung.joinIntoString(" ");
    for (int i = 0; i < sung.size(); ++i)
    {
        const auto alone = FseqPage::makeGeneratorFseq(sung[i], pitch, "2", 1, 1);
        EXPECT_TRUE(sameFormants(fseq.frames[static_cast<size_t>(i * perLetter)], alone.frames[0]))
            << sung[i];
    }
    const auto held = FseqPage::makeGeneratorFseq(sung[sung.size() - 1], pitch, "2", 1, 1);
    EXPECT_TRUE(sameFormants(fseq.frames.back(), held.frames[0]));
}
