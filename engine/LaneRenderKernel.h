#pragma once

// The render part of the lane kernel: one control step of audio for a group of voices, voice l
// in lane l (see LaneMath.h for how this file is compiled).
//
// Per lane the arithmetic is the voice's per-sample definition: operators in index order, each
// modulated by 3.369 times the sum of its modulators' outputs of this sample, the feedback
// destination also by the source's two previous outputs, carriers summed, the noise bands
// summed, balance, soft clip, filter and pan. Lanes of voices that leave an operator silent
// compute it all the same, but their results are masked to 0 and never stored back.

#include "LaneMath.h"

#include <cstddef>

namespace qarv::zoxt::lane_render::LANE_NAMESPACE
{

// One voiced operator across the lanes.
struct GrainLanes
{
    VF clock, sinePhase, lastOutput;
    VI next, parity, oddHarmonics;
    VI active0, active1;
    VF age0, scale0, phase0, age1, scale1, phase1;
    VF invSampleRate, rateInc, period, invLength, carrierInc, carrierFreq, startPhase;
    VF gain, step;
    VI run; // all bits set in lanes that render this operator
    bool isSine;
    bool anyRun;
    bool inCycle; // every lane that runs keeps its carrier phases in [0, 1) without modulation
    VI flagsWord; // the record's word of form flags, as read (written back unchanged)
    int32_t firstOffset;  // window table offsets in the window block
    int32_t secondOffset; // used past the middle of a grain when the form switches windows
};

struct NoiseLanes
{
    VU seed;
    VF smooth1, smooth2, phase, previous, output;
    VF coefficient, noiseGain, toneGain, phaseInc;
    VF gain, step;
    VI run;
};

// What an operator's own state gives each sample of a step, worked out before the carriers
// are looked up: the slots' carrier phases before modulation, their window values and whether
// they sound. None of it depends on the modulation, so it runs over the whole step even for an
// operator inside a feedback loop; only the carrier lookups then go sample by sample.
struct GrainTrack
{
    VF phase0[maxStep], phase1[maxStep];
    VF window0[maxStep], window1[maxStep];
    VI on0[maxStep], on1[maxStep];
};

// The serial half of an operator's samples over n samples: clock, grain starts, ages, phases and the
// window values, recorded per sample.
static LANE_INLINE void advanceGrain(GrainLanes& g, const float* windows, GrainTrack& t, int n)
{
    if (g.isSine)
    {
        VF p = g.sinePhase;
        for (int i = 0; i < n; ++i)
        {
            p += g.carrierInc;
            p = select(p >= 1.0f, p - 1.0f, p);
            t.phase0[i] = p;
        }
        g.sinePhase = p;
        return;
    }
    const VI halfSwitch = splatInt(g.secondOffset - g.firstOffset);
    VF clock = g.clock;
    for (int i = 0; i < n; ++i)
    {
        clock += g.rateInc;
        const VI start = clock >= 1.0f;
        if (anyLane(start))
        {
            const VF r = clock - toFloat(toInt(clock));
            clock = select(start, r, clock);
            const VF age = g.period * r;
            const VF half = select(g.oddHarmonics & (g.parity == 0), splat(0.5f), VF{});
            const VF phase = fractionOf(g.carrierFreq * age + half + g.startPhase);
            const VI into0 = start & (g.next == 0);
            const VI into1 = start & (g.next != 0);
            g.active0 = selectInt(into0, splatInt(-1), g.active0);
            g.age0 = select(into0, age, g.age0);
            g.scale0 = select(into0, g.invLength, g.scale0);
            g.phase0 = select(into0, phase, g.phase0);
            g.active1 = selectInt(into1, splatInt(-1), g.active1);
            g.age1 = select(into1, age, g.age1);
            g.scale1 = select(into1, g.invLength, g.scale1);
            g.phase1 = select(into1, phase, g.phase1);
            g.parity ^= start & 1;
            g.next ^= start & 1;
        }
        // A slot without a grain moves its age and phase on as well: nothing reads them until
        // the slot's next grain starts and sets both.
        const VF u0 = g.age0 * g.scale0;
        const VI on0 = g.active0 & ~(u0 >= 1.0f);
        t.window0[i] = windowLookup(windows, g.firstOffset + (halfSwitch & (u0 > 0.5f)), u0);
        t.phase0[i] = g.phase0;
        t.on0[i] = on0;
        g.age0 += g.invSampleRate;
        const VF p0 = g.phase0 + g.carrierInc;
        g.phase0 = select(p0 >= 1.0f, p0 - 1.0f, p0);
        g.active0 = on0;

        const VF u1 = g.age1 * g.scale1;
        const VI on1 = g.active1 & ~(u1 >= 1.0f);
        t.window1[i] = windowLookup(windows, g.firstOffset + (halfSwitch & (u1 > 0.5f)), u1);
        t.phase1[i] = g.phase1;
        t.on1[i] = on1;
        g.age1 += g.invSampleRate;
        const VF p1 = g.phase1 + g.carrierInc;
        g.phase1 = select(p1 >= 1.0f, p1 - 1.0f, p1);
        g.active1 = on1;
    }
    g.clock = clock;
}

static LANE_INLINE VF maskOf(VF x, VI keep)
{
    return reinterpret_cast<VF>(reinterpret_cast<VI>(x) & keep);
}

// The operator's unscaled sample i of the step with modulation m: the carriers looked up at
// the recorded phases plus m, each times its window where its slot sounds.
// Guarded: the carrier phase may lie anywhere (it is modulated, or a carrier runs backwards);
// otherwise it stays in [0, 1).
template <bool Guarded>
static LANE_INLINE VF grainAt(const GrainLanes& g, const GrainTrack& t, const float* sine, int i,
                              VF m)
{
    if (g.isSine)
        return sineAt<Guarded>(sine, t.phase0[i] + m);
    const VF s0 = sineAt<Guarded>(sine, t.phase0[i] + m);
    const VF s1 = sineAt<Guarded>(sine, t.phase1[i] + m);
    return maskOf(s0 * t.window0[i], t.on0[i]) + maskOf(s1 * t.window1[i], t.on1[i]);
}

// Loads operator j of every voice of the job; false when the voices disagree in a shared set-up.
// The voices' shared operator set-up (form, windows) for operator j: false when the lanes that
// run it disagree, which the lanes cannot render together.
static bool sharedSetup(GrainLanes& g, const LaneJob& job, int j, uint32_t runMask)
{
    int first = -1;
    for (int l = 0; l < job.count; ++l)
    {
        if (!((runMask >> l) & 1u))
            continue;
        const GrainOperator& op = job.voices[l]->ops[j];
        const int32_t firstOffset = sineSize + op.window * windowStride;
        const int32_t secondOffset =
            op.halfSwitch ? sineSize + op.secondHalfWindow * windowStride : firstOffset;
        if (first < 0)
        {
            first = l;
            g.isSine = op.isSine != 0;
            g.firstOffset = firstOffset;
            g.secondOffset = secondOffset;
        }
        else if (g.isSine != (op.isSine != 0) ||
                 (!g.isSine && (g.firstOffset != firstOffset || g.secondOffset != secondOffset)))
        {
            return false;
        }
    }
    return true;
}

#if LANE_WIDTH == 8 && defined(__AVX2__)
// The operator records are read and written as rows of eight 32-bit words and turned into
// lanes by transposition, which is much cheaper than moving each field of each voice alone.
// This depends on the record's layout, checked here.
static_assert(sizeof(GrainOperator::Grain) == 16 && offsetof(GrainOperator, grain) == 0 &&
                  offsetof(GrainOperator, nextGrain) == 32 &&
                  offsetof(GrainOperator, parity) == 36 &&
                  offsetof(GrainOperator, grainClock) == 40 &&
                  offsetof(GrainOperator, sinePhase) == 44 &&
                  offsetof(GrainOperator, lastOutput) == 48 &&
                  offsetof(GrainOperator, isSine) == 52 &&
                  offsetof(GrainOperator, oddHarmonics) == 54 &&
                  offsetof(GrainOperator, invSampleRate) == 56 &&
                  offsetof(GrainOperator, grainRateInc) == 60 &&
                  offsetof(GrainOperator, grainPeriod) == 64 &&
                  offsetof(GrainOperator, invGrainLength) == 68 &&
                  offsetof(GrainOperator, carrierInc) == 72 &&
                  offsetof(GrainOperator, carrierFreq) == 76 &&
                  offsetof(GrainOperator, startPhase) == 80 && sizeof(GrainOperator) == 92,
              "the lanes read GrainOperator as rows of words");

// Rows r[l] become columns r[k] (element l of column k is word k of row l).
static LANE_INLINE void transpose8(__m256 r[8])
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
    const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]);
    const __m256 t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]);
    const __m256 t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

