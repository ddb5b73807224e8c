// Files dropped on the editor window: sysex is imported and listed on the Utility page,
// recordings are analysed and shown on the Fseq page.
#include "FseqPage.h"
#include "MessagePump.h"
#include "MorvaneEditor.h"
#include "MorvaneProcessor.h"
#include "SyntheticVoice.h"
#include "UtilityPage.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// The fixture gives each test a processor and its editor, plus a fresh temporary folder for the
// dropped files, which it writes itself: voice banks of a chosen size and a mono 16-bit FLAC of
// three synthetic vowels. Tests pass paths to editor.filesDropped and read the outcome from the
// current page, the status text, the Utility page rows and the processor's Fseq. A sysex drop is
// judged right after the call, while a recording starts an analysis that ends later. So the
// destructor pumps messages until analysisBusy clears, and only then deletes the folder.
class FileDropTest : public ::testing::Test
{
protected:
    // createTempFile only picks a unique name; createDirectory makes that name the folder every
    // file of the test goes into.
    FileDropTest() { dir.createDirectory(); }
    ~FileDropTest() override
    {
        // An analysis still running would post into the next test.
        EXPECT_TRUE(
            morvane_test::pumpMessagesUntil([this] { return !processor.analysisBusy.load(); }))
            << "the analysis never ended; the status line shows " << status();
        dir.deleteRecursively();
    }

    juce::String status() { return viewtest::statusText(processor); }

    juce::File writeVoices(const char* name, int count)
    {
        // One default VoiceData per requested voice, named "Drop 1", "Drop 2" and so on, so a
        // count of 3 gives a three-row bank.
        std::vector<qarv::zoxt::VoiceData> voices(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            voices[static_cast<size_t>(i)].name = "Drop " + std::to_string(i + 1);
        return viewtest::writeVoiceBank(dir.getChildFile(name), voices);
    }

    // Three sung vowels, a, i and u, at 140 Hz.
    juce::File writeRecording(const char* name)
    {
        const double rate = 44100.0;
        std::vector<float> samples;
        // Each row holds one vowel's three (frequency, second value) pairs as synthVowel takes
        // them, in the order a, i, u.
        const std::vector<std::vector<std::pair<double, double>>> vowels = {
            {{730, 80}, {1090, 90}, {2440, 120}},
            {{270, 60}, {2290, 100}, {3010, 120}},
            {{300, 60}, {870, 80}, {2240, 120}},
        };
        for (const auto& formants : vowels)
        {
            // Each vowel lasts 0.6 s at a 140 Hz pitch; the parts are appended back to back, so
            // the file holds about 1.8 s.
            const auto part = morvane_test::synthVowel(rate, 0.6, 140.0, formants);
            samples.insert(samples.end(), part.begin(), part.end());
        }
        const auto file = dir.getChildFile(name);
        juce::AudioBuffer<float> buffer(1, static_cast<int>(samples.size()));
        buffer.copyFrom(0, 0, samples.data(), buffer.getNumSamples());
        juce::FlacAudioFormat flac;
        // One channel, 16 bits, at the same 44100 Hz rate the vowels were made with.
        std::unique_ptr<juce::AudioFormatWriter> writer(flac.createWriterFor(
            new juce::FileOutputStream(file), rate, 1, 16, {}, 0));
        // When no writer could be made nothing is written; the recording test's size check then
        // stops it.
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
        return file;
    }

    juce::File dir = juce::File::createTempFile("filedrop");
    MorvaneProcessor processor;
    // Declared after the processor, so the editor is built after the processor it refers to and
    // destroyed before it.
    MorvaneEditor editor{processor};
};
} // namespace

