#include "FseqBulk.h"

#include "SysexBulk.h"

#include <algorithm>
#include <cmath>

namespace qarv::zoxt
{

namespace
{
constexpr int nameLength = 8;
constexpr int framesPerFormatStep = 128;
constexpr int maxFormat = 3; // formats 0..3 hold 128, 256, 384 or 512 frames

// Frequencies are a 15-bit logarithmic code, 1/1024 octave per step, 440 Hz at 26861; only its
// upper 14 bits travel, so a stored frequency is exact to 1/512 octave.
constexpr float codeAt440 = 26861.0f;
constexpr float stepsPerOctave = 1024.0f;
constexpr float inverse440 = 0.0022727272f;
constexpr float maxCode = 32766.0f;

int frequencyCode(float hz)
{
    // Anything below 1 Hz (0 Hz, negatives, NaN) is stored as 1 Hz.
    const float f = hz >= 1.0f ? hz : 1.0f;
    const float code = std::log2(f * inverse440) * stepsPerOctave + codeAt440;
    return static_cast<int>(std::lround(std::clamp(code, 0.0f, maxCode)));
}

void writeFrequency(float hz, uint8_t& high, uint8_t& low)
{
    const int code = frequencyCode(hz);
    high = static_cast<uint8_t>((code >> 8) & 0x7F);
    low = static_cast<uint8_t>((code >> 1) & 0x7F);
}

float readFrequency(uint8_t high, uint8_t low)
{
    const int code = high * 256 + low * 2;
    return static_cast<float>(440.0 * std::exp2((code - 26861) / 1024.0));
}

void writeFrame(const FseqFrame& f, bool withLevels, uint8_t* p)
{
    writeFrequency(f.pitch, p[0], p[1]);
    for (int t = 0; t < 8; ++t)
    {
        writeFrequency(f.voicedFreq[t], p[2 + t], p[10 + t]);
        writeFrequency(f.unvoicedFreq[t], p[26 + t], p[34 + t]);
        p[18 + t] = withLevels ? f.voicedLevel[t] & 0x7F : 0;
        p[42 + t] = withLevels ? f.unvoicedLevel[t] & 0x7F : 0;
    }
}

FseqFrame readFrame(const uint8_t* p)
{
    FseqFrame f;
    f.pitch = readFrequency(p[0], p[1]);
    for (int t = 0; t < 8; ++t)
    {
        f.voicedFreq[t] = readFrequency(p[2 + t], p[10 + t]);
        f.unvoicedFreq[t] = readFrequency(p[26 + t], p[34 + t]);
        f.voicedLevel[t] = p[18 + t] & 0x7F;
        f.unvoicedLevel[t] = p[42 + t] & 0x7F;
    }
    return f;
}

void writeFourteenBits(int32_t v, uint8_t* p)
{
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>((u >> 7) & 0x7F);
    p[1] = static_cast<uint8_t>(u & 0x7F);
}

int readFourteenBits(const uint8_t* p)
{
    return p[0] * 128 + p[1];
}
} // namespace

std::vector<uint8_t> encodeFseqBulk(const Fseq& fseq)
{
    // The payload holds at most maxFrames; the rest are dropped.
    const int n =
        static_cast<int>(std::min(fseq.frames.size(), static_cast<size_t>(Fseq::maxFrames)));
    if (n == 0)
        return {};

    const int format = std::clamp((n - 1) / framesPerFormatStep, 0, maxFormat);
    const int payloadFrames = (format + 1) * framesPerFormatStep;
    std::vector<uint8_t> out(
        static_cast<size_t>(fseqBulkHeaderSize + fseqBulkFrameSize * payloadFrames), 0);
    uint8_t* p = out.data();

    encodeSysexName(fseq.name, p, nameLength);
    writeFourteenBits(fseq.loopStart, p + 16);
    writeFourteenBits(fseq.loopEnd, p + 18);
    p[20] = static_cast<uint8_t>(static_cast<uint32_t>(fseq.loopMode) & 1);
    p[21] = 64;
    p[24] = static_cast<uint8_t>(std::clamp(fseq.note, 0, 127));
    p[25] = 63;
    p[27] = static_cast<uint8_t>(format);
    writeFourteenBits(std::max(std::min(n, payloadFrames) - 1, 0), p + 30);

    // Frames past the last real one repeat its formants silently, so a sequence that stops
    // early holds its final shape instead of jumping to 1 Hz.
    for (int i = 0; i < payloadFrames; ++i)
        writeFrame(fseq.frames[static_cast<size_t>(std::min(i, n - 1))], i < n,
                   p + fseqBulkHeaderSize + fseqBulkFrameSize * i);
    return out;
}

Fseq decodeFseqBulk(const std::vector<uint8_t>& payload)
{
    const size_t size = payload.size();
    if (size < static_cast<size_t>(fseqBulkHeaderSize + fseqBulkFrameSize))
        return Fseq{};

    const uint8_t* p = payload.data();
    Fseq fseq;
    fseq.name = decodeSysexName(p, nameLength);
    fseq.loopStart = readFourteenBits(p + 16);
    fseq.loopEnd = readFourteenBits(p + 18);
    fseq.loopMode = p[20] & 1;
    fseq.note = p[24];

    const int format = p[27] & 3;
    const size_t framesPresent = (size - fseqBulkHeaderSize) / fseqBulkFrameSize;
    int count = static_cast<int>(
        std::min(framesPresent, static_cast<size_t>((format + 1) * framesPerFormatStep)));
    // An end step of 0 or 1 is taken as unset: every frame of the format is read.
    const int endStep = readFourteenBits(p + 30);
    if (endStep > 1 && endStep < count)
        count = endStep + 1;

    fseq.frames.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        fseq.frames.push_back(readFrame(p + fseqBulkHeaderSize + fseqBulkFrameSize * k));

    fseq.loopStart = std::clamp(fseq.loopStart, 0, count - 1);
    fseq.loopEnd = std::clamp(fseq.loopEnd, 0, count - 1);
    return fseq;
}

} // namespace qarv::zoxt