static LANE_INLINE VF asVF(__m256 x)
{
    return reinterpret_cast<VF>(x);
}

static LANE_INLINE VI asVI(__m256 x)
{
    return reinterpret_cast<VI>(x);
}

static LANE_INLINE __m256 asVFm(VF x)
{
    return reinterpret_cast<__m256>(x);
}
#endif

// Loads operator j of every voice of the job; false when the voices disagree in a shared set-up.
static bool loadGrain(GrainLanes& g, const LaneJob& job, int j, uint32_t runMask)
{
    g = GrainLanes{};
    g.anyRun = runMask != 0;
    if (!g.anyRun)
        return true; // nothing of it runs: no need to look at it
    if (!sharedSetup(g, job, j, runMask))
        return false;
    for (int l = 0; l < job.count; ++l)
    {
        g.run[l] = ((runMask >> l) & 1u) ? -1 : 0;
        g.gain[l] = job.voices[l]->opGain[j];
        g.step[l] = job.voices[l]->opGainStep[j];
    }

#if LANE_WIDTH == 8 && defined(__AVX2__)
    // Lanes without a voice read zeros: no grain, no clock, phases at 0.
    alignas(32) static const float none[24] = {};
    __m256 a[8], b[8], c[8];
    for (int l = 0; l < W; ++l)
    {
        const float* row = l < job.count
                               ? reinterpret_cast<const float*>(&job.voices[l]->ops[j])
                               : none;
        a[l] = _mm256_loadu_ps(row);
        b[l] = _mm256_loadu_ps(row + 8);
        // The record's last word is its 23rd; the 24th read here belongs to whatever follows
        // it in the voice (the next operator or the noise operators) and is not used.
        c[l] = _mm256_loadu_ps(row + 16);
    }
    transpose8(a);
    transpose8(b);
    transpose8(c);
    // The active flags are bytes whose padding is not ours to rely on.
    g.active0 = (asVI(a[0]) & 0xff) != 0;
    g.age0 = asVF(a[1]);
    g.scale0 = asVF(a[2]);
    g.phase0 = asVF(a[3]);
    g.active1 = (asVI(a[4]) & 0xff) != 0;
    g.age1 = asVF(a[5]);
    g.scale1 = asVF(a[6]);
    g.phase1 = asVF(a[7]);
    g.next = asVI(b[0]);
    g.parity = asVI(b[1]);
    g.clock = asVF(b[2]);
    g.sinePhase = asVF(b[3]);
    g.lastOutput = asVF(b[4]);
    g.oddHarmonics = ((asVI(b[5]) >> 16) & 0xff) != 0;
    g.invSampleRate = asVF(b[6]);
    g.rateInc = asVF(b[7]);
    g.period = asVF(c[0]);
    g.invLength = asVF(c[1]);
    g.carrierInc = asVF(c[2]);
    g.carrierFreq = asVF(c[3]);
    g.startPhase = asVF(c[4]);
    // Words 0 to 7 and 8 to 15 go back whole when the lanes are stored; keep the untouched
    // ones of the second row.
    g.flagsWord = asVI(b[5]);
#else
    for (int l = 0; l < job.count; ++l)
    {
        const GrainOperator* op = &job.voices[l]->ops[j];
        g.clock[l] = op->grainClock;
        g.sinePhase[l] = op->sinePhase;
        g.lastOutput[l] = op->lastOutput;
        g.next[l] = op->nextGrain;
        g.parity[l] = op->parity;
        g.oddHarmonics[l] = op->oddHarmonics ? -1 : 0;
        g.active0[l] = op->grain[0].active ? -1 : 0;
        g.age0[l] = op->grain[0].age;
        g.scale0[l] = op->grain[0].ageScale;
        g.phase0[l] = op->grain[0].phase;
        g.active1[l] = op->grain[1].active ? -1 : 0;
        g.age1[l] = op->grain[1].age;
        g.scale1[l] = op->grain[1].ageScale;
        g.phase1[l] = op->grain[1].phase;
        g.invSampleRate[l] = op->invSampleRate;
        g.rateInc[l] = op->grainRateInc;
        g.period[l] = op->grainPeriod;
        g.invLength[l] = op->invGrainLength;
        g.carrierInc[l] = op->carrierInc;
        g.carrierFreq[l] = op->carrierFreq;
        g.startPhase[l] = op->startPhase;
    }
#endif

    // Every lane computes, so every lane's phases must stay in [0, 1) for the lookups without
    // guards: slots without a grain move on too, and new grains start in the cycle when the
    // carrier does not run backwards. Lanes without a voice hold zeros, which pass.
    const VI inUnit = (g.sinePhase >= 0.0f) & (g.sinePhase < 1.0f) & (g.phase0 >= 0.0f) &
                      (g.phase0 < 1.0f) & (g.phase1 >= 0.0f) & (g.phase1 < 1.0f) &
                      (g.carrierInc >= 0.0f) & (g.carrierInc <= 0.5f);
    VI all = inUnit;
    int32_t every = -1;
    for (int l = 0; l < W; ++l)
        every &= all[l];
    g.inCycle = every != 0;
    return true;
}

