#include "Part.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The control-rate half of a voice. Once per sub-block of at most 16 samples this turns the
// voice record, the part snapshot, the controllers and the sequence frame into operator
// frequencies, grain and noise set-ups and per-sample gain ramps, so every modulation takes
// effect within 16 samples while the per-sample loop stays free of transcendental calls.

namespace qarv::zoxt
{

namespace
{

// Controller destinations of the mod wheel and aftertouch.
enum ControllerDest : int32_t
{
    destLfo1Pitch = 1,
    destLfo1Amp = 2,
    destLfo1Freq = 3,
    destLfo1Filter = 4,
    destCutoff = 5,
    destFormant = 6,
    destFm = 7,
    destBalance = 8,
    destFseqSpeed = 9,
    destFormantScratch = 10,
    destFreqBias = 11,
    destAmpEgBias = 12,
    destVoicedBandwidth = 13
};

// Attenuation steps of the operators' amplitude-modulation sensitivity 0..7.
constexpr float ampModTable[8] = {0.0f, 1.0f, 2.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};

// Operator gains below this are inaudible; an operator that stays below it is not rendered.
constexpr float silentGain = 3e-5f;

// 0.166096404 = log2(10) / 20: dB to a power of two.
constexpr float dbToExp2 = 0.166096404f;

// A sequence frame level 0..127 as a gain: 0.75 dB a step, 127 unity, 0 silent.
inline float sequenceLevel(uint8_t level)
{
    return level == 0 ? 0.0f : fastExp2((static_cast<float>(level) - 127.0f) * 0.124572307f);
}

// 12 * log2(x) for x > 0 from the float's exponent and a series in t = (m - 1) / (m + 1) for
// its mantissa m in [1, 2); no library call. 34.62468 = 24 / ln 2.
inline float semitonesLog2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    const int e = static_cast<int>((bits >> 23) & 0xff) - 127;
    const uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy(&m, &mantissaBits, sizeof(m));
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float series = 1.0f + t2 * (1.0f / 3.0f + t2 * (0.2f + t2 * (1.0f / 7.0f + t2 / 9.0f)));
    return 12.0f * static_cast<float>(e) + 34.62468f * t * series;
}

// Level change in dB of the operator's level scaling at `key` around its break point.
float voicedKeyScale(const VoicedOp& op, int key)
{
    const int b = op.breakPoint + 21;
    if (key == b)
        return 0.0f;
    const float d = static_cast<float>(std::abs(key - b));
    const int depth = key < b ? op.leftDepth : op.rightDepth;
    const int curve = key < b ? op.leftCurve : op.rightCurve;
    if (depth < 1)
        return 0.0f;
    const float a = static_cast<float>(depth) / 99.0f;
    const bool linear = curve == 0 || curve == 3;
    const float amount = linear ? a * d / 3.0f * 1.6f : (1.0f - fastExp(-d / 27.0f)) * a * 48.0f;
    // Curves 0 and 1 are the falling "-lin" and "-exp"; 2 and 3 rise.
    const float sign = (curve == 0 || curve == 1) ? -1.0f : 1.0f;
    return std::min(sign * amount, 24.0f);
}

// Velocity sensitivity in dB: a positive setting attenuates soft notes, a negative one loud.
inline float velocityDb(int ampVel, float velocity)
{
    const float x = ampVel >= 0 ? velocity - 1.0f : velocity;
    return x * static_cast<float>(ampVel) * 4.2857146f;
}

// Sets up the per-sample gain ramp toward `gain` over the coming sub-block, or freezes an
// operator that is and stays inaudible (the renderer then skips it). An operator the voice does
// not use is never rendered, so a ramp would never run: its gain drops to 0 at once, which also
// keeps its meter from sticking at the level it had when it was switched off.
inline void rampGain(PartVoice& v, int index, float gain, float invN, uint8_t& silentMask, int bit,
                     bool inUse)
{
    const uint8_t mask = static_cast<uint8_t>(1u << bit);
    if (inUse && (gain >= silentGain || v.opGain[index] >= silentGain))
    {
        silentMask = static_cast<uint8_t>(silentMask & ~mask);
        v.opGainStep[index] = (gain - v.opGain[index]) * invN;
    }
    else
    {
        v.opGain[index] = gain;
        v.opGainStep[index] = 0.0f;
        silentMask = static_cast<uint8_t>(silentMask | mask);
    }
}

// The two set-up keys hold the same bits (so -0 differs from +0 and a NaN matches itself, as
// the set-up's result would). Compared field by field: one wide comparison of values stored
// just before would wait for the stores to drain.
inline uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof(b));
    return b;
}

