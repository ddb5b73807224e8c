#include "RecordingHeader.h"

#include <algorithm>
#include <cstring>

namespace qarv::zoxt
{
namespace
{
// Smallest format chunks a reader can take its format from: WAV "fmt " (PCM) and AIFF "COMM".
constexpr juce::int64 minWavFormatBytes = 16;
constexpr juce::int64 minAiffCommonBytes = 18;
constexpr juce::int64 minAiffSoundHeaderBytes = 8; // offset and block size before the samples

// RF64 keeps the sizes that outgrow 32 bits in a "ds64" chunk right after "WAVE": the RIFF
// size, then the data size, the sample count and a table length.
constexpr juce::int64 ds64Position = 12;
constexpr juce::int64 ds64DataSizeOffset = 8;
constexpr juce::int64 minDs64Bytes = 28;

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

RecordingHeader readRecordingHeader(const juce::File& file)
{
    RecordingHeader header;
    juce::FileInputStream input(file);
    if (!input.openedOk())
        return header;
    const juce::int64 fileSize = input.getTotalLength();

    // Too short to be either format (the readers refuse it themselves), or another kind of
    // file: left to its reader.
    char head[12] = {};
    if (input.read(head, 12) != 12 || layoutOf(head) == Layout::other)
    {
        header.usable = true;
        return header;
    }
    const Layout layout = layoutOf(head);

    const bool aiff = layout == Layout::aiff;
    const char* formatId = aiff ? "COMM" : "fmt ";
    const char* dataId = aiff ? "SSND" : "data";
    const juce::int64 minFormatBytes = aiff ? minAiffCommonBytes : minWavFormatBytes;
    bool formatFound = false;
    bool dataFound = false;
    // The framework's reader takes an RF64 file's data size from its "ds64" chunk, whatever
    // the data chunk's own size field says (usually all ones); -1 until one is read.
    juce::int64 ds64DataBytes = -1;

    juce::int64 position = 12;
    while (!(formatFound && dataFound) && position + 8 <= fileSize)
    {
        char id[4] = {};
        if (!input.setPosition(position) || input.read(id, 4) != 4)
            return header;
        const auto rawSize = static_cast<juce::uint32>(aiff ? input.readIntBigEndian()
                                                              : input.readInt());
        const bool isData = std::memcmp(id, dataId, 4) == 0;
        const juce::int64 bodyStart = position + 8;
        const juce::int64 size = isData && ds64DataBytes >= 0 ? ds64DataBytes : rawSize;
        const juce::int64 bodyEnd = bodyStart + size;
        const bool fits = bodyEnd <= fileSize;

        if (layout == Layout::rf64 && position == ds64Position && std::memcmp(id, "ds64", 4) == 0
            && fits && size >= minDs64Bytes && input.setPosition(bodyStart + ds64DataSizeOffset))
        {
            // A size past the end of the file counts as the file's end, which also keeps the
            // sums below within 64 bits.
            ds64DataBytes = std::clamp<juce::int64>(input.readInt64(), 0, fileSize);
        }

        if (std::memcmp(id, formatId, 4) == 0)
        {
            if (!fits || size < minFormatBytes)
                return header;
            formatFound = true;
        }
        else if (isData)
        {
            dataFound = true;
            // AIFF sound data begins with an offset and a block size; the samples start that
            // offset past them.
            juce::int64 samplesStart = bodyStart;
            if (aiff)
            {
                const juce::int64 offset =
                    bodyStart + 4 <= fileSize && input.setPosition(bodyStart)
                        ? static_cast<juce::uint32>(input.readIntBigEndian())
                        : 0;
                samplesStart = bodyStart + minAiffSoundHeaderBytes + offset;
            }
            header.sampleBytesPresent =
                std::max<juce::int64>(0, std::min(bodyEnd, fileSize) - samplesStart);
        }
        else if (!fits)
        {
            return header; // a chunk that runs past the end before the sound data was found
        }
        position = bodyEnd + (size & 1); // chunks are padded to an even length
    }
    // A file whose sample data never began (or whose data chunk's header was cut off) has a
    // reader, with nothing to read.
    header.usable = formatFound;
    if (!dataFound)
        header.sampleBytesPresent = 0;
    return header;
}

} // namespace qarv::zoxt
