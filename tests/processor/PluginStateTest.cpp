/*
 * Checks that the processor's saved state block carries parameters, voice, preset name, program
 * and sequence into a second instance, and that damaged, oversized or foreign blocks are refused
 * or only partly used. The fixture builds two prepared processors that share the same two factory
 * sequences. Each test changes the source, moves a block from stateOf into restore on the target
 * (or on the source itself), and then compares the results. Several tests edit the saved XML as
 * text with stateText and wrap it again with rawBlock. This lets them feed in values that the
 * normal writer would never produce.
 */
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
        // Every test gets fresh instances, so nothing one restore changes can leak into another
        // test.
        source = preparedProcessor();
        target = preparedProcessor();
        // Both instances know the same factory sequences, as two instances of one build do.
        for (auto* p : {source.get(), target.get()})
            p->factoryFseqs = {testSequence(12, "Alpha"), testSequence(20, "Beta")};
    }

    // The XML text of a saved state.
    juce::String stateText(MorvaneProcessor& p)
    {
        // The block is a 4-byte tag, a 4-byte length, the UTF-8 text and a closing zero byte, as
        // rawBlock writes it. Skipping 8 bytes and dropping 9 leaves only the text: a 100-byte
        // text makes a 109-byte block, which is read back as 109 - 9 = 100 bytes from offset 8.
        const auto block = stateOf(p);
        return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8,
                                      static_cast<int>(block.getSize()) - 9);
    }

    // A state block around any text, built by hand: the framework's writer would have to parse
    // the damaged texts first.
    static juce::MemoryBlock rawBlock(const juce::String& xmlText)
    {
        juce::MemoryOutputStream out;
        out.write("VC2!", 4);
        // The length counts the closing zero written below, so a 100-byte text stores 101.
        out.writeInt(static_cast<int>(xmlText.getNumBytesAsUTF8() + 1));
        out.write(xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
        out.writeByte(0);
        return out.getMemoryBlock();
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
        // setValueNotifyingHost takes normalized values in 0..1, so these are positions on each
        // parameter's range, not plain volume or output levels.
        source->parameters.getParameter("volume")->setValueNotifyingHost(0.3f);
        source->parameters.getParameter("mono")->setValueNotifyingHost(1.0f);
        source->parameters.getParameter("output")->setValueNotifyingHost(0.2f);
        // The changes touch the name, the algorithm, an ops entry and a nops entry, so a voiceText
        // comparison catches any of these that the state drops.
        VoiceData voice;
        voice.name = "Saved One";
        voice.algorithm = 42;
        voice.ops[2].level = 77;
        voice.nops[5].bandwidth = 12;
        source->setVoice(voice);
        source->presetName.set("My Sound");
        // Program 7 lies inside the 32-entry library, so a restore must keep it.
        source->currentProgram = 7;
    }

    std::unique_ptr<MorvaneProcessor> source, target;
};

juce::String sequenceText(const Fseq& fseq)
{
    // An empty sequence compares as "none" without going through fseqToText, so any two sequences
    // without frames match whatever their other fields hold.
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
    // fseq_lp_end is set after setFseq, so the saved block holds this later normalized value
    // rather than one derived from the loop of 4..30.
    source->parameters.getParameter("fseq_lp_end")->setValueNotifyingHost(0.05f);

    // Set beforehand so the last check shows that restore leaves the mark untouched instead of
    // clearing it.
    target->edited = true;
    restore(*target, stateOf(*source));

    // Compares the normalized value of every parameter the source has, looking each one up in the
    // target by its paramID.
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
    // An own sequence travels as data, so no factory reference comes back with it.
    EXPECT_TRUE(target->getFseqRef().isEmpty());
    EXPECT_EQ(sequenceText(target->currentFseq), sequenceText(source->currentFseq));
    // fseqBuffer, like voiceBuffer above, must also hold the restored 33 frames.
    EXPECT_EQ(target->fseqBuffer.read().frames.size(), 33u);
    EXPECT_TRUE(target->edited) << "a restore leaves the edited mark alone";

    // These values travel in the block but must not become properties of the parameter tree.
    for (const char* attr : {"presetName", "program", "voice", "fseqRef", "fseqData"})
        EXPECT_FALSE(target->parameters.state.hasProperty(attr))
            << attr << " stays out of the live tree";

    // Byte equality: the restored instance writes back exactly the block it was given.
    EXPECT_EQ(stateOf(*target), stateOf(*source)) << "the restored instance saves the same block";
}