inline bool sameBits(const PartVoice::GrainSetupKey& a, const PartVoice::GrainSetupKey& b)
{
    return a.form == b.form && bitsOf(a.noteFreq) == bitsOf(b.noteFreq) &&
           bitsOf(a.carrierFreq) == bitsOf(b.carrierFreq) && bitsOf(a.width) == bitsOf(b.width) &&
           a.window == b.window && a.bwRes == b.bwRes &&
           bitsOf(a.sampleRate) == bitsOf(b.sampleRate);
}

} // namespace

void applyKnobMatrix(KnobOffsets& offsets, const KnobSlot slots[5], float knob)
{
    if (std::fabs(knob) < 0.0001f)
        return;
    for (int s = 0; s < 5; ++s)
    {
        const KnobSlot& slot = slots[s];
        if (slot.dest <= 0 || slot.depth == 0)
            continue;
        const int op = std::clamp(slot.op, 0, 7);
        const int side = slot.vn != 0 ? 1 : 0;
        const float a = std::clamp(static_cast<float>(slot.depth) * knob / 32.0f, -2.0f, 2.0f);
        if (slot.dest == 1)
            offsets.level[side][op] += 24.0f * a;
        else if (slot.dest == 2)
            offsets.frequency[side][op] += 12.0f * a;
        else
            offsets.width[side][op] += 24.0f * a;
    }
}

