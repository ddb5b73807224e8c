#pragma once

#include "DspTables.h"
#include "GrainOperator.h"
#include "NoiseOperator.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qarv::zoxt
{

// Block versions of GrainOperator::processSample and NoiseOperator::processSample for the
// voice render, which runs them for up to 16 operators of 32 voices per sample. They give the
// same samples as the per-sample calls (a test holds them to that) but look the tables up once
// per block, pick the windows once, keep the state in registers and skip the range guards that
// cannot trigger inside a block: a grain's position stays in [0, 1) and so does an unmodulated
// carrier or noise phase (checked once per block). A modulated carrier keeps its guard, since
// modulation can take the phase anywhere.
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

// The grain forms in two passes over the block, so the table lookups can run as plain loops
// the compiler vectorises. The first pass does what is inherently serial: the grain clock and
// starts, each slot's age and phase, and the gain ramp; it records them per sample. The second
// looks the windows and carriers up for all samples at once. Per sample and slot the arithmetic
// is GrainOperator::processSample's: position = age times scale, the grain ends when that
// reaches 1, window by position, carrier by phase plus modulation; a slot without a grain
// looks up entry 0 and is multiplied by 0, which adds nothing (at most the sign of a zero sum
// differs).
namespace grain_passes
{
constexpr int maxBlock = 64;

// 1.0f if c holds, else +0, built from bits: a float select would keep a loop scalar.
inline float oneIf(bool c)
{
    const int32_t bits = 0x3f800000 & -static_cast<int32_t>(c);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Window value at u in [0, 1) from `window`, or from window + secondOffset past the middle.
inline float windowPair(const float* __restrict window, int32_t secondOffset, float u)
{
    const float a = u * static_cast<float>(dsp_tables::windowSteps);
    const int32_t k = static_cast<int32_t>(a);
    const int32_t o = k + (u > 0.5f ? secondOffset : 0);
    return window[o] + (a - static_cast<float>(k)) * (window[o + 1] - window[o]);
}

// tableLookup (Guarded) or, for a phase known to lie in [0, 1), sineInCycle, written without
// branches (same results).
template <bool Guarded>
inline float sineSelect(const float* __restrict sine, float phase)
{
    if (Guarded)
    {
        // NaN, infinities and absurd phases become +0 by masking the bits: a float select
        // here would keep the loop scalar.
        const int32_t keep =
            -static_cast<int32_t>((phase <= 1000000.0f) & (phase >= -1000000.0f));
        int32_t bits;
        std::memcpy(&bits, &phase, sizeof(bits));
        bits &= keep;
        std::memcpy(&phase, &bits, sizeof(phase));
        phase -= static_cast<float>(static_cast<int32_t>(phase));
        // Adding 0 or 1 rather than adding 1 conditionally keeps the loop vectorisable.
        phase += phase < 0.0f ? 1.0f : 0.0f;
    }
    const float a = phase * static_cast<float>(dsp_tables::sineSteps);
    const int32_t i = static_cast<int32_t>(a);
    if (!Guarded)
    {
        // A phase in [0, 1) times 2048 (exact: a power of two) stays below 2048, so the entry
        // and the one after it are inside the table.
        return sine[i] + (sine[i + 1] - sine[i]) * (a - static_cast<float>(i));
    }
    // The phase rounded up to a whole cycle reads entry 0 exactly, as in tableLookup; masks
    // rather than selects keep the loop vectorisable.
    const int32_t inside = -static_cast<int32_t>(i < dsp_tables::sineSteps);
    const int32_t j = i & inside;
    const float f = (a - static_cast<float>(i)) * static_cast<float>(inside & 1);
    return sine[j] + (sine[j + 1] - sine[j]) * f;
}

// A slot's position (age times scale) and phase at this sample, then advanced to the next. A
// grain ends once its position reaches 1; since the age only grows, the second pass can tell
// from the recorded position alone whether the slot sounds, so nothing here branches on it.
inline void advanceSlot(GrainOperator::Grain& g, float carrierInc, float invSampleRate,
                        float& position, float& phase)
{
    position = g.age * g.ageScale;
    phase = g.phase;
    g.age += invSampleRate;
    g.phase += carrierInc;
    g.phase = g.phase >= 1.0f ? g.phase - 1.0f : g.phase;
}

// A slot's window position if the grain sounds, else +0; `sounding` is 1 or 0 to match.
// NaN counts as ended, so no NaN reaches the window index.
inline float soundingPosition(float u, int32_t& sounding)
{
    const int32_t on = -static_cast<int32_t>(u < 1.0f);
    int32_t bits;
    std::memcpy(&bits, &u, sizeof(bits));
    bits &= on;
    float masked;
    std::memcpy(&masked, &bits, sizeof(masked));
    sounding = on & 1;
    return masked;
}

// n <= maxBlock samples of a grain form (not sine); returns the gain after. With Feedback the
// windows still come from the vectorised pass, but the carriers run sample by sample, since
// each one's phase depends on the two outputs before it (history, most recent first, each
// scaled by fbScale, as in renderGrainBlock).
template <bool Modulated, bool Feedback = false>
inline float render(GrainOperator& op, const float* mod, float gain, float step, float* out, int n,
                    float* history = nullptr, float fbScale = 0.0f)
{
    static_assert(Modulated || !Feedback, "feedback is a modulation");
    float u0s[maxBlock], u1s[maxBlock], p0[maxBlock], p1[maxBlock];
    float gains[maxBlock], sum[maxBlock];

    const float carrierInc = op.carrierInc;
    const float invSampleRate = op.invSampleRate;
    GrainOperator::Grain g0 = op.grain[0];
    GrainOperator::Grain g1 = op.grain[1];
    // An ended slot reads as a grain past its end at phase 0 until the clock restarts it.
    for (GrainOperator::Grain* g : {&g0, &g1})
        if (!g->active)
            *g = {1, 2.0f, 1.0f, 0.0f};
    float clock = op.grainClock;
    int32_t next = op.nextGrain;
    int32_t parity = op.parity;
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
        advanceSlot(g0, carrierInc, invSampleRate, u0s[i], p0[i]);
        advanceSlot(g1, carrierInc, invSampleRate, u1s[i], p1[i]);
        gains[i] = gain;
        gain += step;
    }

    const float* __restrict sine = sineTable();
    const float* __restrict window = grainWindowTable(op.window);
    const int32_t secondOffset =
        op.halfSwitch ? (op.secondHalfWindow - op.window) * dsp_tables::windowStride : 0;
    if (Feedback)
    {
        // The windows, and each slot's 1 or 0, in place of the positions.
        float on0s[maxBlock], on1s[maxBlock];
        for (int i = 0; i < n; ++i)
        {
            int32_t on0, on1;
            const float u0 = soundingPosition(u0s[i], on0);
            const float u1 = soundingPosition(u1s[i], on1);
            on0s[i] = static_cast<float>(on0);
            on1s[i] = static_cast<float>(on1);
            u0s[i] = windowPair(window, secondOffset, u0);
            u1s[i] = windowPair(window, secondOffset, u1);
        }
        float h0 = history[0];
        float h1 = history[1];
        for (int i = 0; i < n; ++i)
        {
            const float m = mod[i] + (h0 + h1) * fbScale;
            // Scalar here, where the branches of tableLookup are cheaper than the masks.
            const float s0 = tableLookup(sine, p0[i] + m);
            const float s1 = tableLookup(sine, p1[i] + m);
            sum[i] = (s0 * u0s[i]) * on0s[i] + (s1 * u1s[i]) * on1s[i];
            out[i] = gains[i] * sum[i];
            h1 = h0;
            h0 = out[i];
        }
        history[0] = h0;
        history[1] = h1;
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            int32_t on0, on1;
            const float u0 = soundingPosition(u0s[i], on0);
            const float u1 = soundingPosition(u1s[i], on1);
            const float m = Modulated ? mod[i] : 0.0f;
            const float s0 = sineSelect<Modulated>(sine, Modulated ? p0[i] + m : p0[i]);
            const float s1 = sineSelect<Modulated>(sine, Modulated ? p1[i] + m : p1[i]);
            const float w0 = windowPair(window, secondOffset, u0);
            const float w1 = windowPair(window, secondOffset, u1);
            sum[i] = (s0 * w0) * static_cast<float>(on0) + (s1 * w1) * static_cast<float>(on1);
        }
        for (int i = 0; i < n; ++i)
            out[i] = gains[i] * sum[i];
    }

    // A grain whose next position is past its end has ended.
    g0.active = g0.age * g0.ageScale < 1.0f ? 1 : 0;
    g1.active = g1.age * g1.ageScale < 1.0f ? 1 : 0;
    op.grain[0] = g0;
    op.grain[1] = g1;
    op.grainClock = clock;
    op.nextGrain = next;
    op.parity = parity;
    if (n > 0)
        op.lastOutput = sum[n - 1];
    return gain;
}
} // namespace grain_passes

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

    // A negative carrier (a malformed sequence frame) walks the phase out of [0, 1), and a grain
    // started in such a block keeps its phase into the next: the guarded lookup then handles
    // it. mod holds zeros in the unmodulated case, so this is exact.
    const auto inCycle = [](const GrainOperator::Grain& g)
    { return !g.active || (g.phase >= 0.0f && g.phase < 1.0f); };
    if (!Modulated && !(op.carrierInc >= 0.0f && op.carrierInc <= 0.5f && inCycle(op.grain[0]) &&
                        inCycle(op.grain[1])))
        return renderGrainBlock<true>(target, mod, gain, step, out, n);

    for (int done = 0; done < n; done += grain_passes::maxBlock)
    {
        const int k = n - done < grain_passes::maxBlock ? n - done : grain_passes::maxBlock;
        gain = grain_passes::render<Modulated, Feedback>(op, Modulated ? mod + done : mod, gain,
                                                         step, out + done, k, feedback.history,
                                                         feedback.scale);
    }
    target = op;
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

