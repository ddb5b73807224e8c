// The lane kernel: one control step of a group of voices, voice l in lane l. Included by one
// source file per instruction set, which defines LANE_NAMESPACE and LANE_WIDTH first.
//
// Everything here lives in that file's own namespace and calls no inline function of the
// shared headers: a copy of such a function compiled for AVX2 could otherwise be the one the
// linker keeps for the whole program, and fault on a processor without AVX2.
//
// Per lane the arithmetic is the voice's per-sample definition, operation for operation (the
// files are compiled without contraction into fused multiply-adds): operators in index order,
// each modulated by 3.369 times the sum of its modulators' outputs of this sample, the feedback
// destination also by the source's two previous outputs, carriers summed, the noise bands
// summed, balance, soft clip, filter and pan. Lanes of voices that leave an operator silent
// compute it all the same, but their results are masked to 0 and never stored back.

#include "LaneRender.h"
#include "Part.h"

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace qarv::zoxt::lane_render::LANE_NAMESPACE
{

constexpr int W = LANE_WIDTH;

// The per-sample helpers must melt into the loops that call them.
#define LANE_INLINE inline __attribute__((always_inline))
typedef float VF __attribute__((vector_size(4 * W)));
typedef int32_t VI __attribute__((vector_size(4 * W)));
typedef uint32_t VU __attribute__((vector_size(4 * W)));

constexpr int sineSteps = 2048;
constexpr int sineSize = sineSteps + 1;
constexpr int windowSteps = 512;
constexpr int windowStride = windowSteps + 2;
constexpr int maxStep = 16;

static LANE_INLINE VF splat(float x)
{
    return VF{} + x;
}

static LANE_INLINE VI splatInt(int32_t x)
{
    return VI{} + x;
}

static LANE_INLINE VF toFloat(VI i)
{
    return __builtin_convertvector(i, VF);
}

// Truncation toward zero, as static_cast<int32_t> of a float in range.
static LANE_INLINE VI toInt(VF f)
{
    return __builtin_convertvector(f, VI);
}

static LANE_INLINE VF select(VI c, VF a, VF b)
{
    return c ? a : b;
}

static LANE_INLINE VI selectInt(VI c, VI a, VI b)
{
    return c ? a : b;
}

static LANE_INLINE bool anyLane(VI c)
{
#if LANE_WIDTH == 8 && defined(__AVX__)
    return _mm256_movemask_ps(reinterpret_cast<__m256>(c)) != 0;
#elif LANE_WIDTH == 4 && defined(__SSE2__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(c)) != 0;
#else
    int32_t any = 0;
    for (int l = 0; l < W; ++l)
        any |= c[l];
    return any != 0;
#endif
}

// Entries index and index + 1 of the table block, from the pair table.
static LANE_INLINE void gatherPair(const float* pairs, VI index, VF& t0, VF& t1)
{
#if LANE_WIDTH == 8 && defined(__AVX2__)
    // Eight 64-bit loads (plain loads beat the gather instruction here): lanes 0, 1, 4, 5 go
    // to lo and 2, 3, 6, 7 to hi, so that the shuffles give every lane in order.
    const auto* q = reinterpret_cast<const double*>(pairs);
    const __m128d a01 = _mm_loadh_pd(_mm_load_sd(q + index[0]), q + index[1]);
    const __m128d a23 = _mm_loadh_pd(_mm_load_sd(q + index[2]), q + index[3]);
    const __m128d a45 = _mm_loadh_pd(_mm_load_sd(q + index[4]), q + index[5]);
    const __m128d a67 = _mm_loadh_pd(_mm_load_sd(q + index[6]), q + index[7]);
    const __m256 lo =
        _mm256_castpd_ps(_mm256_insertf128_pd(_mm256_castpd128_pd256(a01), a45, 1));
    const __m256 hi =
        _mm256_castpd_ps(_mm256_insertf128_pd(_mm256_castpd128_pd256(a23), a67, 1));
    t0 = reinterpret_cast<VF>(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    t1 = reinterpret_cast<VF>(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
#else
    for (int l = 0; l < W; ++l)
    {
        t0[l] = pairs[2 * index[l]];
        t1[l] = pairs[2 * index[l] + 1];
    }
#endif
}

// tableLookup of the sine period, lane by lane.
static LANE_INLINE VF sineLookup(const float* pairs, VF phase)
{
    const VI keep = (phase <= 1000000.0f) & (phase >= -1000000.0f);
    phase = select(keep, phase, VF{});
#if LANE_WIDTH == 8 && defined(__AVX__)
    // x - floor(x) is x - trunc(x), plus 1 for a negative x, rounded once just the same (the
    // first difference is exact); one rounding instruction instead of the four steps.
    phase -= reinterpret_cast<VF>(_mm256_floor_ps(reinterpret_cast<__m256>(phase)));
#else
    phase -= toFloat(toInt(phase));
    phase = select(phase < 0.0f, phase + 1.0f, phase);
#endif
    const VF a = phase * static_cast<float>(sineSteps);
    const VI i = toInt(a);
    const VI inside = i < sineSteps;
    const VI j = i & inside;
    VF t0, t1;
    gatherPair(pairs, j, t0, t1);
    return select(inside, t0 + (t1 - t0) * (a - toFloat(i)), t0);
}

// sineLookup for phases known to lie in [0, 1) in the lanes that count: the same value there
// without the guards. The entry is clamped all the same, so that lanes whose result is thrown
// away cannot read outside the table.
static LANE_INLINE VF sineInCycle(const float* pairs, VF phase)
{
    const VF a = phase * static_cast<float>(sineSteps);
    const VI i = toInt(a);
    VI j = selectInt(i > 0, i, VI{});
    j = selectInt(j < sineSteps - 1, j, splatInt(sineSteps - 1));
    VF t0, t1;
    gatherPair(pairs, j, t0, t1);
    return t0 + (t1 - t0) * (a - toFloat(i));
}

template <bool Guarded>
static LANE_INLINE VF sineAt(const float* pairs, VF phase)
{
    if constexpr (Guarded)
        return sineLookup(pairs, phase);
    else
        return sineInCycle(pairs, phase);
}

// grainWindowLookup, with the table of each lane given as its offset in the table block. In a
// sounding grain u lies in [0, 1), where this is the clamped lookup itself; elsewhere only the
// entry is clamped, which keeps the read inside the window (the result is not used there).
static LANE_INLINE VF windowLookup(const float* pairs, VI tableOffset, VF u)
{
    u *= static_cast<float>(windowSteps);
    VI k = toInt(u);
    k = selectInt(k > 0, k, VI{});
    k = selectInt(k < windowSteps, k, splatInt(windowSteps));
    VF w0, w1;
    gatherPair(pairs, tableOffset + k, w0, w1);
    return w0 + (u - toFloat(k)) * (w1 - w0);
}

// Fractional part of a grain's start phase (GrainOperator::fractionOf).
static LANE_INLINE VF fractionOf(VF x)
{
    const VI keep = (x < 1000000.0f) & (x > -1000000.0f);
    x = select(keep, x, VF{});
    x -= toFloat(toInt(x));
    return select(x < 0.0f, x + 1.0f, x);
}

static inline VF padeTanhLanes(VF x)
{
    const VF x2 = x * x;
    const VF x4 = x2 * x2;
    const VF x6 = x4 * x2;
    return x * (x6 + 378.0f * x4 + 17325.0f * x2 + 135135.0f) /
           (28.0f * x6 + 3150.0f * x4 + 62370.0f * x2 + 135135.0f);
}

static inline VF clampLanes(VF x, float lo, float hi)
{
    return select(x < lo, splat(lo), select(hi < x, splat(hi), x));
}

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

// One sample of the operator in every lane. Guarded: the carrier phase may lie anywhere (it is
// modulated, or a carrier runs backwards); otherwise it stays in [0, 1).
template <bool Guarded>
static LANE_INLINE VF grainSample(GrainLanes& g, const float* sine, const float* windows, VF m)
{
    if (g.isSine)
    {
        VF p = g.sinePhase + g.carrierInc;
        p = select(p >= 1.0f, p - 1.0f, p);
        g.sinePhase = p;
        const VF out = sineAt<Guarded>(sine, p + m);
        g.lastOutput = out;
        return out;
    }

    VF clock = g.clock + g.rateInc;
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
    g.clock = clock;

    // A slot without a grain moves its age and phase on as well: nothing reads them until
    // the slot's next grain starts and sets both.
    const VI halfSwitch = splatInt(g.secondOffset - g.firstOffset);
    // Slot 0.
    const VF u0 = g.age0 * g.scale0;
    const VI on0 = g.active0 & ~(u0 >= 1.0f);
    const VI table0 = g.firstOffset + (halfSwitch & (u0 > 0.5f));
    const VF w0 = windowLookup(windows, table0, u0);
    const VF s0 = sineAt<Guarded>(sine, g.phase0 + m);
    g.age0 += g.invSampleRate;
    const VF p0 = g.phase0 + g.carrierInc;
    g.phase0 = select(p0 >= 1.0f, p0 - 1.0f, p0);
    g.active0 = on0;
    // Slot 1.
    const VF u1 = g.age1 * g.scale1;
    const VI on1 = g.active1 & ~(u1 >= 1.0f);
    const VI table1 = g.firstOffset + (halfSwitch & (u1 > 0.5f));
    const VF w1 = windowLookup(windows, table1, u1);
    const VF s1 = sineAt<Guarded>(sine, g.phase1 + m);
    g.age1 += g.invSampleRate;
    const VF p1 = g.phase1 + g.carrierInc;
    g.phase1 = select(p1 >= 1.0f, p1 - 1.0f, p1);
    g.active1 = on1;

    const VF out = select(on0, s0 * w0, VF{}) + select(on1, s1 * w1, VF{});
    g.lastOutput = out;
    return out;
}

// Loads operator j of every voice of the job; false when the voices disagree in a shared set-up.
static bool loadGrain(GrainLanes& g, const LaneJob& job, int j, uint32_t runMask)
{
    g = GrainLanes{};
    g.anyRun = runMask != 0;
    if (!g.anyRun)
        return true; // nothing of it runs: no need to look at it
    int first = -1;
    bool inCycle = true;
    for (int l = 0; l < W; ++l)
    {
        const bool real = l < job.count;
        const GrainOperator* op = real ? &job.voices[l]->ops[j] : nullptr;
        const bool runs = (runMask >> l) & 1u;
        g.run[l] = runs ? -1 : 0;
        if (!real)
        {
            g.invSampleRate[l] = 0.0f;
            g.period[l] = 1.0f;
            g.invLength[l] = 1.0f;
            continue;
        }
        if (runs)
        {
            const int32_t firstOffset = sineSize + op->window * windowStride;
            const int32_t secondOffset =
                op->halfSwitch ? sineSize + op->secondHalfWindow * windowStride : firstOffset;
            if (first < 0)
            {
                first = l;
                g.isSine = op->isSine != 0;
                g.firstOffset = firstOffset;
                g.secondOffset = secondOffset;
            }
            else if (g.isSine != (op->isSine != 0) ||
                     (!g.isSine &&
                      (g.firstOffset != firstOffset || g.secondOffset != secondOffset)))
            {
                return false;
            }
        }
        const PartVoice& v = *job.voices[l];
        if (runs)
        {
            const auto inUnit = [](float x) { return x >= 0.0f && x < 1.0f; };
            inCycle = inCycle && op->carrierInc >= 0.0f && op->carrierInc <= 0.5f &&
                      inUnit(op->sinePhase) && (!op->grain[0].active || inUnit(op->grain[0].phase)) &&
                      (!op->grain[1].active || inUnit(op->grain[1].phase));
        }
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
        g.gain[l] = v.opGain[j];
        g.step[l] = v.opGainStep[j];
    }
    g.inCycle = inCycle;
    return true;
}

static void storeGrain(const GrainLanes& g, const LaneJob& job, int j)
{
    if (!g.anyRun)
        return;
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

// Adds the noise bands of every lane into noise[0..n), band after band.
static void addNoise(const LaneJob& job, uint32_t runMasks[8], const float* sine, VF* noise, int n)
{
    for (int k = 0; k < 8; ++k)
    {
        if (runMasks[k] == 0)
            continue;
        NoiseLanes b{};
        // While every running band's phase stays in [0, 1) (centres from 0 to the Nyquist
        // limit: the usual case) the lookups need no guard.
        bool inCycle = true;
        for (int l = 0; l < job.count; ++l)
        {
            const PartVoice& v = *job.voices[l];
            const NoiseOperator& op = v.nops[k];
            b.run[l] = ((runMasks[k] >> l) & 1u) ? -1 : 0;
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
            b.gain[l] = v.opGain[8 + k];
            b.step[l] = v.opGainStep[8 + k];
            if (b.run[l])
                inCycle = inCycle && op.phaseInc >= 0.0f && op.phaseInc <= 0.5f &&
                          op.phase >= 0.0f && op.phase < 1.0f;
        }
        if (inCycle)
            runNoise<false>(b, sine, noise, n);
        else
            runNoise<true>(b, sine, noise, n);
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

    // Operators outside the feedback loop run one at a time over the whole step, their state
    // in registers: modulators have lower indices, so each one's samples are ready before its
    // targets need them. The operators from the loop's first to its last run sample by sample,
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
    const auto runWhole = [&](int j)
    {
        if (!ops[j].anyRun)
        {
            for (int i = 0; i < n; ++i)
                out[j][i] = VF{};
            return;
        }
        GrainLanes g = ops[j];
        if (r.modCount[j] == 0 && g.inCycle)
        {
            // Unmodulated, and every phase in [0, 1): no guards needed.
            for (int i = 0; i < n; ++i)
            {
                const VF s = grainSample<false>(g, sine, windows, VF{});
                out[j][i] = select(g.run, g.gain * s, VF{});
                g.gain += g.step;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const VF s = grainSample<true>(g, sine, windows, modulation(j, i));
                out[j][i] = select(g.run, g.gain * s, VF{});
                g.gain += g.step;
            }
        }
        ops[j] = g;
    };

    for (int j = 0; j < loopFirst; ++j)
        runWhole(j);
    if (loop)
    {
        for (int i = 0; i < n; ++i)
        {
            for (int j = loopFirst; j <= loopLast; ++j)
            {
                GrainLanes& g = ops[j];
                if (!g.anyRun)
                {
                    out[j][i] = VF{};
                    continue;
                }
                VF m = modulation(j, i);
                if (j == fbDest)
                    m += (h0 + h1) * fbGain * 0.5f;
                const VF s = grainSample<true>(g, sine, windows, m);
                out[j][i] = select(g.run, g.gain * s, VF{});
                g.gain += g.step;
            }
            // No operator after the loop reads the history, so it may move on here.
            h1 = h0;
            h0 = out[fbSource][i];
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


static LANE_INLINE VF atLeast(VF x, float lo)
{
    return select(x > lo, x, splat(lo));
}

static LANE_INLINE VF atMost(VF x, VF hi)
{
    return select(x < hi, x, hi);
}

// GrainOperator::setup of operator j in every voice of the job, lane by lane with the same
// arithmetic; the form, window and resonance harmonic come from the voice record and are the
// same for all. Each voice also keeps the set-up's arguments, as the control step does.
static void setupGrainLanes(const ControlLaneJob& job, int j, int form, VF noteFreq,
                            VF carrierFreq, float widthFactor, int32_t windowIndex,
                            int32_t bwRes, float sampleRate)
{
    // As in the control step, a voice whose set-up arguments are bit for bit those of its last
    // set-up keeps it (the usual case for a held note without modulation).
    const auto bitsOf = [](float x)
    {
        uint32_t b;
        __builtin_memcpy(&b, &x, sizeof(b));
        return b;
    };
    uint32_t changed = 0;
    for (int l = 0; l < job.count; ++l)
    {
        const PartVoice::GrainSetupKey& k = job.voices[l]->grainSetupKey[j];
        const bool same = k.form == form && bitsOf(k.noteFreq) == bitsOf(noteFreq[l]) &&
                          bitsOf(k.carrierFreq) == bitsOf(carrierFreq[l]) &&
                          bitsOf(k.width) == bitsOf(widthFactor) && k.window == windowIndex &&
                          k.bwRes == bwRes && bitsOf(k.sampleRate) == bitsOf(sampleRate);
        changed |= same ? 0u : 1u << l;
    }
    if (changed == 0)
        return;

    const float invSampleRate = 1.0f / sampleRate;
    const VF sr = splat(sampleRate);
    const bool isSine = form == GrainOperator::sine;
    VF carrierInc = carrierFreq / sr;
    uint8_t halfSwitch = 0, oddHarmonics = 0;
    float startPhase = 0.25f;
    VF carrier = carrierFreq, rate = carrierFreq, grainLength{};
    int32_t window = 0, secondHalfWindow = 0;
    VF period{}, rateInc{}, invLength{};
    if (!isSine)
    {
        const VF f = carrierFreq;
        switch (form)
        {
        case GrainOperator::all1:
            halfSwitch = 1;
            grainLength = 2.0f / atLeast(f, 1.0f);
            break;
        case GrainOperator::odd1:
        case GrainOperator::odd2:
            halfSwitch = form == GrainOperator::odd1 ? 1 : 0;
            oddHarmonics = 1;
            grainLength = 1.0f / atLeast(2.0f * f, 1.0f);
            rate = 2.0f * f;
            startPhase = 0.0f;
            break;
        case GrainOperator::res1:
        case GrainOperator::res2:
            halfSwitch = form == GrainOperator::res1 ? 1 : 0;
            grainLength = 1.0f / atLeast(f, 1.0f);
            carrier = static_cast<float>(bwRes + 1) * f;
            break;
        case GrainOperator::frmt:
            halfSwitch = 1;
            grainLength = atMost(2.0f / atLeast(noteFreq, 1.0f), splat(widthFactor));
            rate = noteFreq;
            startPhase = 0.0f;
            break;
        default: // all2, and a form number the record should never hold
            grainLength = 2.0f / atLeast(f, 1.0f);
            break;
        }
        window = windowIndex < 0 ? 0 : (windowIndex > 15 ? 15 : windowIndex);
        secondHalfWindow = form == GrainOperator::frmt ? 0 : 8;
        const VF nyquist = sr * 0.5f;
        carrierInc = atMost(carrier, nyquist) / sr;
        const VF r = atMost(atLeast(rate, 1.0f), nyquist);
        period = 1.0f / r;
        rateInc = r / sr;
        invLength = 1.0f / atLeast(grainLength, 2.0f / sampleRate);
    }

    for (int l = 0; l < job.count; ++l)
    {
        if (!((changed >> l) & 1u))
            continue;
        PartVoice& v = *job.voices[l];
        GrainOperator& op = v.ops[j];
        op.isSine = isSine ? 1 : 0;
        op.invSampleRate = invSampleRate;
        op.carrierInc = carrierInc[l];
        if (!isSine)
        {
            op.startPhase = startPhase;
            op.halfSwitch = halfSwitch;
            op.oddHarmonics = oddHarmonics;
            op.window = window;
            op.secondHalfWindow = secondHalfWindow;
            op.carrierFreq = carrier[l];
            op.grainPeriod = period[l];
            op.grainRateInc = rateInc[l];
            op.invGrainLength = invLength[l];
        }
        v.grainSetupKey[j] = {form,         noteFreq[l], carrierFreq[l], widthFactor,
                              windowIndex, bwRes,       sampleRate};
    }
}

// ---- The operator part of the control step ----

// fastExp2, lane by lane: the same clamps, polynomial and exponent bits.
static LANE_INLINE VF exp2Lanes(VF x)
{
    x = select(x > -126.0f, x, splat(-126.0f));
    x = select(x < 126.0f, x, splat(126.0f));
    VI n = toInt(x);
    n += toFloat(n) > x; // minus 1 where the truncation went up
    const VF f = x - toFloat(n);
    const VF p =
        ((((0.00189438998f * f + 0.00894062966f) * f + 0.0558764413f) * f + 0.240131766f) * f +
         0.693156779f) *
            f +
        0.999999762f;
    const VI bits = (n + 127) << 23;
    return p * reinterpret_cast<VF>(bits);
}

// std::min and std::max as the control step uses them: the bound wins only where the
// comparison holds.
static LANE_INLINE VF minLanes(VF x, float hi)
{
    return select(hi < x, splat(hi), x);
}

static LANE_INLINE VF maxLanes(VF x, float lo)
{
    return select(x < lo, splat(lo), x);
}

// A sequence frame level 0..127 as a gain (0.75 dB a step, 127 unity, 0 silent).
static LANE_INLINE VF sequenceLevelLanes(VI level)
{
    const VF g = exp2Lanes((toFloat(level) - 127.0f) * 0.124572307f);
    return select(level == 0, VF{}, g);
}

// Part::controlOperators for every voice of the job, voice l in lane l.
static void controlJob(const ControlLaneJob& job)
{
    const int count = job.count < W ? job.count : W;
    if (count <= 0)
        return;
    const VoiceData& voice = *job.voice;
    const ControlShared& shared = *job.shared;
    const AlgorithmRouting& routing = *job.routing;
    const float sampleRate = job.sampleRate;
    constexpr float silentGain = 3e-5f;
    constexpr float dbToExp2 = 0.166096404f;

    const auto lanes = [count](auto value)
    {
        VF r{};
        for (int l = 0; l < count; ++l)
            r[l] = value(l);
        return r;
    };
    const auto laneInts = [count](auto value)
    {
        VI r{};
        for (int l = 0; l < count; ++l)
            r[l] = value(l);
        return r;
    };
    PartVoice* const* v = job.voices;
    const VoiceControlState* const* st = job.states;

    const bool hasFrame = st[0]->hasFrame;
    const VF invN = splat(shared.invN);
    const VF velocity = lanes([&](int l) { return v[l]->velocity; });
    const VF keyFromMiddleC = lanes([&](int l) { return static_cast<float>(v[l]->key - 60); });
    const VF lfo1 = lanes([&](int l) { return st[l]->lfo1; });
    const VF noteFreq = lanes([&](int l) { return st[l]->noteFreq; });
    const VF pitchMod = lanes([&](int l) { return st[l]->pitchMod; });
    const VF ampSwing = lanes([&](int l) { return st[l]->ampSwing; });
    const VF detuneKeyScale = lanes([&](int l) { return st[l]->detuneKeyScale; });
    const VF fseqVelDb = lanes([&](int l) { return st[l]->fseqVelDb; });
    const float fseqSmooth = shared.fseqSmooth;
    const float amd = shared.amd;
    const float fmd = shared.fmd;

    // Sets up the gain ramp of operator `index` (Part's rampGain) in every lane.
    const auto ramp = [&](int index, int bit, VF gain, bool inUse, bool unvoiced)
    {
        const VF current = lanes([&](int l) { return v[l]->opGain[index]; });
        const VI ramping = inUse ? ((gain >= silentGain) | (current >= silentGain)) : VI{};
        const VF step = select(ramping, (gain - current) * invN, VF{});
        const VF next = select(ramping, current, gain);
        const uint8_t mask = static_cast<uint8_t>(1u << bit);
        for (int l = 0; l < count; ++l)
        {
            PartVoice& voiceState = *v[l];
            voiceState.opGain[index] = next[l];
            voiceState.opGainStep[index] = step[l];
            uint8_t& silent = unvoiced ? voiceState.silentUnvoiced : voiceState.silentVoiced;
            silent = ramping[l] ? static_cast<uint8_t>(silent & ~mask)
                                : static_cast<uint8_t>(silent | mask);
        }
    };

    for (int i = 0; i < 8; ++i)
    {
        const uint32_t bit = 1u << i;
        // ---- Voiced operator i ----
        {
            const VoicedOp& op = voice.ops[i];
            const bool fromSeq = hasFrame && op.fseq;
            const int track = op.fseqTrack & 7;
            const bool inUse = (routing.activeVoiced & bit) != 0;
            const bool freqNeeded = inUse || ((routing.activeUnvoiced & bit) != 0 &&
                                              voice.nops[i].mode == 2 && op.form == 7);
            const VF pm = static_cast<float>(op.pitchMod) * pitchMod;
            const float offset = shared.offsets.frequency[0][i];
            VF voicedFreq{}, voicedNoteFreq{};
            if (freqNeeded)
            {
                VF f, nf;
                if (fromSeq)
                {
                    f = exp2Lanes(splat(offset / 12.0f)) *
                        lanes([&](int l) { return st[l]->frame.voicedFreq[track]; });
                    nf = exp2Lanes((static_cast<float>(op.transpose) + pm) / 12.0f) * noteFreq;
                }
                else if (!op.fixed)
                {
                    const float c = op.coarse > 0 ? static_cast<float>(op.coarse) : 0.5f;
                    const VF det = static_cast<float>(op.detune) * 0.0005f * detuneKeyScale;
                    const VF feg = lanes([&](int l) { return v[l]->freqEg[i].value; });
                    f = exp2Lanes(det) * (static_cast<float>(op.fine) * 0.01f + 1.0f) * c *
                        noteFreq * exp2Lanes((pm + feg + offset) / 12.0f);
                    nf = exp2Lanes((static_cast<float>(op.transpose) + pm) / 12.0f) * noteFreq;
                }
                else
                {
                    const VF x =
                        static_cast<float>(op.freqVel) * 0.0714285821f * (velocity - 1.0f) +
                        static_cast<float>(op.freqBias) * shared.freqBiasCtl * 0.142857149f +
                        static_cast<float>(op.freqMod) * 0.142857164f * fmd * lfo1 +
                        static_cast<float>(op.noteScale) * keyFromMiddleC * 0.00084175088f +
                        offset / 12.0f;
                    f = exp2Lanes(x) * shared.voicedFixed[i];
                    nf = exp2Lanes((static_cast<float>(op.transpose) + (op.form == 7 ? pm : VF{})) /
                                   12.0f) *
                         noteFreq;
                }
                voicedFreq = minLanes(f, 0.49f * sampleRate);
                voicedNoteFreq = maxLanes(nf, 8.0f);
                for (int l = 0; l < count; ++l)
                {
                    v[l]->voicedFreq[i] = voicedFreq[l];
                    v[l]->voicedNoteFreq[i] = voicedNoteFreq[l];
                }
            }

            VF gain{};
            if (inUse)
            {
                const float width = shared.voicedWidth[i];
                const int32_t window = shared.voicedWindow[i];
                setupGrainLanes(job, i, op.form, voicedNoteFreq, voicedFreq, width, window,
                                op.bwRes, sampleRate);

                VF level = lanes([&](int l) { return st[l]->egDb[i]; }) +
                           shared.offsets.level[0][i] +
                           static_cast<float>(op.egBias) * shared.egBiasCtl * 3.4285717f;
                VF seqLevel{};
                if (fromSeq)
                {
                    const VF target =
                        sequenceLevelLanes(laneInts([&](int l) { return static_cast<int32_t>(st[l]->frame.voicedLevel[track]); }));
                    seqLevel = lanes([&](int l) { return v[l]->fseqLevel[i]; });
                    seqLevel += fseqSmooth * (target - seqLevel);
                    for (int l = 0; l < count; ++l)
                        v[l]->fseqLevel[i] = seqLevel[l];
                    level += fseqVelDb;
                }
                else
                {
                    level += lanes([&](int l) { return v[l]->staticLevelDb[i]; });
                }
                level -= shared.voicedAmpMod[i] * ampSwing * amd;
                if (routing.carrierMask & bit)
                    level -= shared.carrierAttDb[i];
                level = minLanes(level, 24.0f);
                gain = select(level <= -95.0f, VF{}, exp2Lanes(level * dbToExp2));
                if (fromSeq)
                    gain *= seqLevel;
            }
            ramp(i, i, gain, inUse, false);
        }

        // ---- Unvoiced operator i ----
        {
            const UnvoicedOp& nop = voice.nops[i];
            const int n = 8 + i;
            const bool fromSeq = hasFrame && nop.fseq;
            const int track = voice.ops[i].fseqTrack & 7;
            const bool inUse = (routing.activeUnvoiced & bit) != 0;
            VF gain{};
            if (inUse)
            {
                VF base;
                if (fromSeq)
                    base = lanes([&](int l) { return st[l]->frame.unvoicedFreq[track]; });
                else if (nop.mode == 1)
                    base = noteFreq;
                else if (nop.mode == 2 && voice.ops[i].form == 7)
                    base = lanes([&](int l) { return v[l]->voicedFreq[i]; });
                else
                    base = shared.unvoicedFixed[i] *
                           exp2Lanes(static_cast<float>(nop.freqMod) * 0.142857164f * fmd * lfo1 +
                                     static_cast<float>(nop.freqBias) * shared.freqBiasCtl *
                                         0.142857149f +
                                     static_cast<float>(nop.noteScale) * keyFromMiddleC *
                                         0.00084175088f +
                                     lanes([&](int l) { return v[l]->freqEg[n].value; }) / 12.0f);
                const VF centre = minLanes(shared.unvoicedTranspose[i] * base, 0.45f * sampleRate);
                const int32_t bandwidth = shared.unvoicedBandwidth[i];
                // NoiseOperator::setCentre: a NaN centre plays as 0 Hz.
                const VF safeCentre = select(centre == centre, centre, VF{});
                const float nyquist = sampleRate * 0.5f;
                const VF phaseInc = select(nyquist < safeCentre, splat(nyquist), safeCentre) /
                                    sampleRate;
                for (int l = 0; l < count; ++l)
                {
                    PartVoice& voiceState = *v[l];
                    voiceState.unvoicedFreq[i] = centre[l];
                    voiceState.unvoicedBandwidth[i] = bandwidth;
                    PartVoice::NoiseSetupKey& key = voiceState.noiseSetupKey[i];
                    if (key.bandwidth != bandwidth || key.skirt != nop.skirt ||
                        key.resonance != nop.resonance || key.sampleRate != sampleRate)
                    {
                        voiceState.nops[i].setup(centre[l], bandwidth, nop.skirt, nop.resonance,
                                                 sampleRate);
                        key = {centre[l], bandwidth, nop.skirt, nop.resonance, sampleRate};
                    }
                    else if (!(key.centre == centre[l]))
                    {
                        voiceState.nops[i].phaseInc = phaseInc[l];
                        key.centre = centre[l];
                    }
                }

                VF level = lanes([&](int l) { return st[l]->egDb[n]; }) +
                           shared.offsets.level[1][i] +
                           static_cast<float>(nop.egBias) * shared.egBiasCtl * 3.4285717f;
                VF seqLevel{};
                if (fromSeq)
                {
                    const VF target =
                        sequenceLevelLanes(laneInts([&](int l) { return static_cast<int32_t>(st[l]->frame.unvoicedLevel[track]); }));
                    seqLevel = lanes([&](int l) { return v[l]->fseqLevel[n]; });
                    seqLevel += fseqSmooth * (target - seqLevel);
                    for (int l = 0; l < count; ++l)
                        v[l]->fseqLevel[n] = seqLevel[l];
                    level += fseqVelDb;
                }
                else
                {
                    level += lanes([&](int l) { return v[l]->staticLevelDb[n]; });
                }
                level -= shared.unvoicedAmpMod[i] * ampSwing * amd;
                VF g = exp2Lanes(level * dbToExp2);
                if (fromSeq)
                    g *= seqLevel;
                gain = select(level > -95.0f, g, VF{});
            }
            ramp(n, i, gain, inUse, true);
        }
    }
}

} // namespace qarv::zoxt::lane_render::LANE_NAMESPACE

#undef LANE_INLINE