void Part::prepareControl(ControlShared& s, const VoiceData& voice,
                          const PartParams& params) const
{
    // Controller routing: the wheel and aftertouch each reach one destination, +-1 at depth 63.
    const auto ctl = [&params, this](int dest)
    {
        float amount = 0.0f;
        if (params.mwDest == dest)
            amount += static_cast<float>(params.mwDepth) * modWheel / 63.0f;
        if (params.atDest == dest)
            amount += static_cast<float>(params.atDepth) * aftertouch / 63.0f;
        return amount;
    };

    s.lfo1Hz = lfo1Frequency(voice.lfo1Speed, params.lfo1Rate);
    s.lfo2Hz = lfo2Frequency(voice.lfo2Speed, params.lfo2Rate);
    s.pmd = std::clamp(static_cast<float>(params.lfo1Pmd) / 127.0f +
                           static_cast<float>(voice.lfo1Pmd) / 99.0f + ctl(destLfo1Pitch),
                       0.0f, 1.0f);
    s.amd = std::clamp(static_cast<float>(voice.lfo1Amd) / 99.0f + ctl(destLfo1Amp), 0.0f, 1.0f);
    s.fmd = std::clamp(static_cast<float>(voice.lfo1Fmd) / 99.0f + ctl(destLfo1Freq), 0.0f, 1.0f);
    s.bend = static_cast<float>(pitchBend < 0.0f ? params.bendDown : params.bendUp) * pitchBend;
    s.fseqSpeedCtl = 1.0f + ctl(destFseqSpeed);
    s.scratch = params.mwDest == destFormantScratch || params.atDest == destFormantScratch;
    s.scratchPosition = std::clamp(ctl(destFormantScratch), 0.0f, 1.0f);

    const float formant =
        std::clamp(static_cast<float>(params.formant) / 64.0f + ctl(destFormant), -1.0f, 1.0f);
    const float fm = std::clamp(static_cast<float>(params.fm) / 64.0f + ctl(destFm), -1.0f, 1.0f);
    s.offsets = KnobOffsets{};
    applyKnobMatrix(s.offsets, voice.formantKnob, formant);
    applyKnobMatrix(s.offsets, voice.fmKnob, fm);
    s.freqBiasCtl = ctl(destFreqBias);
    s.egBiasCtl = ctl(destAmpEgBias);
    const float bwCtl = ctl(destVoicedBandwidth);

    for (int i = 0; i < PartVoice::numVoiced; ++i)
    {
        const VoicedOp& op = voice.ops[i];
        const float w = std::clamp(static_cast<float>(op.bwBias) * bwCtl * 4.0f +
                                       static_cast<float>(op.bwRes) + s.offsets.width[0][i],
                                   0.0f, 99.0f) *
                        0.125f;
        s.voicedWidth[i] = 0.322580665f / fastExp2(w);
        s.voicedWindow[i] = std::clamp(op.skirt, 0, 7) + (op.form == 7 ? 0 : 8);
        s.voicedAmpMod[i] = ampModTable[op.ampMod & 7] * 1.5f;
        s.carrierAttDb[i] = static_cast<float>(voice.carrierAtt[i]) * 1.5f;

        const UnvoicedOp& nop = voice.nops[i];
        s.unvoicedTranspose[i] =
            fastExp2((static_cast<float>(nop.transpose) + s.offsets.frequency[1][i]) / 12.0f);
        const float bw =
            std::clamp(static_cast<float>(nop.bwBias) * bwCtl * 4.0f +
                           static_cast<float>(nop.bandwidth) + (s.offsets.width[1][i] + 0.5f),
                       0.0f, 99.0f);
        s.unvoicedBandwidth[i] = static_cast<int32_t>(bw);
        s.unvoicedAmpMod[i] = ampModTable[nop.ampMod & 7] * 1.5f;
        s.unvoicedFixed[i] = fixedFrequency(nop.coarse, nop.fine);
        s.voicedFixed[i] = fixedFrequency(op.coarse, op.fine);
    }

    // Voiced/unvoiced balance, then the solo modes.
    const float b =
        std::clamp(static_cast<float>(params.vnBalance) / 64.0f + ctl(destBalance), -1.0f, 1.0f);
    s.voicedGain = b > 0.0f ? 1.0f - b : 1.0f;
    s.noiseGain = b < 0.0f ? 1.0f + b : 1.0f;
    if (params.solo == 1)
        s.noiseGain = 0.0f;
    else if (params.solo == 2)
        s.voicedGain = 0.0f;

    s.fegDepth =
        std::clamp(static_cast<float>(voice.fegDepth + params.fegDepth) / 64.0f, -1.0f, 1.0f);
    s.lfo1FilterDepth = std::clamp(
        static_cast<float>(voice.lfo1FilterDepth) / 99.0f + ctl(destLfo1Filter), 0.0f, 1.0f);
    s.lfo2FilterDepth = std::clamp(static_cast<float>(params.lfo2Depth) / 127.0f +
                                       static_cast<float>(voice.lfo2FilterDepth) / 99.0f,
                                   0.0f, 1.0f);
    s.cutoffCtl = ctl(destCutoff) * 64.0f;
    s.cutoffBase = static_cast<float>(params.cutoff + voice.cutoff);

    const float p = std::clamp(params.pan, -1.0f, 1.0f);
    s.panLeft = std::sqrt((1.0f - p) * 0.5f);
    s.panRight = std::sqrt((1.0f + p) * 0.5f);
}

void Part::setControlStep(ControlShared& s, float dt) const
{
    s.dt = dt;
    s.invN = 1.0f / std::max(dt * sampleRate, 1.0f);
    // The sequence levels follow their frames with a 1.6 ms time constant
    // (901.684387 = log2(e) / 1.6 ms).
    s.fseqSmooth = 1.0f - fastExp2(dt * -901.684387f);
}

void Part::updateVoiceControl(PartVoice& v, const VoiceData& voice, const Fseq* fseq,
                              const PartParams& params, float dt)
{
    syncVoices();
    ControlShared shared;
    prepareControl(shared, voice, params);
    setControlStep(shared, dt);
    // The voice's own constant terms are worked out again: voice or note may have changed.
    ++controlSerial;
    ++levelSerial;
    updateVoiceControl(v, voice, fseq, params, shared);
}

void Part::updateVoiceControl(PartVoice& v, const VoiceData& voice, const Fseq* fseq,
                              const PartParams& params, const ControlShared& shared)
{
    syncVoices();
    VoiceControlState state;
    controlHead(v, voice, fseq, params, shared, state);
    controlOperators(v, voice, params, shared, state);
    controlTail(v, voice, params, shared, state);
}

