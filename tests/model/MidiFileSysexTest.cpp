/*
 * Tests sysexFromMidiFile, which reads a Standard MIDI File and returns its system-exclusive data
 * as one byte stream, with each message framed by F0 and F7. Files are built in memory from chunks
 * with big-endian lengths and single-event tracks. One table of cases shows four behaviours:
 * unknown chunks and trailing bytes are skipped, F7 packets continue an open F0 packet, tracks are
 * read in file order, and malformed files give no value at all. A valid file that holds no sysex
 * gives an empty stream instead.
 */
#include "MidiFileSysex.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using qarv::zoxt::sysexFromMidiFile;

namespace
{
using Bytes = std::vector<uint8_t>;

// Takes its left operand by value and appends to that copy, so the chained + expressions below
// never change the constants they read.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes bigEndian32(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

Bytes chunk(const char* type, const Bytes& body)
{
    return Bytes(type, type + 4) + bigEndian32(static_cast<uint32_t>(body.size())) + body;
}

Bytes header(uint16_t tracks = 1)
{
    // The body is format 1, the track count and a division of 96 ticks, all 16-bit big-endian.
    return chunk("MThd", {0, 1, static_cast<uint8_t>(tracks >> 8), static_cast<uint8_t>(tracks),
                          0, 96});
}

// One sysex event: delta 0, the status byte (F0 or F7), the length, the bytes.
Bytes sysexEvent(uint8_t status, const Bytes& bytes)
{
    // The length is written as one byte, which is a valid variable-length quantity only for bodies
    // under 128 bytes.
    return Bytes{0x00, status, static_cast<uint8_t>(bytes.size())} + bytes;
}

const Bytes endOfTrack{0x00, 0xFF, 0x2F, 0x00};

// A short message whose framing the stream must keep: F0 43 00 5E .. F7.
const Bytes message{0xF0, 0x43, 0x00, 0x5E, 0x01, 0x02, 0x03, 0x04, 0xF7};
const Bytes body(message.begin() + 1, message.end()); // what follows F0 in a file

Bytes oneTrack(const Bytes& events)
{
    return chunk("MTrk", events + endOfTrack);
}

struct Case
{
    const char* label;
    Bytes file;
    std::optional<Bytes> stream;
};
} // namespace

TEST(MidiFileSysex, ReadsSysexEventsWhateverSurroundsThem)
{
    const Bytes plainTrack = oneTrack(sysexEvent(0xF0, body));
    const Bytes firstPart(body.begin(), body.begin() + 3);
    const Bytes middlePart(body.begin() + 3, body.begin() + 5);
    const Bytes lastPart(body.begin() + 5, body.end());
    // After the first note-on, the next event has no status byte, so it reuses 0x90 (running
    // status); the reader has to track this to find where the next sysex event starts.
    const Bytes notes{0x00, 0x90, 60, 100, 0x10, 62, 90, 0x00, 0xC0, 5}; // running status

    // Each case pairs a file with the stream expected from it. std::nullopt means the file is
    // refused, while an empty vector means it was read but held no sysex.
    const Case cases[] = {
        {"one track", header() + plainTrack, message},
        {"trailing bytes", header() + plainTrack + Bytes{0, 0, 0}, message},
        {"trailing garbage longer than a chunk header",
         header() + plainTrack + Bytes{'j', 'u', 'n', 'k', 0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3},
         message},
        {"unknown chunk before the track",
         header() + chunk("XFIH", {1, 2, 3, 4, 5}) + plainTrack, message},
        {"unknown chunk after the track", header() + plainTrack + chunk("XFKM", {9, 9}),
         message},
        {"F0 packet continued by F7 packets",
         header()
             + oneTrack(sysexEvent(0xF0, firstPart) + sysexEvent(0xF7, middlePart)
                        + sysexEvent(0xF7, lastPart)),
         message},
        {"channel events around and between the packets",
         header()
             + oneTrack(notes + sysexEvent(0xF0, firstPart) + notes
                        + sysexEvent(0xF7, middlePart + lastPart) + notes),
         message},
        {"a longer header chunk",
         chunk("MThd", {0, 1, 0, 1, 0, 96, 0xAA, 0xBB}) + plainTrack, message},
        {"two tracks in file order",
         header(2) + plainTrack + oneTrack(sysexEvent(0xF0, {0x43, 0x7F, 0xF7})),
         message + Bytes{0xF0, 0x43, 0x7F, 0xF7}},
        {"a packet never finished is closed",
         header() + oneTrack(sysexEvent(0xF0, firstPart)),
         Bytes{0xF0} + firstPart + Bytes{0xF7}},
        {"a track cut short keeps its whole events",
         header() + Bytes{'M', 'T', 'r', 'k', 0, 0, 1, 0} + sysexEvent(0xF0, body)
             + Bytes{0x00, 0xF0, 0x40, 0x43},
         message},
        {"no sysex at all", header() + oneTrack(notes), Bytes{}},
        {"only a header", header(), std::nullopt},
        {"only unknown chunks", header() + chunk("XFIH", {1, 2}), std::nullopt},
        {"header chunk too short", chunk("MThd", {0, 1, 0, 1}) + plainTrack, std::nullopt},
        {"header length past the end", Bytes{'M', 'T', 'h', 'd', 0x10, 0, 0, 0, 0, 1},
         std::nullopt},
        {"not a MIDI file", Bytes{0xF0, 0x43, 0xF7}, std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto stream = sysexFromMidiFile(c.file);
        // Checks has_value first, so that a refused file and an empty stream count as different
        // results.
        ASSERT_EQ(stream.has_value(), c.stream.has_value()) << c.label;
        if (stream)
        {
            EXPECT_EQ(*stream, *c.stream) << c.label;
        }
    }
}
