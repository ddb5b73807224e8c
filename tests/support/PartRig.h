#pragma once

// Shared set-up for tests that drive the whole part engine: a prepared Part with a dry,
// predictable configuration, voice-only rendering and pitch measurement.

#include "Part.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace part_rig
{

using qarv::zoxt::Fseq;
using qarv::zoxt::Part;
using qarv::zoxt::VoiceData;

constexpr double sampleRate = 48000.0;

// Volume 1, no filter, no portamento, poly 32 voices, velocity straight through.
inline void prepareDry(Part& part)
{
    part.prepare(sampleRate, 1024);
    auto& p = part.partParams;
    p.volume = 1.0f;
    p.filter = false;
    p.voices = 32;
    p.mwDest = 0;
    p.atDest = 0;
    p.velDepth = 64;
    p.velOffset = 64;
}

// Renders n samples of the voices alone (no effect chain), left channel, in blocks of `block`.
inline std::vector<float> renderVoices(Part& part, const VoiceData& voice, int n,
                                       const Fseq* fseq = nullptr, int block = 256)
{
    std::vector<float> left(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n));
    for (int o = 0; o < n; o += block)
    {
        const int m = n - o < block ? n - o : block;
        part.renderVoices(left.data() + o, right.data() + o, m, voice, fseq, part.partParams);
    }
    return left;
}

// Frequency of a steady periodic signal from its rising zero crossings, interpolated linearly
// between samples; counts whole periods from the first crossing after `start` to the last.
inline double zeroCrossingFrequency(const std::vector<float>& x, std::size_t start = 0)
{
    double first = -1.0, last = -1.0;
    int periods = -1;
    for (std::size_t i = start + 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = static_cast<double>(i - 1) +
                             static_cast<double>(x[i - 1]) /
                                 (static_cast<double>(x[i - 1]) - static_cast<double>(x[i]));
            if (first < 0.0)
                first = t;
            last = t;
            ++periods;
        }
    }
    return periods > 0 ? sampleRate * periods / (last - first) : 0.0;
}

inline double semitonesBetween(double f, double reference)
{
    return 12.0 * std::log2(f / reference);
}

} // namespace part_rig
