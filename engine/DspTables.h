#pragma once

#include <cstdint>

namespace qarv::zoxt
{

// The read-only tables that the oscillators, LFOs, effects and the spectrum view share: one
// contiguous block holding a 2048-step sine period and sixteen grain windows.
namespace dsp_tables
{
static constexpr int sineSteps = 2048;                 // one period
static constexpr int sineSize = sineSteps + 1;         // plus the interpolation guard
static constexpr int windowSteps = 512;                // one grain, start to end
static constexpr int windowStride = windowSteps + 2;   // entry 512 is the end, 513 the guard
static constexpr int windowCount = 16;
static constexpr int blockSize = sineSize + windowCount * windowStride;
} // namespace dsp_tables

// Holds the block; its constructor (in the .cpp) computes every entry.
struct SharedTableBlock
{
    SharedTableBlock();
    float data[dsp_tables::blockSize];
};

// The whole block, built on first use under thread-safe static initialisation and never
// changed afterwards, so every reader shares it without locks. Inline so that the per-sample
// callers pay only the initialisation guard's check, not a call.
inline const float* sharedTables()
{
    static const SharedTableBlock block;
    return block.data;
}

// The sine period (2049 entries).
inline const float* sineTable()
{
    return sharedTables();
}

// Grain window j (0..15): sin(pi u)^e over u in [0, 1]. Windows 0..7 sharpen by sqrt(2) per
// step from e = 2, windows 8..15 double from e = 2; 0 and 8 are the same smooth window.
inline const float* grainWindowTable(int j)
{
    return sharedTables() + dsp_tables::sineSize + j * dsp_tables::windowStride;
}

// Linear interpolation in the 2048-step sine table by a phase in cycles: sin(2 pi phase).
// NaN, infinities and absurdly large phases read as phase 0, so no such value reaches the
// integer conversions that pick the entry.
inline float tableLookup(const float* table, float phase)
{
    if (!(phase <= 1000000.0f && phase >= -1000000.0f))
        phase = 0.0f;
    // |phase| is below 2^31 here, so the integer conversion is a safe trunc().
    phase -= static_cast<float>(static_cast<int32_t>(phase));
    if (phase < 0.0f)
        phase += 1.0f;
    const float a = phase * static_cast<float>(dsp_tables::sineSteps);
    const int32_t i = static_cast<int32_t>(a);
    if (i < dsp_tables::sineSteps)
        return table[i] + (table[i + 1] - table[i]) * (a - static_cast<float>(i));
    return table[0]; // the phase rounded up to exactly one cycle
}

// Value of a grain window at position u of the grain (0 start, 1 end). The clamp is written so
// that NaN lands on 0 rather than on an undefined table index.
inline float grainWindowLookup(const float* window, float u)
{
    u = u > 0.0f ? u : 0.0f;
    u = u < 1.0f ? u : 1.0f;
    u *= static_cast<float>(dsp_tables::windowSteps);
    const int32_t k = static_cast<int32_t>(u);
    return window[k] + (u - static_cast<float>(k)) * (window[k + 1] - window[k]);
}

} // namespace qarv::zoxt
