#pragma once

#include <cstdint>

namespace qarv::zoxt
{

// The voice's multimode filter: a trapezoidal (topology-preserving) state-variable stage, with
// a second such stage for the four-pole low-pass and a one-pole stage for the three-pole one.
// Coefficients are set once per render call (at most 16 samples); the per-sample work has no
// transcendental calls.
struct VoiceFilter
{
    enum Type : int32_t
    {
        lpf24 = 0,
        lpf18 = 1,
        lpf12 = 2,
        hpf = 3,
        bpf = 4,
        bef = 5 // and any larger value
    };

    float s1 = 0.0f, s2 = 0.0f; // first stage integrators
    float s3 = 0.0f, s4 = 0.0f; // second stage integrators (LPF24)
    float s5 = 0.0f;            // one-pole state (LPF18)
    int32_t type = lpf24;
    float g = 0.5f;
    float r = 0.7071f;
    float h = 1.0f;
    float g2 = 0.5f;
    float r2 = 0.7071f;
    float h2 = 1.0f;
    float onePole = 0.3f;
    // The arguments of the last setCoefficients, compared bit for bit (a sample rate of 0 never
    // matches, so the first call always computes).
    uint32_t setupCutoffBits = 0;
    int32_t setupResonance = 0;
    int32_t setupType = 0;
    float setupSampleRate = 0.0f;

    // cutoffHz is limited to 1 Hz .. 0.45 * sampleRate; resonance -16..100 (100 is close to
    // self-oscillation, negative values damp further); filterType as in Type.
    void setCoefficients(float cutoffHz, int resonance, int filterType, float sampleRate);

    // Filters n samples in place with the voice's input gain in dB: a positive gain drives the
    // input into a soft clip and scales the result back; a negative one just attenuates.
    // Afterwards a blown-up state (infinite or NaN) is cleared, so the filter recovers within
    // one block.
    void process(float* samples, int n, int inputGainDb);

    void reset() { s1 = s2 = s3 = s4 = s5 = 0.0f; }

    float processSample(float x)
    {
        switch (type)
        {
        case lpf24: return tick<lpf24>(x);
        case lpf18: return tick<lpf18>(x);
        case lpf12: return tick<lpf12>(x);
        case hpf: return tick<hpf>(x);
        case bpf: return tick<bpf>(x);
        default: return tick<bef>(x);
        }
    }

    // One sample of a known response; process() picks the response once per block so the
    // per-sample loop has no switch.
    template <int32_t Response>
    float tick(float x)
    {
        const float hp = (x - (2.0f * r + g) * s1 - s2) * h;
        const float bp = s1 + g * hp;
        const float lp = s2 + g * bp;
        s1 = bp + g * hp;
        s2 = lp + g * bp;

        if constexpr (Response == lpf24)
        {
            const float hp2 = (lp - (2.0f * r2 + g2) * s3 - s4) * h2;
            const float bp2 = s3 + g2 * hp2;
            const float lp2 = s4 + g2 * bp2;
            s3 = bp2 + g2 * hp2;
            s4 = lp2 + g2 * bp2;
            return lp2;
        }
        else if constexpr (Response == lpf18)
        {
            const float d = (lp - s5) * onePole;
            const float out = s5 + d;
            s5 += 2.0f * d;
            return out;
        }
        else if constexpr (Response == lpf12)
            return lp;
        else if constexpr (Response == hpf)
            return hp;
        else if constexpr (Response == bpf)
            return bp;
        else
            return x - 2.0f * r * bp;
    }

private:
    template <int32_t Response>
    void processBlock(float* samples, int n, float drive, bool saturate);
};

} // namespace qarv::zoxt
