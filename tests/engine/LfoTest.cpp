/*
 * Tests the LFO: the rate functions `lfo1Frequency` and `lfo2Frequency`, the output of `Lfo::step`
 * for each wave shape, sample-and-hold drawing, and how `startLfo1` and `startLfo2` set the phase
 * and the fade. Rates are checked twice: once against the formula's value, and once by running the
 * saw and counting its wraps. Each `step` call advances the phase by frequency times the time
 * step.
 */
#include "Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace qarv::zoxt;

namespace
{

// One control step of 16 samples at 48 kHz, which is 1/3000 s, passed to `step` as its time
// increment.
constexpr float controlStep = 16.0f / 48000.0f;

// Cycles per second counted from the saw's wraps over `seconds` of control steps.
double measuredRate(float frequencyHz, double seconds)
{
    Lfo lfo;
    int wraps = 0;
    // The first output is the starting point for wrap detection: a saw-up value lower than the one
    // before marks a finished cycle.
    float last = lfo.step(frequencyHz, Lfo::sawUp, controlStep);
    const int steps = static_cast<int>(seconds / controlStep);
    for (int i = 1; i < steps; ++i)
    {
        const float v = lfo.step(frequencyHz, Lfo::sawUp, controlStep);
        wraps += v < last ? 1 : 0;
        last = v;
    }
    // Whole wraps plus the final fractional phase give the cycles run; dividing by the elapsed
    // time gives the rate. For example, 2 wraps with phase 0.5 over 0.5 s gives 5 Hz.
    return (wraps + lfo.phase) / (steps * static_cast<double>(controlStep));
}

} // namespace

TEST(Lfo, RatesAtGivenSpeeds)
{
    // The part rate offsets the speed and clamps at the ends of the range: LFO 1 speed 35 with
    // part rate +127 reaches the top rate, and 99 with -127 reaches the bottom.
    const struct
    {
        int lfo, speed, partRate;
        double hz;
    } cases[] = {{1, 0, 0, 0.0645},   {1, 35, 0, 0.684826},  {1, 64, 0, 4.849668},
                 {1, 99, 0, 51.49117}, {1, 35, 127, 51.49117}, {1, 99, -127, 0.0645},
                 {1, 15, 64, 4.849668}, // 64 * 99 / 127 = 49 steps
                 {2, 0, 0, 0.0645},   {2, 40, 0, 0.529212},  {2, 64, 0, 1.870993},
                 {2, 127, 0, 51.49117}, {2, 40, 24, 1.870993}, {2, 100, 100, 51.49117}};
    for (const auto& c : cases)
    {
        const float f = c.lfo == 1 ? lfo1Frequency(c.speed, c.partRate)
                                   : lfo2Frequency(c.speed, c.partRate);
        EXPECT_NEAR(f, c.hz, c.hz * 1e-5) << "LFO " << c.lfo << " speed " << c.speed;
        // Running it: slow rates over a few cycles, fast ones over 20 s.
        const double seconds = c.hz < 1.0 ? 4.0 / c.hz : 20.0;
        // Running the LFO in whole control steps can't land exactly on a cycle end, so the
        // measured rate gets a looser tolerance than the formula.
        EXPECT_NEAR(measuredRate(f, seconds), c.hz, c.hz * 2e-3)
            << "LFO " << c.lfo << " speed " << c.speed;
    }
}

TEST(Lfo, WaveShapes)
{
    const struct
    {
        int wave;
        float at0, at25, at50, at75;
    } cases[] = {{Lfo::triangle, -1.0f, 0.0f, 1.0f, 0.0f}, {Lfo::sawDown, 1.0f, 0.5f, 0.0f, -0.5f},
                 {Lfo::sawUp, -1.0f, -0.5f, 0.0f, 0.5f},   {Lfo::square, 1.0f, 1.0f, -1.0f, -1.0f},
                 {Lfo::sine, 0.0f, 1.0f, 0.0f, -1.0f}};
    for (const auto& c : cases)
    {
        Lfo lfo;
        const float at[4] = {c.at0, c.at25, c.at50, c.at75};
        for (int q = 0; q < 4; ++q)
        {
            // With frequency 0 the phase doesn't advance, so `step` returns the wave exactly at
            // the phase set here.
            lfo.phase = 0.25f * q;
            EXPECT_NEAR(lfo.step(0.0f, c.wave, controlStep), at[q], 1e-6f)
                << "wave " << c.wave << " quarter " << q;
        }
    }
}

