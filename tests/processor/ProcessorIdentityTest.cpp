/*
 * Checks the plugin processor's fixed identity against what a host expects: its name, tail length,
 * MIDI flags, single output bus and accepted layouts, the program-name fallback, a parameter tree
 * that mirrors the parameter table, text that round-trips, and silent blocks that process to
 * finite samples. Each test gets a fresh processor from the fixture, built inside a running JUCE
 * GUI runtime.
 */
#include "MorvaneProcessor.h"
#include "ParamTable.h"

#include <gtest/gtest.h>

namespace
{
class ProcessorIdentity : public ::testing::Test
{
protected:
    // Members are built in declaration order and destroyed in reverse, so the runtime exists
    // before the processor is built and outlives it.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    MorvaneProcessor processor;
};

// Only an output bus is added, matching a processor that has no input buses.
juce::AudioProcessor::BusesLayout outputLayout(const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add(set);
    return layout;
}
} // namespace

TEST_F(ProcessorIdentity, NameTailMidiAndEditor)
{
    EXPECT_EQ(processor.getName(), "Morvane");
    EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(), 12.0);
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getBusCount(true), 0);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getMainBusNumOutputChannels(), 2);
}

TEST_F(ProcessorIdentity, OnlyStereoAndMonoOutputsAreAccepted)
{
    EXPECT_TRUE(processor.isBusesLayoutSupported(outputLayout(juce::AudioChannelSet::stereo())));
    EXPECT_TRUE(processor.isBusesLayoutSupported(outputLayout(juce::AudioChannelSet::mono())));
    EXPECT_FALSE(
        processor.isBusesLayoutSupported(outputLayout(juce::AudioChannelSet::create5point1())));
    // A disabled set has zero channels, so the processor must refuse to run with no output.
    EXPECT_FALSE(processor.isBusesLayoutSupported(outputLayout(juce::AudioChannelSet::disabled())));
}

TEST_F(ProcessorIdentity, ProgramNamesOutsideTheLibraryAreInit)
{
    const int count = processor.getNumPrograms();
    EXPECT_GE(count, 1);
    // Both -1 and count lie one step outside the valid range 0 to count - 1.
    EXPECT_EQ(processor.getProgramName(-1), "Init");
    EXPECT_EQ(processor.getProgramName(count), "Init");
}

TEST_F(ProcessorIdentity, ParameterTreeFollowsTheTable)
{
    const auto& table = qarv::zoxt::paramTable();
    const auto& params = processor.getParameters();
    // The tree and the table must agree index by index, so order matters as well as size.
    ASSERT_EQ(params.size(), static_cast<int>(table.size()));
    ASSERT_EQ(processor.rawParams.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[static_cast<int>(i)]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), juce::String(table[i].id)) << i;
        EXPECT_EQ(p->getName(100), juce::String(table[i].name)) << i;
        ASSERT_NE(processor.rawParams[i], nullptr) << table[i].id;
        // Both must be the same pointer, so reading rawParams gives the tree's live value.
        EXPECT_EQ(processor.rawParams[i], processor.parameters.getRawParameterValue(table[i].id));
        // The default is stored normalised, so it is mapped back to plain units before comparing.
        EXPECT_NEAR(p->convertFrom0to1(p->getDefaultValue()), table[i].def, 1e-4f) << table[i].id;
        EXPECT_NEAR(p->getNormalisableRange().start, table[i].min, 1e-6f) << table[i].id;
        EXPECT_NEAR(p->getNormalisableRange().end, table[i].max, 1e-6f) << table[i].id;
    }
}

// What the host shows can be typed back in and gives the same value.
TEST_F(ProcessorIdentity, HostTextsRoundTrip)
{
    const struct { const char* id; float plain; const char* text; } cases[] = {
        {"volume", 0.75f, "95"}, {"pan", -1.0f, "L63"}, {"attack", 5.0f, "+5"},
        {"fseq_loop", 2.0f, "Round"}, {"eq_high", -3.0f, "-3.0 dB"}, {"fseq_speed", 250.0f, "250 %"},
    };
    for (const auto& c : cases)
    {
        auto* p = processor.parameters.getParameter(c.id);
        ASSERT_NE(p, nullptr) << c.id;
        const float normalised = p->convertTo0to1(c.plain);
        EXPECT_EQ(p->getText(normalised, 64), c.text) << c.id;
        const float typed = p->convertFrom0to1(p->getValueForText(c.text));
        // The allowed error is 1 % of the range's span, so a range of -1 to 1 allows 0.02.
        EXPECT_NEAR(typed, c.plain, 0.01f * (p->getNormalisableRange().end - p->getNormalisableRange().start))
            << c.id;
    }
}

TEST_F(ProcessorIdentity, ProcessesBlocksWithoutNotesToFiniteOutput)
{
    // Setting the rate and block size on the processor first means its own getters report the
    // values prepareToPlay receives.
    processor.setRateAndBufferSizeDetails(48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        // With the buffer cleared and the MIDI buffer empty, each block runs on silence with no
        // notes, over four blocks.
        buffer.clear();
        processor.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
    }
}
