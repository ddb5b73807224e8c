#include "FseqText.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace morvane_test;
using qarv::zoxt::Fseq;
using qarv::zoxt::VoiceData;

namespace
{
class PluginState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source = preparedProcessor();
        target = preparedProcessor();
        // Both instances know the same factory sequences, as two instances of one build do.
        for (auto* p : {source.get(), target.get()})
            p->factoryFseqs = {testSequence(12, "Alpha"), testSequence(20, "Beta")};
    }

    juce::MemoryBlock stateOf(MorvaneProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation(block);
        return block;
    }

    void restore(MorvaneProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    }

    // Gives the source a sound that differs from the defaults everywhere the state reaches.
    void changeSource()
    {
        source->parameters.getParameter("volume")->setValueNotifyingHost(0.3f);
        source->parameters.getParameter("mono")->setValueNotifyingHost(1.0f);
        source->parameters.getParameter("output")->setValueNotifyingHost(0.2f);
        VoiceData voice;
        voice.name = "Saved One";
        voice.algorithm = 42;
        voice.ops[2].level = 77;
        voice.nops[5].bandwidth = 12;
        source->setVoice(voice);
        source->presetName.set("My Sound");
        source->currentProgram = 7;
    }

    std::unique_ptr<MorvaneProcessor> source, target;
};

juce::String sequenceText(const Fseq& fseq)
{
    return fseq.frames.empty() ? juce::String("none") : qarv::zoxt::fseqToText(fseq);
}
} // namespace

TEST_F(PluginState, RoundTripBringsBackParametersVoiceNameProgramAndOwnSequence)
{
    changeSource();
    auto own = testSequence(33, "Mine");
    own.loopStart = 4;
    own.loopEnd = 30;
    source->setFseq(own, {});
    source->parameters.getParameter("fseq_lp_end")->setValueNotifyingHost(0.05f);

    target->edited = true;
    restore(*target, stateOf(*source));

    for (auto* parameter : source->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        EXPECT_FLOAT_EQ(target->parameters.getParameter(ranged->paramID)->getValue(),
                        ranged->getValue())
            << ranged->paramID;
    }
    EXPECT_EQ(voiceText(target->editVoice), voiceText(source->editVoice));
    EXPECT_EQ(voiceText(target->voiceBuffer.read()), voiceText(source->editVoice))
        << "the audio thread gets the restored voice";
    EXPECT_EQ(target->presetName.get(), "My Sound");
    EXPECT_EQ(target->getCurrentProgram(), 7);
    EXPECT_TRUE(target->getFseqRef().isEmpty());
    EXPECT_EQ(sequenceText(target->currentFseq), sequenceText(source->currentFseq));
    EXPECT_EQ(target->fseqBuffer.read().frames.size(), 33u);
    EXPECT_TRUE(target->edited) << "a restore leaves the edited mark alone";

    for (const char* attr : {"presetName", "program", "voice", "fseqRef", "fseqData"})
        EXPECT_FALSE(target->parameters.state.hasProperty(attr))
            << attr << " stays out of the live tree";

    EXPECT_EQ(stateOf(*target), stateOf(*source)) << "the restored instance saves the same block";
}

TEST_F(PluginState, FactorySequenceComesBackByNameEmptyOneStaysEmpty)
{
    source->selectFactoryFseq(1);
    restore(*target, stateOf(*source));
    EXPECT_EQ(target->getFseqRef(), "Beta");
    EXPECT_EQ(target->currentFseq.frames.size(), 20u);

    // A sequence saved empty restores the empty one and leaves the loop parameters as saved.
    source->setFseq(Fseq{}, {});
    source->parameters.getParameter("fseq_lp_start")->setValueNotifyingHost(0.1f);
    const float savedLoop = plainValue(*source, "fseq_lp_start");
    restore(*target, stateOf(*source));
    EXPECT_TRUE(target->getFseqRef().isEmpty());
    EXPECT_TRUE(target->currentFseq.frames.empty());
    EXPECT_EQ(target->currentFseq.name, "Empty");
    EXPECT_TRUE(target->fseqBuffer.read().frames.empty());
    EXPECT_EQ(plainValue(*target, "fseq_lp_start"), savedLoop);
}

