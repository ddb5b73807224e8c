#include "RecordingHeader.h"

#include <cstring>

namespace qarv::zoxt
{
namespace
{
// Smallest format chunks a reader can take its format from: WAV "fmt " (PCM) and AIFF "COMM".
constexpr juce::int64 minWavFormatBytes = 16;
constexpr juce::int64 minAiffCommonBytes = 18;
constexpr juce::int64 minAiffSoundHeaderBytes = 8; // offset and block size before the samples

// RF64 keeps the real data size in its "ds64" chunk and writes all ones in the data chunk.
constexpr juce::uint32 sizeInDs64 = 0xFFFFFFFFu;

enum class Layout
{
    other,
    wav,
    rf64,
    aiff
};

Layout layoutOf(const char* head)
{
    const bool riff = std::memcmp(head, "RIFF", 4) == 0;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
    if ((riff || rf64) && std::memcmp(head + 8, "WAVE", 4) == 0)
        return riff ? Layout::wav : Layout::rf64;
    if (std::memcmp(head, "FORM", 4) == 0
        && (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
        return Layout::aiff;
    return Layout::other;
}
} // namespace

bool recordingHeaderFitsFile(const juce::File& file)
{
    juce::FileInputStream input(file);
    if (!input.openedOk())
        return false;
    const juce::int64 fileSize = input.getTotalLength();

    char head[12] = {};
    if (input.read(head, 12) != 12)
        return true; // too short to be either format; the readers refuse it themselves
    const Layout layout = layoutOf(head);
    if (layout == Layout::other)
        return true;

    const bool aiff = layout == Layout::aiff;
    const char* formatId = aiff ? "COMM" : "fmt ";
    const char* dataId = aiff ? "SSND" : "data";
    const juce::int64 minFormatBytes = aiff ? minAiffCommonBytes : minWavFormatBytes;
    bool formatFound = false;
    bool dataFound = false;

    juce::int64 position = 12;
    while (!(formatFound && dataFound) && position + 8 <= fileSize)
    {
        char id[4] = {};
        if (!input.setPosition(position) || input.read(id, 4) != 4)
            return false;
        const auto rawSize = static_cast<juce::uint32>(aiff ? input.readIntBigEndian()
                                                              : input.readInt());
        const juce::int64 bodyStart = position + 8;
        const juce::int64 size = rawSize;
        const bool fits = bodyStart + size <= fileSize;

        if (std::memcmp(id, formatId, 4) == 0)
        {
            if (!fits || size < minFormatBytes)
                return false;
            formatFound = true;
        }
        else if (std::memcmp(id, dataId, 4) == 0)
        {
            const bool sizeElsewhere = layout == Layout::rf64 && rawSize == sizeInDs64;
            if (!sizeElsewhere && (!fits || (aiff && size < minAiffSoundHeaderBytes)))
                return false;
            dataFound = true;
            if (sizeElsewhere)
                break;
        }
        else if (!fits)
        {
            return false; // a chunk that runs past the end before the sound data was found
        }
        position = bodyStart + size + (size & 1); // chunks are padded to an even length
    }
    return formatFound && dataFound;
}

} // namespace qarv::zoxt
