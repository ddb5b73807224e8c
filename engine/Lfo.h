#pragma once

#include "DspMath.h"
#include "DspTables.h"
#include "ParamSnapshot.h"
#include "VoiceData.h"

#include <cmath>
#include <cstdint>

namespace qarv::zoxt
{

// One low-frequency oscillator of a voice, stepped once per control step so its output is
// constant within a step. LFO 1 fades in after its delay; LFO 2 always runs at full depth.
struct Lfo
{
    enum Wave : int32_t
    {
        triangle = 0,
        sawDown = 1,
        sawUp = 2,
        square = 3,
        sine = 4,
        sampleAndHold = 5 // any other value as well
    };

    float phase = 0.0f; // 0 <= phase < 1
    float value = 0.0f; // last wave value before the fade
    float holdValue = 0.0f;
    float fade = 1.0f;
    float fadeRate = 0.0f; // fade increase per second
    uint32_t seed = 8017;

    // The sample-and-hold generator must never hold 0: xorshift would stay there.
    void setSeed(uint32_t s) { seed = s != 0 ? s : 1u; }

    // Advances by dt seconds and returns the faded output in -1..1. A step that crosses
    // several cycles draws only one new sample-and-hold value.
    float step(float frequencyHz, int wave, float dt)
    {
        phase += frequencyHz * dt;
        if (phase >= 1.0f)
        {
            phase -= std::floor(phase);
            seed = xorshift32(seed);
            holdValue = xorshiftToBipolar(seed);
        }

        const float p = phase;
        float w;
        switch (wave)
        {
        case triangle: w = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p; break;
        case sawDown: w = 1.0f - 2.0f * p; break;
        case sawUp: w = 2.0f * p - 1.0f; break;
        case square: w = p < 0.5f ? 1.0f : -1.0f; break;
        case sine: w = tableLookup(sineTable(), p); break;
        default: w = holdValue; break;
        }
        value = w;

        if (fade < 1.0f)
        {
            fade += fadeRate * dt;
            fade = fade < 1.0f ? fade : 1.0f;
        }
        return fade * w;
    }
};

// LFO 1 rate in Hz from the voice's speed 0..99 and the part's rate offset (scaled to 0..99
// steps in integer arithmetic): 0.0645 Hz at 0, about 51.5 Hz at 99.
float lfo1Frequency(int voiceSpeed, int partRate);

// LFO 2 rate in Hz from the voice's speed 0..127 and the part's rate offset, added unscaled:
// 0.0645 Hz at 0, about 51.5 Hz at 127.
float lfo2Frequency(int voiceSpeed, int partRate);

// Note start (not on a legato start): key sync and the delayed fade-in of LFO 1.
void startLfo1(Lfo& lfo, const VoiceData& voice, const PartParams& params);

// Note start (not on a legato start): key sync of LFO 2 to the voice's start phase.
void startLfo2(Lfo& lfo, const VoiceData& voice);

} // namespace qarv::zoxt
