#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace morvane_test;
using qarv::zoxt::GuiNoteType;

namespace
{
class BlockProcessing : public ::testing::Test
{
protected:
    void SetUp() override { processor = preparedProcessor(); }

    std::unique_ptr<MorvaneProcessor> processor;
};

bool anyGated(const MorvaneProcessor& processor, int key)
{
    for (const auto& v : processor.part.voices)
        if (v.active && v.gate && v.key == key)
            return true;
    return false;
}
} // namespace

// Mapped controllers become host-visible parameter changes on any channel and do not reach
// the engine as controllers.
TEST_F(BlockProcessing, MappedControllersSetTheirParameters)
{
    struct Case
    {
        int controller;
        const char* id;
        int value;
    };
    const Case cases[] = {{7, "volume", 127}, {74, "cutoff", 0},     {5, "porta_time", 64},
                          {91, "rev_send", 127}, {93, "var_send", 0}, {80, "formant", 100},
                          {65, "porta", 127}};
    int channel = 1;
    for (const auto& c : cases)
    {
        auto midi = midiOf({{juce::MidiMessage::controllerEvent(channel, c.controller, c.value), 3}});
        renderBlock(*processor, midi);
        EXPECT_NEAR(normalisedValue(*processor, c.id), c.value / 127.0f, 1.0f / 127.0f)
            << "controller " << c.controller << " on channel " << channel;
        channel = channel % 16 + 1;
    }
    EXPECT_EQ(normalisedValue(*processor, "volume"), 1.0f);

    auto wheel = midiOf({{juce::MidiMessage::controllerEvent(9, 1, 127), 0}});
    renderBlock(*processor, wheel);
    EXPECT_FLOAT_EQ(processor->part.modWheel, 1.0f) << "unmapped controllers go to the engine";
}

TEST_F(BlockProcessing, PowerOffGivesExactZerosWhileTheEngineRuns)
{
    auto midi = midiOf({{juce::MidiMessage::noteOn(1, 69, 0.9f), 0}});
    EXPECT_GT(peak(renderBlock(*processor, midi)), 0.01);

    processor->powerOn = false;
    for (int b = 0; b < 4; ++b)
    {
        const auto silent = renderBlock(*processor);
        EXPECT_TRUE(allExactlyZero(silent));
    }
    EXPECT_TRUE(processor->display.keyLit[69].load()) << "key lights follow the held keys";
    EXPECT_GT(processor->display.activeVoices.load(), 0) << "the engine kept running";
    // The scope ring got the silent blocks after the first one.
    for (int i = block; i < 5 * block; ++i)
        ASSERT_EQ(processor->display.scope[i].load(), 0.0f) << "scope entry " << i;

    processor->powerOn = true;
    EXPECT_GT(peak(renderBlock(*processor)), 0.01) << "the held note sounds again";
}

