/*
 * Tests how the processor imports FS1R bulk dumps from raw .syx files and from Standard MIDI
 * Files, through its importSysexFile status text and the state it leaves behind. Small helpers
 * build voice and Fseq bulk messages and wrap them in MIDI files, and the fixture writes each case
 * into a fresh temporary folder. The import results checked are the imported bank, the edit voice,
 * the current Fseq and its parameters, and the buffers read by the audio thread. The fixture also
 * counts onStateChanged calls, so a test can check that an import notifies exactly once or, on
 * failure, not at all.
 */
#include "FseqBulk.h"
#include "ProcessorTestSupport.h"
#include "SysexBulk.h"

#include <gtest/gtest.h>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

using namespace morvane_test;
using qarv::zoxt::Fseq;
using qarv::zoxt::VoiceData;

namespace
{
using Bytes = std::vector<uint8_t>;

// Gives voice i a distinct name, algorithm and first-operator level, so a test can tell which
// message of a dump became which voice.
VoiceData voiceNumbered(int i)
{
    VoiceData voice;
    voice.name = "Voice " + std::to_string(i);
    voice.algorithm = i % 88;
    voice.ops[0].level = 50 + i;
    return voice;
}

// Wraps the voice's encoded bulk payload in a complete message at the given address.
Bytes voiceMessage(const VoiceData& voice, uint8_t address = 0x40)
{
    return qarv::zoxt::makeBulkMessage(address, qarv::zoxt::encodeVoiceBulk(voice));
}

// Fseq messages are built at address 0x60 only, one of the addresses the import accepts for a
// sequence.
Bytes fseqMessage(const Fseq& fseq)
{
    return qarv::zoxt::makeBulkMessage(0x60, qarv::zoxt::encodeFseqBulk(fseq));
}

void append(Bytes& to, const Bytes& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// A Standard MIDI File of one track whose events are the system-exclusive messages given.
Bytes midiFileOf(const std::vector<Bytes>& messages)
{
    Bytes track;
    for (const auto& m : messages)
    {
        track.push_back(0x00); // delta time
        track.push_back(0xF0);
        // Length of what follows F0, as a variable-length number.
        uint32_t length = static_cast<uint32_t>(m.size() - 1);
        // Builds a MIDI variable-length number, low seven bits last and a continuation bit on each
        // earlier byte. For example, 700 gives 0x3C, then 700 >> 7 = 5 is put in front as 0x85,
        // giving 0x85 0x3C.
        Bytes varLength{static_cast<uint8_t>(length & 0x7F)};
        while ((length >>= 7) > 0)
            varLength.insert(varLength.begin(), static_cast<uint8_t>((length & 0x7F) | 0x80));
        append(track, varLength);
        // Each message is expected to start with F0, which is already written as the event status,
        // so only the bytes after it are copied.
        track.insert(track.end(), m.begin() + 1, m.end());
    }
    // The end-of-track meta event, with delta time 0 and an empty body.
    append(track, {0x00, 0xFF, 0x2F, 0x00});

    // The header chunk (length 6, format 0, one track, 96 ticks per quarter note), followed by the
    // start of the track chunk.
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    const auto size = static_cast<uint32_t>(track.size());
    // Chunk lengths are 32-bit big-endian.
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<uint8_t>((size >> shift) & 0xFF));
    append(file, track);
    return file;
}

class SysexImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = preparedProcessor();
        // createTempFile only picks an unused name, and createDirectory turns that name into the
        // folder that each test writes into.
        folder = juce::File::createTempFile("sysex");
        folder.createDirectory();
        // Counts every state-change notification, so tests can check that an import notifies once
        // or never.
        processor->onStateChanged = [this] { ++stateNotes; };
    }

    void TearDown() override
    {
        // Clears the callback before the fixture goes away, so it no longer points into this
        // fixture.
        processor->onStateChanged = nullptr;
        folder.deleteRecursively();
    }

    juce::File write(const juce::String& name, const Bytes& bytes)
    {
        auto file = folder.getChildFile(name);
        if (bytes.empty())
            file.create(); // replaceWithData would delete the file instead
        else
            file.replaceWithData(bytes.data(), bytes.size());
        return file;
    }

    std::unique_ptr<MorvaneProcessor> processor;
    juce::File folder;
    int stateNotes = 0;
};
} // namespace