void Part::controlHead(PartVoice& v, const VoiceData& voice, const Fseq* fseq,
                       const PartParams& params, const ControlShared& shared,
                       VoiceControlState& state)
{
    const float dt = shared.dt;
    const float velocity = v.velocity;
    const float keyFromMiddleC = static_cast<float>(v.key - 60);

    // Terms that stay the same while the note and the voice record's level fields do.
    if (v.levelSerial != levelSerial || v.levelKey != v.key || !(v.levelVelocity == velocity))
    {
        v.levelSerial = levelSerial;
        v.levelKey = v.key;
        v.levelVelocity = velocity;
        for (int i = 0; i < PartVoice::numVoiced; ++i)
        {
            const VoicedOp& op = voice.ops[i];
            v.staticLevelDb[i] = voicedKeyScale(op, v.key) + egLevelToDb(op.level) +
                                 velocityDb(op.ampVel, velocity);
            const UnvoicedOp& nop = voice.nops[i];
            v.staticLevelDb[8 + i] = static_cast<float>(nop.levelKeyScale) * 0.125f *
                                         keyFromMiddleC +
                                     egLevelToDb(nop.level) + velocityDb(nop.ampVel, velocity);
        }
    }

    // Portamento.
    if (v.glideRate > 0.0f)
    {
        const float s = v.glideRate * dt;
        const float t = static_cast<float>(v.targetNote);
        if (s < std::fabs(t - v.currentNote))
            v.currentNote += t > v.currentNote ? s : -s;
        else
        {
            v.currentNote = t;
            v.glideRate = 0.0f;
        }
    }

    const float lfo1 = v.lfo1.step(shared.lfo1Hz, voice.lfo1Wave, dt);
    const float lfo2 = v.lfo2.step(shared.lfo2Hz, voice.lfo2Wave, dt);
    const float pmd = shared.pmd;

    v.pitchEg.step(dt);
    const float peg = v.pitchEg.value;

    // 0.0078 rather than 1/128: a part detune of 64 is 0.4992 semitone.
    float note = static_cast<float>(params.noteShift + voice.noteShift) + v.currentNote +
                 static_cast<float>(params.detune) * 0.0078f + shared.bend + peg;

    FseqFrame frame;
    if (fseq != nullptr && !fseq->frames.empty())
    {
        FseqPlayhead& ph = v.playhead;
        if (v.fseqDelayLeft > 0.0f)
            v.fseqDelayLeft -= dt;
        else if (!ph.running && v.gate &&
                 ph.position <= static_cast<float>(params.fseqStart) + 0.001f)
            ph.running = true;

        const float speed =
            std::clamp(params.fseqSpeed * v.fseqSpeedFactor * shared.fseqSpeedCtl, 0.02f, 10.0f);
        const int last = static_cast<int>(fseq->frames.size()) - 1;

        if (!shared.scratch)
        {
            if (params.fseqLoopEnd < 1)
                ph.advance(*fseq, fseq->loopStart, fseq->loopEnd, fseq->loopMode == 1, dt, speed);
            else
                ph.advance(*fseq, std::clamp(params.fseqLoopStart, 0, last),
                           std::min(params.fseqLoopEnd, last), params.fseqRound != 0, dt, speed);
        }
        else
        {
            ph.position = static_cast<float>(last) * shared.scratchPosition;
            ph.running = true;
        }

        frame = sequenceFrame(ph, *fseq, params.fseqSmooth);
        if (params.fseqPitchMode == 0)
            note += semitonesLog2(std::max(frame.pitch, 20.0f) / 440.0f) + 69.0f -
                    static_cast<float>(fseq->note);
    }
    else
    {
        fseq = nullptr;
    }

    const float noteFreq = 440.0f * v.memo.noteFreq((note - 69.0f) / 12.0f);

    state.noteFreq = noteFreq;
    state.lfo1 = lfo1;
    state.lfo2 = lfo2;
    // Semitones per pitch-modulation step; the depth acts squared.
    state.pitchMod = pmd * pmd * lfo1 * 12.0f / 7.0f;
    state.ampSwing = lfo1 + 1.0f;
    // Operator detune narrows toward high keys, the same for every operator of the note.
    state.detuneKeyScale = v.memo.detuneKeyScale(keyFromMiddleC * -0.027777778f);
    state.fseqVelDb = static_cast<float>(params.fseqVelLevel) * 0.375f * (velocity - 1.0f);
    state.hasFrame = fseq != nullptr;
    state.frame = frame;

    // Every operator's envelopes move on, in use or not.
    for (int i = 0; i < PartVoice::numOps; ++i)
    {
        v.freqEg[i].step(dt);
        state.freqEgValue[i] = v.freqEg[i].value;
        state.egDb[i] = v.ampEg[i].step(dt);
    }
}

