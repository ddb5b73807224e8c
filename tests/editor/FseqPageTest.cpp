/*
 * Tests of the Fseq page alone, laid out at 1600 by 720 against a reset processor. They check
 * where each control and card lands, the vowel sequence generator and the limits it puts on its
 * numbers, the character filters of the text boxes, and the source menu. They also cover export of
 * the current Fseq as a sysex file, including the replace question. The fixture sends
 * helpBus().lcd into its own lcd string so a test can see what the page announced, and clears that
 * hook in the destructor so no later test writes into a gone fixture. The temporary folder exists
 * only once a test creates it.
 */
#include "EditorTestSupport.h"
#include "FseqPage.h"
#include "FseqView.h"
#include "HelpBus.h"
#include "MessagePump.h"
#include "MorvaneProcessor.h"
#include "ParamBox.h"
#include "ParamKnob.h"
#include "ProcessorTestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

using namespace qarv::zoxt::ui;
using qarv::zoxt::Fseq;
using Rect = juce::Rectangle<int>;

namespace
{
// Each frame gets a 120 Hz pitch and one voiced formant at 700 Hz, level 100, and the loop ends on
// the last frame, so 10 frames give loopEnd 9.
Fseq sequenceOf(int frames, const char* name)
{
    Fseq fseq;
    fseq.name = name;
    fseq.frames.resize(static_cast<size_t>(frames));
    for (auto& frame : fseq.frames)
    {
        frame.pitch = 120.0f;
        frame.voicedFreq[0] = 700.0f;
        frame.voicedLevel[0] = 100;
    }
    fseq.loopEnd = frames - 1;
    return fseq;
}

class FseqPageTest : public ::testing::Test
{
protected:
    FseqPageTest()
    {
        viewtest::resetProcessor(processor);
        // Bounds come before refresh, and every position checked below assumes this 1600 by 720
        // size.
        page.setBounds(0, 0, 1600, 720);
        page.refresh();
        // Turns each name and value the page sends into "name=value", as in "Fseq=aeiou".
        helpBus().lcd = [this](const juce::String& name, const juce::String& value) {
            lcd = name + "=" + value;
        };
    }
    ~FseqPageTest() override
    {
        helpBus().lcd = nullptr;
        dir.deleteRecursively();
    }

    juce::String status() { return viewtest::statusText(processor); }

    MorvaneProcessor processor;
    FseqPage page{processor};
    juce::String lcd;
    juce::File dir = juce::File::createTempFile("fseqpage");
};
} // namespace

TEST_F(FseqPageTest, LaysOutViewAndCards)
{
    const std::pair<juce::Component*, Rect> placed[] = {
        {&page.getView(), {12, 12, 1576, 389}},
        {&page.getSourceBox(), {22, 447, 452, 30}},
        {&page.getAnalyzeButton(), {22, 487, 452, 30}},
        {&page.getImportButton(), {22, 525, 222, 30}},
        {&page.getExportButton(), {252, 525, 222, 30}},
        {&page.getVowelsEditor(), {506, 463, 438, 28}},
        {&page.getPitchEditor(), {506, 515, 215, 28}},
        {&page.getSecondsEditor(), {729, 515, 215, 28}},
        {&page.getVoiceBox(), {506, 551, 215, 28}},
        {&page.getBreathBox(), {729, 551, 215, 28}},
        {&page.getCreateButton(), {506, 589, 438, 32}},
        {&page.getSpeedKnob(), {976, 447, 90, 100}},
    };
    for (const auto& [component, bounds] : placed)
        EXPECT_EQ(component->getBounds(), bounds) << component->getName();
    // The three cards share one row from y 413 down to 708, 295 high.
    EXPECT_EQ(page.getSourceCard(), Rect(12, 413, 472, 295));
    EXPECT_EQ(page.getVowelCard(), Rect(496, 413, 458, 295));
    EXPECT_EQ(page.getPlaybackCard(), Rect(966, 413, 622, 295));
    EXPECT_EQ(page.getHintArea(), Rect(22, 565, 452, 137));

    // Ten boxes in three columns, the tenth alone in the fourth row.
    const char* const ids[] = {"fseq",           "fseq_smooth", "fseq_pitch",
                               "fseq_loop",      "fseq_start",  "fseq_lp_start",
                               "fseq_lp_end",    "fseq_vel_speed", "fseq_vel_level",
                               "fseq_delay"};
    ASSERT_EQ(page.getBoxes().size(), 10u);
    for (int i = 0; i < 10; ++i)
    {
        auto* box = page.getBoxes()[static_cast<size_t>(i)];
        ASSERT_NE(box->getParameter(), nullptr) << ids[i];
        EXPECT_EQ(box->getParameter()->getParameterID(), ids[i]);
        // Box i sits in column i % 3 and row i / 3, 170 and 48 apart, so the tenth box, index 9,
        // is alone at (1076, 591).
        EXPECT_EQ(box->getBounds(), Rect(1076 + 170 * (i % 3), 447 + 48 * (i / 3), 162, 40)) << i;
    }
    ASSERT_NE(page.getSpeedKnob().getParameter(), nullptr);
}

