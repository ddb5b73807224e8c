#pragma once

#include "DspMath.h"
#include "DspTables.h"

#include <cstdint>

namespace qarv::zoxt
{

// The oscillator of one unvoiced operator: white noise, low-passed by two one-pole smoothers to
// half the band width, ring-modulated by a sine at the centre frequency, which moves the band
// there. A resonance setting adds a pure tone at the centre; a two-sample average finishes
// each output sample. setup() runs every control step and keeps the generator's history.
struct NoiseOperator
{
    uint32_t seed = 659918;
    float smooth1 = 0.0f;
    float smooth2 = 0.0f;
    float phase = 0.0f;
    float previous = 0.0f;
    float output = 0.0f;
    float coefficient = 0.1f;
    float noiseGain = 1.0f;
    float toneGain = 0.0f;
    float phaseInc = 0.0f;

    // xorshift must never hold 0 (it would stay there): 0 becomes 1.
    void setSeed(uint32_t s) { seed = s != 0 ? s : 1u; }

    // centreFreq in Hz, bandwidth 0..99 (61..99 behave as 60), skirt 0..7 widening the band,
    // resonance 0..7 (4..7 add a tone; 4 also narrows the band).
    void setup(float centreFreq, int bandwidth, int skirt, int resonance, float sampleRate);

    // The part of setup() that depends on the centre frequency alone: a centre that moves
    // (modulation, a sequence) with the band's shape unchanged needs only this.
    void setCentre(float centreFreq, float sampleRate)
    {
        // A NaN centre would leave the phase NaN for good; it plays as 0 Hz instead.
        const float centre = centreFreq == centreFreq ? centreFreq : 0.0f;
        const float nyquist = sampleRate * 0.5f;
        phaseInc = (nyquist < centre ? nyquist : centre) / sampleRate;
    }

    float processSample()
    {
        seed = xorshift32(seed);
        phase += phaseInc;
        const float white = xorshiftToBipolar(seed);
        smooth1 += (white - smooth1) * coefficient;
        smooth2 += (smooth1 - smooth2) * coefficient;
        if (phase >= 1.0f)
            phase -= 1.0f;
        const float y = tableLookup(sineTable(), phase) * (noiseGain * smooth2 + toneGain);
        output = (y + previous) * 0.5f;
        previous = y;
        return output;
    }
};

} // namespace qarv::zoxt
