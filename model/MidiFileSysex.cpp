#include "MidiFileSysex.h"

#include <algorithm>
#include <cstring>

namespace qarv::zoxt
{
namespace
{
constexpr size_t chunkHeaderSize = 8;
constexpr size_t midiHeaderLength = 6;

uint32_t readBigEndian32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
           | (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// A cursor over one track chunk; every read is checked against its end.
class TrackReader
{
public:
    TrackReader(const uint8_t* begin, size_t size) : p(begin), end(begin + size) {}

    bool atEnd() const { return p >= end; }
    size_t remaining() const { return static_cast<size_t>(end - p); }

    bool readByte(uint8_t& out)
    {
        if (p >= end)
            return false;
        out = *p++;
        return true;
    }

    bool peekByte(uint8_t& out) const
    {
        if (p >= end)
            return false;
        out = *p;
        return true;
    }

    // A variable-length quantity: at most four bytes of seven bits each.
    bool readVariableLength(uint32_t& out)
    {
        out = 0;
        for (int i = 0; i < 4; ++i)
        {
            uint8_t byte = 0;
            if (!readByte(byte))
                return false;
            out = (out << 7) | (byte & 0x7Fu);
            if ((byte & 0x80u) == 0)
                return true;
        }
        return false;
    }

    bool skip(size_t count)
    {
        if (count > remaining())
            return false;
        p += count;
        return true;
    }

    const uint8_t* take(size_t count)
    {
        if (count > remaining())
            return nullptr;
        const uint8_t* start = p;
        p += count;
        return start;
    }

private:
    const uint8_t* p;
    const uint8_t* end;
};

// Data bytes that follow a channel message's status byte.
size_t channelDataBytes(uint8_t status)
{
    const uint8_t kind = status & 0xF0u;
    return (kind == 0xC0u || kind == 0xD0u) ? 1 : 2;
}

// Appends the sysex events of one track to out. A malformed event ends the track: what came
// before it is kept.
void readTrack(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    TrackReader track(data, size);
    uint8_t runningStatus = 0;
    bool sysexOpen = false; // an F0 packet still waits for the F7 that ends it

    const auto closeSysex = [&out, &sysexOpen] {
        if (sysexOpen && (out.empty() || out.back() != 0xF7))
            out.push_back(0xF7);
        sysexOpen = false;
    };

    while (!track.atEnd())
    {
        uint32_t delta = 0;
        if (!track.readVariableLength(delta))
            break;

        uint8_t status = 0;
        if (!track.peekByte(status))
            break;
        if (status < 0x80)
        {
            // Running status: the data bytes of another event like the last one.
            if (runningStatus == 0 || !track.skip(channelDataBytes(runningStatus)))
                break;
            continue;
        }
        track.skip(1);

        if (status == 0xF0 || status == 0xF7)
        {
            runningStatus = 0;
            uint32_t length = 0;
            if (!track.readVariableLength(length))
                break;
            const uint8_t* bytes = track.take(length);
            if (bytes == nullptr)
                break;
            if (status == 0xF0)
            {
                closeSysex();
                out.push_back(0xF0);
                sysexOpen = true;
            }
            out.insert(out.end(), bytes, bytes + length);
            if (sysexOpen && length > 0 && bytes[length - 1] == 0xF7)
                sysexOpen = false;
        }
        else if (status == 0xFF)
        {
            runningStatus = 0;
            uint8_t type = 0;
            uint32_t length = 0;
            if (!track.readByte(type) || !track.readVariableLength(length) || !track.skip(length))
                break;
            if (type == 0x2F) // end of track
                break;
        }
        else if (status < 0xF0)
        {
            runningStatus = status;
            if (!track.skip(channelDataBytes(status)))
                break;
        }
        else
        {
            break; // no other status byte belongs in a file
        }
    }
    closeSysex();
}

} // namespace

bool looksLikeMidiFile(const std::vector<uint8_t>& bytes)
{
    return bytes.size() > 3 && std::memcmp(bytes.data(), "MThd", 4) == 0;
}

std::optional<std::vector<uint8_t>> sysexFromMidiFile(const std::vector<uint8_t>& bytes)
{
    if (!looksLikeMidiFile(bytes) || bytes.size() < chunkHeaderSize + midiHeaderLength)
        return std::nullopt;
    const uint32_t headerLength = readBigEndian32(bytes.data() + 4);
    if (headerLength < midiHeaderLength || headerLength > bytes.size() - chunkHeaderSize)
        return std::nullopt;

    std::vector<uint8_t> stream;
    int tracks = 0;
    size_t pos = chunkHeaderSize + headerLength;
    while (bytes.size() - pos >= chunkHeaderSize)
    {
        const uint8_t* chunk = bytes.data() + pos;
        const size_t available = bytes.size() - pos - chunkHeaderSize;
        const size_t length = readBigEndian32(chunk + 4);
        const bool isTrack = std::memcmp(chunk, "MTrk", 4) == 0;
        if (isTrack)
        {
            // A track cut short by the end of the file still gives the events it holds.
            readTrack(chunk + chunkHeaderSize, std::min(length, available), stream);
            ++tracks;
        }
        if (length > available)
            break;
        pos += chunkHeaderSize + length;
    }

    if (tracks == 0)
        return std::nullopt;
    return stream;
}

} // namespace qarv::zoxt