TEST_F(FseqPageTest, CreateWithTheDefaultsSingsAeiouAndTakesItsLoop)
{
    EXPECT_EQ(page.getVowelsEditor().getText(), "aeiou");
    EXPECT_EQ(page.getPitchEditor().getText(), "130");
    EXPECT_EQ(page.getSecondsEditor().getText(), "0.4");
    EXPECT_EQ(page.getVoiceBox().getSelectedId(), 1);
    EXPECT_EQ(page.getBreathBox().getSelectedId(), 1);
    // Set to 2 here to show that Create resets it: it reads 0 afterwards.
    morvane_test::setPlain(processor, "fseq_loop", 2.0f);

    page.getCreateButton().triggerClick();
    // Create delivers its sequence through the message loop, so the test pumps until frames
    // appear.
    ASSERT_TRUE(
        morvane_test::pumpMessagesUntil([&] { return !processor.currentFseq.frames.empty(); }))
        << "Create Fseq made no sequence";

    const auto& fseq = processor.currentFseq;
    EXPECT_EQ(fseq.name, "aeiou");
    // Five vowels of 50 frames each at the default 0.4 s; the last vowel, frames 200 to 249, is
    // the loop.
    EXPECT_EQ(fseq.frames.size(), 250u);
    EXPECT_EQ(fseq.loopStart, 200);
    EXPECT_EQ(fseq.loopEnd, 249);
    EXPECT_EQ(fseq.loopMode, 1);
    EXPECT_EQ(fseq.note, 48);
    EXPECT_FLOAT_EQ(fseq.frames[0].pitch, 130.0f);
    // An empty reference, since the new sequence belongs to the page and is no factory one.
    EXPECT_EQ(processor.getFseqRef(), "");
    EXPECT_EQ(morvane_test::plainValue(processor, "fseq"), 1.0f);
    EXPECT_EQ(morvane_test::plainValue(processor, "fseq_loop"), 0.0f);
    EXPECT_EQ(morvane_test::plainValue(processor, "fseq_lp_start"), 200.0f);
    EXPECT_EQ(morvane_test::plainValue(processor, "fseq_lp_end"), 249.0f);
    EXPECT_EQ(lcd, "Fseq=aeiou");

    // The menu names the new sequence as the page's own.
    page.refresh();
    EXPECT_EQ(page.getSourceBox().getText(), "aeiou (own)");
    // Id 0 means no menu item is selected; the box only shows the own sequence's name.
    EXPECT_EQ(page.getSourceBox().getSelectedId(), 0);
}