TEST_F(PluginState, FactorySequenceComesBackByNameEmptyOneStaysEmpty)
{
    // Index 1 in the fixture's factory list is "Beta" with 20 frames; the block stores it by name.
    source->selectFactoryFseq(1);
    restore(*target, stateOf(*source));
    EXPECT_EQ(target->getFseqRef(), "Beta");
    EXPECT_EQ(target->currentFseq.frames.size(), 20u);

    // A sequence saved empty restores the empty one and leaves the loop parameters as saved.
    source->setFseq(Fseq{}, {});
    source->parameters.getParameter("fseq_lp_start")->setValueNotifyingHost(0.1f);
    // Read in plain units after the normalized 0.1 is applied, so it can be compared with the
    // target after restore.
    const float savedLoop = plainValue(*source, "fseq_lp_start");
    restore(*target, stateOf(*source));
    EXPECT_TRUE(target->getFseqRef().isEmpty());
    EXPECT_TRUE(target->currentFseq.frames.empty());
    // After restore, the empty sequence carries the name "Empty".
    EXPECT_EQ(target->currentFseq.name, "Empty");
    EXPECT_TRUE(target->fseqBuffer.read().frames.empty());
    EXPECT_EQ(plainValue(*target, "fseq_lp_start"), savedLoop);
}

TEST_F(PluginState, UnknownFactoryNameFallsBackToTheEmptySequence)
{
    source->selectFactoryFseq(0);
    auto block = stateOf(*source);
    // Only the target's factory list changes, so the block's reference to "Alpha" names nothing
    // there.
    target->factoryFseqs = {testSequence(5, "Gamma")}; // a build without "Alpha"
    // An own 9-frame sequence beforehand shows that the fallback replaces it rather than keeping
    // it.
    target->setFseq(testSequence(9), {});
    restore(*target, block);
    EXPECT_TRUE(target->getFseqRef().isEmpty());
    EXPECT_TRUE(target->currentFseq.frames.empty());
}

// The host shows the program as a parameter over the library: a stored program the library
// does not have is ignored, and the program stays as it was.
TEST_F(PluginState, ProgramOutsideTheLibraryIsIgnored)
{
    // The valid programs are therefore 0..31.
    ASSERT_EQ(target->getNumPrograms(), 32);
    // Each case writes stored into the program attribute. Whenever the value is not a whole number
    // in 0..31, expected is 5, the program set before restore: 500 and 32 are past the end, -3 is
    // below the start, and nan and 1e10 are not usable indices.
    const struct
    {
        const char* stored;
        int expected;
    } cases[] = {
        {"31", 31}, {"0", 0}, {"500", 5}, {"32", 5}, {"-3", 5}, {"nan", 5}, {"1e10", 5},
    };
    for (const auto& c : cases)
    {
        // Reset every round, so an ignored case shows 5 rather than the result of the previous
        // case.
        target->currentProgram = 5;
        // The source is still at program 0, so its text holds program="0"; the ASSERT below
        // catches a text where the replacement found nothing.
        const auto state = stateText(*source).replace("program=\"0\"",
                                                       juce::String("program=\"") + c.stored + "\"");
        ASSERT_TRUE(state.contains(juce::String("program=\"") + c.stored + "\""));
        // rawBlock wraps the edited text directly, so the block carries the bad value exactly as
        // written.
        restore(*target, rawBlock(state));
        EXPECT_EQ(target->getCurrentProgram(), c.expected) << c.stored;
        EXPECT_EQ(target->presetName.get(), source->presetName.get())
            << c.stored << ": the rest of the block loads";
    }
    // Out-of-range indices give the name "Init".
    EXPECT_EQ(target->getProgramName(500), "Init");
    EXPECT_EQ(target->getProgramName(-1), "Init");
}