TEST_F(PluginState, UnknownFactoryNameFallsBackToTheEmptySequence)
{
    source->selectFactoryFseq(0);
    auto block = stateOf(*source);
    target->factoryFseqs = {testSequence(5, "Gamma")}; // a build without "Alpha"
    target->setFseq(testSequence(9), {});
    restore(*target, block);
    EXPECT_TRUE(target->getFseqRef().isEmpty());
    EXPECT_TRUE(target->currentFseq.frames.empty());
}

TEST_F(PluginState, ProgramOutsideTheLibraryIsKeptAndNamedInit)
{
    source->currentProgram = 500;
    restore(*target, stateOf(*source));
    EXPECT_EQ(target->getCurrentProgram(), 500);
    EXPECT_EQ(target->getProgramName(500), "Init");
    EXPECT_EQ(target->getProgramName(-1), "Init");
}

// Blocks that are not ours, or are damaged, change nothing at all.
TEST_F(PluginState, BadBlocksChangeNothing)
{
    changeSource();
    source->setFseq(testSequence(15), {});
    const auto before = stateOf(*source);
    const auto beforeVoice = voiceText(source->editVoice);

    const auto xmlBlock = [](const juce::String& xml) {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), block);
        return block;
    };
    juce::MemoryBlock truncated(before.getData(), before.getSize() / 2);
    juce::MemoryBlock zeroLength(before.getData(), before.getSize());
    static_cast<char*>(zeroLength.getData())[4] = 0;
    static_cast<char*>(zeroLength.getData())[5] = 0;
    static_cast<char*>(zeroLength.getData())[6] = 0;
    static_cast<char*>(zeroLength.getData())[7] = 0;
    juce::MemoryBlock wrongMagic(before.getData(), before.getSize());
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock topBitLength(before.getData(), before.getSize());
    static_cast<unsigned char*>(topBitLength.getData())[7] = 0x80;
    const char eight[] = {'V', 'C', '2', '!', 4, 0, 0, 0};

    const std::vector<std::pair<const char*, juce::MemoryBlock>> blocks = {
        {"empty", juce::MemoryBlock()},
        {"eight bytes", juce::MemoryBlock(eight, sizeof(eight))},
        {"wrong magic", wrongMagic},
        {"zero length", zeroLength},
        {"length with its top bit set", topBitLength},
        {"truncated XML", truncated},
        {"another plug-in's tree",
         xmlBlock("<OtherSynth presetName=\"X\" program=\"3\"><PARAM id=\"volume\" value=\"0.1\"/>"
                  "</OtherSynth>")},
    };
    for (const auto& [label, block] : blocks)
    {
        restore(*source, block);
        EXPECT_EQ(stateOf(*source), before) << label;
        EXPECT_EQ(voiceText(source->editVoice), beforeVoice) << label;
    }

    // A length field larger than the data: the text that is there is used.
    juce::MemoryBlock longLength(before.getData(), before.getSize());
    static_cast<unsigned char*>(longLength.getData())[6] = 0x10;
    restore(*target, longLength);
    EXPECT_EQ(target->presetName.get(), "My Sound");
}

TEST_F(PluginState, EmptyOrDamagedVoiceTextKeepsTheEditVoice)
{
    VoiceData voice;
    voice.name = "Keep Me";
    target->setVoice(voice);
    // The last text parses with JUCE's own parser only by overflowing it, so it counts as
    // damaged too.
    for (const char* text : {"", "not json {", "[1, 2, 3]",
                             R"({"name": "Wild", "algorithm": 1234567890123456789012345})"})
    {
        const juce::String xml = juce::String("<Morvane presetName=\"P\" program=\"1\" voice=\"")
                                 + juce::String(text).replace("\"", "&quot;") + "\"/>";
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), block);
        restore(*target, block);
        EXPECT_EQ(target->editVoice.name, "Keep Me") << "voice text '" << text << "'";
    }
}