void Part::noteLevelFields(const VoiceData& voice)
{
    LevelFields now;
    for (int i = 0; i < PartVoice::numVoiced; ++i)
    {
        const VoicedOp& op = voice.ops[i];
        const int32_t voiced[7] = {op.breakPoint, op.leftDepth, op.rightDepth, op.leftCurve,
                                   op.rightCurve, op.level,     op.ampVel};
        std::copy(voiced, voiced + 7, now.voiced[i]);
        const UnvoicedOp& nop = voice.nops[i];
        const int32_t unvoiced[3] = {nop.levelKeyScale, nop.level, nop.ampVel};
        std::copy(unvoiced, unvoiced + 3, now.unvoiced[i]);
    }
    if (std::memcmp(&now, &levelFields, sizeof(now)) != 0 || levelSerial == 0)
    {
        levelFields = now;
        ++levelSerial;
    }
}

const FseqFrame& Part::sequenceFrame(const FseqPlayhead& playhead, const Fseq& fseq,
                                     bool interpolate)
{
    // Voices that started together read the same frame at every step: the frame of a position
    // is worked out once. The sequence cannot change within a render call, whose serial the
    // cached frame carries.
    uint32_t positionBits;
    std::memcpy(&positionBits, &playhead.position, sizeof(positionBits));
    FrameCache& c = frameCache;
    if (c.serial != controlSerial || c.fseq != &fseq || c.positionBits != positionBits ||
        c.interpolate != interpolate)
    {
        c.frame = playhead.frame(fseq, interpolate);
        c.serial = controlSerial;
        c.fseq = &fseq;
        c.positionBits = positionBits;
        c.interpolate = interpolate;
    }
    return c.frame;
}