// A parameter value that is not a finite number takes the parameter's default; the rest of
// the block loads, the instrument still sounds, and the next saved state holds no such value.
TEST_F(PluginState, NonFiniteParameterValuesFallBackToTheirDefaults)
{
    changeSource();
    // The default in plain units: getDefaultValue is normalized, and convertFrom0to1 maps it back
    // onto the range.
    const float defaultVolume =
        target->parameters.getParameter("volume")->convertFrom0to1(
            target->parameters.getParameter("volume")->getDefaultValue());
    // 1e39 is beyond the largest float, so once read as a float it is infinite as well.
    for (const char* value : {"nan", "NaN", "inf", "-inf", "1e39"})
    {
        // The current volume text is cut out first, so the replace below matches it however the
        // number was formatted.
        const juce::String volumeText = stateText(*source).fromFirstOccurrenceOf(
            "<PARAM id=\"volume\" value=\"", false, false).upToFirstOccurrenceOf("\"", false, false);
        const auto state = stateText(*source).replace(
            "<PARAM id=\"volume\" value=\"" + volumeText + "\"",
            juce::String("<PARAM id=\"volume\" value=\"") + value + "\"");
        // Stops the case when the replace found nothing, since the restore would then test
        // nothing.
        ASSERT_TRUE(state.contains(juce::String("value=\"") + value + "\"")) << value;
        restore(*target, rawBlock(state));

        EXPECT_NEAR(plainValue(*target, "volume"), defaultVolume, 1e-6) << value;
        // changeSource set mono to 1, so reading 1 here shows that the other parameters still
        // loaded.
        EXPECT_EQ(plainValue(*target, "mono"), 1.0f) << value << ": the other parameters load";
        EXPECT_EQ(target->editVoice.name, "Saved One") << value << ": the voice loads";
        EXPECT_EQ(target->presetName.get(), "My Sound") << value;
        // The target's new state is parsed back as XML so that each PARAM value can be checked as
        // a number.
        const auto saved = juce::parseXML(stateText(*target));
        ASSERT_NE(saved, nullptr);
        for (const auto* param : saved->getChildWithTagNameIterator("PARAM"))
            EXPECT_TRUE(std::isfinite(static_cast<float>(param->getDoubleAttribute("value"))))
                << value << ": " << param->getStringAttribute("id") << " is saved back finite";

        // A default voice is set before playing, so the sound check does not depend on the
        // restored voice.
        target->setVoice(VoiceData{});
        juce::MidiBuffer midi = midiOf({{juce::MidiMessage::noteOn(1, 60, 0.9f), 0}});
        // One block with a note on, then eight more without input; the loudest peak over all nine
        // blocks must exceed 0.001.
        double level = peak(renderBlock(*target, midi));
        for (int b = 0; b < 8; ++b)
            level = std::max(level, peak(renderBlock(*target)));
        EXPECT_GT(level, 0.001) << value << ": the instrument still sounds";
        // All notes off ends the held note, so the next value starts without one.
        juce::MidiBuffer off = midiOf({{juce::MidiMessage::allNotesOff(1), 0}});
        renderBlock(*target, off);
    }
}

// Blocks far beyond any real state are refused before the XML parser sees them: deep nesting
// would exhaust the stack, sheer size the time. A real state with the longest own sequence
// still loads.
TEST_F(PluginState, BlocksBeyondAnyRealStateAreRefused)
{
    // Only the source changes; before is the target's untouched state, and every refused block
    // must leave it as it is.
    changeSource();
    const auto before = stateOf(*target);
    // Builds a well-formed document with depth empty elements nested inside the root element.
    const auto nested = [](int depth) {
        return "<?xml version=\"1.0\"?><Morvane presetName=\"Deep\">"
               + juce::String::repeatedString("<a>", depth)
               + juce::String::repeatedString("</a>", depth) + "</Morvane>";
    };
    const std::vector<std::pair<const char*, juce::String>> damaged = {
        {"30000 nested elements", nested(30000)},
        {"200000 nested elements", nested(200000)},
        {"2000 elements side by side",
         "<Morvane presetName=\"Wide\">" + juce::String::repeatedString("<PARAM/>", 2000)
             + "</Morvane>"},
        {"a 2 MiB attribute",
         "<Morvane presetName=\"" + juce::String::repeatedString("x", 2 * 1024 * 1024)
             + "\"/>"},
    };
    for (const auto& [label, text] : damaged)
    {
        restore(*target, rawBlock(text));
        // Equal blocks show that nothing from the damaged text was taken, not even its presetName.
        EXPECT_EQ(stateOf(*target), before) << label;
    }

    // The real block with 512 frames stays under 256 KiB and then loads in full, frames and preset
    // name alike.
    source->setFseq(testSequence(512, "Longest"), {});
    const auto real = stateOf(*source);
    EXPECT_LT(real.getSize(), 256u * 1024u) << "far below the limit";
    restore(*target, real);
    EXPECT_EQ(target->currentFseq.frames.size(), 512u);
    EXPECT_EQ(target->presetName.get(), "My Sound");
}

