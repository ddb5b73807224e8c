#pragma once

#include "DspTables.h"

#include <cstdint>

namespace qarv::zoxt
{

// The oscillator of one voiced operator. Apart from the plain sine form it overlap-adds short
// windowed sine bursts: a grain clock starts a new grain in one of two alternating slots, and
// each grain is a sine carrier (phase-modulated by the algorithm) shaped by a grain window.
// The forms differ only in grain rate, grain length, carrier frequency, start phase and window:
//   all1/all2: two-period grains at the operator frequency, overlapping: every harmonic, the
//              skirt window setting how fast they fall off (a pure sine with the smooth window);
//   odd1/odd2: grains at twice the frequency, every other one half a cycle later: odd harmonics;
//   res1/res2: one-period grains carrying harmonic bwRes + 1: a resonance peak;
//   frmt:      grains at the note's pitch carrying the formant frequency, shorter grains for a
//              wider formant.
// The "1" forms switch to the smooth window for the second half of each grain.
// setup() runs every control step without touching phases or grains, so modulation never
// clicks; processSample() is inline because the voice render calls it per sample.
struct GrainOperator
{
    enum Form : int32_t
    {
        sine = 0,
        all1 = 1,
        all2 = 2,
        odd1 = 3,
        odd2 = 4,
        res1 = 5,
        res2 = 6,
        frmt = 7
    };

    struct Grain
    {
        uint8_t active = 0;
        float age = 0.0f;      // seconds since the grain's exact start instant
        float ageScale = 1.0f; // 1 / grain length, fixed when the grain starts
        float phase = 0.0f;    // carrier phase, cycles
    };

    Grain grain[2];
    int32_t nextGrain = 0;
    int32_t parity = 0;
    float grainClock = 0.0f; // fraction of the grain period elapsed
    float sinePhase = 0.0f;
    float lastOutput = 0.0f;
    uint8_t isSine = 1;
    uint8_t halfSwitch = 0;
    uint8_t oddHarmonics = 0;
    float invSampleRate = 1.0f / 48000.0f;
    float grainRateInc = 0.0f;
    float grainPeriod = 1.0f;
    float invGrainLength = 1.0f;
    float carrierInc = 0.0f;
    float carrierFreq = 0.0f; // uncapped, for the start phase of a grain
    float startPhase = 0.25f;
    int32_t window = 0;
    int32_t secondHalfWindow = 0;

    // noteFreq: the voice's note frequency (frmt grain rate); carrierFreq: the operator
    // frequency; widthFactor: the longest frmt grain in seconds; window: grain window 0..15;
    // bwRes: the resonance harmonic offset of the res forms.
    void setup(int form, float noteFreq, float carrierFreq, float widthFactor, int window,
               int bwRes, float sampleRate);

    // The grain clock and the odd forms' alternation as at the first note, so that a note
    // sounds the same whatever the operator played before. Grains already sounding finish:
    // the next grain takes the slot that is free, or else the one whose grain ends first
    // (which slot a grain sounds in changes nothing else).
    void restartGrains()
    {
        grainClock = 0.0f;
        parity = 0;
        if (timeLeft(grain[nextGrain]) > timeLeft(grain[nextGrain ^ 1]))
            nextGrain ^= 1;
    }

    // Next sample; modulation is a phase offset in cycles added to the carrier at lookup.
    float processSample(float modulation)
    {
        const float* sineTab = sharedTables(); // the sine period opens the block
        float out = 0.0f;
        if (isSine)
        {
            sinePhase += carrierInc;
            if (sinePhase >= 1.0f)
                sinePhase -= 1.0f;
            out = tableLookup(sineTab, sinePhase + modulation);
            lastOutput = out;
            return out;
        }

        grainClock += grainRateInc;
        if (grainClock >= 1.0f)
            startGrain();

        for (Grain& g : grain)
        {
            if (!g.active)
                continue;
            const float u = g.age * g.ageScale;
            if (u >= 1.0f)
            {
                g.active = 0;
                continue;
            }
            const int table = (halfSwitch && u > 0.5f) ? secondHalfWindow : window;
            const float w = grainWindowLookup(
                sineTab + dsp_tables::sineSize + table * dsp_tables::windowStride, u);
            const float s = tableLookup(sineTab, g.phase + modulation);
            g.age += invSampleRate;
            g.phase += carrierInc;
            out += s * w;
            if (g.phase >= 1.0f)
                g.phase -= 1.0f;
        }
        lastOutput = out;
        return out;
    }

private:
    void startGrain()
    {
        // The clock overshoots the start instant by r periods: the grain starts that old, so
        // grain timing is exact to a fraction of a sample at any rate.
        const float r = grainClock - static_cast<float>(static_cast<int32_t>(grainClock));
        grainClock = r;
        Grain& g = grain[nextGrain];
        g.active = 1;
        g.age = grainPeriod * r;
        g.ageScale = invGrainLength;
        const int p = parity;
        parity = p ^ 1;
        float ph = carrierFreq * g.age + ((oddHarmonics && p == 0) ? 0.5f : 0.0f) + startPhase;
        g.phase = fractionOf(ph);
        nextGrain ^= 1;
    }

    // Seconds until a slot's grain ends; 0 or less for a free slot. A slot is free once its
    // grain has reached its end, whether or not a render has marked it inactive yet.
    static float timeLeft(const Grain& g)
    {
        if (!g.active)
            return 0.0f;
        return 1.0f / g.ageScale - g.age;
    }

    // Fractional part for phases that may be large (an uncapped carrier times a grain age).
    static float fractionOf(float x)
    {
        if (!(x < 1000000.0f && x > -1000000.0f))
            return 0.0f;
        x -= static_cast<float>(static_cast<int32_t>(x));
        return x < 0.0f ? x + 1.0f : x;
    }
};

} // namespace qarv::zoxt