void Part::controlOperators(PartVoice& v, const VoiceData& voice, const PartParams& params,
                            const ControlShared& shared, const VoiceControlState& state)
{
    syncVoices();
    static_cast<void>(params);
    const float invN = shared.invN;
    const float velocity = v.velocity;
    const float keyFromMiddleC = static_cast<float>(v.key - 60);
    const float amd = shared.amd;
    const float fmd = shared.fmd;
    const float lfo1 = state.lfo1;
    const float noteFreq = state.noteFreq;
    const FseqFrame& frame = state.frame;
    const bool hasFrame = state.hasFrame;
    const KnobOffsets& offsets = shared.offsets;
    const float freqBiasCtl = shared.freqBiasCtl;
    const float egBiasCtl = shared.egBiasCtl;
    const float pitchMod = state.pitchMod;
    const float ampSwing = state.ampSwing;
    const float detuneKeyScale = state.detuneKeyScale;
    const float fseqVelDb = state.fseqVelDb;
    const float fseqSmooth = shared.fseqSmooth;

    for (int i = 0; i < PartVoice::numVoiced; ++i)
    {
        // ---- Voiced operator i ----
        {
            const VoicedOp& op = voice.ops[i];
            Exp2Memo* exp2 = v.memo.voiced[i];
            const float egDb = state.egDb[i];

            const float pm = static_cast<float>(op.pitchMod) * pitchMod;
            const bool fromSeq = hasFrame && op.fseq;
            const int track = op.fseqTrack & 7;

            // An operator the voice does not use costs no set-up; only its envelopes run on.
            // A linked noise band still needs its frequency, though.
            const uint32_t bit = 1u << i;
            const bool voicedInUse = (routing.activeVoiced & bit) != 0;
            const bool freqNeeded = voicedInUse || ((routing.activeUnvoiced & bit) != 0 &&
                                                    voice.nops[i].mode == 2 && op.form == 7);
            if (freqNeeded)
            {
                float f;
                float nf;
                if (fromSeq)
                {
                    f = exp2[0](offsets.frequency[0][i] / 12.0f) * frame.voicedFreq[track];
                    nf = exp2[2]((static_cast<float>(op.transpose) + pm) / 12.0f) * noteFreq;
                }
                else if (!op.fixed)
                {
                    const float c = op.coarse > 0 ? static_cast<float>(op.coarse) : 0.5f;
                    const float det = static_cast<float>(op.detune) * 0.0005f * detuneKeyScale;
                    f = exp2[0](det) * (static_cast<float>(op.fine) * 0.01f + 1.0f) * c *
                        noteFreq *
                        exp2[1]((pm + v.freqEg[i].value + offsets.frequency[0][i]) / 12.0f);
                    nf = exp2[2]((static_cast<float>(op.transpose) + pm) / 12.0f) * noteFreq;
                }
                else
                {
                    const float x =
                        static_cast<float>(op.freqVel) * 0.0714285821f * (velocity - 1.0f) +
                        static_cast<float>(op.freqBias) * freqBiasCtl * 0.142857149f +
                        static_cast<float>(op.freqMod) * 0.142857164f * fmd * lfo1 +
                        static_cast<float>(op.noteScale) * keyFromMiddleC * 0.00084175088f +
                        offsets.frequency[0][i] / 12.0f;
                    f = exp2[0](x) * shared.voicedFixed[i];
                    nf = exp2[2]((static_cast<float>(op.transpose) + (op.form == 7 ? pm : 0.0f)) /
                                 12.0f) *
                         noteFreq;
                }
                v.voicedFreq[i] = std::min(f, 0.49f * sampleRate);
                v.voicedNoteFreq[i] = std::max(nf, 8.0f);
            }

            float gain = 0.0f;
            if (voicedInUse)
            {
                v.voicedWidth[i] = shared.voicedWidth[i];
                v.voicedWindow[i] = shared.voicedWindow[i];
                // Like the noise set-up below, a pure function of its arguments that leaves the
                // running grains alone: skipped while they stay the same.
                const PartVoice::GrainSetupKey grainKey{op.form,          v.voicedNoteFreq[i],
                                                        v.voicedFreq[i],  v.voicedWidth[i],
                                                        v.voicedWindow[i], op.bwRes, sampleRate};
                if (!sameBits(grainKey, v.grainSetupKey[i]))
                {
                    v.ops[i].setup(op.form, v.voicedNoteFreq[i], v.voicedFreq[i],
                                   v.voicedWidth[i], v.voicedWindow[i], op.bwRes, sampleRate);
                    v.grainSetupKey[i] = grainKey;
                }

                float level = egDb + offsets.level[0][i] +
                              static_cast<float>(op.egBias) * egBiasCtl * 3.4285717f;
                if (fromSeq)
                {
                    const float target = sequenceLevel(frame.voicedLevel[track]);
                    v.fseqLevel[i] += fseqSmooth * (target - v.fseqLevel[i]);
                    level += fseqVelDb;
                }
                else
                {
                    level += v.staticLevelDb[i];
                }
                level -= shared.voicedAmpMod[i] * ampSwing * amd;
                if (routing.carrierMask & (1u << i))
                    level -= shared.carrierAttDb[i];

                level = std::min(level, 24.0f);
                gain = level <= -95.0f ? 0.0f : exp2[3](level * dbToExp2);
                if (fromSeq)
                    gain *= v.fseqLevel[i];
            }
            rampGain(v, i, gain, invN, v.silentVoiced, i, voicedInUse);
        }

        // ---- Unvoiced operator i ----
        {
            const UnvoicedOp& nop = voice.nops[i];
            Exp2Memo* exp2 = v.memo.unvoiced[i];
            const int n = 8 + i;
            const float egDb = state.egDb[n];
            const bool fromSeq = hasFrame && nop.fseq;
            // An unvoiced operator follows the track of the voiced operator with its index.
            const int track = voice.ops[i].fseqTrack & 7;

            const bool inUse = (routing.activeUnvoiced & (1u << i)) != 0;
            float gain = 0.0f;
            if (inUse)
            {
                float base;
                if (fromSeq)
                    base = frame.unvoicedFreq[track];
                else if (nop.mode == 1)
                    base = noteFreq;
                else if (nop.mode == 2 && voice.ops[i].form == 7)
                    base = v.voicedFreq[i];
                else
                    base = shared.unvoicedFixed[i] *
                           exp2[0](static_cast<float>(nop.freqMod) * 0.142857164f * fmd * lfo1 +
                                    static_cast<float>(nop.freqBias) * freqBiasCtl * 0.142857149f +
                                    static_cast<float>(nop.noteScale) * keyFromMiddleC *
                                        0.00084175088f +
                                    v.freqEg[n].value / 12.0f);
                v.unvoicedFreq[i] = std::min(shared.unvoicedTranspose[i] * base, 0.45f * sampleRate);
                v.unvoicedBandwidth[i] = shared.unvoicedBandwidth[i];
                // The set-up is a pure function of these arguments and touches no running
                // state, so it is skipped while they stay the same (the usual case between
                // two control steps of a held note).
                // A moving centre with the band's shape unchanged only moves the phase step.
                PartVoice::NoiseSetupKey& key = v.noiseSetupKey[i];
                if (key.bandwidth != v.unvoicedBandwidth[i] || key.skirt != nop.skirt ||
                    key.resonance != nop.resonance || key.sampleRate != sampleRate)
                {
                    v.nops[i].setup(v.unvoicedFreq[i], v.unvoicedBandwidth[i], nop.skirt,
                                    nop.resonance, sampleRate);
                    key = {v.unvoicedFreq[i], v.unvoicedBandwidth[i], nop.skirt, nop.resonance,
                           sampleRate};
                }
                else if (!(key.centre == v.unvoicedFreq[i]))
                {
                    v.nops[i].setCentre(v.unvoicedFreq[i], sampleRate);
                    key.centre = v.unvoicedFreq[i];
                }

                float level = egDb + offsets.level[1][i] +
                              static_cast<float>(nop.egBias) * egBiasCtl * 3.4285717f;
                if (fromSeq)
                {
                    const float target = sequenceLevel(frame.unvoicedLevel[track]);
                    v.fseqLevel[n] += fseqSmooth * (target - v.fseqLevel[n]);
                    level += fseqVelDb;
                }
                else
                {
                    level += v.staticLevelDb[8 + i];
                }
                level -= shared.unvoicedAmpMod[i] * ampSwing * amd;

                if (level > -95.0f)
                {
                    gain = exp2[1](level * dbToExp2);
                    if (fromSeq)
                        gain *= v.fseqLevel[n];
                }
            }
            rampGain(v, n, gain, invN, v.silentUnvoiced, i, inUse);
        }
    }

}