static void storeGrain(const GrainLanes& g, const LaneJob& job, int j)
{
    if (!g.anyRun)
        return;
#if LANE_WIDTH == 8 && defined(__AVX2__)
    __m256 a[8] = {
        reinterpret_cast<__m256>(g.active0 & 1), reinterpret_cast<__m256>(g.age0),
        reinterpret_cast<__m256>(g.scale0),      reinterpret_cast<__m256>(g.phase0),
        reinterpret_cast<__m256>(g.active1 & 1), reinterpret_cast<__m256>(g.age1),
        reinterpret_cast<__m256>(g.scale1),      reinterpret_cast<__m256>(g.phase1)};
    __m256 b[8] = {
        reinterpret_cast<__m256>(g.next),          reinterpret_cast<__m256>(g.parity),
        reinterpret_cast<__m256>(g.clock),         reinterpret_cast<__m256>(g.sinePhase),
        reinterpret_cast<__m256>(g.lastOutput),    reinterpret_cast<__m256>(g.flagsWord),
        reinterpret_cast<__m256>(g.invSampleRate), reinterpret_cast<__m256>(g.rateInc)};
    transpose8(a);
    transpose8(b);
    for (int l = 0; l < job.count; ++l)
    {
        if (!g.run[l])
            continue;
        PartVoice& v = *job.voices[l];
        float* row = reinterpret_cast<float*>(&v.ops[j]);
        _mm256_storeu_ps(row, a[l]);
        _mm256_storeu_ps(row + 8, b[l]);
        v.opGain[j] = g.gain[l];
    }
#else
    for (int l = 0; l < job.count; ++l)
    {
        if (!g.run[l])
            continue;
        PartVoice& v = *job.voices[l];
        GrainOperator& op = v.ops[j];
        op.grainClock = g.clock[l];
        op.sinePhase = g.sinePhase[l];
        op.lastOutput = g.lastOutput[l];
        op.nextGrain = g.next[l];
        op.parity = g.parity[l];
        op.grain[0].active = g.active0[l] ? 1 : 0;
        op.grain[0].age = g.age0[l];
        op.grain[0].ageScale = g.scale0[l];
        op.grain[0].phase = g.phase0[l];
        op.grain[1].active = g.active1[l] ? 1 : 0;
        op.grain[1].age = g.age1[l];
        op.grain[1].ageScale = g.scale1[l];
        op.grain[1].phase = g.phase1[l];
        v.opGain[j] = g.gain[l];
    }
#endif
}