TEST_F(SysexImport, BankOf32VoicesFillsTheBankAndTheFirstBecomesTheEditVoice)
{
    Bytes bank;
    // Cycling through the four addresses shows that each of them counts as a voice within one
    // bank.
    const uint8_t addresses[] = {0x40, 0x41, 0x42, 0x43};
    for (int i = 0; i < 32; ++i)
        append(bank, voiceMessage(voiceNumbered(i), addresses[i % 4]));

    EXPECT_EQ(processor->importSysexFile(write("bank.syx", bank)), "Imported 32 voices");
    ASSERT_EQ(processor->importedBank.size(), 32u);
    EXPECT_EQ(processor->importedBank[31].name, "Voice 31");
    EXPECT_EQ(processor->editVoice.name, "Voice 0");
    EXPECT_EQ(processor->voiceBuffer.read().name, "Voice 0") << "published to the audio thread";
    EXPECT_EQ(processor->presetName.get(), "Voice 0");
    // A single notification for the whole import of 32 voices, not one per voice.
    EXPECT_EQ(stateNotes, 1);
    EXPECT_TRUE(processor->currentFseq.frames.empty()) << "voices leave the sequence alone";
}

TEST_F(SysexImport, VoiceAndSequenceFromSyxAndFromAMidiFileOfTheSameBytes)
{
    auto fseq = testSequence(128, "Talk");
    fseq.loopStart = 10;
    fseq.loopEnd = 90;
    const auto voice = voiceMessage(voiceNumbered(5));
    const auto sequence = fseqMessage(fseq);
    Bytes syx;
    append(syx, voice);
    append(syx, sequence);

    // The same two messages are imported as raw sysex and as a MIDI file, so both readers must
    // give identical results.
    for (const auto& [name, bytes] : {std::pair<juce::String, Bytes>{"pair.syx", syx},
                                      {"pair.mid", midiFileOf({voice, sequence})}})
    {
        // A fresh processor for each format, so the first import cannot make the second one pass.
        auto fresh = preparedProcessor();
        EXPECT_EQ(fresh->importSysexFile(write(name, bytes)), "Imported 1 voice and 1 Fseq")
            << name;
        EXPECT_EQ(fresh->editVoice.name, "Voice 5") << name;
        EXPECT_EQ(fresh->currentFseq.name, "Talk") << name;
        EXPECT_EQ(fresh->currentFseq.frames.size(), 128u) << name;
        EXPECT_TRUE(fresh->getFseqRef().isEmpty()) << name;
        // Importing a sequence also sets the processor's Fseq parameters: playback switches on and
        // the loop points are taken from the file.
        EXPECT_EQ(plainValue(*fresh, "fseq"), 1.0f) << name << ": playback switched on";
        EXPECT_EQ(plainValue(*fresh, "fseq_lp_start"), 10.0f) << name;
        EXPECT_EQ(plainValue(*fresh, "fseq_lp_end"), 90.0f) << name;
        EXPECT_EQ(fresh->fseqBuffer.read().frames.size(), 128u) << name;
    }
}

TEST_F(SysexImport, SequencesOnlyKeepTheBankAndTheLastOneStaysCurrent)
{
    // Puts a bank and an edit voice in place first, so the test can show that a sequences-only
    // file leaves them alone.
    processor->importedBank = {voiceNumbered(1)};
    processor->setVoice(voiceNumbered(2));
    Bytes two;
    append(two, fseqMessage(testSequence(128, "One")));
    append(two, fseqMessage(testSequence(128, "Two")));
    // With two sequences the status counts both, and the second one ends up current.
    EXPECT_EQ(processor->importSysexFile(write("two.syx", two)), "Imported 2 Fseq");
    EXPECT_EQ(processor->currentFseq.name, "Two");
    EXPECT_EQ(processor->importedBank.size(), 1u);
    EXPECT_EQ(processor->editVoice.name, "Voice 2");
}

// A sequence without a name is named after the file, whatever separator the path uses.
TEST_F(SysexImport, UnnamedSequenceTakesTheFileName)
{
    const struct
    {
        const char* file;
        const char* name;
    } cases[] = {
        {"my_sequence_01.syx", "my_seque"},
        {"C:\\dumps\\my_sequence_01.syx", "my_seque"}, // a Windows path kept as one name
        {"a.b.syx", "a.b"},                              // only the last extension goes
        {"noext", "noext"},
        {".syx", ".syx"}, // a dot at the name's start is no extension
    };
    // The sequence is given an empty name, so the import has to take a name from the file.
    const auto message = fseqMessage(testSequence(128, ""));
    for (const auto& c : cases)
    {
        EXPECT_EQ(processor->importSysexFile(write(c.file, message)), "Imported 1 Fseq") << c.file;
        // The names are cut to eight characters: "my_sequence_01" loses its extension and becomes
        // "my_seque".
        EXPECT_EQ(processor->currentFseq.name, c.name) << c.file;
    }
}