TEST_F(FseqPageTest, GeneratorClampsItsNumbers)
{
    struct Case
    {
        const char* pitch;
        const char* seconds;
        int voice;
        float wantedPitch;
        size_t wantedFrames; // for five vowels
        int loopStart, loopEnd;
    };
    // The last vowel loops. A sequence cut to 512 frames keeps what is left of that loop: the
    // frames from its start on (103 frames a vowel), or only the last frame when the whole loop
    // was cut away (252 frames a vowel).
    const Case cases[] = {
        {"20", "0.4", 1, 50.0f, 250, 200, 249},     {"9999", "0.4", 1, 600.0f, 250, 200, 249},
        {"9999", "0.4", 2, 1080.0f, 250, 200, 249}, {"130", "0.4", 2, 234.0f, 250, 200, 249},
        {"abc", "0.4", 1, 50.0f, 250, 200, 249},    {"130", "0", 1, 130.0f, 30, 24, 29},
        {"130", "", 1, 130.0f, 30, 24, 29},         {"130", "5", 1, 130.0f, 512, 511, 511},
        {"130", "2", 1, 130.0f, 512, 511, 511},     {"130", "0.82", 1, 130.0f, 512, 412, 511},
    };
    for (const auto& c : cases)
    {
        const auto fseq = FseqPage::makeGeneratorFseq("aeiou", c.pitch, c.seconds, c.voice, 1);
        ASSERT_FALSE(fseq.frames.empty()) << c.pitch << " " << c.seconds;
        EXPECT_NEAR(fseq.frames[0].pitch, c.wantedPitch, 0.01f) << c.pitch << " " << c.voice;
        EXPECT_EQ(fseq.frames.size(), c.wantedFrames) << c.seconds;
        EXPECT_EQ(fseq.loopStart, c.loopStart) << c.seconds;
        EXPECT_EQ(fseq.loopEnd, c.loopEnd) << c.seconds;
    }

    // The high voice moves the formants up; breath brings the noise bands in.
    const auto low = FseqPage::makeGeneratorFseq("a", "130", "0.4", 1, 1);
    const auto high = FseqPage::makeGeneratorFseq("a", "130", "0.4", 2, 1);
    // The high voice moves the first formant up by a factor of 1.17.
    EXPECT_NEAR(high.frames[0].voicedFreq[0] / low.frames[0].voicedFreq[0], 1.17f, 1e-4f);
    int noise[3] = {};
    for (int breath = 1; breath <= 3; ++breath)
        noise[breath - 1] =
            FseqPage::makeGeneratorFseq("a", "130", "0.4", 1, breath).frames[0].unvoicedLevel[0];
    // Breath 1 adds no noise, and each further step adds more.
    EXPECT_EQ(noise[0], 0);
    EXPECT_GT(noise[1], 0);
    EXPECT_GT(noise[2], noise[1]);

    // Blank vowels make nothing; the name is the first eight vowels.
    EXPECT_TRUE(FseqPage::makeGeneratorFseq("  ", "130", "0.4", 1, 1).frames.empty());
    // Surrounding spaces are dropped, and of the ten vowels only the first eight name the
    // sequence.
    EXPECT_EQ(FseqPage::makeGeneratorFseq(" aeiouaeiou ", "130", "0.05", 1, 1).name, "aeiouaei");
}

TEST_F(FseqPageTest, TextBoxesRefuseWhatTheyCannotRead)
{
    // Pitch keeps at most four characters, all digits, so the dot in "1x2.5" goes too; seconds
    // keeps the dot; vowels drops unknown letters and spaces and keeps at most 24.
    const std::tuple<juce::TextEditor*, const char*, const char*> cases[] = {
        {&page.getPitchEditor(), "12345", "1234"},
        {&page.getPitchEditor(), "1x2.5", "125"},
        {&page.getSecondsEditor(), "0.25s9", "0.25"},
        {&page.getVowelsEditor(), "aXe iQo", "aeio"},
        {&page.getVowelsEditor(), "aeiouymaeiouymaeiouymaeiou", "aeiouymaeiouymaeiouymaei"},
    };
    for (const auto& [editor, typed, kept] : cases)
    {
        // Cleared without a notification, so each case types into an empty box.
        editor->setText({}, false);
        editor->insertTextAtCaret(typed);
        EXPECT_EQ(editor->getText(), kept) << typed;
    }
}

TEST_F(FseqPageTest, BlankVowelsChangeNothing)
{
    page.getVowelsEditor().setText({}, false);
    page.createVowelFseq();
    EXPECT_TRUE(processor.currentFseq.frames.empty());
    // Playback stays off and nothing is announced, so a blank create changes no state.
    EXPECT_EQ(morvane_test::plainValue(processor, "fseq"), 0.0f);
    EXPECT_TRUE(lcd.isEmpty());
}

TEST_F(FseqPageTest, SourceMenuListsFactorySequencesAndSwitchesPlaybackOn)
{
    ASSERT_GE(processor.factoryFseqs.size(), 2u);
    // One menu item per factory sequence; the ids start at 1, so id 2 is factoryFseqs[1].
    EXPECT_EQ(page.getSourceBox().getNumItems(), static_cast<int>(processor.factoryFseqs.size()));
    EXPECT_EQ(page.getSourceBox().getText(), "No Fseq");

    // Synchronous notification, so the choice has taken effect when the checks below run.
    page.getSourceBox().setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(processor.getFseqRef(), juce::String(processor.factoryFseqs[1].name));
    EXPECT_EQ(morvane_test::plainValue(processor, "fseq"), 1.0f);
    page.refresh();
    EXPECT_EQ(page.getSourceBox().getSelectedId(), 2);

    processor.setFseq(sequenceOf(10, "Talk"), {});
    page.refresh();
    EXPECT_EQ(page.getSourceBox().getText(), "Talk (own)");
    EXPECT_EQ(page.getSourceBox().getSelectedId(), 0);
}