template <bool Guarded>
static inline void runNoise(NoiseLanes& b, const float* sine, VF* noise, int n)
{
    for (int i = 0; i < n; ++i)
    {
        VU s = b.seed;
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b.seed = s;
        VF p = b.phase + b.phaseInc;
        const VF white = toFloat(reinterpret_cast<VI>(s)) * 4.65661287e-10f;
        b.smooth1 += (white - b.smooth1) * b.coefficient;
        b.smooth2 += (b.smooth1 - b.smooth2) * b.coefficient;
        p = select(p >= 1.0f, p - 1.0f, p);
        b.phase = p;
        const VF y = sineAt<Guarded>(sine, p) * (b.noiseGain * b.smooth2 + b.toneGain);
        b.output = (y + b.previous) * 0.5f;
        b.previous = y;
        noise[i] += select(b.run, b.output * b.gain, VF{});
        b.gain += b.step;
    }
}

#if LANE_WIDTH == 8 && defined(__AVX2__)
static_assert(offsetof(NoiseOperator, seed) == 0 && offsetof(NoiseOperator, smooth1) == 4 &&
                  offsetof(NoiseOperator, smooth2) == 8 && offsetof(NoiseOperator, phase) == 12 &&
                  offsetof(NoiseOperator, previous) == 16 &&
                  offsetof(NoiseOperator, output) == 20 &&
                  offsetof(NoiseOperator, coefficient) == 24 &&
                  offsetof(NoiseOperator, noiseGain) == 28 &&
                  offsetof(NoiseOperator, toneGain) == 32 &&
                  offsetof(NoiseOperator, phaseInc) == 36 && sizeof(NoiseOperator) == 40,
              "the lanes read NoiseOperator as rows of words");
