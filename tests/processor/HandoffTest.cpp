/*
 * Tests how the processor passes edits and notices between threads. Voice and sequence edits go
 * through buffers that the audio side reads at its next block. Notices arrive through four
 * callbacks, which the fixture counts. On-screen keyboard notes wait in a queue until a block is
 * rendered. Notices raised on other threads reach the callbacks only once the message loop is
 * pumped. A host thread's state saves and restores run alongside message-thread edits that take
 * stateLock.
 */
#include "MessagePump.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace morvane_test;
using qarv::zoxt::Fseq;
using qarv::zoxt::GuiNoteType;
using qarv::zoxt::VoiceData;

namespace
{
class Handoff : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = preparedProcessor();
        processor->onVoiceChanged = [this] { ++voiceNotes; };
        processor->onFseqChanged = [this] { ++fseqNotes; };
        processor->onStatus = [this] { ++statusNotes; };
        processor->onStateChanged = [this] { ++stateNotes; };
    }

    void TearDown() override
    {
        // Removes the counting lambdas, which capture this fixture, before the fixture goes away.
        processor->onVoiceChanged = processor->onFseqChanged = nullptr;
        processor->onStatus = processor->onStateChanged = nullptr;
    }

    // What the audio thread would pick up at its next block.
    const VoiceData& audioVoice() { return processor->voiceBuffer.read(); }
    // Reads the sequence buffer the same way audioVoice reads the voice buffer.
    const Fseq& audioFseq() { return processor->fseqBuffer.read(); }

    std::unique_ptr<MorvaneProcessor> processor;
    // Each counter rises once per call of its callback. For example, two setVoice calls and one
    // publishEditVoice give a voiceNotes of 3.
    int voiceNotes = 0, fseqNotes = 0, statusNotes = 0, stateNotes = 0;
};

// Differs from a default voice only in name and algorithm, which is enough to tell which of two
// publishes the audio side holds.
VoiceData namedVoice(const char* name, int algorithm)
{
    VoiceData voice;
    voice.name = name;
    voice.algorithm = algorithm;
    return voice;
}
} // namespace

TEST_F(Handoff, SetVoiceAndPublishReachTheAudioSideNewestFirst)
{
    // Cleared first so the check below shows that setVoice did not set it; publishEditVoice later
    // does.
    processor->edited = false;
    processor->setVoice(namedVoice("First", 3));
    processor->setVoice(namedVoice("Second", 7));
    EXPECT_EQ(audioVoice().name, "Second");
    EXPECT_EQ(audioVoice().algorithm, 7);
    EXPECT_EQ(processor->editVoice.name, "Second");
    EXPECT_EQ(voiceNotes, 2);
    EXPECT_FALSE(processor->edited) << "setVoice leaves the edited mark alone";

    processor->editVoice.feedback = 6;
    processor->publishEditVoice();
    EXPECT_EQ(audioVoice().feedback, 6);
    EXPECT_TRUE(processor->edited);
    EXPECT_EQ(voiceNotes, 3);
}

TEST_F(Handoff, OwnSequenceBringsItsLoopFactorySequenceDoesNot)
{
    auto own = testSequence(10);
    own.loopStart = 3;
    own.loopEnd = 40;
    // With ten frames the loop points run from 0 to 9, so the end of 40 is clamped to 9 while the
    // start of 3 is kept. An own sequence leaves the factory reference empty.
    processor->setFseq(own, {});
    EXPECT_EQ(plainValue(*processor, "fseq_lp_start"), 3.0f);
    EXPECT_EQ(plainValue(*processor, "fseq_lp_end"), 9.0f) << "clamped to the last frame";
    EXPECT_EQ(audioFseq().frames.size(), 10u);
    EXPECT_TRUE(processor->getFseqRef().isEmpty());
    EXPECT_EQ(fseqNotes, 1);

    auto factory = testSequence(30, "Factory One");
    factory.loopStart = 20;
    factory.loopEnd = 25;
    // Index 1 is the second entry; -1 and 2 fall outside this two-entry list.
    processor->factoryFseqs = {testSequence(5, "Other"), factory};
    EXPECT_TRUE(processor->selectFactoryFseq(1));
    EXPECT_EQ(processor->getFseqRef(), "Factory One");
    EXPECT_EQ(audioFseq().name, "Factory One");
    EXPECT_EQ(plainValue(*processor, "fseq_lp_start"), 3.0f) << "a factory sequence keeps the loop";
    EXPECT_EQ(plainValue(*processor, "fseq_lp_end"), 9.0f);

    const int notesBefore = fseqNotes;
    EXPECT_FALSE(processor->selectFactoryFseq(-1));
    EXPECT_FALSE(processor->selectFactoryFseq(2));
    EXPECT_EQ(fseqNotes, notesBefore) << "out of range selects nothing and notifies nobody";
    EXPECT_EQ(processor->getFseqRef(), "Factory One");

    EXPECT_EQ(processor->findFactoryFseq("Factory One"), 1);
    EXPECT_EQ(processor->findFactoryFseq("factory one"), -1) << "names match case-sensitively";
    EXPECT_EQ(processor->findFactoryFseq(""), -1);

    // Clears the audio side's frames but leaves the loop parameters at 3 and 9.
    processor->setFseq(Fseq{}, {});
    EXPECT_TRUE(audioFseq().frames.empty());
    EXPECT_EQ(plainValue(*processor, "fseq_lp_end"), 9.0f) << "an empty sequence has no loop";
}