void Part::controlTail(PartVoice& v, const VoiceData& voice, const PartParams& params,
                       const ControlShared& shared, const VoiceControlState& state)
{
    const float dt = shared.dt;
    const float velocity = v.velocity;
    const float lfo1 = state.lfo1;
    const float lfo2 = state.lfo2;

    v.voicedGain = shared.voicedGain;
    v.noiseGain = shared.noiseGain;

    v.filterEg.step(dt);
    const float fv = v.filterEg.value;

    const float fd = shared.fegDepth;
    const float d1 = shared.lfo1FilterDepth;
    const float d2 = shared.lfo2FilterDepth;
    const float c = std::clamp(
        (d2 * lfo2 + d1 * lfo1) * 48.0f + shared.cutoffCtl +
            static_cast<float>((v.key - voice.keyScaleBreak) * voice.keyScaleDepth) / 64.0f +
            (static_cast<float>(voice.fegDepthVel) * 0.2742857f * (velocity - 1.0f) + 1.92f) * fd *
                fv +
            shared.cutoffBase,
        0.0f, 127.0f);
    // 17.4 Hz at 0, about 26.6 kHz at 127.
    v.cutoffHz = 17.4f * v.memo.cutoff(c / 12.0f);

    const float resVel =
        std::floor(static_cast<float>(voice.resVel) * 4.2857146f * (velocity - 0.5f) + 0.5f);
    v.resonance =
        std::clamp(static_cast<int32_t>(resVel) + voice.resonance + params.resonance, -16, 100);

    v.panLeft = shared.panLeft;
    v.panRight = shared.panRight;

    // A released voice lives while a carrier or a noise band still sounds; modulators alone
    // are inaudible and do not keep it.
    if (!v.gate)
    {
        bool alive = false;
        for (int i = 0; i < PartVoice::numVoiced && !alive; ++i)
        {
            const uint32_t bit = 1u << i;
            if ((routing.carrierMask & routing.activeVoiced & bit) && !v.ampEg[i].isIdle())
                alive = true;
            if ((routing.activeUnvoiced & bit) && !v.ampEg[8 + i].isIdle())
                alive = true;
        }
        if (!alive)
            v.active = false;
    }
}

} // namespace qarv::zoxt