// Which messages count as a voice or a sequence, by address high byte and payload size.
TEST_F(SysexImport, AddressAndPayloadSizeDecideWhatAMessageIs)
{
    const auto voice = qarv::zoxt::encodeVoiceBulk(voiceNumbered(4));
    const auto sequence = qarv::zoxt::encodeFseqBulk(testSequence(8, "Eight"));
    // Keeps the first n bytes of a payload, to probe the smallest size the import still accepts.
    const auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + n); };
    const juce::String none = "No FS1R voice or Fseq found in m.syx";

    // Shown by the cases: addresses 0x40 to 0x43 and 0x51 with a full voice payload count as a
    // voice, while 0x44 and 0x50 do not. A voice payload cut to 607 bytes is refused. Addresses
    // 0x60, 0x61 and 0x70 accept a sequence payload cut to 432 bytes but not one cut to 431, and
    // 0x62 and 0x71 refuse even a full sequence.
    const struct
    {
        uint8_t address;
        Bytes payload;
        juce::String status;
    } cases[] = {
        {0x40, voice, "Imported 1 voice"},
        {0x41, voice, "Imported 1 voice"},
        {0x42, voice, "Imported 1 voice"},
        {0x43, voice, "Imported 1 voice"},
        {0x51, voice, "Imported 1 voice"},
        {0x44, voice, none},
        {0x50, voice, none},
        {0x40, cut(voice, 607), none},
        {0x60, cut(sequence, 432), "Imported 1 Fseq"},
        {0x61, cut(sequence, 432), "Imported 1 Fseq"},
        {0x70, cut(sequence, 432), "Imported 1 Fseq"},
        {0x60, cut(sequence, 431), none},
        {0x62, sequence, none},
        {0x71, sequence, none},
    };
    for (const auto& c : cases)
    {
        // Each case overwrites the same m.syx, so the status always names that file.
        const auto file = write("m.syx", qarv::zoxt::makeBulkMessage(c.address, c.payload));
        EXPECT_EQ(processor->importSysexFile(file), c.status)
            << "address " << int(c.address) << ", " << c.payload.size() << " bytes";
    }
}

TEST_F(SysexImport, FilesWithNothingUsableReportAndChangeNothing)
{
    processor->importedBank = {voiceNumbered(1)};
    processor->setVoice(voiceNumbered(2));

    // A voice address with a payload too small for a voice.
    Bytes shortVoice = qarv::zoxt::makeBulkMessage(0x40, Bytes(500, 0x10));
    Bytes cutVoice = voiceMessage(voiceNumbered(3));
    // Half a message, so its end is lost.
    cutVoice.resize(cutVoice.size() / 2);
    const std::string text = "just some text, not sysex";
    // An address the import does not read, with a payload larger than a voice.
    Bytes otherAddress = qarv::zoxt::makeBulkMessage(0x71, Bytes(700, 0));

    const std::vector<std::pair<juce::String, Bytes>> cases = {
        {"text.syx", Bytes(text.begin(), text.end())},
        {"short.syx", shortVoice},
        {"cut.syx", cutVoice},
        {"other.syx", otherAddress},
        {"empty.syx", {}},
    };
    for (const auto& [name, bytes] : cases)
    {
        const auto file = write(name, bytes);
        EXPECT_EQ(processor->importSysexFile(file), "No FS1R voice or Fseq found in " + name)
            << "the status names the file, not its folder";
    }
    // After five failed imports the bank, the edit voice and the sequence are as they were set
    // before, and no notification has been sent.
    EXPECT_EQ(processor->importedBank.size(), 1u);
    EXPECT_EQ(processor->editVoice.name, "Voice 2");
    EXPECT_TRUE(processor->currentFseq.frames.empty());
    EXPECT_EQ(stateNotes, 0);
}

namespace
{
Bytes chunkOf(const char* type, const Bytes& body)
{
    // A chunk is its four-character type, its big-endian 32-bit body length, then the body.
    Bytes chunk(type, type + 4);
    const auto size = static_cast<uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<uint8_t>((size >> shift) & 0xFF));
    append(chunk, body);
    return chunk;
}

// One sysex packet event of a track: delta 0, F0 or F7, the length as a variable-length
// number, the bytes.
Bytes packetEvent(uint8_t status, const Bytes& bytes)
{
    Bytes event{0x00, status};
    // Unlike midiFileOf, the length counts every given byte, because the caller has already left
    // out the F0.
    uint32_t length = static_cast<uint32_t>(bytes.size());
    Bytes varLength{static_cast<uint8_t>(length & 0x7F)};
    while ((length >>= 7) > 0)
        varLength.insert(varLength.begin(), static_cast<uint8_t>((length & 0x7F) | 0x80));
    append(event, varLength);
    append(event, bytes);
    return event;
}
} // namespace