#endif

// Adds the noise bands of every lane into noise[0..n), band after band.
static void addNoise(const LaneJob& job, uint32_t runMasks[8], const float* sine, VF* noise, int n)
{
    for (int k = 0; k < 8; ++k)
    {
        if (runMasks[k] == 0)
            continue;
        NoiseLanes b{};
        for (int l = 0; l < job.count; ++l)
        {
            const PartVoice& v = *job.voices[l];
            b.run[l] = ((runMasks[k] >> l) & 1u) ? -1 : 0;
            b.gain[l] = v.opGain[8 + k];
            b.step[l] = v.opGainStep[8 + k];
        }
#if LANE_WIDTH == 8 && defined(__AVX2__)
        // Rows of the first eight words (seed to noise gain) and of the last two (the words
        // after them belong to whatever follows in the voice and are not used).
        alignas(32) static const float none[16] = {};
        __m256 first[8], second[8];
        for (int l = 0; l < W; ++l)
        {
            const float* row = l < job.count
                                   ? reinterpret_cast<const float*>(&job.voices[l]->nops[k])
                                   : none;
            first[l] = _mm256_loadu_ps(row);
            second[l] = _mm256_loadu_ps(row + 8);
        }
        transpose8(first);
        transpose8(second);
        b.seed = reinterpret_cast<VU>(first[0]);
        b.smooth1 = asVF(first[1]);
        b.smooth2 = asVF(first[2]);
        b.phase = asVF(first[3]);
        b.previous = asVF(first[4]);
        b.output = asVF(first[5]);
        b.coefficient = asVF(first[6]);
        b.noiseGain = asVF(first[7]);
        b.toneGain = asVF(second[0]);
        b.phaseInc = asVF(second[1]);
#else
        for (int l = 0; l < job.count; ++l)
        {
            const NoiseOperator& op = job.voices[l]->nops[k];
            b.seed[l] = op.seed;
            b.smooth1[l] = op.smooth1;
            b.smooth2[l] = op.smooth2;
            b.phase[l] = op.phase;
            b.previous[l] = op.previous;
            b.output[l] = op.output;
            b.coefficient[l] = op.coefficient;
            b.noiseGain[l] = op.noiseGain;
            b.toneGain[l] = op.toneGain;
            b.phaseInc[l] = op.phaseInc;
        }
#endif
        // While every band's phase stays in [0, 1) (centres from 0 to the Nyquist limit: the
        // usual case) the lookups need no guard. Lanes without a voice hold zeros, which pass.
        const VI inUnit = (b.phaseInc >= 0.0f) & (b.phaseInc <= 0.5f) & (b.phase >= 0.0f) &
                          (b.phase < 1.0f);
        int32_t every = -1;
        for (int l = 0; l < W; ++l)
            every &= inUnit[l];
        if (every != 0)
            runNoise<false>(b, sine, noise, n);
        else
            runNoise<true>(b, sine, noise, n);

#if LANE_WIDTH == 8 && defined(__AVX2__)
        __m256 rows[8] = {reinterpret_cast<__m256>(b.seed), asVFm(b.smooth1),
                          asVFm(b.smooth2),                 asVFm(b.phase),
                          asVFm(b.previous),                asVFm(b.output),
                          asVFm(b.coefficient),             asVFm(b.noiseGain)};
        transpose8(rows);
        for (int l = 0; l < job.count; ++l)
        {
            if (!b.run[l])
                continue;
            PartVoice& v = *job.voices[l];
            _mm256_storeu_ps(reinterpret_cast<float*>(&v.nops[k]), rows[l]);
            v.opGain[8 + k] = b.gain[l];
        }
#else
        for (int l = 0; l < job.count; ++l)
        {
            if (!b.run[l])
                continue;
            PartVoice& v = *job.voices[l];
            NoiseOperator& op = v.nops[k];
            op.seed = b.seed[l];
            op.smooth1 = b.smooth1[l];
            op.smooth2 = b.smooth2[l];
            op.phase = b.phase[l];
            op.previous = b.previous[l];
            op.output = b.output[l];
            v.opGain[8 + k] = b.gain[l];
        }
#endif
    }
}

