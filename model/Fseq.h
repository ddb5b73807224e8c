#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qarv::zoxt
{

// One frame of a Formant Sequence: the pitch and eight voiced and eight unvoiced formants.
struct FseqFrame
{
    float pitch = 110.0f;
    float voicedFreq[8] = {};
    float unvoicedFreq[8] = {};
    uint8_t voicedLevel[8] = {};
    uint8_t unvoicedLevel[8] = {};
};

// A Formant Sequence, played at 126 frames a second at normal speed. A sequence without frames
// is treated as no sequence at all.
struct Fseq
{
    static constexpr double framesPerSecond = 126.0;
    static constexpr int maxFrames = 512;

    std::string name = "Empty";
    std::vector<FseqFrame> frames;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    int32_t loopMode = 0; // 0 one-way, 1 round
    int32_t note = 60;    // the key at which the sequence's own pitch is reproduced
};

} // namespace qarv::zoxt