// Blocks that are not ours, or are damaged, change nothing at all.
TEST_F(PluginState, BadBlocksChangeNothing)
{
    // Here the blocks are restored into the source itself and compared with before, so any partly
    // applied change shows up.
    changeSource();
    source->setFseq(testSequence(15), {});
    const auto before = stateOf(*source);
    const auto beforeVoice = voiceText(source->editVoice);

    // Wraps the XML with JUCE's own writer, so this block is well formed and differs only in its
    // content.
    const auto xmlBlock = [](const juce::String& xml) {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), block);
        return block;
    };
    // Half the bytes: the header is whole, but the XML text breaks off partway.
    juce::MemoryBlock truncated(before.getData(), before.getSize() / 2);
    juce::MemoryBlock zeroLength(before.getData(), before.getSize());
    // Bytes 4..7 are the length field; zeroing them claims an empty text.
    static_cast<char*>(zeroLength.getData())[4] = 0;
    static_cast<char*>(zeroLength.getData())[5] = 0;
    static_cast<char*>(zeroLength.getData())[6] = 0;
    static_cast<char*>(zeroLength.getData())[7] = 0;
    juce::MemoryBlock wrongMagic(before.getData(), before.getSize());
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock topBitLength(before.getData(), before.getSize());
    // Byte 7 is the high byte of the little-endian length, so 0x80 makes the length negative as a
    // signed int.
    static_cast<unsigned char*>(topBitLength.getData())[7] = 0x80;
    // A valid tag and a length of 4, but no bytes after the header.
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
    // Every block, the empty one included, must leave both the state and the edit voice as they
    // were.
    for (const auto& [label, block] : blocks)
    {
        restore(*source, block);
        EXPECT_EQ(stateOf(*source), before) << label;
        EXPECT_EQ(voiceText(source->editVoice), beforeVoice) << label;
    }

    // A length field larger than the data: the text that is there is used.
    juce::MemoryBlock longLength(before.getData(), before.getSize());
    // Byte 6 set to 0x10 makes the length at least 1,048,576 bytes, far more than the block holds;
    // the text that is present still loads.
    static_cast<unsigned char*>(longLength.getData())[6] = 0x10;
    restore(*target, longLength);
    EXPECT_EQ(target->presetName.get(), "My Sound");
}

TEST_F(PluginState, EmptyOrDamagedVoiceTextKeepsTheEditVoice)
{
    // The voice named Keep Me must survive every restore below.
    VoiceData voice;
    voice.name = "Keep Me";
    target->setVoice(voice);
    // The last text parses with JUCE's own parser only by overflowing it, so it counts as
    // damaged too.
    for (const char* text : {"", "not json {", "[1, 2, 3]",
                             R"({"name": "Wild", "algorithm": 1234567890123456789012345})"})
    {
        // Quotes in the text become &quot; so that it fits inside the voice attribute; presetName
        // and program are valid, so only the voice is damaged.
        const juce::String xml = juce::String("<Morvane presetName=\"P\" program=\"1\" voice=\"")
                                 + juce::String(text).replace("\"", "&quot;") + "\"/>";
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), block);
        restore(*target, block);
        EXPECT_EQ(target->editVoice.name, "Keep Me") << "voice text '" << text << "'";
    }
}