// The voice filter of every lane over work[0..n), one response for all (the voice's type).
template <int32_t Response>
static void filterLanes(const LaneJob& job, VF* work, int n)
{
    VF s1{}, s2{}, s3{}, s4{}, s5{}, g{}, r{}, h{}, g2{}, r2{}, h2{}, onePole{};
    for (int l = 0; l < job.count; ++l)
    {
        const VoiceFilter& f = job.voices[l]->filter;
        s1[l] = f.s1;
        s2[l] = f.s2;
        s3[l] = f.s3;
        s4[l] = f.s4;
        s5[l] = f.s5;
        g[l] = f.g;
        r[l] = f.r;
        h[l] = f.h;
        g2[l] = f.g2;
        r2[l] = f.r2;
        h2[l] = f.h2;
        onePole[l] = f.onePole;
    }

    // dbToGain of the input gain, through the same polynomial as the engine's fastExp2.
    const int32_t inputGainDb = job.inputGainDb;
    float drive = 0.0f;
    {
        const float dB = static_cast<float>(inputGainDb);
        if (dB > -95.0f)
        {
            float x = dB * 0.166096404f;
            x = x > -126.0f ? x : -126.0f;
            x = x < 126.0f ? x : 126.0f;
            int32_t e = static_cast<int32_t>(x);
            if (static_cast<float>(e) > x)
                --e;
            const float f = x - static_cast<float>(e);
            const float p =
                ((((0.00189438998f * f + 0.00894062966f) * f + 0.0558764413f) * f + 0.240131766f) *
                     f +
                 0.693156779f) *
                    f +
                0.999999762f;
            const uint32_t bits = static_cast<uint32_t>(e + 127) << 23;
            float scale;
            __builtin_memcpy(&scale, &bits, sizeof(scale));
            drive = p * scale;
        }
    }
    const float makeup = 1.0f / (drive > 1.0f ? drive : 1.0f);
    const bool saturate = inputGainDb > 0;

    for (int i = 0; i < n; ++i)
    {
        VF x;
        if (saturate)
        {
            x = drive * work[i];
            x = select(x < -4.97f, splat(-4.97f), select(x > 4.97f, splat(4.97f), x));
            x = padeTanhLanes(x);
        }
        else
        {
            x = drive * work[i];
        }
        const VF hp = (x - (2.0f * r + g) * s1 - s2) * h;
        const VF bp = s1 + g * hp;
        const VF lp = s2 + g * bp;
        s1 = bp + g * hp;
        s2 = lp + g * bp;
        VF y;
        if constexpr (Response == VoiceFilter::lpf24)
        {
            const VF hp2 = (lp - (2.0f * r2 + g2) * s3 - s4) * h2;
            const VF bp2 = s3 + g2 * hp2;
            const VF lp2 = s4 + g2 * bp2;
            s3 = bp2 + g2 * hp2;
            s4 = lp2 + g2 * bp2;
            y = lp2;
        }
        else if constexpr (Response == VoiceFilter::lpf18)
        {
            const VF d = (lp - s5) * onePole;
            y = s5 + d;
            s5 += 2.0f * d;
        }
        else if constexpr (Response == VoiceFilter::lpf12)
            y = lp;
        else if constexpr (Response == VoiceFilter::hpf)
            y = hp;
        else if constexpr (Response == VoiceFilter::bpf)
            y = bp;
        else
            y = x - 2.0f * r * bp;
        work[i] = y * makeup;
    }

    for (int l = 0; l < job.count; ++l)
    {
        VoiceFilter& f = job.voices[l]->filter;
        const float sum = s1[l] + s2[l] + s3[l] + s4[l] + s5[l];
        // Not finite (infinite or NaN): the filter starts again from rest.
        if (sum - sum != 0.0f)
        {
            f.s1 = f.s2 = f.s3 = f.s4 = f.s5 = 0.0f;
            continue;
        }
        f.s1 = s1[l];
        f.s2 = s2[l];
        f.s3 = s3[l];
        f.s4 = s4[l];
        f.s5 = s5[l];
    }
}

