#include "ProcessorTestSupport.h"
#include "MessagePump.h"
#include "MorvaneProcessor.h"
#include "SyntheticVoice.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{

using morvane_test::plainValue;
using morvane_test::setPlain;

// Writes a mono 16-bit WAV of a sung vowel at 140 Hz (formants 650, 1100, 2500 Hz).
juce::File writeTone(const juce::File& file, double seconds, double rate = 44100.0)
{
    const auto samples =
        morvane_test::synthVowel(rate, seconds, 140.0, {{650.0, 80.0}, {1100.0, 90.0}, {2500.0, 120.0}});
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream(new juce::FileOutputStream(file));
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, 1, 16, {}, 0));
    stream.release();
    const float* channels[] = {samples.data()};
    writer->writeFromFloatArrays(channels, 1, static_cast<int>(samples.size()));
    return file;
}


class AnalyzeAsync : public ::testing::Test
{
protected:
    juce::TemporaryFile folderHolder;
    juce::File folder;
    std::unique_ptr<MorvaneProcessor> processor;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        folder.createDirectory();
        // Keeps the processor's preset scan away from the real user folder.
        setenv("MORVANE_PRESET_DIR", folder.getChildFile("presets").getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<MorvaneProcessor>();
    }

    void TearDown() override
    {
        processor.reset();
        morvane_test::pumpPendingMessages();
        folder.deleteRecursively();
        unsetenv("MORVANE_PRESET_DIR");
    }

    bool waitUntilIdle()
    {
        return morvane_test::pumpMessagesUntil([this] { return !processor->analysisBusy.load(); });
    }
};

} // namespace

TEST_F(AnalyzeAsync, SuccessMakesTheSequenceCurrent)
{
    const auto file = writeTone(folder.getChildFile("Hello there.wav"), 1.0);
    const auto second = writeTone(folder.getChildFile("other.wav"), 1.0);
    int statusCalls = 0;
    processor->onStatus = [&statusCalls] { ++statusCalls; };
    setPlain(*processor, "fseq_loop", 2.0f);

    processor->analyzeAudioAsync(file);
    EXPECT_EQ(processor->statusMessage, "Analyzing Hello there.wav...");
    EXPECT_TRUE(processor->analysisBusy.load());

    // A second request while busy, even for another file, is ignored without a message.
    processor->analyzeAudioAsync(second);
    EXPECT_EQ(processor->statusMessage, "Analyzing Hello there.wav...");

    ASSERT_TRUE(waitUntilIdle());
    const int frames = static_cast<int>(processor->currentFseq.frames.size());
    EXPECT_EQ(frames, 121); // 1 s at 44.1 kHz
    EXPECT_EQ(processor->statusMessage, "Fseq from Hello there.wav: 121 frames");
    EXPECT_EQ(processor->currentFseq.name, "Hello th");
    EXPECT_EQ(processor->currentFseq.note, 49); // 140 Hz
    EXPECT_TRUE(processor->fseqRef.isEmpty());
    EXPECT_EQ(plainValue(*processor, "fseq"), 1.0f);
    EXPECT_EQ(plainValue(*processor, "fseq_loop"), 0.0f);
    EXPECT_EQ(statusCalls, 2);

    // Idle again: a new request is accepted.
    processor->analyzeAudioAsync(second);
    EXPECT_EQ(processor->statusMessage, "Analyzing other.wav...");
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(processor->statusMessage, "Fseq from other.wav: 121 frames");
}

TEST_F(AnalyzeAsync, FailuresLeaveTheSequenceAlone)
{
    const auto before = processor->currentFseq;
    const auto fseqBefore = plainValue(*processor, "fseq");

    const auto text = folder.getChildFile("readme.aiff");
    text.replaceWithText("not a recording");
    processor->analyzeAudioAsync(text);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(processor->statusMessage, "Unsupported audio file: readme.aiff");

    const auto tiny = writeTone(folder.getChildFile("tiny.wav"), 0.02);
    processor->analyzeAudioAsync(tiny);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(processor->statusMessage, "The recording is too short to analyze");

    EXPECT_EQ(processor->currentFseq.name, before.name);
    EXPECT_EQ(processor->currentFseq.frames.size(), before.frames.size());
    EXPECT_EQ(plainValue(*processor, "fseq"), fseqBefore);
}

TEST_F(AnalyzeAsync, DestroyingTheProcessorMidAnalysisDropsTheResult)
{
    const auto file = writeTone(folder.getChildFile("long.wav"), 4.2, 48000.0);
    processor->analyzeAudioAsync(file);
    // The pool asks the job to stop; it gives up between frames and posts nothing that could
    // reach a dead processor.
    processor.reset();
    morvane_test::pumpPendingMessages(300);
    SUCCEED();
}