// A non-finite block is silenced and the voices and effects are reset, so the next blocks are
// clean and a new note plays.
TEST_F(BlockProcessing, NonFiniteOutputIsSilencedAndRecovers)
{
    auto midi = midiOf({{juce::MidiMessage::noteOn(1, 60, 0.9f), 0}});
    EXPECT_GT(peak(renderBlock(*processor, midi)), 0.01);

    // A broken host value poisons the voices' level, and through them the effects' state.
    auto* volume = processor->parameters.getRawParameterValue("volume");
    const float kept = volume->load();
    volume->store(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(allExactlyZero(renderBlock(*processor)));
    EXPECT_EQ(activeVoices(*processor), 0);

    volume->store(kept);
    for (int b = 0; b < 3; ++b)
    {
        const auto after = renderBlock(*processor);
        EXPECT_TRUE(allExactlyZero(after)) << "no voice and clean effects after the reset";
    }
    auto again = midiOf({{juce::MidiMessage::noteOn(1, 60, 0.9f), 0}});
    const auto played = renderBlock(*processor, again);
    EXPECT_GT(peak(played), 0.01);
    EXPECT_TRUE(std::isfinite(peak(played)));
}

TEST_F(BlockProcessing, MonoBusGetsHalfTheSumOfLeftAndRight)
{
    processor->parameters.getParameter("pan")->setValueNotifyingHost(0.9f);
    auto mono = preparedProcessor(1);
    mono->parameters.getParameter("pan")->setValueNotifyingHost(0.9f);
    ASSERT_EQ(mono->getMainBusNumOutputChannels(), 1);

    auto stereoMidi = midiOf({{juce::MidiMessage::noteOn(1, 57, 0.8f), 17}});
    auto monoMidi = midiOf({{juce::MidiMessage::noteOn(1, 57, 0.8f), 17}});
    const auto s = renderBlock(*processor, stereoMidi);
    const auto m = renderBlock(*mono, monoMidi, block, 1);
    double differ = 0.0;
    for (int i = 0; i < block; ++i)
    {
        EXPECT_FLOAT_EQ(m.getSample(0, i), 0.5f * s.getSample(0, i) + 0.5f * s.getSample(1, i));
        differ = std::max(differ, std::fabs(static_cast<double>(s.getSample(0, i) - s.getSample(1, i))));
    }
    EXPECT_GT(differ, 1e-4) << "panned, so the channels differ";
}

// Events split the block: silence before a note-on's position, sound from it; events past the
// block's end sound from the next block.
TEST_F(BlockProcessing, EventsTakeEffectAtTheirSample)
{
    auto midi = midiOf({{juce::MidiMessage::noteOn(3, 69, 0.9f), 100}});
    const auto out = renderBlock(*processor, midi);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out.getSample(0, i), 0.0f) << "sample " << i;
    double after = 0.0;
    for (int i = 100; i < 140; ++i)
        after = std::max(after, std::fabs(static_cast<double>(out.getSample(0, i))));
    EXPECT_GT(after, 0.0);

    auto late = preparedProcessor();
    auto lateMidi = midiOf({{juce::MidiMessage::noteOn(3, 69, 0.9f), block + 5}});
    EXPECT_TRUE(allExactlyZero(renderBlock(*late, lateMidi)));
    EXPECT_GT(peak(renderBlock(*late)), 0.01) << "an event past the end plays from the next block";

    // On and off at the same position are applied in buffer order before the span.
    auto both = preparedProcessor();
    auto onOff = midiOf({{juce::MidiMessage::noteOn(1, 64, 0.9f), 50},
                         {juce::MidiMessage::noteOff(1, 64), 50}});
    renderBlock(*both, onOff);
    EXPECT_FALSE(anyGated(*both, 64));
}

// The VST3 client clears the MIDI buffer after each call: a block without samples applies its
// events at once, so a note-off there is not lost.
TEST_F(BlockProcessing, EmptyBlockStillAppliesItsEvents)
{
    auto on = midiOf({{juce::MidiMessage::noteOn(1, 62, 0.9f), 0}});
    renderBlock(*processor, on);
    ASSERT_TRUE(anyGated(*processor, 62));

    auto off = midiOf({{juce::MidiMessage::noteOff(1, 62), 0}});
    juce::AudioBuffer<float> empty(2, 0);
    processor->processBlock(empty, off);
    EXPECT_TRUE(off.isEmpty());
    EXPECT_FALSE(anyGated(*processor, 62));
    renderBlock(*processor);
    EXPECT_FALSE(processor->display.keyLit[62].load());
}

TEST_F(BlockProcessing, BypassReleasesOnceAndDropsKeyboardBacklog)
{
    auto on = midiOf({{juce::MidiMessage::noteOn(1, 60, 0.9f), 0}});
    renderBlock(*processor, on);
    ASSERT_TRUE(anyGated(*processor, 60));

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    buffer.setSample(0, 10, 1.0f);
    processor->processBlockBypassed(buffer, midi);
    EXPECT_TRUE(allExactlyZero(buffer));
    EXPECT_TRUE(processor->bypassed);
    EXPECT_FALSE(anyGated(*processor, 60)) << "the first bypassed block releases every note";

    // Keys pressed on screen during bypass must not all fire when it ends.
    for (int key = 40; key < 50; ++key)
        processor->pushGuiNote(GuiNoteType::noteOn, key, 100);
    auto moreMidi = midiOf({{juce::MidiMessage::noteOn(1, 70, 0.9f), 0}});
    processor->processBlockBypassed(buffer, moreMidi);
    EXPECT_TRUE(moreMidi.isEmpty());
    EXPECT_EQ(processor->guiNotes.numPending(), 0);

    renderBlock(*processor);
    EXPECT_FALSE(processor->bypassed);
    for (int key = 40; key < 50; ++key)
        EXPECT_FALSE(anyGated(*processor, key)) << "key " << key;
    EXPECT_FALSE(anyGated(*processor, 70)) << "MIDI sent while bypassed is dropped";
}

