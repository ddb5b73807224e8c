#pragma once

#include "DspTables.h"
#include "GrainOperator.h"
#include "NoiseOperator.h"

#include <cstdint>

namespace qarv::zoxt
{

// Block versions of GrainOperator::processSample and NoiseOperator::processSample for the
// voice render, which runs them for up to 16 operators of 32 voices per sample. They give the
// same samples as the per-sample calls (a test holds them to that) but look the tables up once
// per block, pick the windows once, keep the state in registers and skip the range guards that
// cannot trigger inside a block: a grain's position stays in [0, 1) and a noise phase in
// [0, 1). The carrier lookup keeps its guard, since modulation can take the phase anywhere.
namespace operator_blocks
{

// Sine lookup of a phase already in [0, 1).
inline float sineInCycle(const float* sine, float phase)
{
    const float a = phase * static_cast<float>(dsp_tables::sineSteps);
    const int32_t i = static_cast<int32_t>(a);
    if (i < dsp_tables::sineSteps)
        return sine[i] + (sine[i + 1] - sine[i]) * (a - static_cast<float>(i));
    return sine[0];
}

// Grain window lookup at u in [0, 1).
inline float windowAt(const float* window, float u)
{
    u *= static_cast<float>(dsp_tables::windowSteps);
    const int32_t k = static_cast<int32_t>(u);
    return window[k] + (u - static_cast<float>(k)) * (window[k + 1] - window[k]);
}

// One grain slot of a sounding operator for one sample; returns its windowed carrier. Without
// modulation the carrier phase is known to lie in [0, 1) and needs no guard.
template <bool Modulated>
inline float runGrain(GrainOperator::Grain& g, const float* sine, const float* firstWindow,
                      const float* secondWindow, float carrierInc, float invSampleRate,
                      float modulation)
{
    const float u = g.age * g.ageScale;
    // Also ends a grain whose position is NaN, so no NaN reaches the window index.
    if (!(u < 1.0f))
    {
        g.active = 0;
        return 0.0f;
    }
    const float w = windowAt(u > 0.5f ? secondWindow : firstWindow, u);
    const float s =
        Modulated ? tableLookup(sine, g.phase + modulation) : sineInCycle(sine, g.phase);
    g.age += invSampleRate;
    g.phase += carrierInc;
    if (g.phase >= 1.0f)
        g.phase -= 1.0f;
    return s * w;
}

// An operator's feedback onto itself: each sample's phase modulation also gets
// (history[0] + history[1]) * scale, and each output sample (after its gain) enters the
// history, most recent first.
struct SelfFeedback
{
    float* history = nullptr;
    float scale = 0.0f;
};

// Renders n samples of a voiced operator: out[i] = gain * sample, the gain ramping by `step`
// after every sample. mod[i] is the phase modulation of sample i in cycles (all 0 unless
// Modulated). Returns the gain after the block.
template <bool Modulated, bool Feedback = false>
inline float renderGrainBlock(GrainOperator& target, const float* mod, float gain, float step,
                              float* out, int n, SelfFeedback feedback = {})
{
    static_assert(Modulated || !Feedback, "feedback is a modulation");
    float h0 = Feedback ? feedback.history[0] : 0.0f;
    float h1 = Feedback ? feedback.history[1] : 0.0f;
    const auto modulation = [&](int i)
    { return Feedback ? mod[i] + (h0 + h1) * feedback.scale : mod[i]; };
    const auto remember = [&](float sample)
    {
        if (Feedback)
        {
            h1 = h0;
            h0 = sample;
        }
    };
    const auto storeHistory = [&]()
    {
        if (Feedback)
        {
            feedback.history[0] = h0;
            feedback.history[1] = h1;
        }
    };

    // Work on a local copy: stores to `out` could otherwise alias the operator's fields and
    // force every field back to memory on every sample.
    GrainOperator op = target;
    const float* sine = sineTable();
    if (op.isSine)
    {
        float phase = op.sinePhase;
        const float inc = op.carrierInc;
        float s = op.lastOutput;
        for (int i = 0; i < n; ++i)
        {
            phase += inc;
            if (phase >= 1.0f)
                phase -= 1.0f;
            s = tableLookup(sine, phase + modulation(i));
            out[i] = gain * s;
            remember(out[i]);
            gain += step;
        }
        op.sinePhase = phase;
        op.lastOutput = s;
        target = op;
        storeHistory();
        return gain;
    }

    // A negative carrier (a malformed sequence frame) walks the phase out of [0, 1): the guarded
    // lookup then handles it. mod holds zeros in the unmodulated case, so this is exact.
    if (!Modulated && !(op.carrierInc >= 0.0f && op.carrierInc <= 0.5f))
        return renderGrainBlock<true>(target, mod, gain, step, out, n);

    const float* firstWindow = grainWindowTable(op.window);
    const float* secondWindow = op.halfSwitch ? grainWindowTable(op.secondHalfWindow) : firstWindow;
    const float carrierInc = op.carrierInc;
    const float invSampleRate = op.invSampleRate;
    // The two slots as plain locals rather than an array indexed by nextGrain, so that they
    // can live in registers.
    GrainOperator::Grain g0 = op.grain[0];
    GrainOperator::Grain g1 = op.grain[1];
    float clock = op.grainClock;
    int32_t next = op.nextGrain;
    int32_t parity = op.parity;
    float s = op.lastOutput;
    for (int i = 0; i < n; ++i)
    {
        clock += op.grainRateInc;
        if (clock >= 1.0f)
        {
            // Same start as GrainOperator's own: the grain starts as old as the clock
            // overshot its start instant.
            const float r = clock - static_cast<float>(static_cast<int32_t>(clock));
            clock = r;
            GrainOperator::Grain g;
            g.active = 1;
            g.age = op.grainPeriod * r;
            g.ageScale = op.invGrainLength;
            const int p = parity;
            parity = p ^ 1;
            float ph = op.carrierFreq * g.age + ((op.oddHarmonics && p == 0) ? 0.5f : 0.0f) +
                       op.startPhase;
            if (!(ph < 1000000.0f && ph > -1000000.0f))
                ph = 0.0f;
            ph -= static_cast<float>(static_cast<int32_t>(ph));
            g.phase = ph < 0.0f ? ph + 1.0f : ph;
            if (next == 0)
                g0 = g;
            else
                g1 = g;
            next ^= 1;
        }

        const float m = Modulated ? modulation(i) : 0.0f;
        s = 0.0f;
        if (g0.active)
            s += runGrain<Modulated>(g0, sine, firstWindow, secondWindow, carrierInc, invSampleRate,
                                     m);
        if (g1.active)
            s += runGrain<Modulated>(g1, sine, firstWindow, secondWindow, carrierInc, invSampleRate,
                                     m);
        out[i] = gain * s;
        remember(out[i]);
        gain += step;
    }
    op.grain[0] = g0;
    op.grain[1] = g1;
    op.grainClock = clock;
    op.nextGrain = next;
    op.parity = parity;
    op.lastOutput = s;
    target = op;
    storeHistory();
    return gain;
}

// Adds n samples of an unvoiced operator, times a ramping gain, to acc. Returns the gain
// after the block.
inline float addNoiseBlock(NoiseOperator& op, float gain, float step, float* acc, int n)
{
    const float* sine = sineTable();
    uint32_t seed = op.seed;
    float smooth1 = op.smooth1;
    float smooth2 = op.smooth2;
    float phase = op.phase;
    float previous = op.previous;
    float output = op.output;
    const float coefficient = op.coefficient;
    const float noiseGain = op.noiseGain;
    const float toneGain = op.toneGain;
    const float phaseInc = op.phaseInc;
    // A negative centre frequency (from a malformed sequence) would take the phase below 0:
    // that case keeps the guarded lookup.
    const bool phaseInCycle = phaseInc >= 0.0f && phaseInc <= 0.5f && phase >= 0.0f && phase < 1.0f;
    for (int i = 0; i < n; ++i)
    {
        seed = xorshift32(seed);
        phase += phaseInc;
        const float white = xorshiftToBipolar(seed);
        smooth1 += (white - smooth1) * coefficient;
        smooth2 += (smooth1 - smooth2) * coefficient;
        if (phase >= 1.0f)
            phase -= 1.0f;
        const float carrier = phaseInCycle ? sineInCycle(sine, phase) : tableLookup(sine, phase);
        const float y = carrier * (noiseGain * smooth2 + toneGain);
        output = (y + previous) * 0.5f;
        previous = y;
        acc[i] += output * gain;
        gain += step;
    }
    op.seed = seed;
    op.smooth1 = smooth1;
    op.smooth2 = smooth2;
    op.phase = phase;
    op.previous = previous;
    op.output = output;
    return gain;
}

} // namespace operator_blocks

} // namespace qarv::zoxt