static bool renderJob(const LaneJob& job)
{
    const AlgorithmRouting& r = *job.routing;
    const int n = job.n < maxStep ? job.n : maxStep;
    if (n <= 0 || job.count <= 0 || job.count > W)
        return true;

    // Per operator, the lanes that render it: in use by the voice and not silent.
    uint32_t voicedRun[8] = {};
    uint32_t unvoicedRun[8] = {};
    for (int l = 0; l < job.count; ++l)
    {
        const PartVoice& v = *job.voices[l];
        const uint32_t renderVoiced = r.activeVoiced & ~static_cast<uint32_t>(v.silentVoiced);
        const uint32_t renderUnvoiced =
            r.activeUnvoiced & ~static_cast<uint32_t>(v.silentUnvoiced);
        for (int j = 0; j < 8; ++j)
        {
            voicedRun[j] |= ((renderVoiced >> j) & 1u) << l;
            unvoicedRun[j] |= ((renderUnvoiced >> j) & 1u) << l;
        }
    }

    GrainLanes ops[8];
    for (int j = 0; j < 8; ++j)
        if (!loadGrain(ops[j], job, j, voicedRun[j]))
            return false;

    // Sine and windows both read the pair table; window offsets count from its start.
    const float* sine = job.pairs;
    const float* windows = job.pairs;
    const int fbSource = r.feedbackSource;
    const int fbDest = r.feedbackDest;
    const float fbGain = r.feedbackGain;

    VF h0{}, h1{};
    VF voicedGain{}, noiseGain{}, panLeft{}, panRight{};
    for (int l = 0; l < job.count; ++l)
    {
        const PartVoice& v = *job.voices[l];
        h0[l] = v.feedbackHistory[0];
        h1[l] = v.feedbackHistory[1];
        voicedGain[l] = v.voicedGain;
        noiseGain[l] = v.noiseGain;
        panLeft[l] = v.panLeft;
        panRight[l] = v.panRight;
    }

    // Each operator's own state runs over the whole step first (GrainTrack); then the carriers
    // are looked up in index order, so each modulator's samples are ready before its targets
    // need them. The operators from the loop's first to its last look up sample by sample,
    // since the destination reads the source's previous samples.
    VF out[8][maxStep];
    // Without feedback gain the loop adds nothing (0 times the history), so those operators
    // run a step at a time as well; the history is still kept for when the gain returns.
    const bool loop = fbSource >= 0 && fbDest >= 0 && fbGain != 0.0f;
    const int loopFirst = loop ? (fbSource < fbDest ? fbSource : fbDest) : 8;
    const int loopLast = loop ? (fbSource < fbDest ? fbDest : fbSource) : 7;

    const auto modulation = [&](int j, int i)
    {
        VF m{};
        for (int c = 0; c < r.modCount[j]; ++c)
            m += out[r.modList[j][c]][i];
        return m * 3.369f;
    };
    GrainTrack tracks[8];
    VF gains[8];
    VF lastSums[8];
    const auto runWhole = [&](int j)
    {
        GrainLanes& g = ops[j];
        if (!g.anyRun)
        {
            for (int i = 0; i < n; ++i)
                out[j][i] = VF{};
            return;
        }
        GrainTrack& t = tracks[j];
        advanceGrain(g, windows, t, n);
        VF gain = g.gain;
        VF sum{};
        if (r.modCount[j] == 0 && g.inCycle)
        {
            // Unmodulated, and every phase in [0, 1): no guards needed.
            for (int i = 0; i < n; ++i)
            {
                sum = grainAt<false>(g, t, sine, i, VF{});
                out[j][i] = maskOf(gain * sum, g.run);
                gain += g.step;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                sum = grainAt<true>(g, t, sine, i, modulation(j, i));
                out[j][i] = maskOf(gain * sum, g.run);
                gain += g.step;
            }
        }
        g.gain = gain;
        g.lastOutput = sum;
    };

    for (int j = 0; j < loopFirst; ++j)
        runWhole(j);
    if (loop)
    {
        for (int j = loopFirst; j <= loopLast; ++j)
        {
            if (!ops[j].anyRun)
                continue;
            advanceGrain(ops[j], windows, tracks[j], n);
            gains[j] = ops[j].gain;
            lastSums[j] = VF{};
        }
        for (int i = 0; i < n; ++i)
        {
            for (int j = loopFirst; j <= loopLast; ++j)
            {
                const GrainLanes& g = ops[j];
                if (!g.anyRun)
                {
                    out[j][i] = VF{};
                    continue;
                }
                VF m = modulation(j, i);
                if (j == fbDest)
                    m += (h0 + h1) * fbGain * 0.5f;
                const VF sum = grainAt<true>(g, tracks[j], sine, i, m);
                lastSums[j] = sum;
                out[j][i] = maskOf(gains[j] * sum, g.run);
                gains[j] += g.step;
            }
            // No operator after the loop reads the history, so it may move on here.
            h1 = h0;
            h0 = out[fbSource][i];
        }
        for (int j = loopFirst; j <= loopLast; ++j)
        {
            if (!ops[j].anyRun)
                continue;
            ops[j].gain = gains[j];
            ops[j].lastOutput = lastSums[j];
        }
    }
    for (int j = loopLast + 1; j < 8; ++j)
        runWhole(j);
    if (!loop && fbSource >= 0)
        for (int i = 0; i < n; ++i)
        {
            h1 = h0;
            h0 = out[fbSource][i];
        }

    VF voiced[maxStep];
    for (int i = 0; i < n; ++i)
    {
        VF sum{};
        for (int j = 0; j < 8; ++j)
            if (r.carrierMask & (1u << j))
                sum += out[j][i];
        voiced[i] = sum;
    }
    for (int j = 0; j < 8; ++j)
        storeGrain(ops[j], job, j);

    VF noise[maxStep];
    for (int i = 0; i < n; ++i)
        noise[i] = VF{};
    addNoise(job, unvoicedRun, sine, noise, n);

    VF work[maxStep];
    for (int i = 0; i < n; ++i)
    {
        const VF mix = (noise[i] * noiseGain + voiced[i] * voicedGain) * 0.5f;
        work[i] = 2.0f * padeTanhLanes(clampLanes(mix, -4.97f, 4.97f));
    }

    if (job.filterOn)
    {
        switch (job.filterType)
        {
        case VoiceFilter::lpf24: filterLanes<VoiceFilter::lpf24>(job, work, n); break;
        case VoiceFilter::lpf18: filterLanes<VoiceFilter::lpf18>(job, work, n); break;
        case VoiceFilter::lpf12: filterLanes<VoiceFilter::lpf12>(job, work, n); break;
        case VoiceFilter::hpf: filterLanes<VoiceFilter::hpf>(job, work, n); break;
        case VoiceFilter::bpf: filterLanes<VoiceFilter::bpf>(job, work, n); break;
        default: filterLanes<VoiceFilter::bef>(job, work, n); break;
        }
    }

    for (int l = 0; l < job.count; ++l)
    {
        PartVoice& v = *job.voices[l];
        if (fbSource >= 0)
        {
            v.feedbackHistory[0] = h0[l];
            v.feedbackHistory[1] = h1[l];
        }
        const float pl = panLeft[l];
        const float pr = panRight[l];
        for (int i = 0; i < n; ++i)
        {
            job.left[i] += pl * work[i][l];
            job.right[i] += pr * work[i][l];
        }
    }
    return true;
}

} // namespace qarv::zoxt::lane_render::LANE_NAMESPACE
