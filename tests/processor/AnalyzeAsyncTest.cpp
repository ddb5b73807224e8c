#include "ProcessorTestSupport.h"
#include "MessagePump.h"
#include "MorvaneProcessor.h"
#include "PresetFolders.h"
#include "SyntheticVoice.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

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

std::vector<float> squareWave(size_t length, float amplitude)
{
    std::vector<float> samples(length);
    for (size_t i = 0; i < length; ++i)
        samples[i] = (i % 100 < 50 ? amplitude : -amplitude);
    return samples;
}

// Writes a mono WAV of the given samples (32-bit float when bits is 32).
juce::File writeSamples(const juce::File& file, const std::vector<float>& samples, int bits,
                        double rate = 44100.0)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream(new juce::FileOutputStream(file));
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, 1, bits, {}, 0));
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
    std::optional<morvane_test::ScopedPresetFolder> presetFolder;
    std::unique_ptr<MorvaneProcessor> processor;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        folder.createDirectory();
        // Keeps the processor's preset scan away from the real user folder.
        presetFolder.emplace(folder.getChildFile("presets"));
        processor = std::make_unique<MorvaneProcessor>();
    }

    void TearDown() override
    {
        processor.reset();
        morvane_test::pumpPendingMessages();
        folder.deleteRecursively();
        presetFolder.reset();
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

// Recordings that cannot be analysed, each reported by a status text that names the reason;
// the current sequence and the sequence switch stay as they were, and the next analysis is
// accepted.
TEST_F(AnalyzeAsync, RecordingsWithoutUsableSoundKeepTheSequence)
{
    processor->setFseq(morvane_test::testSequence(40, "Keep"), {});
    setPlain(*processor, "fseq", 0.0f);

    // A 30-byte AIFF: its COMM chunk ends before the sample rate, and there is no sound data.
    const juce::File shortAiff = folder.getChildFile("short.aiff");
    {
        juce::MemoryOutputStream out;
        out.write("FORM", 4);
        out.writeIntBigEndian(22);
        out.write("AIFF", 4);
        out.write("COMM", 4);
        out.writeIntBigEndian(18);
        out.writeShortBigEndian(1);             // channels
        out.writeIntBigEndian(1 << 20);         // frames
        out.writeShortBigEndian(16);            // bits
        out.writeShortBigEndian(0x400E);        // the first two of the rate's ten bytes
        ASSERT_EQ(out.getDataSize(), 30u);
        shortAiff.replaceWithData(out.getData(), out.getDataSize());
    }
    // A WAV whose format chunk claims to run past the end of the file.
    const juce::File badFormat = writeTone(folder.getChildFile("format.wav"), 1.0);
    {
        juce::MemoryBlock whole;
        badFormat.loadFileAsData(whole);
        auto* bytes = static_cast<juce::uint8*>(whole.getData());
        const char id[] = "fmt ";
        auto* fmt = std::search(bytes, bytes + 200, id, id + 4);
        ASSERT_NE(fmt, bytes + 200);
        const juce::uint8 size[] = {0xf0, 0xff, 0xff, 0x7f}; // little-endian
        std::copy(size, size + 4, fmt + 4);
        badFormat.replaceWithData(whole.getData(), whole.getSize());
    }
    // A WAV cut off inside its data chunk's header: a reader with no samples.
    const juce::File noData = writeTone(folder.getChildFile("nodata.wav"), 1.0);
    {
        juce::MemoryBlock whole;
        noData.loadFileAsData(whole);
        const auto* bytes = static_cast<const char*>(whole.getData());
        const char id[] = "data";
        const auto* data = std::search(bytes, bytes + 200, id, id + 4);
        ASSERT_NE(data, bytes + 200);
        noData.replaceWithData(whole.getData(), static_cast<size_t>(data - bytes) + 6);
    }
    const auto silent =
        writeSamples(folder.getChildFile("silent.wav"), std::vector<float>(44100, 0.0f), 16);
    // Far below anything audible (-180 dBFS): no frame has a level to give.
    const auto inaudible =
        writeSamples(folder.getChildFile("inaudible.wav"), squareWave(44100, 1.0e-9f), 32);

    std::vector<std::pair<juce::File, juce::String>> cases = {
        {shortAiff, "Unsupported audio file: short.aiff"},
        {badFormat, "Unsupported audio file: format.wav"},
        {noData, "The recording is too short to analyze"},
        {silent, "The recording has no sound to analyze"},
        {inaudible, "The recording has no sound to analyze"},
    };
#if !JUCE_WINDOWS
    // A FIFO would block the worker until someone writes to it, and then the processor's
    // shutdown: it is not opened.
    const auto fifo = folder.getChildFile("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    cases.insert(cases.begin(), {fifo, "Unsupported audio file: pipe.wav"});
#endif

    for (const auto& [file, status] : cases)
    {
        processor->analyzeAudioAsync(file);
        ASSERT_TRUE(waitUntilIdle()) << file.getFileName();
        EXPECT_EQ(processor->statusMessage, status);
        EXPECT_EQ(processor->currentFseq.name, "Keep") << file.getFileName();
        EXPECT_EQ(processor->currentFseq.frames.size(), 40u) << file.getFileName();
        EXPECT_EQ(plainValue(*processor, "fseq"), 0.0f) << file.getFileName();
    }

    // The same sound, whole, is analysed.
    processor->analyzeAudioAsync(writeTone(folder.getChildFile("whole.wav"), 1.0));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(processor->statusMessage, "Fseq from whole.wav: 121 frames");

    // A recording cut off in its sound data (its data chunk promises twice what is there):
    // the half that is there is analysed.
    const juce::File cutWav = writeTone(folder.getChildFile("cut.wav"), 1.0);
    {
        juce::MemoryBlock whole;
        cutWav.loadFileAsData(whole);
        cutWav.replaceWithData(whole.getData(), whole.getSize() / 2);
    }
    processor->analyzeAudioAsync(cutWav);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(processor->statusMessage, "Fseq from cut.wav: 58 frames");
    EXPECT_EQ(processor->currentFseq.name, "cut");
}

// A floating-point recording far above full scale would overflow every power the analysis
// measures; it gives the same sequence as the same sound at a sane level.
TEST_F(AnalyzeAsync, LevelsFarAboveFullScaleAnalyseLikeTheSameSound)
{
    std::vector<qarv::zoxt::Fseq> results;
    for (const float amplitude : {1.0f, 3.0e38f})
    {
        const auto file = writeSamples(folder.getChildFile("square.wav"), squareWave(44100, amplitude), 32);
        processor->analyzeAudioAsync(file);
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(processor->statusMessage, "Fseq from square.wav: 121 frames") << amplitude;
        results.push_back(processor->currentFseq);
    }
    ASSERT_EQ(results[0].frames.size(), results[1].frames.size());
    int loudest = 0;
    for (size_t f = 0; f < results[0].frames.size(); ++f)
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(results[1].frames[f].voicedLevel[i], results[0].frames[f].voicedLevel[i]);
            EXPECT_EQ(results[1].frames[f].unvoicedLevel[i], results[0].frames[f].unvoicedLevel[i]);
            loudest = std::max({loudest, int(results[1].frames[f].voicedLevel[i]),
                                int(results[1].frames[f].unvoicedLevel[i])});
        }
    EXPECT_EQ(loudest, 127);
}

// The processor goes while its analysis runs. The job is held at its first frame until the
// processor's end asks it to stop; then it either gives up, as it does, or runs on to its result
// and posts it. Either way the processor's end waits for the job, and what the job posted
// reaches nothing: not the gone processor's callback, not a new processor in its place.
TEST_F(AnalyzeAsync, DestroyingTheProcessorMidAnalysisDropsTheResult)
{
    using qarv::zoxt::AnalysisWorker;
    const auto file = writeTone(folder.getChildFile("long.wav"), 4.2, 48000.0);
    struct Case
    {
        const char* label;
        bool jobStopsWhenAsked;
    };
    for (const Case c : {Case{"the job gives up when asked", true},
                         Case{"the job runs on to its result", false}})
    {
        SCOPED_TRACE(c.label);
        std::atomic<bool> started{false}, askedToStop{false}, ended{false};
        std::atomic<int> stopLooks{0};
        int statusCalls = 0;
        processor->onStatus = [&statusCalls] { ++statusCalls; };
        processor->analysisWorker.runJobForTests = [&](const AnalysisWorker::Job& job,
                                                       const AnalysisWorker::StopRequest& stop) {
            const AnalysisWorker::StopRequest heldAtFirstFrame = [&] {
                if (!started.exchange(true))
                {
                    const auto until = std::chrono::steady_clock::now()
                                       + std::chrono::milliseconds(morvane_test::deadlineMs());
                    while (!stop() && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                ++stopLooks;
                askedToStop = askedToStop || stop();
                return c.jobStopsWhenAsked && stop();
            };
            job(heldAtFirstFrame);
            ended = true;
        };

        processor->analyzeAudioAsync(file);
        const bool jobStarted = morvane_test::pumpMessagesUntil([&] { return started.load(); });
        if (!jobStarted)
            processor.reset(); // ends the worker while what the job would touch is still here
        ASSERT_TRUE(jobStarted) << "the worker never started the job";
        const int statusCallsBefore = statusCalls;
        processor.reset();
        EXPECT_TRUE(askedToStop) << "the processor's end asks the running job to stop";
        EXPECT_TRUE(ended) << "the processor's end waits for the running job";
        if (!c.jobStopsWhenAsked)
        {
            EXPECT_GT(stopLooks.load(), 512) << "the job went through every frame to its result";
        }

        processor = std::make_unique<MorvaneProcessor>();
        const auto statusBefore = processor->statusMessage;
        const auto fseqBefore = processor->currentFseq;
        morvane_test::pumpPendingMessages();
        EXPECT_EQ(statusCalls, statusCallsBefore) << "the gone processor's status callback ran";
        EXPECT_EQ(processor->statusMessage, statusBefore);
        EXPECT_EQ(processor->currentFseq.name, fseqBefore.name);
        EXPECT_EQ(processor->currentFseq.frames.size(), fseqBefore.frames.size());
        EXPECT_FALSE(processor->analysisBusy.load());
    }
}
