#pragma once

// The render part of the lane kernel: a group's state in lanes, and one control step of audio
// for the group, voice l in lane l (see LaneMath.h for how this file is compiled).
//
// Per lane the arithmetic is the voice's per-sample definition: operators in index order, each
// modulated by 3.369 times the sum of its modulators' outputs of this sample, the feedback
// destination also by the source's two previous outputs, carriers summed, the noise bands
// summed, balance, soft clip, filter and pan. Lanes of voices that leave an operator silent
// compute it all the same, but their results are masked to 0 and their state is kept as it was.

#include "LaneMath.h"

#include <cstddef>

namespace qarv::zoxt::lane_render::LANE_NAMESPACE
{

// One voiced operator across the lanes: its running state, its set-up (which the control step
// gives every lane alike where it is shared: form, windows, start phase) and its gain ramp.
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
    bool inCycle; // every lane keeps its carrier phases in [0, 1) without modulation
    uint8_t halfSwitch;
    int32_t window;
    int32_t secondHalfWindow;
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

// fastExp2 of every lane with the last arguments and results kept: a held note's control step
// mostly repeats the step before (envelopes at rest, no modulation), and then the polynomial is
// not needed. Equal arguments give equal results (+0 and -0 too); NaN equals nothing.
struct Exp2Lanes
{
    VF argument, result;
};

// The set-up arguments of a grain operator, compared bit for bit with the next step's.
struct GrainSetupLanes
{
    VI noteFreqBits, carrierBits;
    int32_t form, window, bwRes;
    float width, sampleRate;
    bool valid;
};

// A group's state (see GroupJob).
struct GroupLanes
{
    GrainLanes ops[8];
    NoiseLanes nops[8];
    VF fseqLevel[16];
    VI ramping[16]; // all bits set in lanes where the operator is audible or ramping
    VF h0, h1;      // feedback history, most recent first
    VF s1, s2, s3, s4, s5;
    // What the last control step worked out and the voices keep.
    VF voicedFreq[8], voicedNoteFreq[8], unvoicedFreq[8];
    // Bit j: a control step has set operator j up in the lanes (so the voices take that
    // set-up back), with these band arguments for the noise operators.
    uint32_t setUpVoiced, setUpUnvoiced;
    int32_t unvoicedBandwidth[8], unvoicedSkirt[8], unvoicedResonance[8];
    float setUpSampleRate;
    // What the control steps remember (per voiced operator: frequency factor, frequency
    // modulation, note frequency, gain, sequence level; per noise band: frequency, gain,
    // sequence level, centre).
    Exp2Lanes voicedExp[8][5];
    Exp2Lanes unvoicedExp[8][3];
    GrainSetupLanes grainSetup[8];
    VF noiseCentre[8];
};
static_assert(sizeof(GroupLanes) <= sizeof(GroupStorage), "a group's lanes fit their storage");

static GroupLanes& lanesOf(GroupStorage& storage)
{
    return *reinterpret_cast<GroupLanes*>(storage.bytes);
}

static LANE_INLINE int32_t tableOffsetOf(int32_t window)
{
    return sineSize + window * windowStride;
}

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
    // The state goes into locals: the recorded samples are vectors too, so the compiler would
    // otherwise have to assume every store to them may change the state.
    const VF carrierInc = g.carrierInc;
    if (g.isSine)
    {
        VF p = g.sinePhase;
        for (int i = 0; i < n; ++i)
        {
            p += carrierInc;
            p = select(p >= 1.0f, p - 1.0f, p);
            t.phase0[i] = p;
        }
        g.sinePhase = p;
        return;
    }
    const VI halfSwitch = splatInt(g.secondOffset - g.firstOffset);
    const int32_t firstOffset = g.firstOffset;
    const VF rateInc = g.rateInc, period = g.period, carrierFreq = g.carrierFreq;
    const VF startPhase = g.startPhase, invLength = g.invLength, invSampleRate = g.invSampleRate;
    const VI oddHarmonics = g.oddHarmonics;
    VF clock = g.clock;
    VI next = g.next, parity = g.parity, active0 = g.active0, active1 = g.active1;
    VF age0 = g.age0, scale0 = g.scale0, phase0 = g.phase0;
    VF age1 = g.age1, scale1 = g.scale1, phase1 = g.phase1;
    for (int i = 0; i < n; ++i)
    {
        clock += rateInc;
        const VI start = clock >= 1.0f;
        if (anyLane(start))
        {
            const VF r = clock - toFloat(toInt(clock));
            clock = select(start, r, clock);
            const VF age = period * r;
            const VF half = select(oddHarmonics & (parity == 0), splat(0.5f), VF{});
            const VF phase = fractionOf(carrierFreq * age + half + startPhase);
            const VI into0 = start & (next == 0);
            const VI into1 = start & (next != 0);
            active0 = selectInt(into0, splatInt(-1), active0);
            age0 = select(into0, age, age0);
            scale0 = select(into0, invLength, scale0);
            phase0 = select(into0, phase, phase0);
            active1 = selectInt(into1, splatInt(-1), active1);
            age1 = select(into1, age, age1);
            scale1 = select(into1, invLength, scale1);
            phase1 = select(into1, phase, phase1);
            parity ^= start & 1;
            next ^= start & 1;
        }
        // A slot without a grain moves its age and phase on as well: nothing reads them until
        // the slot's next grain starts and sets both.
        const VF u0 = age0 * scale0;
        const VI on0 = active0 & ~(u0 >= 1.0f);
        t.window0[i] = windowLookup(windows, firstOffset + (halfSwitch & (u0 > 0.5f)), u0);
        t.phase0[i] = phase0;
        t.on0[i] = on0;
        age0 += invSampleRate;
        const VF p0 = phase0 + carrierInc;
        phase0 = select(p0 >= 1.0f, p0 - 1.0f, p0);
        active0 = on0;

        const VF u1 = age1 * scale1;
        const VI on1 = active1 & ~(u1 >= 1.0f);
        t.window1[i] = windowLookup(windows, firstOffset + (halfSwitch & (u1 > 0.5f)), u1);
        t.phase1[i] = phase1;
        t.on1[i] = on1;
        age1 += invSampleRate;
        const VF p1 = phase1 + carrierInc;
        phase1 = select(p1 >= 1.0f, p1 - 1.0f, p1);
        active1 = on1;
    }
    g.clock = clock;
    g.next = next;
    g.parity = parity;
    g.active0 = active0;
    g.age0 = age0;
    g.scale0 = scale0;
    g.phase0 = phase0;
    g.active1 = active1;
    g.age1 = age1;
    g.scale1 = scale1;
    g.phase1 = phase1;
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

// Takes the voices' state into the lanes. Lanes without a voice hold zeros: no grain, no
// clock, phases at 0, no gain.
static void groupLoad(GroupStorage& storage, const GroupJob& job)
{
    GroupLanes& G = lanesOf(storage);
    G = GroupLanes{};
    const int count = job.count < W ? job.count : W;
    const VF none = splat(__builtin_nanf(""));
    for (int j = 0; j < 8; ++j)
    {
        for (Exp2Lanes& m : G.voicedExp[j])
            m.argument = none;
        for (Exp2Lanes& m : G.unvoicedExp[j])
            m.argument = none;
        G.noiseCentre[j] = none;
    }
    for (int j = 0; j < 8; ++j)
    {
        GrainLanes& g = G.ops[j];
        const GrainOperator& first = job.voices[0]->ops[j];
        g.isSine = first.isSine != 0;
        g.halfSwitch = first.halfSwitch;
        g.window = first.window;
        g.secondHalfWindow = first.secondHalfWindow;
        for (int l = 0; l < count; ++l)
        {
            const PartVoice& v = *job.voices[l];
            const GrainOperator& op = v.ops[j];
            g.clock[l] = op.grainClock;
            g.sinePhase[l] = op.sinePhase;
            g.lastOutput[l] = op.lastOutput;
            g.next[l] = op.nextGrain;
            g.parity[l] = op.parity;
            g.oddHarmonics[l] = op.oddHarmonics ? -1 : 0;
            g.active0[l] = op.grain[0].active ? -1 : 0;
            g.age0[l] = op.grain[0].age;
            g.scale0[l] = op.grain[0].ageScale;
            g.phase0[l] = op.grain[0].phase;
            g.active1[l] = op.grain[1].active ? -1 : 0;
            g.age1[l] = op.grain[1].age;
            g.scale1[l] = op.grain[1].ageScale;
            g.phase1[l] = op.grain[1].phase;
            g.invSampleRate[l] = op.invSampleRate;
            g.rateInc[l] = op.grainRateInc;
            g.period[l] = op.grainPeriod;
            g.invLength[l] = op.invGrainLength;
            g.carrierInc[l] = op.carrierInc;
            g.carrierFreq[l] = op.carrierFreq;
            g.startPhase[l] = op.startPhase;
            g.gain[l] = v.opGain[j];
            g.step[l] = v.opGainStep[j];
            G.voicedFreq[j][l] = v.voicedFreq[j];
            G.voicedNoteFreq[j][l] = v.voicedNoteFreq[j];
        }

        NoiseLanes& b = G.nops[j];
        for (int l = 0; l < count; ++l)
        {
            const PartVoice& v = *job.voices[l];
            const NoiseOperator& op = v.nops[j];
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
            b.gain[l] = v.opGain[8 + j];
            b.step[l] = v.opGainStep[8 + j];
            G.unvoicedFreq[j][l] = v.unvoicedFreq[j];
        }
    }
    for (int l = 0; l < count; ++l)
    {
        const PartVoice& v = *job.voices[l];
        for (int k = 0; k < 16; ++k)
        {
            G.fseqLevel[k][l] = v.fseqLevel[k];
            const uint8_t silent = k < 8 ? v.silentVoiced : v.silentUnvoiced;
            G.ramping[k][l] = (silent >> (k & 7)) & 1u ? 0 : -1;
        }
        G.h0[l] = v.feedbackHistory[0];
        G.h1[l] = v.feedbackHistory[1];
        G.s1[l] = v.filter.s1;
        G.s2[l] = v.filter.s2;
        G.s3[l] = v.filter.s3;
        G.s4[l] = v.filter.s4;
        G.s5[l] = v.filter.s5;
    }
}

// Writes lanes back to their voices. With `empty` the lanes are left without a voice (zeros, as
// groupLoad leaves them) so that they compute harmlessly from then on.
static void groupStore(GroupStorage& storage, const GroupJob& job, uint32_t laneMask, bool empty)
{
    GroupLanes& G = lanesOf(storage);
    const int count = job.count < W ? job.count : W;
    for (int l = 0; l < count; ++l)
    {
        if (!((laneMask >> l) & 1u))
            continue;
        PartVoice& v = *job.voices[l];
        for (int j = 0; j < 8; ++j)
        {
            const GrainLanes& g = G.ops[j];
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
            v.opGainStep[j] = g.step[l];
            if ((G.setUpVoiced >> j) & 1u)
            {
                // The set-up the control steps gave the lanes; the voice's own control step sets
                // it up again at its next step (its record of the arguments is cleared).
                op.isSine = g.isSine ? 1 : 0;
                op.invSampleRate = g.invSampleRate[l];
                op.carrierInc = g.carrierInc[l];
                if (!g.isSine)
                {
                    op.halfSwitch = g.halfSwitch;
                    op.oddHarmonics = g.oddHarmonics[l] ? 1 : 0;
                    op.startPhase = g.startPhase[l];
                    op.window = g.window;
                    op.secondHalfWindow = g.secondHalfWindow;
                    op.carrierFreq = g.carrierFreq[l];
                    op.grainPeriod = g.period[l];
                    op.grainRateInc = g.rateInc[l];
                    op.invGrainLength = g.invLength[l];
                }
                v.grainSetupKey[j].sampleRate = 0.0f;
            }
            v.voicedFreq[j] = G.voicedFreq[j][l];
            v.voicedNoteFreq[j] = G.voicedNoteFreq[j][l];

            const NoiseLanes& b = G.nops[j];
            NoiseOperator& nop = v.nops[j];
            nop.seed = b.seed[l];
            nop.smooth1 = b.smooth1[l];
            nop.smooth2 = b.smooth2[l];
            nop.phase = b.phase[l];
            nop.previous = b.previous[l];
            nop.output = b.output[l];
            v.opGain[8 + j] = b.gain[l];
            v.opGainStep[8 + j] = b.step[l];
            v.unvoicedFreq[j] = G.unvoicedFreq[j][l];
            if ((G.setUpUnvoiced >> j) & 1u)
            {
                nop.coefficient = b.coefficient[l];
                nop.noiseGain = b.noiseGain[l];
                nop.toneGain = b.toneGain[l];
                nop.phaseInc = b.phaseInc[l];
                v.unvoicedBandwidth[j] = G.unvoicedBandwidth[j];
                // What the band was set up for, as the voice's own control step records it.
                v.noiseSetupKey[j] = {G.unvoicedFreq[j][l], G.unvoicedBandwidth[j],
                                      G.unvoicedSkirt[j], G.unvoicedResonance[j],
                                      G.setUpSampleRate};
            }
        }
        uint8_t silentVoiced = 0, silentUnvoiced = 0;
        for (int k = 0; k < 8; ++k)
        {
            v.fseqLevel[k] = G.fseqLevel[k][l];
            v.fseqLevel[8 + k] = G.fseqLevel[8 + k][l];
            silentVoiced = static_cast<uint8_t>(silentVoiced | (G.ramping[k][l] ? 0u : 1u << k));
            silentUnvoiced =
                static_cast<uint8_t>(silentUnvoiced | (G.ramping[8 + k][l] ? 0u : 1u << k));
        }
        v.silentVoiced = silentVoiced;
        v.silentUnvoiced = silentUnvoiced;
        v.feedbackHistory[0] = G.h0[l];
        v.feedbackHistory[1] = G.h1[l];
        v.filter.s1 = G.s1[l];
        v.filter.s2 = G.s2[l];
        v.filter.s3 = G.s3[l];
        v.filter.s4 = G.s4[l];
        v.filter.s5 = G.s5[l];

        if (!empty)
            continue;
        for (int j = 0; j < 8; ++j)
        {
            GrainLanes& g = G.ops[j];
            VF* const grainFields[] = {&g.clock, &g.sinePhase, &g.lastOutput, &g.age0,
                                       &g.scale0, &g.phase0, &g.age1,       &g.scale1,
                                       &g.phase1, &g.gain,   &g.step};
            for (VF* f : grainFields)
                (*f)[l] = 0.0f;
            g.active0[l] = 0;
            g.active1[l] = 0;
            NoiseLanes& b = G.nops[j];
            VF* const noiseFields[] = {&b.smooth1,  &b.smooth2, &b.phase, &b.previous,
                                       &b.output,   &b.gain,    &b.step};
            for (VF* f : noiseFields)
                (*f)[l] = 0.0f;
        }
        VF* const voiceFields[] = {&G.h0, &G.h1, &G.s1, &G.s2, &G.s3, &G.s4, &G.s5};
        for (VF* f : voiceFields)
            (*f)[l] = 0.0f;
    }
}

// The operator meters of the group: per operator the largest gain over the voices in laneMask.
static void groupMeters(GroupStorage& storage, const GroupJob& job, uint32_t laneMask,
                        float* meters)
{
    const GroupLanes& G = lanesOf(storage);
    const int count = job.count < W ? job.count : W;
    for (int l = 0; l < count; ++l)
    {
        if (!((laneMask >> l) & 1u))
            continue;
        for (int j = 0; j < 8; ++j)
        {
            const float voiced = G.ops[j].gain[l];
            const float unvoiced = G.nops[j].gain[l];
            meters[j] = meters[j] < voiced ? voiced : meters[j];
            meters[8 + j] = meters[8 + j] < unvoiced ? unvoiced : meters[8 + j];
        }
    }
}

// Keeps the state of the lanes outside `keep` as it was before a step changed it: an operator
// that a voice leaves silent stands still.
template <typename T>
static LANE_INLINE void keepLanes(T& now, const T& before, VI keep)
{
    now = keep ? now : before;
}

static void freezeGrain(GrainLanes& g, const GrainLanes& before, VI keep)
{
    keepLanes(g.clock, before.clock, keep);
    keepLanes(g.sinePhase, before.sinePhase, keep);
    keepLanes(g.lastOutput, before.lastOutput, keep);
    keepLanes(g.next, before.next, keep);
    keepLanes(g.parity, before.parity, keep);
    keepLanes(g.active0, before.active0, keep);
    keepLanes(g.active1, before.active1, keep);
    keepLanes(g.age0, before.age0, keep);
    keepLanes(g.scale0, before.scale0, keep);
    keepLanes(g.phase0, before.phase0, keep);
    keepLanes(g.age1, before.age1, keep);
    keepLanes(g.scale1, before.scale1, keep);
    keepLanes(g.phase1, before.phase1, keep);
    keepLanes(g.gain, before.gain, keep);
}

static void freezeNoise(NoiseLanes& b, const NoiseLanes& before, VI keep)
{
    keepLanes(b.seed, before.seed, keep);
    keepLanes(b.smooth1, before.smooth1, keep);
    keepLanes(b.smooth2, before.smooth2, keep);
    keepLanes(b.phase, before.phase, keep);
    keepLanes(b.previous, before.previous, keep);
    keepLanes(b.output, before.output, keep);
    keepLanes(b.gain, before.gain, keep);
}

// Whether a mask (lanes all bits set or clear) is set in every lane.
static LANE_INLINE bool everyLane(VI c)
{
#if LANE_WIDTH == 8 && defined(__AVX__)
    return _mm256_movemask_ps(reinterpret_cast<__m256>(c)) == 0xff;
#elif LANE_WIDTH == 4 && defined(__SSE2__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(c)) == 0xf;
#else
    int32_t every = -1;
    for (int l = 0; l < W; ++l)
        every &= c[l];
    return every != 0;
#endif
}

// Masked: some sounding voice leaves the band silent, so its lane must add nothing. Otherwise
// every lane adds its band (lanes without a sounding voice are never read).
template <bool Guarded, bool Masked>
static inline void runNoise(NoiseLanes& b, const float* sine, VF* noise, int n)
{
    // State in locals, as in advanceGrain: noise[] is made of vectors too.
    VU seed = b.seed;
    VF smooth1 = b.smooth1, smooth2 = b.smooth2, phase = b.phase, previous = b.previous;
    VF output = b.output, gain = b.gain;
    const VF coefficient = b.coefficient, noiseGain = b.noiseGain, toneGain = b.toneGain;
    const VF phaseInc = b.phaseInc, step = b.step;
    const VI run = b.run;
    for (int i = 0; i < n; ++i)
    {
        VU s = seed;
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        seed = s;
        VF p = phase + phaseInc;
        const VF white = toFloat(reinterpret_cast<VI>(s)) * 4.65661287e-10f;
        smooth1 += (white - smooth1) * coefficient;
        smooth2 += (smooth1 - smooth2) * coefficient;
        p = select(p >= 1.0f, p - 1.0f, p);
        phase = p;
        const VF y = sineAt<Guarded>(sine, p) * (noiseGain * smooth2 + toneGain);
        output = (y + previous) * 0.5f;
        previous = y;
        if constexpr (Masked)
            noise[i] += select(run, output * gain, VF{});
        else
            noise[i] += output * gain;
        gain += step;
    }
    b.seed = seed;
    b.smooth1 = smooth1;
    b.smooth2 = smooth2;
    b.phase = phase;
    b.previous = previous;
    b.output = output;
    b.gain = gain;
}

// The voice filter of every lane over work[0..n), one response for all (the voice's type).
template <int32_t Response>
static void filterLanes(GroupLanes& G, const GroupJob& job, VF* work, int n)
{
    VF s1 = G.s1, s2 = G.s2, s3 = G.s3, s4 = G.s4, s5 = G.s5;
    VF g{}, r{}, h{}, g2{}, r2{}, h2{}, onePole{};
    for (int l = 0; l < job.count; ++l)
    {
        const VoiceFilter& f = job.voices[l]->filter;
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

    // Not finite (infinite or NaN): the filter starts again from rest.
    const VF sum = s1 + s2 + s3 + s4 + s5;
    const VI finite = (sum - sum) == 0.0f;
    G.s1 = select(finite, s1, VF{});
    G.s2 = select(finite, s2, VF{});
    G.s3 = select(finite, s3, VF{});
    G.s4 = select(finite, s4, VF{});
    G.s5 = select(finite, s5, VF{});
}

// One control step of audio for the group: every operator and noise band of every sounding
// voice, mixed, clipped, filtered and panned, each voice added to the output in lane order.
static void groupRender(GroupStorage& storage, const GroupJob& job)
{
    GroupLanes& G = lanesOf(storage);
    const AlgorithmRouting& r = *job.routing;
    const int n = job.n < maxStep ? job.n : maxStep;
    const int count = job.count < W ? job.count : W;
    if (n <= 0 || count <= 0)
        return;

    VI live{};
    for (int l = 0; l < count; ++l)
        live[l] = (job.live >> l) & 1u ? -1 : 0;

    // Per operator, the lanes that render it: in use by the voice, audible or ramping, and
    // still sounding. Every lane keeps its phases in [0, 1) for the lookups without guards
    // unless a carrier runs backwards or past half the sample rate (lanes without a voice hold
    // zeros, which pass).
    for (int j = 0; j < 8; ++j)
    {
        GrainLanes& g = G.ops[j];
        g.run = (r.activeVoiced >> j) & 1u ? (G.ramping[j] & live) : VI{};
        g.anyRun = anyLane(g.run);
        g.firstOffset = tableOffsetOf(g.window);
        g.secondOffset = g.halfSwitch ? tableOffsetOf(g.secondHalfWindow) : g.firstOffset;
        if (g.anyRun)
            g.inCycle = everyLane((g.sinePhase >= 0.0f) & (g.sinePhase < 1.0f) &
                                  (g.phase0 >= 0.0f) & (g.phase0 < 1.0f) & (g.phase1 >= 0.0f) &
                                  (g.phase1 < 1.0f) & (g.carrierInc >= 0.0f) &
                                  (g.carrierInc <= 0.5f));
        NoiseLanes& b = G.nops[j];
        b.run = (r.activeUnvoiced >> j) & 1u ? (G.ramping[8 + j] & live) : VI{};
    }

    // Sine and windows both read the pair table; window offsets count from its start.
    const float* sine = job.pairs;
    const float* windows = job.pairs;
    const int fbSource = r.feedbackSource;
    const int fbDest = r.feedbackDest;
    const float fbGain = r.feedbackGain;

    VF voicedGain{}, noiseGain{}, panLeft{}, panRight{};
    for (int l = 0; l < count; ++l)
    {
        const PartVoice& v = *job.voices[l];
        voicedGain[l] = v.voicedGain;
        noiseGain[l] = v.noiseGain;
        panLeft[l] = v.panLeft;
        panRight[l] = v.panRight;
    }

    // An operator's own state runs over the whole step first (GrainTrack), then its carriers
    // are looked up; operators go in index order, so each modulator's samples are ready before
    // its targets need them. The operators from the loop's first to its last look up sample by
    // sample, since the destination reads the source's previous samples. A lane that leaves
    // the operator silent gets its state back afterwards, as if it had not run.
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
    GrainLanes before[8];
    bool frozen[8] = {};
    const auto advance = [&](int j)
    {
        GrainLanes& g = G.ops[j];
        frozen[j] = !everyLane(g.run | ~live);
        if (frozen[j])
            before[j] = g;
        advanceGrain(g, windows, tracks[j], n);
    };
    const auto finish = [&](int j, VF gain, VF lastSum)
    {
        GrainLanes& g = G.ops[j];
        g.gain = gain;
        g.lastOutput = lastSum;
        if (frozen[j])
            freezeGrain(g, before[j], g.run);
    };
    const auto runWhole = [&](int j)
    {
        GrainLanes& g = G.ops[j];
        if (!g.anyRun)
        {
            for (int i = 0; i < n; ++i)
                out[j][i] = VF{};
            return;
        }
        advance(j);
        const GrainTrack& t = tracks[j];
        VF gain = g.gain;
        VF sum{};
        if (r.modCount[j] == 0 && g.inCycle && !frozen[j])
        {
            // Unmodulated, every phase in [0, 1) (no guards needed), and every sounding voice
            // renders the operator (lanes without one are never read).
            for (int i = 0; i < n; ++i)
            {
                sum = grainAt<false>(g, t, sine, i, VF{});
                out[j][i] = gain * sum;
                gain += g.step;
            }
        }
        else if (r.modCount[j] == 0 && g.inCycle)
        {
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
        finish(j, gain, sum);
    };

    VF h0 = G.h0, h1 = G.h1;
    for (int j = 0; j < loopFirst; ++j)
        runWhole(j);
    if (loop)
    {
        VF gains[8], lastSums[8];
        for (int j = loopFirst; j <= loopLast; ++j)
        {
            if (!G.ops[j].anyRun)
                continue;
            advance(j);
            gains[j] = G.ops[j].gain;
            lastSums[j] = VF{};
        }
        for (int i = 0; i < n; ++i)
        {
            for (int j = loopFirst; j <= loopLast; ++j)
            {
                const GrainLanes& g = G.ops[j];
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
            if (G.ops[j].anyRun)
                finish(j, gains[j], lastSums[j]);
    }
    for (int j = loopLast + 1; j < 8; ++j)
        runWhole(j);
    if (!loop && fbSource >= 0)
        for (int i = 0; i < n; ++i)
        {
            h1 = h0;
            h0 = out[fbSource][i];
        }
    if (fbSource >= 0)
    {
        G.h0 = h0;
        G.h1 = h1;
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

    VF noise[maxStep];
    for (int i = 0; i < n; ++i)
        noise[i] = VF{};
    for (int k = 0; k < 8; ++k)
    {
        NoiseLanes& b = G.nops[k];
        if (!anyLane(b.run))
            continue;
        const bool freeze = !everyLane(b.run | ~live);
        NoiseLanes kept{};
        if (freeze)
            kept = b;
        // While every band's phase stays in [0, 1) (centres from 0 to the Nyquist limit: the
        // usual case) the lookups need no guard.
        if (everyLane((b.phaseInc >= 0.0f) & (b.phaseInc <= 0.5f) & (b.phase >= 0.0f) &
                      (b.phase < 1.0f)))
        {
            if (freeze)
                runNoise<false, true>(b, sine, noise, n);
            else
                runNoise<false, false>(b, sine, noise, n);
        }
        else
        {
            runNoise<true, true>(b, sine, noise, n);
        }
        if (freeze)
            freezeNoise(b, kept, b.run);
    }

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
        case VoiceFilter::lpf24: filterLanes<VoiceFilter::lpf24>(G, job, work, n); break;
        case VoiceFilter::lpf18: filterLanes<VoiceFilter::lpf18>(G, job, work, n); break;
        case VoiceFilter::lpf12: filterLanes<VoiceFilter::lpf12>(G, job, work, n); break;
        case VoiceFilter::hpf: filterLanes<VoiceFilter::hpf>(G, job, work, n); break;
        case VoiceFilter::bpf: filterLanes<VoiceFilter::bpf>(G, job, work, n); break;
        default: filterLanes<VoiceFilter::bef>(G, job, work, n); break;
        }
    }

#if LANE_WIDTH == 8 && defined(__AVX2__)
    // Each voice's samples, turned from lanes into rows of samples, are added to the output
    // eight samples at a time, voice after voice as ever.
    for (int i = n; i < maxStep; ++i)
        work[i] = VF{};
    __m256 rows[2][8];
    for (int half = 0; half < 2; ++half)
    {
        for (int k = 0; k < 8; ++k)
            rows[half][k] = reinterpret_cast<__m256>(work[8 * half + k]);
        transpose8(rows[half]);
    }
    alignas(32) float outLeft[maxStep], outRight[maxStep];
    for (int i = 0; i < maxStep; ++i)
    {
        outLeft[i] = i < n ? job.left[i] : 0.0f;
        outRight[i] = i < n ? job.right[i] : 0.0f;
    }
    for (int half = 0; half < 2; ++half)
    {
        VF sumLeft = reinterpret_cast<const VF*>(outLeft)[half];
        VF sumRight = reinterpret_cast<const VF*>(outRight)[half];
        for (int l = 0; l < count; ++l)
        {
            if (!((job.live >> l) & 1u))
                continue;
            const VF voiceSamples = reinterpret_cast<VF>(rows[half][l]);
            sumLeft += panLeft[l] * voiceSamples;
            sumRight += panRight[l] * voiceSamples;
        }
        reinterpret_cast<VF*>(outLeft)[half] = sumLeft;
        reinterpret_cast<VF*>(outRight)[half] = sumRight;
    }
    for (int i = 0; i < n; ++i)
    {
        job.left[i] = outLeft[i];
        job.right[i] = outRight[i];
    }
#else
    for (int l = 0; l < count; ++l)
    {
        if (!((job.live >> l) & 1u))
            continue;
        const float pl = panLeft[l];
        const float pr = panRight[l];
        for (int i = 0; i < n; ++i)
        {
            job.left[i] += pl * work[i][l];
            job.right[i] += pr * work[i][l];
        }
    }
#endif
}

} // namespace qarv::zoxt::lane_render::LANE_NAMESPACE