// Standard MIDI Files as other programs write them: the voice comes in whatever surrounds it.
TEST_F(SysexImport, MidiFilesWithExtrasOrSplitDumpsImportTheirVoices)
{
    const auto voice = voiceMessage(voiceNumbered(9));
    // The voice message without its leading F0, ready to go into packet events.
    const Bytes afterF0(voice.begin() + 1, voice.end());
    const Bytes midiHeader = chunkOf("MThd", {0, 0, 0, 1, 0, 96});
    const Bytes endOfTrack{0x00, 0xFF, 0x2F, 0x00};
    Bytes oneTrack = packetEvent(0xF0, afterF0);
    append(oneTrack, endOfTrack);
    const Bytes track = chunkOf("MTrk", oneTrack);

    // The dump in three packets: F0 and the first 200 bytes, then two F7 continuations.
    Bytes split = packetEvent(0xF0, Bytes(afterF0.begin(), afterF0.begin() + 200));
    // The continuation packets carry bytes 200 to 449 and 450 to the end, with no F0 of their own.
    append(split, packetEvent(0xF7, Bytes(afterF0.begin() + 200, afterF0.begin() + 450)));
    append(split, packetEvent(0xF7, Bytes(afterF0.begin() + 450, afterF0.end())));
    append(split, endOfTrack);

    // Builds a file from the shared header followed by the given chunks or loose bytes.
    const auto file = [&](std::initializer_list<Bytes> parts) {
        Bytes all = midiHeader;
        for (const auto& part : parts)
            append(all, part);
        return all;
    };
    const std::vector<std::pair<juce::String, Bytes>> cases = {
        {"trailing bytes", file({track, Bytes{0x00, 0x00, 0x0A}})},
        {"unknown chunk before the track", file({chunkOf("XFIH", {1, 2, 3, 4}), track})},
        {"unknown chunk after the track", file({track, chunkOf("XFKM", Bytes(40, 7))})},
        {"F0 packet with F7 continuation packets", file({chunkOf("MTrk", split)})},
    };
    for (const auto& [label, bytes] : cases)
    {
        // A fresh processor for each case, so a voice left by an earlier case cannot satisfy a
        // later one.
        auto fresh = preparedProcessor();
        EXPECT_EQ(fresh->importSysexFile(write("dump.mid", bytes)), "Imported 1 voice") << label;
        EXPECT_EQ(fresh->editVoice.name, "Voice 9") << label;
        // Level 50 + 9 from voiceNumbered confirms that the voice's data came through, not only
        // its name.
        EXPECT_EQ(fresh->editVoice.ops[0].level, 59) << label;
    }
}

TEST_F(SysexImport, UnreadableOrHugeFilesCannotBeRead)
{
    EXPECT_EQ(processor->importSysexFile(folder.getChildFile("missing.syx")),
              "Could not read missing.syx");
    // A directory cannot be read as a file either.
    EXPECT_EQ(processor->importSysexFile(folder), "Could not read " + folder.getFileName());

    // Far beyond any real dump: refused before it is read, even though it holds a voice.
    Bytes huge = voiceMessage(voiceNumbered(1));
    // Pads the dump to 9 MiB; the voice at its start must not be imported.
    huge.resize(9 * 1024 * 1024, 0);
    EXPECT_EQ(processor->importSysexFile(write("huge.syx", huge)), "Could not read huge.syx");

    // A MIDI file without a header or a track cannot be read: it says so rather than that it
    // holds no voice.
    EXPECT_EQ(processor->importSysexFile(write("broken.mid", {'M', 'T', 'h', 'd', 0, 0})),
              "Could not read broken.mid");
    // This header is complete but no track chunk follows it.
    EXPECT_EQ(processor->importSysexFile(
                  write("header.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96})),
              "Could not read header.mid");
    EXPECT_TRUE(processor->importedBank.empty());
}

#if !JUCE_WINDOWS
// A FIFO is no file to read: opening it would wait for a writer on the message thread.
TEST_F(SysexImport, AFifoIsNotOpened)
{
    const auto fifo = folder.getChildFile("pipe.syx");
    // Makes a named pipe with owner read and write access; the test stops here if mkfifo fails.
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ(processor->importSysexFile(fifo), "Could not read pipe.syx");
    EXPECT_TRUE(processor->importedBank.empty());
}
#endif