// addNoiseBlock for the eight unvoiced operators of a voice at once: operator k runs when bit
// k of `mask` is set, its gain and step are gains[k] and steps[k]. The bands run side by side
// (a loop over the eight the compiler vectorises), and each sample adds them to acc in index
// order, so the sums are those of addNoiseBlock called band after band. The in-cycle lookup of
// addNoiseBlock and the guarded one give the same value where both apply.
inline void addNoiseBands(NoiseOperator* ops, uint32_t mask, float* gains, const float* steps,
                          float* acc, int n)
{
    constexpr int bands = 8;
    int order[bands];
    int count = 0;
    for (int k = 0; k < bands; ++k)
        if (mask & (1u << k))
            order[count++] = k;
    if (count == 0)
        return;

    uint32_t seed[bands];
    float smooth1[bands], smooth2[bands], phase[bands], previous[bands], output[bands];
    float coefficient[bands], noiseGain[bands], toneGain[bands], phaseInc[bands];
    float gain[bands], step[bands];
    for (int k = 0; k < bands; ++k)
    {
        const NoiseOperator& op = ops[k];
        seed[k] = op.seed;
        smooth1[k] = op.smooth1;
        smooth2[k] = op.smooth2;
        phase[k] = op.phase;
        previous[k] = op.previous;
        output[k] = op.output;
        coefficient[k] = op.coefficient;
        noiseGain[k] = op.noiseGain;
        toneGain[k] = op.toneGain;
        phaseInc[k] = op.phaseInc;
        gain[k] = gains[k];
        step[k] = steps[k];
    }

    // A band left out keeps still at phase 0 here, so whatever its record holds cannot reach
    // a lookup. While every phase stays in [0, 1) (the usual case: a centre frequency from 0
    // to the Nyquist limit) the lookups need no guard, as in addNoiseBlock.
    bool inCycle = true;
    for (int k = 0; k < bands; ++k)
    {
        if (!(mask & (1u << k)))
        {
            phase[k] = 0.0f;
            phaseInc[k] = 0.0f;
        }
        inCycle = inCycle && phaseInc[k] >= 0.0f && phaseInc[k] <= 0.5f && phase[k] >= 0.0f &&
                  phase[k] < 1.0f;
    }
    const float* __restrict sine = sineTable();
    const auto run = [&](auto guarded)
    {
        constexpr bool Guarded = decltype(guarded)::value;
        for (int i = 0; i < n; ++i)
        {
            float added[bands];
            for (int k = 0; k < bands; ++k)
            {
                seed[k] = xorshift32(seed[k]);
                float p = phase[k] + phaseInc[k];
                const float white = xorshiftToBipolar(seed[k]);
                smooth1[k] += (white - smooth1[k]) * coefficient[k];
                smooth2[k] += (smooth1[k] - smooth2[k]) * coefficient[k];
                p -= grain_passes::oneIf(p >= 1.0f);
                phase[k] = p;
                const float carrier = grain_passes::sineSelect<Guarded>(sine, p);
                const float y = carrier * (noiseGain[k] * smooth2[k] + toneGain[k]);
                output[k] = (y + previous[k]) * 0.5f;
                previous[k] = y;
                added[k] = output[k] * gain[k];
                gain[k] += step[k];
            }
            float sum = acc[i];
            for (int c = 0; c < count; ++c)
                sum += added[order[c]];
            acc[i] = sum;
        }
    };
    if (inCycle)
        run(std::false_type{});
    else
        run(std::true_type{});

    // Only the running bands keep what they computed.
    for (int c = 0; c < count; ++c)
    {
        const int k = order[c];
        NoiseOperator& op = ops[k];
        op.seed = seed[k];
        op.smooth1 = smooth1[k];
        op.smooth2 = smooth2[k];
        op.phase = phase[k];
        op.previous = previous[k];
        op.output = output[k];
        gains[k] = gain[k];
    }
}

} // namespace operator_blocks

} // namespace qarv::zoxt
