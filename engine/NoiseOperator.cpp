#include "NoiseOperator.h"

#include <cmath>

namespace qarv::zoxt
{

namespace
{
// fmax and fmin against a bound, without the library calls (a NaN gives the bound, as there).
inline float atLeast(float x, float lo)
{
    return x > lo ? x : lo;
}

inline float atMost(float x, float hi)
{
    return x < hi ? x : hi;
}
} // namespace

void NoiseOperator::setup(float centreFreq, int bandwidth, int skirt, int resonance,
                          float sampleRate)
{
    static constexpr float resonanceTone[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.21f, 0.46f, 0.76f, 1.02f};

    const float h = static_cast<float>(bandwidth < 60 ? bandwidth : 60) * 1.2833333f; // 0..77
    float width = fastExp2(static_cast<float>(skirt) * 0.433f) * atLeast(17.0f * h, 8.0f);
    if (resonance == 4)
        width *= 0.6f;

    // 1 - e^(-2 pi width / sr); -9.06472 = -2 pi log2(e).
    const float limited = atMost(width, 0.45f * sampleRate);
    coefficient = 1.0f - fastExp2(limited * -9.06472f / sampleRate);
    // The smoothed noise's level falls with the square root of the coefficient.
    const float norm = std::sqrt(atLeast(coefficient * 0.5f, 0.0001f));

    // Level correction: very narrow bands are quieter, wide ones are tamed.
    float t;
    if (h < 5.0f)
        t = 4.0f * h - 20.0f;
    else if (h <= 20.0f)
        t = 0.0f;
    else
        t = -15.0f * atMost((h - 20.0f) * 0.025f, 1.0f);
    const float u = dbToGain(t);

    noiseGain = 2.5f / norm * u;
    toneGain = resonanceTone[resonance & 7] * 1.75f * u;
    setCentre(centreFreq, sampleRate);
}

} // namespace qarv::zoxt