TEST_F(FileDropTest, SysexIsImportedAndListedWhateverTheCaseOfItsExtension)
{
    struct Case
    {
        const char* name;
        int voices;
    };
    // Lower- and upper-case .syx with one and three voices, and a ".Mid" file of plain text that
    // is neither sysex nor MIDI.
    const Case cases[] = {{"lower.syx", 1}, {"upper.SYX", 3}, {"song.Mid", 0}};
    for (const auto& c : cases)
    {
        // Set before every case, so the check below shows that the drop itself left the page at 7.
        editor.setPage(7);
        juce::File file;
        if (c.voices > 0)
            file = writeVoices(c.name, c.voices);
        else
        {
            file = dir.getChildFile(c.name);
            file.replaceWithText("not a MIDI file");
        }
        // The drop point does not matter here; only the path list is read.
        editor.filesDropped(juce::StringArray(file.getFullPathName()), 10, 10);
        EXPECT_EQ(editor.getCurrentPage(), 7) << c.name;
        if (c.voices > 0)
        {
            // The import's own words, without the file's name.
            EXPECT_EQ(status(), "Imported " + juce::String(c.voices)
                                    + (c.voices == 1 ? " voice" : " voices"));
            EXPECT_EQ(editor.getUtilityPage().getNumRows(), c.voices) << c.name;
            EXPECT_GT(editor.getUtilityPage().getBankList().getNumRowsOnScreen(), 0);
            // A picture of the listed bank for people to look at.
            const auto pictures = juce::File(MORVANE_BINARY_DIR).getChildFile("test-pictures");
            pictures.createDirectory();
            editor.writeSnapshot(pictures.getChildFile("imported-bank.png"));
        }
        else
        {
            // The refusal names the dropped file's name with its extension as given.
            EXPECT_EQ(status(), juce::String("No FS1R voice or Fseq found in ") + c.name);
        }
        // Neither an import nor a refusal starts the background analysis.
        EXPECT_FALSE(processor.analysisBusy.load()) << c.name;
    }
}

TEST_F(FileDropTest, ARecordingIsAnalysedAndShownOnTheFseqPage)
{
    const auto file = writeRecording("sung.Flac");
    ASSERT_GT(file.getSize(), 0);
    editor.setPage(7);
    // Two paths with the recording first; the second is never opened, since only the first path
    // decides what happens.
    editor.filesDropped(juce::StringArray(file.getFullPathName(), "/tmp/also.syx"), 0, 0);
    EXPECT_EQ(editor.getCurrentPage(), 4);
    // Page 4 and the "Analyzing" line are there right after the call, before the analysis has
    // finished.
    EXPECT_EQ(status(), "Analyzing sung.Flac...");

    // An ASSERT, so the checks below never run against an unfinished analysis.
    ASSERT_TRUE(
        morvane_test::pumpMessagesUntil([this] { return status().startsWith("Fseq from"); }))
        << status();
    EXPECT_TRUE(status().startsWith("Fseq from sung.Flac: "));
    EXPECT_FALSE(processor.currentFseq.frames.empty());
    // The source menu shows the file's name without its extension, marked as the page's own
    // sequence.
    EXPECT_EQ(editor.getFseqPage().getSourceBox().getText(), "sung (own)");

    // A picture of the result for people to look at.
    const auto pictures = juce::File(MORVANE_BINARY_DIR).getChildFile("test-pictures");
    pictures.createDirectory();
    const auto picture = editor.snapshotImage();
    editor.writeSnapshot(pictures.getChildFile("dropped-recording.png"));
    EXPECT_EQ(picture.getWidth(), 3200);
}

TEST_F(FileDropTest, OnlyTheFirstPathCountsEvenWhenItIsNoKnownType)
{
    const auto voices = writeVoices("later.syx", 2);
    const auto text = dir.getChildFile("notes.txt");
    text.replaceWithText("hello");
    const juce::StringArray paths(text.getFullPathName(), voices.getFullPathName());
    // The drag is accepted even though its first path is a text file.
    ASSERT_TRUE(editor.isInterestedInFileDrag(paths));

    editor.filesDropped(paths, 0, 0);
    // The list goes to the analysis, which refuses the text file; the sysex is not imported.
    EXPECT_EQ(editor.getCurrentPage(), 4);
    ASSERT_TRUE(morvane_test::pumpMessagesUntil([this] { return !processor.analysisBusy.load(); }));
    EXPECT_TRUE(processor.importedBank.empty());
    EXPECT_TRUE(status().isNotEmpty());
    // The status no longer shows the "Analyzing" line, once the analysis has refused the text
    // file.
    EXPECT_FALSE(status().startsWith("Analyzing")) << status();

    // An empty path list leaves the page as it was.
    editor.filesDropped(juce::StringArray(), 0, 0);
    EXPECT_EQ(editor.getCurrentPage(), 4);
}
