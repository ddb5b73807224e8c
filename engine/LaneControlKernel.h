/*
 * Computes the lane counterpart of the scalar operator control. setupGrainLanes repeats
 * GrainOperator::setup with lane vectors, and the memo helpers skip exp2 and grain set-up work
 * when every lane repeats its last argument. groupControl gathers the voices' control states into
 * columns, then, for each operator index, handles the voiced operator before the unvoiced one. The
 * memories, sequence levels, noise centres and gains in GroupLanes carry over between control
 * steps. The voiced-before-unvoiced order matters because an unvoiced operator in mode 2 over a
 * frmt voiced operator reads the voiced frequency just stored.
 */
#pragma once

// The operator part of the control step in lanes: frequencies, grain set-ups, noise centres
// and gain ramps for a group of voices, voice l in lane l, each exactly as
// Part::controlOperators computes it, written into the group's lanes (see LaneMath.h for how
// this file is compiled).

#include "LaneRenderKernel.h"

namespace qarv::zoxt::lane_render::LANE_NAMESPACE
{

// GrainOperator::setup of one operator in every lane, with the same arithmetic; the form,
// window, width and resonance harmonic come from the voice record and are the same for all.
static void setupGrainLanes(GrainLanes& g, int form, VF noteFreq, VF carrierFreq,
                            float widthFactor, int32_t windowIndex, int32_t bwRes,
                            float sampleRate)
{
    // Only the frequencies differ between lanes; form, window, width and resonance harmonic are
    // scalars because they come from the shared voice record.
    const VF sr = splat(sampleRate);
    const bool isSine = form == GrainOperator::sine;
    g.isSine = isSine;
    g.invSampleRate = splat(1.0f / sampleRate);
    // As in the scalar setup, the sine form keeps an uncapped carrier increment.
    if (isSine)
    {
        g.carrierInc = carrierFreq / sr;
        return; // the grain fields keep what they hold
    }
    uint8_t halfSwitch = 0;
    bool oddHarmonics = false;
    float startPhase = 0.25f;
    VF carrier = carrierFreq, rate = carrierFreq, grainLength{};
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
        oddHarmonics = true;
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
    g.halfSwitch = halfSwitch;
    // The flag is stored as an all-ones lane mask (-1) so the per-sample code can use it directly
    // in a select.
    g.oddHarmonics = splatInt(oddHarmonics ? -1 : 0);
    g.startPhase = splat(startPhase);
    g.window = windowIndex < 0 ? 0 : (windowIndex > 15 ? 15 : windowIndex);
    g.secondHalfWindow = form == GrainOperator::frmt ? 0 : 8;
    const VF nyquist = sr * 0.5f;
    g.carrierFreq = carrier;
    g.carrierInc = atMost(carrier, nyquist) / sr;
    const VF r = atMost(atLeast(rate, 1.0f), nyquist);
    g.period = 1.0f / r;
    g.rateInc = r / sr;
    // The scalar 2 / sampleRate floor keeps each lane's inverse length finite, as in
    // GrainOperator::setup.
    g.invLength = 1.0f / atLeast(grainLength, 2.0f / sampleRate);
}

static LANE_INLINE VF exp2Memo(Exp2Lanes& m, VF x)
{
    // A single lane that differs recomputes all lanes. A NaN in any lane never compares equal, so
    // the returned value is always exp2Lanes's own.
    if (!everyLane(x == m.argument))
    {
        m.argument = x;
        m.result = exp2Lanes(x);
    }
    return m.result;
}

// sequenceLevelLanes through the same memory (the level as its argument).
static LANE_INLINE VF sequenceLevelMemo(Exp2Lanes& m, VI level)
{
    // The integer level is compared as a float so it can share Exp2Lanes. Each caller passes its
    // own memory slot for sequence levels, so these results never mix with exp2 results.
    const VF x = toFloat(level);
    if (!everyLane(x == m.argument))
    {
        m.argument = x;
        m.result = sequenceLevelLanes(level);
    }
    return m.result;
}

// setupGrainLanes unless the arguments are bit for bit those of the operator's last set-up.
static LANE_INLINE void setupGrainMemo(GrainLanes& g, GrainSetupLanes& key, int form,
                                       VF noteFreq, VF carrierFreq, float widthFactor,
                                       int32_t windowIndex, int32_t bwRes, float sampleRate)
{
    // Bit patterns are compared rather than float values, so +0 and -0 count as different and a
    // repeated NaN counts as the same. Either way, a skipped set-up would have produced the same
    // bits.
    const VI noteBits = reinterpret_cast<VI>(noteFreq);
    const VI carrierBits = reinterpret_cast<VI>(carrierFreq);
    uint32_t widthBits, keyWidthBits, rateBits, keyRateBits;
    // __builtin_memcpy reads each float's bits without an aliasing cast.
    __builtin_memcpy(&widthBits, &widthFactor, 4);
    __builtin_memcpy(&keyWidthBits, &key.width, 4);
    __builtin_memcpy(&rateBits, &sampleRate, 4);
    __builtin_memcpy(&keyRateBits, &key.sampleRate, 4);
    // key.valid is false before the first set-up, which forces one.
    if (key.valid && key.form == form && key.window == windowIndex && key.bwRes == bwRes &&
        widthBits == keyWidthBits && rateBits == keyRateBits &&
        everyLane((noteBits == key.noteFreqBits) & (carrierBits == key.carrierBits)))
        return;
    setupGrainLanes(g, form, noteFreq, carrierFreq, widthFactor, windowIndex, bwRes, sampleRate);
    key = {noteBits, carrierBits, form, windowIndex, bwRes, widthFactor, sampleRate, true};
}

// Part::controlOperators for every voice of the group, voice l in lane l, into the group's
// lanes.
static void groupControl(GroupStorage& storage, const GroupJob& job)
{
    GroupLanes& G = lanesOf(storage);
    // At most W voices fill lanes. Lanes from count up stay zero because the lanes and laneInts
    // helpers only write lanes below count.
    const int count = job.count < W ? job.count : W;
    if (count <= 0)
        return;
    const VoiceData& voice = *job.voice;
    const ControlShared& shared = *job.shared;
    const AlgorithmRouting& routing = *job.routing;
    const float sampleRate = job.sampleRate;
    // The set-up masks only gain bits, so an operator set up once stays marked for the group.
    G.setUpVoiced |= routing.activeVoiced;
    G.setUpUnvoiced |= routing.activeUnvoiced;
    G.setUpSampleRate = sampleRate;
    // silentGain 3e-5 is about -90.5 dB. dbToExp2 is log2(10) / 20, which turns decibels into an
    // exp2 argument: -6.0206 dB becomes -1, a gain of 0.5.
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

    // Lane 0's hasFrame decides for the whole group whether sequence frames are read.
    const bool hasFrame = st[0]->hasFrame;
    const VF invN = splat(shared.invN);
    const VF velocity = lanes([&](int l) { return v[l]->velocity; });
    const VF keyFromMiddleC = lanes([&](int l) { return static_cast<float>(v[l]->key - 60); });
    // The voices' control states and level terms, read as rows and turned into lanes.
    static_assert(offsetof(VoiceControlState, noteFreq) == 0 &&
                      offsetof(VoiceControlState, lfo1) == 4 &&
                      offsetof(VoiceControlState, pitchMod) == 12 &&
                      offsetof(VoiceControlState, ampSwing) == 16 &&
                      offsetof(VoiceControlState, detuneKeyScale) == 20 &&
                      offsetof(VoiceControlState, fseqVelDb) == 24,
                  "the lanes read VoiceControlState's first words as a row");
    VF head[8], egDb[16], freqEg[16], staticDb[16];
    columnsOf(count, [&](int l) { return &st[l]->noteFreq; }, head);
    columnsOf(count, [&](int l) { return st[l]->egDb; }, egDb);
    columnsOf(count, [&](int l) { return st[l]->egDb + 8; }, egDb + 8);
    columnsOf(count, [&](int l) { return st[l]->freqEgValue; }, freqEg);
    columnsOf(count, [&](int l) { return st[l]->freqEgValue + 8; }, freqEg + 8);
    columnsOf(count, [&](int l) { return v[l]->staticLevelDb; }, staticDb);
    columnsOf(count, [&](int l) { return v[l]->staticLevelDb + 8; }, staticDb + 8);
    // Each head column is the byte offset from the static_assert divided by 4. For example,
    // pitchMod at 12 is head[3] and fseqVelDb at 24 is head[6]; column 2 is not used.
    const VF noteFreq = head[0];
    const VF lfo1 = head[1];
    const VF pitchMod = head[3];
    const VF ampSwing = head[4];
    const VF detuneKeyScale = head[5];
    const VF fseqVelDb = head[6];
    VF seqVoicedFreq[8], seqUnvoicedFreq[8];
    // These columns are filled only when hasFrame is set, and they are read only through fromSeq,
    // which requires it.
    if (hasFrame)
    {
        columnsOf(count, [&](int l) { return st[l]->frame.voicedFreq; }, seqVoicedFreq);
        columnsOf(count, [&](int l) { return st[l]->frame.unvoicedFreq; }, seqUnvoicedFreq);
    }
    const float fseqSmooth = shared.fseqSmooth;
    const float amd = shared.amd;
    const float fmd = shared.fmd;

    // Sets up the gain ramp of operator `index` (Part's rampGain) in every lane: an operator
    // that is and stays inaudible is not rendered and keeps its gain.
    const auto ramp = [&](int index, VF& current, VF& step, VF gain, bool inUse)
    {
        // An operator ramps when it is in use and either its target or its current gain is at
        // least silentGain. Otherwise its step is zero and its current gain jumps straight to the
        // target: 0 for an unused operator, or for example 1e-5 for one that stays inaudible.
        const VI ramping = inUse ? ((gain >= silentGain) | (current >= silentGain)) : VI{};
        // The step covers the gap in 1 / invN per-sample steps. With invN 1/64, going from 0 to
        // 0.5 takes 0.0078125 per sample.
        step = select(ramping, (gain - current) * invN, VF{});
        current = select(ramping, current, gain);
        G.ramping[index] = ramping;
    };

    for (int i = 0; i < 8; ++i)
    {
        const uint32_t bit = 1u << i;
        // ---- Voiced operator i ----
        {
            const VoicedOp& op = voice.ops[i];
            const bool fromSeq = hasFrame && op.fseq;
            // Masking with 7 keeps the track a valid index into the 8-entry frame arrays.
            const int track = op.fseqTrack & 7;
            const bool inUse = (routing.activeVoiced & bit) != 0;
            // An unused voiced operator still needs its frequency when unvoiced operator i is in
            // mode 2 over a frmt form, because that unvoiced band is centred on it.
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
                    // From a sequence, the track's voiced frequency is shifted by the part's
                    // frequency offset in semitones.
                    f = exp2Memo(G.voicedExp[i][0], splat(offset / 12.0f)) *
                        seqVoicedFreq[track];
                    nf = exp2Memo(G.voicedExp[i][2], (static_cast<float>(op.transpose) + pm) / 12.0f) *
                         noteFreq;
                }
                else if (!op.fixed)
                {
                    // A coarse setting of 0 means half the note frequency.
                    const float c = op.coarse > 0 ? static_cast<float>(op.coarse) : 0.5f;
                    // Detune is in octaves: 0.0005 per step times the key scale, so detune 10 at
                    // scale 1 gives 0.005 octave, or 0.06 semitone.
                    const VF det = static_cast<float>(op.detune) * 0.0005f * detuneKeyScale;
                    const VF feg = freqEg[i];
                    // The frequency is 2^det * (1 + fine/100) * coarse * note * 2^((pm + feg +
                    // offset)/12). With coarse 2, a 220 Hz note and everything else 0, it comes to
                    // 440 Hz.
                    f = exp2Memo(G.voicedExp[i][0], det) *
                        (static_cast<float>(op.fine) * 0.01f + 1.0f) * c * noteFreq *
                        exp2Memo(G.voicedExp[i][1], (pm + feg + offset) / 12.0f);
                    nf = exp2Memo(G.voicedExp[i][2], (static_cast<float>(op.transpose) + pm) / 12.0f) *
                         noteFreq;
                }
                else
                {
                    // The exponent is in octaves. Velocity enters as velocity - 1, so full
                    // velocity adds nothing. noteScale moves 0.00084175088 octave per key from
                    // middle C.
                    const VF x =
                        static_cast<float>(op.freqVel) * 0.0714285821f * (velocity - 1.0f) +
                        static_cast<float>(op.freqBias) * shared.freqBiasCtl * 0.142857149f +
                        static_cast<float>(op.freqMod) * 0.142857164f * fmd * lfo1 +
                        static_cast<float>(op.noteScale) * keyFromMiddleC * 0.00084175088f +
                        offset / 12.0f;
                    f = exp2Memo(G.voicedExp[i][0], x) * shared.voicedFixed[i];
                    // For fixed operators, pitch modulation reaches the note frequency only for
                    // the frmt form.
                    nf = exp2Memo(G.voicedExp[i][2],
                                  (static_cast<float>(op.transpose) + (op.form == 7 ? pm : VF{})) /
                                      12.0f) *
                         noteFreq;
                }
                // The carrier is capped at 0.49 of the sample rate and the note frequency is held
                // to at least 8 Hz. Both are stored for the unvoiced operator that may read them.
                voicedFreq = minLanes(f, 0.49f * sampleRate);
                voicedNoteFreq = maxLanes(nf, 8.0f);
                G.voicedFreq[i] = voicedFreq;
                G.voicedNoteFreq[i] = voicedNoteFreq;
            }

            VF gain{};
            if (inUse)
            {
                const float width = shared.voicedWidth[i];
                const int32_t window = shared.voicedWindow[i];
                setupGrainMemo(G.ops[i], G.grainSetup[i], op.form, voicedNoteFreq, voicedFreq,
                               width, window, op.bwRes, sampleRate);

                // The level in dB is the envelope level plus the part offset plus the EG bias,
                // which is scaled by 3.4285717 dB per step at a full controller value.
                VF level = egDb[i] +
                           shared.offsets.level[0][i] +
                           static_cast<float>(op.egBias) * shared.egBiasCtl * 3.4285717f;
                VF seqLevel{};
                if (fromSeq)
                {
                    const VF target =
                        sequenceLevelMemo(G.voicedExp[i][4], laneInts([&](int l) {
                            return static_cast<int32_t>(st[l]->frame.voicedLevel[track]);
                        }));
                    seqLevel = G.fseqLevel[i];
                    // The sequence level moves fseqSmooth of the remaining distance each control
                    // step. At 0.25, heading from 0 to 1, it passes 0.25 and then 0.4375.
                    seqLevel += fseqSmooth * (target - seqLevel);
                    G.fseqLevel[i] = seqLevel;
                    // Sequence playback adds the fseq velocity level in place of the static level
                    // term.
                    level += fseqVelDb;
                }
                else
                {
                    level += staticDb[i];
                }
                level -= shared.voicedAmpMod[i] * ampSwing * amd;
                if (routing.carrierMask & bit)
                    level -= shared.carrierAttDb[i];
                // The level is capped at +24 dB. At -95 dB or below the gain is exactly zero,
                // which lets the ramp treat the operator as silent.
                level = minLanes(level, 24.0f);
                gain = select(level <= -95.0f, VF{}, exp2Memo(G.voicedExp[i][3], level * dbToExp2));
                if (fromSeq)
                    gain *= seqLevel;
            }
            ramp(i, G.ops[i].gain, G.ops[i].step, gain, inUse);
        }

