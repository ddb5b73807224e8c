#include "VoiceFilter.h"

#include "DspMath.h"

#include <cmath>
#include <cstring>

namespace qarv::zoxt
{

void VoiceFilter::setCoefficients(float cutoffHz, int resonance, int filterType,
                                  float sampleRate)
{
    // A pure function of its arguments: the usual control step of a held note with a steady
    // cutoff repeats them.
    uint32_t cutoffBits;
    std::memcpy(&cutoffBits, &cutoffHz, sizeof(cutoffBits));
    if (cutoffBits == setupCutoffBits && resonance == setupResonance &&
        filterType == setupType && sampleRate == setupSampleRate)
        return;
    setupCutoffBits = cutoffBits;
    setupResonance = resonance;
    setupType = filterType;
    setupSampleRate = sampleRate;

    // Written so that a NaN cutoff takes the 1 Hz floor rather than poisoning the states.
    float fc = cutoffHz > 1.0f ? cutoffHz : 1.0f;
    fc = fc < 0.45f * sampleRate ? fc : 0.45f * sampleRate;
    g = padeTan(3.14159265f * fc / sampleRate);
    g2 = g;

    const float res = static_cast<float>(resonance);
    // Written as comparisons: the library's fmax would cost a call on every control step.
    const float damping = 1.0f - res * 0.00992f;
    const float k = resonance < 0 ? 1.0f - res * 0.03125f : (damping > 0.008f ? damping : 0.008f);

    // The four-pole low-pass is a Butterworth pair (0.924, 0.383) whose second stage carries
    // the resonance; the three-pole one has the Butterworth pole pair of damping 0.5.
    switch (filterType)
    {
    case lpf24: r = 0.924f; break;
    case lpf18: r = k * 0.5f; break;
    case lpf12:
    case hpf:
    case bpf: r = k * 0.707f; break;
    default: r = k * 0.707f > 0.2f ? k * 0.707f : 0.2f; break; // a notch needs some width
    }
    r2 = k * 0.383f;

    h = 1.0f / ((2.0f * r + g) * g + 1.0f);
    h2 = 1.0f / ((0.766f * k + g) * g + 1.0f);
    onePole = g / (g + 1.0f);
    type = filterType;
}

template <int32_t Response>
void VoiceFilter::processBlock(float* samples, int n, float drive, bool saturate)
{
    const float makeup = 1.0f / (drive > 1.0f ? drive : 1.0f);
    // A local copy: the states may then live in registers, since the sample buffer can no
    // longer alias them.
    VoiceFilter f = *this;
    if (saturate)
    {
        // The saturation needs no filter state, so it runs first in loops of its own that the
        // compiler can vectorise (the clamp's selects and the arithmetic after them only
        // vectorise apart); the filter's recursion then runs alone.
        for (int i = 0; i < n; ++i)
        {
            const float x = drive * samples[i];
            samples[i] = x < -4.97f ? -4.97f : (x > 4.97f ? 4.97f : x);
        }
        for (int i = 0; i < n; ++i)
            samples[i] = padeTanh(samples[i]);
        for (int i = 0; i < n; ++i)
            samples[i] = f.tick<Response>(samples[i]) * makeup;
    }
    else
    {
        for (int i = 0; i < n; ++i)
            samples[i] = f.tick<Response>(drive * samples[i]) * makeup;
    }
    s1 = f.s1;
    s2 = f.s2;
    s3 = f.s3;
    s4 = f.s4;
    s5 = f.s5;
}

void VoiceFilter::process(float* samples, int n, int inputGainDb)
{
    const float drive = dbToGain(static_cast<float>(inputGainDb));
    const bool saturate = inputGainDb > 0;
    switch (type)
    {
    case lpf24: processBlock<lpf24>(samples, n, drive, saturate); break;
    case lpf18: processBlock<lpf18>(samples, n, drive, saturate); break;
    case lpf12: processBlock<lpf12>(samples, n, drive, saturate); break;
    case hpf: processBlock<hpf>(samples, n, drive, saturate); break;
    case bpf: processBlock<bpf>(samples, n, drive, saturate); break;
    default: processBlock<bef>(samples, n, drive, saturate); break;
    }

    if (!std::isfinite(s1 + s2 + s3 + s4 + s5))
        reset();
}

} // namespace qarv::zoxt
