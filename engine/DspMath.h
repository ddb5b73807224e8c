#pragma once

#include <cstdint>
#include <cstring>

namespace qarv::zoxt
{

// The engine's numeric primitives. Envelope times, operator frequencies and gains are defined
// in terms of these exact approximations, and the editor's spectrum view and value texts call
// the same functions, so what is shown matches what sounds. None of them calls the library's
// exp, pow or sin: they run per sample or per control step for every operator of every voice.

// 2^x by a fifth-order polynomial on the fractional part. The clamps are written so that NaN
// fails both comparisons and lands on -126: a NaN exponent gives (almost) silence instead of
// reaching the integer conversion below, whose result would be undefined.
inline float fastExp2(float x)
{
    x = x > -126.0f ? x : -126.0f;
    x = x < 126.0f ? x : 126.0f;
    int32_t n = static_cast<int32_t>(x);
    if (static_cast<float>(n) > x)
        --n;
    const float f = x - static_cast<float>(n);
    const float p =
        ((((0.00189438998f * f + 0.00894062966f) * f + 0.0558764413f) * f + 0.240131766f) * f
         + 0.693156779f)
            * f
        + 0.999999762f;
    // 2^n built directly: exponent field n + 127, mantissa 0 (n stays within -126..126).
    const uint32_t bits = static_cast<uint32_t>(n + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return p * scale;
}

// e^x through fastExp2 (1.44269502 = log2(e)).
inline float fastExp(float x)
{
    return fastExp2(x * 1.44269502f);
}

// Decibels to linear gain; anything at or below -95 dB (and NaN) is silence.
// 0.166096404 = log2(10) / 20.
inline float dbToGain(float dB)
{
    return dB > -95.0f ? fastExp2(dB * 0.166096404f) : 0.0f;
}

// Duration in seconds of one full envelope segment at a rate 0..63. Every four rates halve the
// time; within a group of four the divisor runs 4, 5, 6, 7. The 1/48000 time base is fixed, so
// envelope times do not follow the sample rate.
inline float egRate(int rate)
{
    const int r = rate < 0 ? 0 : (rate > 63 ? 63 : rate);
    const float span = static_cast<float>(1u << (26 - (r >> 2))); // exact up to 2^26
    return span / static_cast<float>((r & 3) | 4) * 2.08333331e-5f;
}

// A 0..99 envelope time as a rate 0..63 before key scaling: time 0 is rate 63 (fastest).
inline int egTimeToRate(int time)
{
    const int t = time < 0 ? 0 : (time > 99 ? 99 : time);
    return ((99 - t) * 164) >> 8;
}

// Rate offset from the key for a time scaling 0..7: key 55 is neutral, +-13 at the ends,
// scaled by timeScale / 8 in integer arithmetic (rounding toward zero).
inline int egKeyRate(int key, int timeScale)
{
    float k = static_cast<float>(key - 55) * 0.25f;
    k = k < -13.0f ? -13.0f : (k > 13.0f ? 13.0f : k);
    return static_cast<int>(k) * timeScale / 8;
}

// A 0..99 envelope or operator output level in dB: 99 is 0 dB, 0.75 dB a step, 0 is silence.
inline float egLevelToDb(int level)
{
    return level > 0 ? static_cast<float>(level - 99) * 0.75f : -96.0f;
}

// Frequency of a fixed-mode operator: coarse in octaves around 440 Hz / 2^16, fine in 1/128.
inline float fixedFrequency(int coarse, int fine)
{
    return 440.0f
           * fastExp2(static_cast<float>(fine) * 0.0078125f + static_cast<float>(coarse) - 16.0f);
}

// tanh by its [7/6] Pade approximant. Exact to about 1e-6 inside +-4.97, where the caller must
// clamp: beyond that the rational function leaves +-1.
inline float padeTanh(float x)
{
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float x6 = x4 * x2;
    return x * (x6 + 378.0f * x4 + 17325.0f * x2 + 135135.0f)
           / (28.0f * x6 + 3150.0f * x4 + 62370.0f * x2 + 135135.0f);
}

// tan by its [7/6] Pade approximant; accurate enough for filter prewarping up to w of about
// 1.41 (0.45 of the sample rate).
inline float padeTan(float w)
{
    const float w2 = w * w;
    return w * (((378.0f - w2) * w2 - 17325.0f) * w2 + 135135.0f)
           / (((3150.0f - 28.0f * w2) * w2 - 62370.0f) * w2 + 135135.0f);
}

// The 32-bit xorshift step shared by the noise operators and the sample-and-hold LFOs.
inline uint32_t xorshift32(uint32_t s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// A generator state read as a signed value in [-1, 1) (4.65661287e-10 = 2^-31).
inline float xorshiftToBipolar(uint32_t s)
{
    return static_cast<float>(static_cast<int32_t>(s)) * 4.65661287e-10f;
}

} // namespace qarv::zoxt