        // ---- Unvoiced operator i ----
        {
            const UnvoicedOp& nop = voice.nops[i];
            const int n = 8 + i;
            const bool fromSeq = hasFrame && nop.fseq;
            // The unvoiced operator follows the frame track of the voiced operator with the same
            // index.
            const int track = voice.ops[i].fseqTrack & 7;
            const bool inUse = (routing.activeUnvoiced & bit) != 0;
            VF gain{};
            if (inUse)
            {
                VF base;
                if (fromSeq)
                    base = seqUnvoicedFreq[track];
                else if (nop.mode == 1)
                    base = noteFreq;
                else if (nop.mode == 2 && voice.ops[i].form == 7)
                    base = G.voicedFreq[i];
                else
                    base = shared.unvoicedFixed[i] *
                           exp2Memo(G.unvoicedExp[i][0],
                                    static_cast<float>(nop.freqMod) * 0.142857164f * fmd * lfo1 +
                                     static_cast<float>(nop.freqBias) * shared.freqBiasCtl *
                                         0.142857149f +
                                     static_cast<float>(nop.noteScale) * keyFromMiddleC *
                                         0.00084175088f +
                                     freqEg[n] / 12.0f);
                // The centre is capped at 0.45 of the sample rate before the noise band uses it.
                const VF centre = minLanes(shared.unvoicedTranspose[i] * base, 0.45f * sampleRate);
                // The band's shape is the same in every lane; only its centre moves
                // (NoiseOperator::setCentre: a NaN centre plays as 0 Hz).
                const VF safeCentre = select(centre == centre, centre, VF{});
                const float nyquist = sampleRate * 0.5f;
                NoiseLanes& b = G.nops[i];
                // The phase increment is recomputed only when some lane's raw centre bits change.
                // The stored centre keeps those raw bits, NaN included.
                if (!everyLane(reinterpret_cast<VI>(centre) == reinterpret_cast<VI>(G.noiseCentre[i])))
                {
                    b.phaseInc =
                        select(nyquist < safeCentre, splat(nyquist), safeCentre) / sampleRate;
                    G.noiseCentre[i] = centre;
                }
                const NoiseShape& shape = job.noiseShapes[i];
                // The band shape comes from the job each step and is the same in every lane.
                b.coefficient = splat(shape.coefficient);
                b.noiseGain = splat(shape.noiseGain);
                b.toneGain = splat(shape.toneGain);
                G.unvoicedFreq[i] = centre;
                G.unvoicedBandwidth[i] = shared.unvoicedBandwidth[i];
                G.unvoicedSkirt[i] = nop.skirt;
                G.unvoicedResonance[i] = nop.resonance;

                VF level = egDb[n] +
                           shared.offsets.level[1][i] +
                           static_cast<float>(nop.egBias) * shared.egBiasCtl * 3.4285717f;
                VF seqLevel{};
                if (fromSeq)
                {
                    const VF target =
                        sequenceLevelMemo(G.unvoicedExp[i][2], laneInts([&](int l) {
                            return static_cast<int32_t>(st[l]->frame.unvoicedLevel[track]);
                        }));
                    seqLevel = G.fseqLevel[n];
                    seqLevel += fseqSmooth * (target - seqLevel);
                    G.fseqLevel[n] = seqLevel;
                    level += fseqVelDb;
                }
                else
                {
                    level += staticDb[n];
                }
                level -= shared.unvoicedAmpMod[i] * ampSwing * amd;
                VF g = exp2Memo(G.unvoicedExp[i][1], level * dbToExp2);
                if (fromSeq)
                    g *= seqLevel;
                // A level at or below -95 dB, or a NaN level, fails the comparison, so the gain is
                // zero.
                gain = select(level > -95.0f, g, VF{});
            }
            // Unvoiced operators use ramp slots 8..15, after the eight voiced ones.
            ramp(n, G.nops[i].gain, G.nops[i].step, gain, inUse);
        }
    }
}

} // namespace qarv::zoxt::lane_render::LANE_NAMESPACE
