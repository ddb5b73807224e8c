/*
 * Handles the note side of one synthesizer part: start-up defaults, lane width, preparation,
 * choosing and starting voices, the held-key stack used by mono mode, the sustain pedal and the
 * decoding of raw MIDI. Raw bytes enter handleMidiMessage, which sends note messages to noteOn and
 * noteOff with the part's own partParams and stores controller values in pitchBend, modWheel and
 * aftertouch. noteOn pushes the key onto heldKeys (most recent last), then either retriggers voice
 * 0 (mono, legato while another key is held) or takes a voice from chooseVoice, and startVoice
 * resets envelopes, LFOs, sequence playhead and filter state. Several entry points call syncVoices
 * first, so that lane-held voice state is written back before voice records are read or changed;
 * prepare allocates and must run before rendering.
 */
#include "Part.h"

#include "DspMath.h"
#include "LaneRender.h"

#include <algorithm>
#include <cmath>

namespace qarv::zoxt
{

Part::Part()
{
    // Start values until the first block's snapshot replaces them.
    partParams = PartParams{};
    partParams.volume = 0.8f;
    partParams.filter = true;
    partParams.bendUp = 2;
    partParams.bendDown = 2;
    partParams.voices = 16;
    partParams.velDepth = 64;
    partParams.velOffset = 64;
    partParams.mwDest = 1;
    partParams.mwDepth = 40;
    partParams.atDest = 0;
    partParams.portaTime = 0;
    partParams.fseqSpeed = 1.0f;
    fxParams = FxParams{};
    laneWidth = lane_render::widestLanes();
    // Build the lanes' table here rather than in the first audio block.
    static_cast<void>(lane_render::pairTable());
}

// Requests map to three widths: 1 or less gives 1, 2 to 7 give 4, and 8 or more give the widest
// the processor runs (6 lanes gives 4). Voices held in lanes are written back before the width
// changes, and fewestVoices is raised to at least 1.
void Part::setLaneWidth(int lanes, int fewestVoices)
{
    syncVoices();
    fewestLaneVoices = fewestVoices < 1 ? 1 : fewestVoices;
    if (lanes <= 1)
        laneWidth = 1;
    else if (lanes < 8)
        laneWidth = 4;
    else
        laneWidth = lane_render::widestLanes();
}

// Each voice is seeded with its own index, so no two voices share generator seeds.
void Part::seedGenerators()
{
    syncVoices();
    for (int v = 0; v < maxVoices; ++v)
        voices[v].seedGenerators(v);
}

// A sample rate of zero or below falls back to 48000. The rate is stored before the effects are
// prepared so that they see the same rate. laneGroups gets maxLaneGroups entries, one per four
// voices.
void Part::prepare(double newSampleRate, int maxBlock)
{
    syncVoices();
    sampleRate = newSampleRate > 0.0 ? static_cast<float>(newSampleRate) : 48000.0f;
    seedGenerators();
    voiceWork.assign(voiceWorkSize, 0.0f);
    resetVoices();
    effects.prepare(sampleRate);
    chunkLeft.assign(chunkSize, 0.0f);
    chunkRight.assign(chunkSize, 0.0f);
    laneGroups.resize(maxLaneGroups);
    static_cast<void>(maxBlock);
}

// Clears the active and gate flags and the filter state but leaves envelope levels, which
// startVoice resets for any voice that was not active. Clearing sustain and the held stack also
// means the next mono note cannot take the legato path.
void Part::resetVoices()
{
    syncVoices();
    for (auto& v : voices)
    {
        v.active = false;
        v.gate = false;
        v.filter.s1 = v.filter.s2 = v.filter.s3 = v.filter.s4 = v.filter.s5 = 0.0f;
    }
    sustain = false;
    heldCount = 0;
}

int Part::activeVoiceCount() const
{
    int n = 0;
    for (const auto& v : voices)
        n += v.active ? 1 : 0;
    return n;
}

// With depth 64 and offset 64 the curve is the plain velocity: 127 gives 1.0 and 64 gives about
// 0.504. With depth 32, velocity 100 gives 50, which is about 0.394. The clamp keeps the result at
// 1/127 or above, so no note starts at zero level.
float Part::velocityCurve(int velocity, const PartParams& params)
{
    const float v = static_cast<float>(params.velDepth) * static_cast<float>(velocity) / 64.0f +
                    static_cast<float>(params.velOffset - 64);
    return std::clamp(v, 1.0f, 127.0f) / 127.0f;
}

// A switch between mono and poly releases every gated voice and empties the held stack, so keys
// held in one mode cannot produce a false legato in the other. noteOn and noteOff both call this
// first.
void Part::applyMonoChange(const PartParams& params)
{
    if (params.mono == monoState)
        return;
    monoState = params.mono;
    for (auto& v : voices)
        if (v.active && v.gate)
            v.release();
    heldCount = 0;
}

// Removes the first match and shifts the rest down, keeping their order: [60, 64, 67] without 64
// becomes [60, 67]. Because noteOn removes a key before pushing it, a key appears in the stack at
// most once.
void Part::removeHeldKey(int key)
{
    for (int i = 0; i < heldCount; ++i)
    {
        if (heldKeys[i] != key)
            continue;
        for (int j = i + 1; j < heldCount; ++j)
            heldKeys[j - 1] = heldKeys[j];
        --heldCount;
        return;
    }
}

float Part::glideRateFor(const PartParams& params) const
{
    // About 1.6 ms per octave at time 1 and 2.4 s per octave at 127.
    return 8000.0f / fastExp(static_cast<float>(params.portaTime) * 0.058f);
}

void Part::noteOn(int key, int velocity, const VoiceData& voice, const PartParams& params)
{
    syncVoices();
    applyMonoChange(params);
    // A velocity of 0 is a note-off, handled after any mode change.
    if (velocity <= 0)
    {
        noteOff(key, params);
        return;
    }

    removeHeldKey(key);
    // Once the stack holds 16 keys, a new key is left off the stack but still sounds.
    if (heldCount < maxHeldKeys)
        heldKeys[heldCount++] = key;

    float vel = velocityCurve(velocity, params);

    if (params.mono)
    {
        PartVoice& v0 = voices[0];
        // heldCount already includes this key, so legato needs a second held key. The earlier
        // velocity is kept so that the level does not jump.
        const bool legato = v0.active && v0.gate && heldCount > 1;
        // Mono plays on voice 0 only: every other voice stops at once, with no release.
        for (int i = 1; i < maxVoices; ++i)
            voices[i].active = false;
        if (legato)
            vel = v0.velocity;
        startVoice(v0, key, vel, voice, params, legato);
        return;
    }

    PartVoice* v = chooseVoice(key, params);
    startVoice(*v, key, vel, voice, params, false);
}

// The search runs in this order: an active voice on the same key (retrigger), then a free voice,
// then the oldest released voice by startSerial, and finally the oldest voice overall. With 8
// voices, all gated, holding serials 10 to 17, the voice with serial 10 is taken. The limit is
// capped at 16 when filter and authentic are both set, then clamped to 1..32.
PartVoice* Part::chooseVoice(int key, const PartParams& params)
{
    int limit = params.voices;
    if (params.filter && params.authentic)
        limit = std::min(limit, 16);
    limit = std::clamp(limit, 1, maxVoices);

    for (int i = 0; i < limit; ++i)
        if (voices[i].active && voices[i].key == key)
            return &voices[i];

    for (int i = 0; i < limit; ++i)
        if (!voices[i].active)
            return &voices[i];

    int best = -1;
    for (int i = 0; i < limit; ++i)
        if (!voices[i].gate && (best < 0 || voices[i].startSerial < voices[best].startSerial))
            best = i;
    if (best < 0)
    {
        best = 0;
        for (int i = 1; i < limit; ++i)
            if (voices[i].startSerial < voices[best].startSerial)
                best = i;
    }

    // The limit was lowered while voices above it sounded: they go now.
    if (limit < maxVoices)
        for (int i = limit; i < maxVoices; ++i)
            voices[i].active = false;

    return &voices[best];
}

// A glide keeps currentNote where it is and only sets a rate toward targetNote. Without
// portamento, or with a time of 0, the pitch jumps to the key at once.
void Part::setupPortamento(PartVoice& v, int key, const PartParams& params, bool glide)
{
    if (params.porta && params.portaTime > 0 && (glide || params.portaFulltime))
    {
        v.glideRate = glideRateFor(params);
    }
    else
    {
        v.currentNote = static_cast<float>(key);
        v.glideRate = 0.0f;
    }
    v.targetNote = key;
}

void Part::startVoice(PartVoice& v, int key, float velocity, const VoiceData& voice,
                      const PartParams& params, bool legato)
{
    syncVoices();
    // wasActive decides which state is cleared: a stolen voice keeps its gains and filter memory,
    // so the new note continues from them.
    const bool wasActive = v.active;
    if (!wasActive)
        v.currentNote = static_cast<float>(key);

    // lastKey starts at -1, so the first note after construction never glides in full-time mode.
    const bool fulltimeGlide = params.porta && params.portaFulltime && lastKey >= 0;
    setupPortamento(v, key, params, legato || fulltimeGlide);
    // Only a voice that actually glides starts from the last key: with a portamento time of 0
    // nothing would ever move it on to its own key.
    if (!wasActive && fulltimeGlide && v.glideRate > 0.0f)
        v.currentNote = static_cast<float>(lastKey);

    lastKey = key;
    v.velocity = velocity;
    v.key = key;
    v.gate = true;
    v.sustained = false;
    ++noteSerial;
    v.startSerial = noteSerial;

    // Part offsets -64..63 become about -50..49 envelope time steps.
    const int aOff = static_cast<int>(std::lroundf(static_cast<float>(params.attack) * 0.78f));
    const int dOff = static_cast<int>(std::lroundf(static_cast<float>(params.decay) * 0.78f));
    const int rOff = static_cast<int>(std::lroundf(static_cast<float>(params.release) * 0.78f));

    for (int i = 0; i < PartVoice::numVoiced; ++i)
    {
        const VoicedOp& op = voice.ops[i];
        const UnvoicedOp& nop = voice.nops[i];
        AmpEgState& eg = v.ampEg[i];
        // Unvoiced operator i uses slot 8 + i, matching the 0..7 voiced and 8..15 unvoiced layout
        // of the arrays.
        AmpEgState& neg = v.ampEg[8 + i];

        // A voice that was silent starts every envelope from silence: whatever level it was
        // left at (hard reset, mono or voice-limit cut, a modulator still sounding when the
        // carriers ended) would otherwise skip the attack and click.
        if (!wasActive)
        {
            eg.level = -96.0f;
            neg.level = -96.0f;
        }

        setupAmpEg(eg, op.eg, key, aOff, dOff, rOff);
        eg.start(legato);
        setupAmpEg(neg, nop.eg, key, aOff, dOff, rOff);
        neg.start(legato);

        if (!legato)
        {
            v.freqEg[i].start(op.feg);
            v.freqEg[8 + i].start(nop.feg);
            // A formant's grains start at the note's pitch together with the other formants
            // of the voice, whatever clock an earlier note (of another form or pitch) left
            // behind: grains offset against each other change the formants' sum for the whole
            // note. Key sync restarts the other forms the same way; the odd forms' alternation
            // belongs to their cycle, so it restarts as well.
            if (op.form == 7 || op.keySync)
                v.ops[i].restartGrains();
            if (op.keySync && op.form != 7)
                v.ops[i].sinePhase = 0.0f;
        }
        if (!wasActive)
        {
            // Gain ramps and sequence levels start from zero only for a voice that was silent. A
            // stolen voice ramps from its current values.
            v.opGain[i] = v.opGain[8 + i] = 0.0f;
            v.opGainStep[i] = v.opGainStep[8 + i] = 0.0f;
            v.fseqLevel[i] = v.fseqLevel[8 + i] = 0.0f;
        }
    }

    // A legato note keeps the pitch and filter envelopes, both LFOs and the sequence playhead
    // running; only the amplitude envelopes and the pitch target change.
    if (!legato)
    {
        startPitchEg(v.pitchEg, voice, params, velocity);
        startFilterEg(v.filterEg, voice, key, velocity, aOff);
        startLfo1(v.lfo1, voice, params);
        startLfo2(v.lfo2, voice);

        v.playhead.position = static_cast<float>(params.fseqStart);
        v.playhead.direction = 1;
        v.playhead.running = false;
        v.playhead.keyHeld = true;
        v.fseqDelayLeft = static_cast<float>(params.fseqDelay) * 0.02f;
        // 0.9 / 7: velocity-to-speed 7 with the softest touch nearly stops the sequence.
        v.fseqSpeedFactor =
            1.0f - static_cast<float>(params.fseqVelSpeed) * 0.12857144f * (1.0f - velocity);

        if (!wasActive)
        {
            v.filter.s1 = v.filter.s2 = v.filter.s3 = v.filter.s4 = v.filter.s5 = 0.0f;
            v.feedbackHistory[0] = v.feedbackHistory[1] = 0.0f;
        }
    }

    v.active = true;
}

void Part::noteOff(int key, const PartParams& params)
{
    applyMonoChange(params);
    removeHeldKey(key);

    // In mono mode, releasing a key matters only if voice 0 is playing it. If other keys remain,
    // voice 0 moves to the newest of them without restarting its envelopes. It glides whenever
    // portamento is on with a time above 0, whether or not full-time mode is set.
    if (params.mono)
    {
        PartVoice& v0 = voices[0];
        if (!v0.active || v0.key != key)
            return;
        if (heldCount > 0)
        {
            const int k = heldKeys[heldCount - 1];
            if (params.porta && params.portaTime > 0)
            {
                v0.glideRate = glideRateFor(params);
            }
            else
            {
                v0.currentNote = static_cast<float>(k);
                v0.glideRate = 0.0f;
            }
            v0.targetNote = k;
            v0.key = k;
            return;
        }
        if (sustain)
            v0.sustained = true;
        else
            v0.release();
        return;
    }

    // Every active, gated voice on the key is released, or marked for the pedal if sustain is
    // down.
    for (auto& v : voices)
    {
        if (!v.active || !v.gate || v.key != key)
            continue;
        if (sustain)
            v.sustained = true;
        else
            v.release();
    }
}

// Pressing the pedal only sets the flag, which noteOff reads. Lifting it releases each voice the
// pedal was holding.
void Part::setSustain(bool down)
{
    sustain = down;
    if (down)
        return;
    for (auto& v : voices)
    {
        if (v.active && v.sustained)
        {
            v.sustained = false;
            v.release();
        }
    }
}

// Unlike resetVoices this gives voices their release tails. The held stack is emptied so that mono
// mode does not return to a key that is gone.
void Part::allNotesOff()
{
    for (auto& v : voices)
        if (v.active)
            v.release();
    heldCount = 0;
}

void Part::handleMidiMessage(const uint8_t* data, int numBytes, const VoiceData& voice)
{
    if (data == nullptr || numBytes < 1)
        return;
    // The channel bits are dropped and data bytes are masked to seven bits. A message shorter than
    // its type needs is ignored.
    const int status = data[0] & 0xf0;
    const int d1 = numBytes > 1 ? (data[1] & 0x7f) : 0;
    const int d2 = numBytes > 2 ? (data[2] & 0x7f) : 0;

    switch (status)
    {
    case 0x90:
        if (numBytes < 3)
            return;
        if (d2 > 0)
            noteOn(d1, d2, voice, partParams);
        else
            noteOff(d1, partParams);
        break;
    case 0x80:
        if (numBytes < 3)
            return;
        noteOff(d1, partParams);
        break;
    case 0xe0:
        if (numBytes < 3)
            return;
        // The 14-bit value is centred on 8192: bytes 0 and 64 give 0, 0 and 0 give -1.0, and 127
        // and 127 give 8191/8192.
        pitchBend = static_cast<float>(((d2 << 7) | d1) - 8192) / 8192.0f;
        break;
    case 0xd0:
        if (numBytes < 2)
            return;
        aftertouch = static_cast<float>(d1) / 127.0f;
        break;
    // Polyphonic pressure ignores the key and sets the same part-wide aftertouch as channel
    // pressure.
    case 0xa0:
        if (numBytes < 3)
            return;
        aftertouch = static_cast<float>(d2) / 127.0f;
        break;
    case 0xb0:
        if (numBytes < 3)
            return;
        // CC 1 sets the wheel, CC 64 sustains at 64 or above, and CC 120 and 123 both release
        // every note. CC 121 zeroes bend, wheel and aftertouch and lifts the pedal, releasing
        // sustained voices just as setSustain(false) does.
        if (d1 == 1)
            modWheel = static_cast<float>(d2) / 127.0f;
        else if (d1 == 64)
            setSustain(d2 >= 64);
        else if (d1 == 120 || d1 == 123)
            allNotesOff();
        else if (d1 == 121)
        {
            pitchBend = modWheel = aftertouch = 0.0f;
            sustain = false;
            for (auto& v : voices)
            {
                if (v.active && v.sustained)
                {
                    v.sustained = false;
                    v.release();
                }
            }
        }
        break;
    default: break;
    }
}

} // namespace qarv::zoxt