TEST(Lfo, SampleAndHoldDrawsOncePerCycle)
{
    // Wave numbers 7 and -1 are expected to fall back to sample-and-hold as well.
    for (int wave : {static_cast<int>(Lfo::sampleAndHold), 7, -1})
    {
        Lfo lfo;
        // A fixed seed makes the drawn values the same on every run.
        lfo.setSeed(112746);
        std::set<float> values;
        int changes = 0;
        float last = lfo.step(10.0f, wave, controlStep);
        for (int i = 0; i < 3000; ++i) // one second: ten cycles
        {
            const float v = lfo.step(10.0f, wave, controlStep);
            changes += v != last ? 1 : 0;
            last = v;
            values.insert(v);
            EXPECT_GE(v, -1.0f);
            EXPECT_LE(v, 1.0f);
        }
        // At 10 Hz, one second of steps wraps ten times and each wrap draws one new value. One
        // either way is allowed.
        EXPECT_NEAR(changes, 10, 1) << "wave " << wave;
        EXPECT_GE(values.size(), 9u) << "wave " << wave;
    }
    // A step over several whole cycles wraps them all and draws a single value.
    Lfo lfo;
    lfo.phase = 0.5f;
    const uint32_t seed = lfo.seed;
    // From phase 0.5, 3.25 cycles reach 3.75: three wraps, a phase of 0.75 and exactly one
    // xorshift32 draw.
    lfo.step(3.25f, Lfo::sampleAndHold, 1.0f);
    EXPECT_NEAR(lfo.phase, 0.75f, 1e-6f);
    EXPECT_EQ(lfo.seed, xorshift32(seed));
}

TEST(Lfo, DelayFadesInAndKeySync)
{
    VoiceData voice;
    voice.lfo1Delay = 99;
    voice.lfo1KeySync = true;
    PartParams params;
    Lfo lfo;
    lfo.phase = 0.6f;
    // With key sync on, starting the LFO resets its phase to 0.
    startLfo1(lfo, voice, params);
    EXPECT_EQ(lfo.phase, 0.0f);
    // Square at phase 0 is +1: after one 16-sample step the output is (1/3000) / 5.99.
    EXPECT_NEAR(lfo.step(0.0f, Lfo::square, controlStep), (1.0 / 3000.0) / 5.99, 1e-7);
    int steps = 1;
    while (lfo.fade < 1.0f)
    {
        lfo.step(0.0f, Lfo::square, controlStep);
        ++steps;
    }
    EXPECT_NEAR(steps * controlStep, 5.99, 3 * controlStep); // float accumulation

    // Delay 1 fades over 0.11 s; the part's delay adds 99/127 of its value; 0 is no fade.
    const struct
    {
        int voiceDelay, partDelay;
        double seconds;
    } cases[] = {{1, 0, 0.11}, {0, 127, 5.99}, {10, 64, 0.05 + 0.06 * 59}, {0, 1, 0.0}};
    for (const auto& c : cases)
    {
        voice.lfo1Delay = c.voiceDelay;
        params.lfo1Delay = c.partDelay;
        startLfo1(lfo, voice, params);
        if (c.seconds == 0.0)
        {
            // A total delay that gives no fade starts the LFO at full depth.
            EXPECT_EQ(lfo.fade, 1.0f);
            continue;
        }
        // `fadeRate` is fade per second, so its inverse is the fade time in seconds.
        EXPECT_NEAR(1.0 / lfo.fadeRate, c.seconds, 1e-5) << c.voiceDelay << " + " << c.partDelay;
    }

    // Without key sync the phase runs on; LFO 2 syncs to its start phase and never fades.
    voice.lfo1KeySync = false;
    lfo.phase = 0.3f;
    startLfo1(lfo, voice, params);
    EXPECT_EQ(lfo.phase, 0.3f);
    Lfo lfo2;
    voice.lfo2KeySync = true;
    for (int p = 0; p < 4; ++p)
    {
        voice.lfo2Phase = p;
        lfo2.phase = 0.9f;
        startLfo2(lfo2, voice);
        // Each `lfo2Phase` step is a quarter cycle, applied at the start when key sync is on.
        EXPECT_EQ(lfo2.phase, 0.25f * p);
        EXPECT_EQ(lfo2.fade, 1.0f);
    }
}