TEST_F(Handoff, StatusTextIsKeptAndAnnounced)
{
    processor->setStatus("Imported 2 Fseq");
    EXPECT_EQ(processor->statusMessage, "Imported 2 Fseq");
    EXPECT_EQ(statusNotes, 1);
}

// From another thread the callback runs later on the message thread, and not at all once the
// processor is gone.
TEST_F(Handoff, NotificationsFromOtherThreadsArePostedAndDroppedAfterDestruction)
{
    // Joining first means the status has been posted, yet the counter moves only once the message
    // loop runs it.
    std::thread([this] { processor->setStatus("from a worker"); }).join();
    EXPECT_EQ(statusNotes, 0) << "not run on the worker";
    EXPECT_TRUE(pumpMessagesUntil([this] { return statusNotes == 1; }));

    // The processor is destroyed before its posted status is pumped, so lateCalls, captured by
    // reference, must stay 0.
    int lateCalls = 0;
    {
        auto doomed = preparedProcessor();
        doomed->onStatus = [&lateCalls] { ++lateCalls; };
        std::thread([&doomed] { doomed->setStatus("too late"); }).join();
    }
    pumpPendingMessages();
    EXPECT_EQ(lateCalls, 0);
}

// 300 on-screen notes before one block: the first 255 are played, the rest are lost.
TEST_F(Handoff, KeyboardQueueKeepsThe255OldestEvents)
{
    // The 255 note-ons fill the queue, cycling over keys 60 to 63. The 45 all-offs after them are
    // dropped, which is why the keys stay lit and voices keep sounding.
    for (int i = 0; i < 255; ++i)
        processor->pushGuiNote(GuiNoteType::noteOn, 60 + (i % 4), 100);
    for (int i = 0; i < 45; ++i)
        processor->pushGuiNote(GuiNoteType::allOff, 0, 0);
    renderBlock(*processor);
    for (int key = 60; key < 64; ++key)
        EXPECT_TRUE(processor->display.keyLit[key].load()) << "key " << key;
    EXPECT_GT(activeVoices(*processor), 0) << "the dropped all-off events never arrived";

    processor->pushGuiNote(GuiNoteType::noteOff, 61, 0);
    // Type 99 matches no GuiNoteType, so key 62 stays lit while the noteOff for key 61 takes
    // effect.
    processor->pushGuiNote(99, 62, 0); // unknown types are ignored
    renderBlock(*processor);
    EXPECT_FALSE(processor->display.keyLit[61].load());
    EXPECT_TRUE(processor->display.keyLit[62].load());

    processor->pushGuiNote(GuiNoteType::allOff, 0, 0);
    renderBlock(*processor);
    EXPECT_EQ(activeVoices(*processor), 0) << "all off stops every voice at once";
    for (int key = 60; key < 64; ++key)
        EXPECT_FALSE(processor->display.keyLit[key].load());
}

TEST_F(Handoff, GuiNoteOffLeavesAKeyThatMidiHolds)
{
    auto midi = midiOf({{juce::MidiMessage::noteOn(1, 64, 0.8f), 0}});
    renderBlock(*processor, midi);
    // The screen's on and off both land in one block on a key that MIDI already holds; the off
    // must not release the MIDI-held voice.
    processor->pushGuiNote(GuiNoteType::noteOn, 64, 100);
    processor->pushGuiNote(GuiNoteType::noteOff, 64, 0);
    renderBlock(*processor);
    EXPECT_TRUE(processor->display.keyLit[64].load());
    bool gated = false;
    for (const auto& v : processor->part.voices)
        gated = gated || (v.active && v.gate && v.key == 64);
    EXPECT_TRUE(gated) << "MIDI still holds the key, so the note keeps sounding";
}

// A host thread saving and restoring state while the message thread edits the voice and the
// sequence: the processor lock keeps both sides whole, and the last publish wins.
TEST_F(Handoff, StateCallsFromAHostThreadInterleaveWithEdits)
{
    juce::MemoryBlock saved;
    processor->setVoice(namedVoice("Saved", 11));
    processor->getStateInformation(saved);

    std::atomic<bool> stop{false};
    // Repeatedly saves, restores the first saved state and reads the program name until stopped,
    // overlapping every edit below.
    std::thread host([&] {
        while (!stop.load())
        {
            juce::MemoryBlock block;
            processor->getStateInformation(block);
            processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
            processor->getProgramName(processor->getCurrentProgram());
        }
    });
    for (int i = 0; i < 60; ++i)
    {
        {
            // Writing editVoice directly takes stateLock, which keeps it whole against the host
            // thread's state calls. The algorithm cycles through 0 to 87.
            const juce::ScopedLock hold(processor->stateLock);
            processor->editVoice.algorithm = i % 88;
        }
        processor->publishEditVoice();
        processor->setFseq(testSequence(8 + i), {});
    }
    stop = true;
    host.join();

    // With the host thread stopped, this publish comes last, so both the audio buffer and a state
    // restored into a fresh processor must show it.
    processor->setVoice(namedVoice("Last", 5));
    EXPECT_EQ(processor->voiceBuffer.read().name, "Last");
    juce::MemoryBlock finalBlock;
    processor->getStateInformation(finalBlock);
    auto check = preparedProcessor();
    check->setStateInformation(finalBlock.getData(), static_cast<int>(finalBlock.getSize()));
    EXPECT_EQ(check->editVoice.name, "Last");
    // Runs any notices still posted so none are left pending when the fixture is torn down.
    pumpPendingMessages();
}