TEST_F(FseqPageTest, ExportWritesASequenceBulkUnderTheNameReallyWritten)
{
    ASSERT_TRUE(dir.createDirectory());
    processor.setFseq(sequenceOf(256, "Talk"), {});

    // A name without an extension gets ".syx" added, and no file with the bare name is made.
    page.saveChosenFile(dir.getChildFile("abc"));
    const auto written = dir.getChildFile("abc.syx");
    ASSERT_TRUE(written.existsAsFile());
    EXPECT_FALSE(dir.getChildFile("abc").exists());
    // 256 frames give 32 + 256 * 50 + 11 = 12843 bytes, the same formula checked for 128 frames
    // below.
    EXPECT_EQ(written.getSize(), 12843);
    EXPECT_EQ(status(), "Fseq saved: abc.syx");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(written.loadFileAsData(bytes));
    const auto* b = static_cast<const juce::uint8*>(bytes.getData());
    // Only the first byte, the byte at offset 6 and the last byte are checked, not the frame data.
    EXPECT_EQ(b[0], 0xF0);
    EXPECT_EQ(b[1], 0x43);
    EXPECT_EQ(b[6], 0x60);
    EXPECT_EQ(b[bytes.getSize() - 1], 0xF7);

    // A name chosen with the extension keeps it, in any case.
    page.saveChosenFile(dir.getChildFile("Loud.SYX"));
    EXPECT_TRUE(dir.getChildFile("Loud.SYX").existsAsFile());
    EXPECT_EQ(status(), "Fseq saved: Loud.SYX");

    // A cancelled dialog does nothing.
    processor.setStatus("before");
    // An empty File stands for a cancelled dialog: no write, and the status is left alone.
    page.saveChosenFile(juce::File());
    EXPECT_EQ(status(), "before");

    // A folder that is not there: nothing written, and the status says so.
    page.saveChosenFile(dir.getChildFile("missing").getChildFile("x"));
    EXPECT_EQ(status(), "Could not save x.syx");
}

TEST_F(FseqPageTest, ExportAsksBeforeReplacingTheFileReallyWritten)
{
    ASSERT_TRUE(dir.createDirectory());
    processor.setFseq(sequenceOf(128, "Talk"), {});
    const auto existing = dir.getChildFile("abc.syx");
    ASSERT_TRUE(existing.replaceWithText("old"));
    // A file with the typed name but no extension is someone else's: never asked about.
    ASSERT_TRUE(dir.getChildFile("abc").replaceWithText("other"));

    juce::File asked;
    bool answer = false;
    // The page asks through this hook with the file it is about to replace and a callback that
    // does the replacing; the test calls it only when answer is true.
    page.replaceQuestion = [&](const juce::File& target, std::function<void()> replace) {
        asked = target;
        if (answer)
            replace();
    };

    page.saveChosenFile(dir.getChildFile("abc"));
    // The question is about abc.syx, the file that would really be written, and with no answer
    // given it keeps its old text.
    EXPECT_EQ(asked, existing);
    EXPECT_EQ(existing.loadFileAsString(), "old");

    // Another extension chosen: the question is about the .syx file written in its place.
    asked = juce::File();
    ASSERT_TRUE(dir.getChildFile("abc.txt").replaceWithText("text"));
    // A .txt name is swapped for .syx, so the question is again about abc.syx and not abc.txt.
    page.saveChosenFile(dir.getChildFile("abc.txt"));
    EXPECT_EQ(asked, existing);
    EXPECT_EQ(existing.loadFileAsString(), "old");

    answer = true;
    page.saveChosenFile(dir.getChildFile("abc.txt"));
    // 128 frames give 32 + 128 * 50 + 11 = 6443 bytes, while abc and abc.txt keep their own text.
    EXPECT_EQ(existing.getSize(), 32 + 128 * 50 + 11);
    EXPECT_EQ(dir.getChildFile("abc").loadFileAsString(), "other");
    EXPECT_EQ(dir.getChildFile("abc.txt").loadFileAsString(), "text");
    EXPECT_EQ(status(), "Fseq saved: abc.syx");
}

TEST_F(FseqPageTest, NothingToExport)
{
    processor.setFseq(Fseq{}, {});
    page.getExportButton().triggerClick();
    // The refusal after the click is awaited through the message loop.
    morvane_test::pumpMessagesUntil([&] { return status().isNotEmpty(); });
    EXPECT_EQ(status(), "There is no Fseq to export");
    // Writing directly refuses as well, with the save message, and leaves no file.
    EXPECT_FALSE(page.writeFseqSyx(dir.getChildFile("x.syx")));
    EXPECT_EQ(status(), "Could not save x.syx");
    EXPECT_FALSE(dir.getChildFile("x.syx").exists());
}