TEST_F(BlockProcessing, DisplayValuesFollowTheBlock)
{
    processor->midiActivity = false;
    auto midi = midiOf({{juce::MidiMessage::noteOn(1, 72, 0.9f), 0}});
    renderBlock(*processor, midi);
    EXPECT_TRUE(processor->midiActivity.exchange(false));
    EXPECT_EQ(processor->display.activeVoices.load(), 1);
    EXPECT_TRUE(processor->display.keyLit[72].load());
    EXPECT_GT(processor->display.opLevels[0].load(), 0.0f) << "operator 1 sounds";
    EXPECT_EQ(processor->display.fseqPosition.load(), -1.0f) << "no sequence plays";
    EXPECT_EQ(processor->display.scopeWrite.load(), block);
    EXPECT_GE(processor->display.cpuLoad.load(), 0.0f);

    // With a sequence playing, the position of the first sounding voice is shown.
    processor->setFseq(testSequence(100), {});
    processor->parameters.getParameter("fseq")->setValueNotifyingHost(1.0f);
    auto second = midiOf({{juce::MidiMessage::noteOn(1, 60, 0.9f), 0}});
    renderBlock(*processor, second);
    renderBlock(*processor);
    EXPECT_GE(processor->display.fseqPosition.load(), 0.0f);

    renderBlock(*processor, 4000);
    EXPECT_EQ(processor->display.scopeWrite.load(), (3 * block + 4000) % 4096) << "the ring wraps";
    EXPECT_GE(processor->scratchLeft.size(), 4000u) << "a longer block grows the scratch";
}

// Key lights are the union of the on-screen and the MIDI keys; an on-screen allOff and a
// stretch of bypass both leave no key lit, whichever keyboard held it.
TEST_F(BlockProcessing, KeyLightsClearOnAllOffAndThroughBypass)
{
    processor->pushGuiNote(GuiNoteType::noteOn, 60, 100);
    auto midi = midiOf({{juce::MidiMessage::noteOn(2, 62, 0.9f), 0}});
    renderBlock(*processor, midi);
    ASSERT_TRUE(processor->display.keyLit[60].load());
    ASSERT_TRUE(processor->display.keyLit[62].load());

    processor->pushGuiNote(GuiNoteType::allOff, 0, 100);
    renderBlock(*processor);
    EXPECT_EQ(activeVoices(*processor), 0);
    EXPECT_FALSE(processor->display.keyLit[60].load());
    EXPECT_FALSE(processor->display.keyLit[62].load()) << "also the key that MIDI still holds";

    // Held on each keyboard when bypass starts, released on each while bypassed.
    processor->pushGuiNote(GuiNoteType::noteOn, 64, 100);
    auto held = midiOf({{juce::MidiMessage::noteOn(1, 66, 0.9f), 0}});
    renderBlock(*processor, held);
    ASSERT_TRUE(processor->display.keyLit[64].load());
    ASSERT_TRUE(processor->display.keyLit[66].load());

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer none;
    processor->processBlockBypassed(buffer, none);
    processor->pushGuiNote(GuiNoteType::noteOff, 64, 0);
    auto release = midiOf({{juce::MidiMessage::noteOff(1, 66), 0}});
    processor->processBlockBypassed(buffer, release);

    renderBlock(*processor);
    for (const int key : {64, 66})
        EXPECT_FALSE(processor->display.keyLit[key].load()) << "key " << key;
}
