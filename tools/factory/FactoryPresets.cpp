// The 32 factory presets, built from the model's own voice records. Names, categories,
// sequences and part parameters follow the factory table; each voice is designed here.
//
// Voice design notes (engine units): a voiced operator's level and envelope levels are 0.75 dB
// a step below 99; envelope times run from 0 (6 ms) through 30 (0.17 s) and 50 (1.6 s) to 70
// (15 s) for a full 96 dB segment; fixed frequencies are 440 Hz * 2^(coarse - 16 + fine / 128);
// the frmt form puts a formant at the operator frequency, pulsed at the note's pitch, and its
// bwRes narrows (low) or widens (high) it; carrierAtt takes 1.5 dB a step off a carrier.
//
// What keeps a voice steady from note to note: operators outside the formant form restart
// their phase with key sync; formant-form operators do not (their grains keep running from
// the last note), so one never doubles another formant or a key-synced operator at the same
// frequency, and stays well below where their partials meet; an odd form starts with a new
// polarity on every note, so nothing else shares its partials. Each row's trim brings the
// voice to about -20 LUFS at C4, all but Init Formant's (tools/factory/README.md lists what each
// preset is meant to be).

#include "FactoryContent.h"

#include "PresetLibrary.h"
#include "VoiceData.h"
#include "VoiceJson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <tuple>
#include <utility>

using qarv::zoxt::AmpEg;
using qarv::zoxt::UnvoicedOp;
using qarv::zoxt::VoicedOp;
using qarv::zoxt::VoiceData;

namespace factory
{
namespace
{

AmpEg eg(int attack, int decay1, int decay2, int release, int l1 = 99, int l2 = 99, int l3 = 99,
         int l4 = 0)
{
    AmpEg e;
    e.level[0] = l1;
    e.level[1] = l2;
    e.level[2] = l3;
    e.level[3] = l4;
    e.time[0] = attack;
    e.time[1] = decay1;
    e.time[2] = decay2;
    e.time[3] = release;
    return e;
}

// A voice with every operator silent: each preset adds what it plays.
VoiceData silentVoice(int algorithm, int feedback = 0)
{
    VoiceData v;
    v.algorithm = algorithm;
    v.feedback = feedback;
    v.ops[0].level = 0;
    return v;
}

// Coarse and fine of a fixed frequency (voiced or unvoiced operator): 440 Hz * 2^(coarse - 16
// + fine / 128).
std::pair<int, int> fixedFields(double hz)
{
    const double x = std::log2(hz / 440.0) + 16.0;
    int coarse = static_cast<int>(std::floor(x));
    int fine = static_cast<int>(std::lround((x - coarse) * 128.0));
    if (fine >= 128)
        ++coarse, fine -= 128;
    return {coarse, fine};
}

// An operator in ratio mode. Key sync restarts its phase with every note: operators that meet
// at the same frequency then add up the same way on every strike.
VoicedOp& ratioOp(VoiceData& v, int i, int form, int coarse, int fine, int level, const AmpEg& e)
{
    auto& op = v.ops[i];
    op.form = form;
    op.fixed = false;
    op.coarse = coarse;
    op.fine = fine;
    op.level = level;
    op.eg = e;
    op.keySync = true;
    return op;
}

// A formant at a fixed frequency, pulsed at the note's pitch; a higher bwRes widens it.
VoicedOp& formantOp(VoiceData& v, int i, double hz, int bwRes, int level, const AmpEg& e)
{
    auto& op = v.ops[i];
    op.form = 7;
    op.fixed = true;
    std::tie(op.coarse, op.fine) = fixedFields(hz);
    op.skirt = 1;
    op.bwRes = bwRes;
    op.level = level;
    op.eg = e;
    return op;
}

UnvoicedOp& noiseOp(VoiceData& v, int i, double hz, int bandwidth, int level, const AmpEg& e)
{
    auto& op = v.nops[i];
    std::tie(op.coarse, op.fine) = fixedFields(hz);
    op.bandwidth = bandwidth;
    op.level = level;
    op.eg = e;
    return op;
}

// Level falls above middle C (an exponential curve reaching about depth * 0.35 dB at C7):
// modulators lose index where their sidebands would pass half the sample rate, and bright
// layers thin out at the top as real instruments do.
void fadeUpward(VoicedOp& op, int depth)
{
    op.breakPoint = 39; // key 60
    op.rightDepth = depth;
    op.rightCurve = 1; // -exp
}

void knob(qarv::zoxt::KnobSlot (&slots)[5], int slot, int dest, int vn, int op, int depth)
{
    slots[slot] = {dest, vn, op, depth};
}

// Velocity opens a low-pass: soft notes are darker and quieter. For voices whose operators
// follow a sequence, whose levels velocity cannot reach.
void velocityFilter(VoiceData& v, int cutoff)
{
    v.filterType = 2; // LPF12
    v.cutoff = cutoff;
    v.fegLevel[0] = 50;
    v.fegLevel[1] = 50;
    v.fegLevel[2] = 50;
    v.fegLevel[3] = 50;
    v.fegTime[0] = 0;
    v.fegDepth = 63;
    v.fegDepthVel = 7;
}

void vibrato(VoiceData& v, int speed, int depth, int delay, int sensitivity)
{
    v.lfo1Wave = 4; // sine
    v.lfo1Speed = speed;
    v.lfo1Pmd = depth;
    v.lfo1Delay = delay;
    v.lfo1KeySync = true; // every note's vibrato starts alike
    for (auto& op : v.ops)
        op.pitchMod = sensitivity;
}

// The eight voiced operators as formants following the sequence's eight tracks, and the eight
// noise bands following its unvoiced tracks: the voice of every talking and singing preset.
// Operators that follow the sequence take their levels from it (their own level only switches
// them on; their envelopes still act); the balance of voice and breath is set by the carriers'
// level correction, which acts on the voiced side only. The Formant
// knob shifts the four lowest formants; the FM knob widens the three lowest (a brassier, more
// buzzing voice) and brings up two noise bands.
VoiceData sequenceVoice(const AmpEg& voicedEg, const AmpEg& noiseEg, int bwRes)
{
    VoiceData v = silentVoice(0);
    for (int i = 0; i < 8; ++i)
    {
        auto& op = v.ops[i];
        op.form = 7;
        op.skirt = 1;
        op.bwRes = bwRes;
        op.level = 99;
        op.eg = voicedEg;
        op.fseq = true;
        op.fseqTrack = i;
        auto& nop = v.nops[i];
        nop.bandwidth = 40;
        nop.level = 99; // only switches the band on: the sequence gives its level
        nop.eg = noiseEg;
        nop.fseq = true;
    }
    for (int i = 0; i < 4; ++i)
        knob(v.formantKnob, i, 2, 0, i, 20);
    for (int i = 0; i < 3; ++i)
        knob(v.fmKnob, i, 3, 0, i, 40);
    knob(v.fmKnob, 3, 1, 1, 1, 24);
    knob(v.fmKnob, 4, 1, 1, 2, 24);
    return v;
}

// ---- the voices -------------------------------------------------------------------------

VoiceData speechVoice()
{
    return sequenceVoice(eg(0, 20, 20, 30), eg(0, 20, 20, 25), 36);
}

VoiceData singingLeadVoice()
{
    VoiceData v = sequenceVoice(eg(0, 20, 20, 30), eg(0, 20, 20, 25), 34);
    velocityFilter(v, 34);
    return v;
}

// Operator 8 leaves the sequence for a wide formant on the note itself, which comes in above
// C6, where the sung formants fall below the pitch, and is gone below: lower down it would meet
// the first formant with a phase that differs from note to note. As a formant (not a sine) its
// grains keep step with the other operators'.
void fundamentalForHighNotes(VoiceData& v, const AmpEg& e)
{
    auto& op = v.ops[7];
    op.form = 7;
    op.fixed = false;
    op.coarse = 1;
    op.fine = 0;
    op.bwRes = 20;
    op.level = 80;
    op.eg = e;
    op.fseq = false;
    op.breakPoint = 63; // key 84, C6
    op.leftDepth = 99;
    op.leftCurve = 1; // -exp
    op.rightDepth = 50;
    op.rightCurve = 2; // +exp
}

VoiceData choirVoice(int attack, int release)
{
    VoiceData v = sequenceVoice(eg(attack, 20, 20, release), eg(attack, 20, 20, release), 36);
    vibrato(v, 62, 6, 45, 3);
    fundamentalForHighNotes(v, eg(attack, 20, 20, release));
    return v;
}

VoiceData robotVoice()
{
    // Narrow, ringing formants and short releases: a metallic, clipped speech.
    VoiceData v = sequenceVoice(eg(0, 20, 20, 18), eg(0, 20, 20, 15), 22);
    for (auto& op : v.ops)
        op.skirt = 4;
    return v;
}

VoiceData whisperVoice()
{
    // Mostly breath: the sequence's noise bands (its own levels, which carry much breath), the
    // formants wide beneath them and held back by the level correction.
    VoiceData v = sequenceVoice(eg(40, 20, 20, 50), eg(35, 20, 20, 50), 50);
    for (auto& nop : v.nops)
        nop.bandwidth = 55;
    for (int i = 0; i < 8; ++i)
        v.carrierAtt[i] = 4;
    return v;
}

VoiceData wahBassVoice()
{
    VoiceData v = sequenceVoice(eg(0, 20, 20, 20), eg(0, 20, 20, 20), 44);
    // Operator 8 leaves the sequence for a solid fundamental under the wah formants.
    auto& body = ratioOp(v, 7, 1, 1, 0, 90, eg(0, 40, 50, 20, 99, 92, 88, 0));
    body.fseq = false;
    body.skirt = 3;
    body.ampVel = 6;
    for (auto& nop : v.nops)
        nop.level = 0, nop.fseq = false;
    v.fmKnob[3] = v.fmKnob[4] = {};
    velocityFilter(v, 22);
    return v;
}

VoiceData formantStrings()
{
    // A detuned pair of bright all-harmonic waves (a steep skirt: short grains, many
    // harmonics), an octave above them, and a violin body's resonances at 550 Hz, 2.8 kHz and
    // 4.5 kHz.
    VoiceData v = silentVoice(0);
    const AmpEg bow = eg(45, 30, 30, 48);
    auto& a = ratioOp(v, 0, 1, 1, 0, 97, bow);
    a.skirt = 5;
    a.detune = 5;
    fadeUpward(a, 30);
    auto& b = ratioOp(v, 1, 1, 1, 0, 95, bow);
    b.skirt = 5;
    b.detune = -5;
    fadeUpward(b, 30);
    ratioOp(v, 2, 2, 2, 0, 82, bow).skirt = 3;
    formantOp(v, 3, 550, 48, 84, bow);
    formantOp(v, 4, 2800, 52, 80, bow);
    formantOp(v, 5, 5000, 56, 78, bow);
    vibrato(v, 60, 10, 50, 2);
    for (int i = 0; i < 3; ++i)
        knob(v.formantKnob, i, 2, 0, 3 + i, 30);
    return v;
}

VoiceData glassChoir()
{
    // An "oo" of three formants and two narrow, ringing ones high above (the glass). Formants
    // only: their grains run in step, so every note sounds alike.
    VoiceData v = silentVoice(0);
    const AmpEg pad = eg(38, 30, 30, 50);
    formantOp(v, 0, 300, 40, 99, pad);
    formantOp(v, 1, 870, 40, 90, pad);
    formantOp(v, 2, 2240, 46, 80, pad);
    formantOp(v, 3, 3300, 10, 76, eg(30, 45, 40, 50, 99, 85, 80, 0));
    formantOp(v, 4, 5200, 8, 70, eg(30, 45, 40, 50, 99, 85, 80, 0));
    vibrato(v, 58, 5, 40, 3);
    for (int i = 0; i < 3; ++i)
        knob(v.formantKnob, i, 2, 0, i, 24);
    knob(v.fmKnob, 0, 3, 0, 0, 40);
    knob(v.fmKnob, 1, 3, 0, 1, 40);
    knob(v.fmKnob, 2, 3, 0, 3, 40);
    return v;
}

VoiceData noiseWind()
{
    // Bands between 400 Hz and 6 kHz (no rumble below), swelling and drifting with slow
    // triangle LFOs that restart with the note, so that every gust starts the same way.
    VoiceData v = silentVoice(0);
    const AmpEg gust = eg(50, 40, 40, 55, 99, 92, 88, 0);
    const double centres[5] = {800, 1250, 1900, 2900, 5000};
    for (int i = 0; i < 5; ++i)
    {
        auto& nop = noiseOp(v, i, centres[i], 12 + 6 * i, 96 - 3 * i, gust);
        nop.freqMod = 5 - i / 2;
        nop.ampMod = 2;
        nop.resonance = i == 1 ? 4 : 0;
    }
    v.lfo1Wave = 0; // triangle
    v.lfo1Speed = 22;
    v.lfo1KeySync = true;
    v.lfo1Fmd = 45;
    v.lfo1Amd = 25;
    for (int i = 0; i < 5; ++i)
        knob(v.formantKnob, i, 2, 1, i, 20);
    for (int i = 0; i < 5; ++i)
        knob(v.fmKnob, i, 3, 1, i, 30);
    return v;
}

VoiceData resonantSweepPad()
{
    VoiceData v = silentVoice(0);
    const AmpEg pad = eg(40, 30, 30, 50);
    ratioOp(v, 0, 5, 1, 0, 95, pad).bwRes = 4;
    ratioOp(v, 1, 6, 1, 0, 88, pad).bwRes = 7;
    ratioOp(v, 2, 1, 1, 0, 80, pad).detune = 5;
    v.filterType = 0; // LPF24
    v.cutoff = 58;
    v.resonance = 45;
    v.fegLevel[0] = 50;
    v.fegLevel[1] = 20;
    v.fegLevel[2] = 10;
    v.fegLevel[3] = 0;
    v.fegTime[0] = 55;
    v.fegTime[1] = 60;
    v.fegTime[2] = 60;
    v.fegTime[3] = 50;
    v.fegDepth = 40;
    v.lfo2Wave = 0;
    v.lfo2Speed = 20;
    v.lfo2FilterDepth = 25;
    v.lfo2KeySync = true; // every note starts its sweep from the same place
    return v;
}

VoiceData oddPad()
{
    VoiceData v = silentVoice(0);
    const AmpEg pad = eg(42, 30, 30, 50);
    // Odd harmonics of the note, of twice and of four times the note: three series that share
    // no partial (each odd form starts with a polarity of its own on every note).
    ratioOp(v, 0, 3, 1, 0, 95, pad);
    ratioOp(v, 1, 3, 2, 0, 82, pad);
    ratioOp(v, 2, 4, 4, 0, 74, pad);
    v.filterType = 2; // LPF12
    v.cutoff = 88;
    v.lfo2Speed = 25;
    v.lfo2FilterDepth = 15;
    v.lfo2KeySync = true;
    return v;
}

VoiceData formantLead()
{
    // A bright all-harmonic wave, with a sine under frequency modulation for bite that grows
    // with velocity, beneath three vowel formants ("ah") and a brilliance formant at 4 kHz; the
    // mod wheel, aftertouch and Formant knob move the vowel.
    VoiceData v = silentVoice(7);
    const AmpEg lead = eg(0, 30, 30, 28, 99, 95, 92, 0);
    auto& mod = ratioOp(v, 0, 0, 1, 0, 74, eg(0, 35, 40, 28, 99, 90, 86, 0));
    mod.ampVel = 4;
    ratioOp(v, 1, 0, 1, 0, 90, lead).ampVel = 3;
    auto& saw = ratioOp(v, 2, 1, 1, 0, 94, lead);
    saw.skirt = 6;
    saw.ampVel = 3;
    formantOp(v, 3, 800, 40, 92, lead).ampVel = 3;
    formantOp(v, 4, 1200, 44, 88, lead).ampVel = 3;
    formantOp(v, 5, 2600, 48, 82, lead).ampVel = 3;
    formantOp(v, 6, 5500, 52, 78, lead).ampVel = 3;
    for (int i = 0; i < 3; ++i)
        knob(v.formantKnob, i, 2, 0, 3 + i, 40 - 5 * i);
    knob(v.fmKnob, 0, 1, 0, 0, 36);
    v.filterType = 0;
    v.cutoff = 114; // 12 kHz: keeps the top octave from folding back
    vibrato(v, 64, 8, 35, 3);
    return v;
}

VoiceData oddSquareLead()
{
    // A hollow square: the odd1 form with a steep skirt (short grains, odd harmonics far up),
    // phase-modulated by a modulator at twice the note, which adds odd sidebands that grow with
    // velocity. One odd operator only: two of them would meet with a random polarity on each
    // note. A fixed low-pass at 10 kHz keeps the top octave from folding back.
    VoiceData v = silentVoice(7);
    const AmpEg lead = eg(0, 30, 30, 25, 99, 96, 94, 0);
    auto& mod = ratioOp(v, 0, 0, 2, 0, 66, eg(0, 32, 40, 25, 99, 92, 90, 0));
    mod.ampVel = 4;
    fadeUpward(mod, 40);
    auto& square = ratioOp(v, 1, 3, 1, 0, 97, lead);
    square.skirt = 6;
    square.ampVel = 3;
    v.filterType = 0;
    v.cutoff = 110;
    knob(v.fmKnob, 0, 1, 0, 0, 24);
    vibrato(v, 66, 8, 40, 3);
    return v;
}

VoiceData resBrass()
{
    // A brass stack (operator 1 feeds back) whose modulator swells a little after the carrier,
    // a bright all-harmonic wave, and a resonance on the fourth harmonic, under a low-pass that
    // opens with the blow; harder playing is louder and brighter.
    VoiceData v = silentVoice(7, 5);
    const AmpEg brass = eg(16, 35, 40, 28, 99, 94, 90, 0);
    auto& m1 = ratioOp(v, 0, 0, 1, 0, 80, eg(24, 38, 42, 28, 99, 90, 84, 0));
    m1.ampVel = 4;
    fadeUpward(m1, 40);
    ratioOp(v, 1, 0, 1, 0, 95, brass).ampVel = 3;
    auto& body = ratioOp(v, 2, 1, 1, 0, 96, brass);
    body.skirt = 5;
    body.detune = 4;
    body.ampVel = 3;
    auto& res = ratioOp(v, 3, 5, 1, 0, 86, brass);
    res.bwRes = 3;
    res.ampVel = 3;
    // The bell's blare at 1.4 kHz and its edge at 5 kHz, which come up with velocity.
    formantOp(v, 4, 1400, 44, 84, brass).ampVel = 4;
    formantOp(v, 5, 5000, 52, 74, brass).ampVel = 5;
    v.filterType = 0;
    v.cutoff = 92;
    v.fegLevel[0] = 40;
    v.fegLevel[1] = 22;
    v.fegLevel[2] = 18;
    v.fegLevel[3] = 0;
    v.fegTime[0] = 28;
    v.fegTime[1] = 40;
    v.fegTime[2] = 45;
    v.fegTime[3] = 30;
    v.fegDepth = 40;
    v.fegDepthVel = 6;
    knob(v.fmKnob, 0, 1, 0, 0, 16);
    knob(v.formantKnob, 0, 2, 0, 4, 30);
    knob(v.formantKnob, 1, 2, 0, 5, 30);
    vibrato(v, 60, 5, 55, 2);
    return v;
}

VoiceData tinePiano()
{
    // The body: a sine struck with a modulator at the note; the tine: a modulator at 14 times
    // the note whose bright attack dies within a quarter second. Both modulators lose index
    // toward the top so that their sidebands stay below half the sample rate.
    VoiceData v = silentVoice(5);
    auto& bodyMod = ratioOp(v, 0, 0, 1, 0, 74, eg(0, 40, 50, 35, 99, 80, 0, 0));
    bodyMod.ampVel = 4;
    fadeUpward(bodyMod, 50);
    ratioOp(v, 1, 0, 1, 0, 99, eg(0, 52, 70, 38, 99, 92, 0, 0)).ampVel = 3;
    auto& tine = ratioOp(v, 2, 0, 14, 0, 68, eg(0, 32, 42, 30, 99, 60, 0, 0));
    tine.ampVel = 5;
    fadeUpward(tine, 99);
    auto& tineCarrier = ratioOp(v, 3, 0, 1, 0, 97, eg(0, 48, 66, 35, 99, 88, 0, 0));
    tineCarrier.ampVel = 3;
    tineCarrier.detune = 3;
    // A second body, detuned the other way: the slow chorus of a real electric piano.
    auto& second = ratioOp(v, 4, 0, 1, 0, 94, eg(0, 52, 70, 38, 99, 92, 0, 0));
    second.ampVel = 3;
    second.detune = -3;
    knob(v.fmKnob, 0, 1, 0, 0, 20);
    knob(v.fmKnob, 1, 1, 0, 2, 20);
    return v;
}

VoiceData formantBells()
{
    // Inharmonic bell partials (modulators at 3.5 and 2.76 times the note) and a high ringing
    // formant; long decays, index falling toward the top of the keyboard.
    VoiceData v = silentVoice(5);
    auto& m1 = ratioOp(v, 0, 0, 3, 50, 76, eg(0, 55, 62, 50, 99, 70, 0, 0));
    m1.ampVel = 3;
    fadeUpward(m1, 99);
    ratioOp(v, 1, 0, 1, 0, 99, eg(0, 60, 70, 55, 99, 95, 0, 0)).ampVel = 2;
    auto& m2 = ratioOp(v, 2, 0, 2, 76, 70, eg(0, 52, 60, 50, 99, 70, 0, 0));
    m2.ampVel = 3;
    fadeUpward(m2, 99);
    ratioOp(v, 3, 0, 2, 0, 88, eg(0, 56, 66, 50, 99, 88, 0, 0)).ampVel = 2;
    formantOp(v, 4, 4000, 20, 78, eg(0, 48, 58, 45, 99, 70, 0, 0)).ampVel = 3;
    knob(v.fmKnob, 0, 1, 0, 0, 20);
    knob(v.fmKnob, 1, 1, 0, 2, 20);
    knob(v.formantKnob, 0, 2, 0, 4, 40);
    return v;
}

VoiceData glassMarimba()
{
    VoiceData v = silentVoice(7);
    auto& m = ratioOp(v, 0, 0, 4, 0, 74, eg(0, 34, 48, 30, 99, 62, 0, 0));
    m.ampVel = 4;
    fadeUpward(m, 60);
    // Glass rings longer than wood: a slow decay that carries the loudness, so that the strike
    // itself stays low enough for chords.
    ratioOp(v, 1, 0, 1, 0, 99, eg(0, 56, 70, 40, 99, 96, 0, 0)).ampVel = 3;
    ratioOp(v, 2, 0, 4, 0, 80, eg(0, 38, 48, 32, 99, 55, 0, 0)).ampVel = 3; // the bar's fourth partial
    auto& click = ratioOp(v, 3, 0, 10, 0, 60, eg(0, 22, 30, 25, 99, 20, 0, 0));
    click.ampVel = 4;
    fadeUpward(click, 99);
    knob(v.fmKnob, 0, 1, 0, 0, 32);
    return v;
}

VoiceData formantClav()
{
    // A thin, bright pluck (an all-harmonic wave with a steep skirt, and a sine under a
    // modulator whose index falls faster than the level) with a nasal formant at 1.1 kHz; a
    // low-pass opens with velocity, so harder playing is louder and brighter, and the note dies
    // away while held, as a struck string does.
    VoiceData v = silentVoice(7, 5);
    const AmpEg pluck = eg(0, 40, 56, 16, 99, 86, 0, 0);
    auto& m1 = ratioOp(v, 0, 0, 1, 0, 82, eg(0, 32, 45, 16, 99, 70, 0, 0));
    m1.ampVel = 4;
    fadeUpward(m1, 50);
    ratioOp(v, 1, 0, 1, 0, 97, pluck).ampVel = 4;
    auto& wire = ratioOp(v, 2, 1, 1, 0, 99, pluck);
    wire.skirt = 6;
    wire.ampVel = 4;
    // The nasal resonance on the fourth harmonic (a res form restarts with the note, so it
    // meets the other operators alike on every strike), and the wire's edge, a formant at
    // 5.2 kHz.
    auto& nasal = ratioOp(v, 3, 5, 1, 0, 95, pluck);
    nasal.bwRes = 3;
    nasal.ampVel = 4;
    formantOp(v, 4, 5200, 40, 80, pluck).ampVel = 4;
    v.filterType = 2;
    v.cutoff = 78;
    v.fegLevel[0] = 50;
    v.fegLevel[1] = 30;
    v.fegLevel[2] = 20;
    v.fegLevel[3] = 20;
    v.fegTime[0] = 0;
    v.fegTime[1] = 38;
    v.fegTime[2] = 50;
    v.fegDepth = 63;
    v.fegDepthVel = 7;
    knob(v.formantKnob, 0, 2, 0, 4, 40);
    knob(v.formantKnob, 1, 1, 0, 4, 30);
    knob(v.fmKnob, 0, 1, 0, 0, 32);
    return v;
}

VoiceData formantOrgan()
{
    VoiceData v = silentVoice(0);
    const AmpEg organ = eg(0, 0, 0, 12);
    // Drawbars at 8', 4', 2 2/3', 2' and 1 1/3'.
    const int ratios[5] = {1, 2, 3, 4, 6};
    const int levels[5] = {97, 90, 82, 84, 74};
    for (int i = 0; i < 5; ++i)
        ratioOp(v, i, 0, ratios[i], 0, levels[i], organ);
    formantOp(v, 5, 880, 60, 66, organ); // the pipe's colour
    knob(v.formantKnob, 0, 2, 0, 5, 40);
    knob(v.formantKnob, 1, 1, 0, 5, 30);
    return v;
}

VoiceData fmBass()
{
    VoiceData v = silentVoice(7, 4);
    auto& mod = ratioOp(v, 0, 0, 1, 0, 84, eg(0, 35, 45, 25, 99, 70, 55, 0));
    mod.ampVel = 4;
    ratioOp(v, 1, 0, 1, 0, 97, eg(0, 45, 50, 25, 99, 92, 88, 0)).ampVel = 3;
    ratioOp(v, 2, 0, 1, 0, 82, eg(0, 45, 50, 25, 99, 90, 85, 0)).ampVel = 3;
    knob(v.fmKnob, 0, 1, 0, 0, 24);
    return v;
}

VoiceData formantBass()
{
    VoiceData v = silentVoice(0);
    const AmpEg bass = eg(0, 40, 50, 22, 99, 92, 86, 0);
    auto& body = ratioOp(v, 0, 1, 1, 0, 96, bass);
    body.skirt = 3;
    body.ampVel = 3;
    ratioOp(v, 1, 0, 1, 0, 90, bass).ampVel = 2;
    // The growl: formants at 440 Hz and 1.2 kHz, kept below the body, which they meet with a
    // phase of their own on every note.
    formantOp(v, 2, 440, 36, 80, eg(0, 34, 50, 22, 99, 92, 86, 0)).ampVel = 4;
    formantOp(v, 3, 1200, 40, 72, eg(0, 30, 45, 22, 99, 88, 80, 0)).ampVel = 4;
    knob(v.formantKnob, 0, 2, 0, 2, 40);
    knob(v.formantKnob, 1, 2, 0, 3, 40);
    knob(v.fmKnob, 0, 3, 0, 2, 40);
    return v;
}

VoiceData oddSubBass()
{
    VoiceData v = silentVoice(0);
    const AmpEg bass = eg(0, 40, 50, 22, 99, 95, 92, 0);
    // A sine on the note and the odd form an octave above it, whose partials (2, 6, 10 ...
    // times the note) the sine does not share (the odd form's polarity is new on every note).
    ratioOp(v, 0, 3, 2, 0, 90, bass).ampVel = 3;
    ratioOp(v, 1, 0, 1, 0, 97, bass).ampVel = 3;
    v.filterType = 0;
    v.cutoff = 80;
    v.resonance = 8;
    v.fegLevel[0] = 30;
    v.fegLevel[1] = 10;
    v.fegLevel[2] = 0;
    v.fegLevel[3] = 0;
    v.fegTime[0] = 0;
    v.fegTime[1] = 35;
    v.fegTime[2] = 40;
    v.fegDepth = 40;
    v.fegDepthVel = 5;
    return v;
}

VoiceData breathFlute()
{
    VoiceData v = silentVoice(0);
    const AmpEg blow = eg(22, 30, 30, 25, 99, 96, 94, 0);
    ratioOp(v, 0, 0, 1, 0, 96, blow).ampVel = 2;
    ratioOp(v, 1, 0, 2, 0, 76, blow).ampVel = 3;
    ratioOp(v, 2, 0, 3, 0, 66, blow).ampVel = 3;
    // Breath: a band that follows the note, an air noise high above, and a chiff at the start.
    auto& breath = noiseOp(v, 0, 1000, 26, 86, eg(12, 30, 40, 25, 99, 90, 86, 0));
    breath.mode = 1;
    breath.transpose = 12;
    breath.ampVel = 2;
    noiseOp(v, 1, 6000, 60, 90, eg(10, 30, 40, 25, 99, 90, 86, 0)).ampVel = 2;
    noiseOp(v, 2, 2600, 45, 84, eg(0, 25, 35, 20, 99, 50, 0, 0)).ampVel = 3;
    // The edge of the air stream on the lip: a wide, soft formant at 6 kHz.
    formantOp(v, 3, 6000, 46, 80, blow).ampVel = 3;
    knob(v.formantKnob, 0, 2, 1, 0, 30);
    knob(v.formantKnob, 1, 2, 1, 1, 30);
    knob(v.fmKnob, 0, 1, 1, 0, 30);
    knob(v.fmKnob, 1, 1, 1, 1, 30);
    vibrato(v, 60, 10, 50, 2);
    return v;
}

// The neutral starting point for editing: the default voice with one formant near 800 Hz and
// nothing else. It keeps no loudness trim, no velocity and no knob assignments, so it stands
// about 10 dB above the designed presets.
VoiceData initFormant()
{
    VoiceData v = silentVoice(0);
    auto& op = v.ops[0];
    op.form = 7;
    op.level = 99;
    op.skirt = 1;
    op.bwRes = 44;
    op.fixed = true;
    op.coarse = 16;
    op.fine = 110;
    op.eg = eg(0, 20, 20, 30);
    return v;
}

// Moves every carrier's level correction and every noise band's level by steps of 1.5 dB
// (positive: quieter), bringing a voice to the common loudness without touching its timbre:
// the correction acts on carriers only, so modulation indices stay as designed.
VoiceData trimmed(VoiceData v, int steps)
{
    for (int i = 0; i < 8; ++i)
    {
        v.carrierAtt[i] = std::clamp(v.carrierAtt[i] + steps, 0, 15);
        if (v.nops[i].level > 0 && !v.nops[i].fseq)
            v.nops[i].level = std::clamp(v.nops[i].level - 2 * steps, 1, 99);
    }
    return v;
}

struct PresetRow
{
    const char* file;
    const char* name;
    const char* category;
    const char* fseq; // empty: none
    const char* params;
    std::function<VoiceData()> voice;
    int trim; // carrier level correction in 1.5 dB steps: the common loudness
};

// The part parameters of each preset, as "id value" pairs in this order.
const std::vector<PresetRow>& presetRows()
{
    static const std::vector<PresetRow> rows = {
        {"p01_talking_formants", "Talking Formants", "Vo", "Pellicor",
         "fseq 1, rev_type 3, rev_send 0.18, var_type 0, volume 0.994", speechVoice, 2},
        {"p02_shoo_bee_doo", "Shoo Bee Doo", "Vo", "Shoo Bee Doo",
         "fseq 1, rev_type 6, rev_send 0.22, var_type 1, var_send 0.15, volume 0.835", speechVoice, 2},
        {"p03_uno_dos_tres", "Uno Dos Tres", "Vo", "Uno Dos Tres",
         "fseq 1, rev_type 3, rev_send 0.15, var_type 0, volume 0.957", speechVoice, 0},
        {"p04_robot_voice", "Robot Voice", "Vo", "I Am A Robot",
         "fseq 1, fseq_pitch 1, ins_type 7, ins_amount 0.35, ins_mix 0.7, rev_send 0.1, var_type 4, "
         "var_send 0.25, volume 1.0",
         robotVoice, 3},
        {"p05_vowel_choir", "Vowel Choir", "Vo", "Choir Ah",
         "attack 8, fseq 1, fseq_loop 2, fseq_lp_start 150, fseq_lp_end 301, fseq_pitch 1, "
         "fseq_speed 60, rev_type 2, rev_time 0.7, rev_send 0.35, var_type 4, var_depth 0.7, "
         "var_send 0.35, voices 24, volume 0.391",
         [] { return choirVoice(40, 50); }, 1},
        {"p06_high_choir", "High Choir", "Vo", "Choir Oo",
         "fseq 1, fseq_loop 2, fseq_lp_start 150, fseq_lp_end 301, fseq_pitch 1, fseq_speed 45, "
         "rev_type 2, rev_time 0.75, rev_send 0.4, var_type 4, var_send 0.35, voices 24, "
         "volume 0.416",
         [] { return choirVoice(42, 52); }, 0},
        {"p07_la_la_lead", "La La Lead", "Vo", "La La La",
         "fseq 1, mono 1, porta 1, porta_time 30, rev_send 0.2, var_type 9, var_rate 0.55, "
         "var_send 0.18, volume 0.707",
         singingLeadVoice, 2},
        // The loop points come from "Whisper Hey": Round without them would rock over the
        // first two frames only.
        {"p08_whisper_pad", "Whisper Pad", "Vo", "Whisper Hey",
         "fseq 1, fseq_loop 2, fseq_lp_start 189, fseq_lp_end 251, fseq_pitch 1, fseq_speed 50, "
         "rev_type 2, rev_time 0.8, rev_send 0.45, var_type 1, var_send 0.3, vn_balance 40, "
         "volume 0.85",
         whisperVoice, -2},
        {"p09_vowel_morph_pad", "Vowel Morph Pad", "Pd", "Ooh Aah",
         "fseq 1, fseq_loop 2, fseq_lp_start 0, fseq_lp_end 225, fseq_pitch 1, fseq_smooth 1, "
         "fseq_speed 25, rev_type 2, rev_time 0.8, rev_send 0.4, var_type 4, var_send 0.4, "
         "voices 24, volume 0.399",
         [] { return choirVoice(45, 55); }, 0},
        {"p10_yah_yah_riff", "Yah Yah Riff", "Sq", "Yah Yah",
         "fseq 1, fseq_loop 1, fseq_lp_start 0, fseq_lp_end 191, fseq_pitch 1, rev_send 0.12, "
         "var_type 8, var_rate 0.45, var_send 0.25",
         speechVoice, 6},
        {"p11_wah_bass", "Wah Bass", "Bs", "Wah Wah",
         "fseq 1, fseq_loop 1, fseq_lp_start 0, fseq_lp_end 159, fseq_pitch 1, fseq_speed 120, "
         "ins_type 2, ins_amount 0.35, ins_mix 0.6, mono 1, rev_send 0.05, var_type 0, "
         "volume 0.564",
         wahBassVoice, 6},
        {"p12_robot_talk_seq", "Robot Talk Seq", "Sq", "Robot Talk",
         "fseq 1, fseq_loop 1, fseq_lp_start 0, fseq_lp_end 111, fseq_pitch 1, fseq_speed 80, "
         "rev_send 0.1, var_type 10, var_depth 0.4, var_rate 0.5, var_send 0.25, volume 0.619",
         robotVoice, 4},
        {"p13_formant_strings", "Formant Strings", "Pd", "",
         "rev_type 2, rev_time 0.7, rev_send 0.35, var_type 5, var_send 0.4, voices 24, "
         "volume 0.6",
         formantStrings, 2},
        {"p14_glass_choir", "Glass Choir", "Pd", "",
         "rev_type 6, rev_time 0.8, rev_send 0.45, var_type 1, var_send 0.35, voices 24, "
         "volume 0.562",
         glassChoir, 3},
        {"p15_noise_wind", "Noise Wind", "Fx", "",
         "rev_type 7, rev_time 0.85, rev_send 0.5, var_type 3, var_depth 0.6, var_send 0.35, "
         "volume 0.802",
         noiseWind, 5},
        {"p16_resonant_sweep_pad", "Resonant Sweep Pad", "Pd", "",
         "filter 1, rev_type 2, rev_send 0.4, var_type 4, var_send 0.35, voices 16",
         resonantSweepPad, 6},
        {"p17_odd_pad", "Odd Pad", "Pd", "",
         "filter 1, rev_type 2, rev_send 0.35, var_type 1, var_send 0.4, volume 0.722", oddPad, 4},
        {"p18_formant_lead", "Formant Lead", "Ld", "",
         "at_dest 6, at_depth 40, mono 1, mw_dest 6, mw_depth 50, porta 1, porta_time 28, "
         "rev_send 0.18, var_type 9, var_rate 0.5, var_send 0.2, volume 0.845",
         formantLead, 4},
        {"p19_odd_square_lead", "Odd Square Lead", "Ld", "",
         "mono 1, porta 1, porta_time 20, rev_send 0.15, var_type 8, var_send 0.18, volume 1.0",
         oddSquareLead, 3},
        {"p20_res_brass", "Res Brass", "Ld", "",
         "filter 1, rev_send 0.25, var_type 4, var_send 0.25, voices 12, volume 0.815", resBrass, 1},
        {"p21_tine_piano", "Tine Piano", "Ky", "",
         "rev_send 0.2, var_type 6, var_depth 0.35, var_rate 0.35, var_send 0.6, voices 16, "
         "volume 0.51",
         tinePiano, 0},
        {"p22_formant_bells", "Formant Bells", "Ky", "",
         "rev_type 6, rev_time 0.75, rev_send 0.45, var_type 0, voices 24", formantBells, 2},
        {"p23_glass_marimba", "Glass Marimba", "Ky", "",
         "rev_type 3, rev_send 0.3, var_type 0, voices 16, volume 0.963", glassMarimba, 3},
        {"p24_formant_clav", "Formant Clav", "Ky", "",
         "ins_type 4, ins_amount 0.5, ins_mix 0.8, rev_send 0.12, var_type 0, voices 12, "
         "volume 1.0",
         formantClav, 1},
        {"p25_formant_organ", "Formant Organ", "Ky", "",
         "ins_type 6, ins_amount 0.8, ins_mix 1.0, rev_send 0.2, var_type 0, voices 24, "
         "volume 0.565",
         formantOrgan, 3},
        {"p26_fm_bass", "FM Bass", "Bs", "", "mono 1, rev_send 0.04, var_type 0, volume 0.82", fmBass, 1},
        {"p27_formant_bass", "Formant Bass", "Bs", "",
         "ins_type 2, ins_amount 0.2, ins_mix 0.5, mono 1, rev_send 0.03, var_type 0, "
         "volume 0.673",
         formantBass, 0},
        {"p28_odd_sub_bass", "Odd Sub Bass", "Bs", "",
         "filter 1, mono 1, rev_send 0.03, var_type 0, volume 0.877", oddSubBass, 3},
        {"p29_space_talk", "Space Talk", "Fx", "Synthesizer",
         "fseq 1, fseq_speed 70, rev_type 7, rev_time 0.9, rev_send 0.55, var_type 9, "
         "var_depth 0.6, var_rate 0.3, var_send 0.45, volume 0.924",
         speechVoice, 5},
        {"p30_formant_scratch", "Formant Scratch", "Fx", "One Two",
         "fseq 1, mw_dest 10, mw_depth 63, rev_send 0.15, var_type 0", speechVoice, 1},
        {"p31_breath_flute", "Breath Flute", "Ld", "",
         "mono 1, porta 1, porta_time 16, rev_type 3, rev_send 0.3, var_type 0, volume 0.82",
         breathFlute, 2},
        {"p32_init_formant", "Init Formant", "Ky", "", "rev_send 0.1, var_type 0", initFormant, 0},
    };
    return rows;
}

juce::NamedValueSet parseParams(const juce::String& text)
{
    juce::NamedValueSet params;
    for (const auto& item : juce::StringArray::fromTokens(text, ",", ""))
    {
        const auto pair = juce::StringArray::fromTokens(item.trim(), " ", "");
        const juce::String value = pair[1];
        params.set(pair[0], value.containsChar('.') ? juce::var(value.getDoubleValue())
                                                    : juce::var(value.getIntValue()));
    }
    return params;
}

// Drops from a voice object what the default voice already holds, so that a preset file shows
// the sound's own settings: the common keys that differ, and per operator its form, level,
// skirt and bandwidth (or the noise band's level and width), its envelope when it sounds, and
// any other key that differs.
juce::var pruneVoice(const juce::var& full)
{
    const juce::var defaults = qarv::zoxt::voiceToJson(VoiceData());
    auto* out = new juce::DynamicObject();
    juce::var result(out);
    for (const auto& p : full.getDynamicObject()->getProperties())
    {
        const auto key = p.name.toString();
        if (key == "ops" || key == "nops")
        {
            const bool voiced = key == "ops";
            juce::Array<juce::var> ops;
            for (int i = 0; i < 8; ++i)
            {
                const juce::var op = p.value[i];
                const juce::var def = defaults[p.name][i];
                auto* o = new juce::DynamicObject();
                const int level = op["level"];
                const bool sounds = level > 0 || static_cast<bool>(op["fseq"]);
                for (const auto& f : op.getDynamicObject()->getProperties())
                {
                    const auto k = f.name.toString();
                    const bool always = voiced ? (k == "form" || k == "level" || k == "skirt" || k == "bwRes")
                                               : (k == "level" || k == "bandwidth");
                    if (always || (k == "eg" && sounds)
                        || juce::JSON::toString(f.value, true) != juce::JSON::toString(def[f.name], true))
                        o->setProperty(f.name, f.value);
                }
                ops.add(juce::var(o));
            }
            out->setProperty(p.name, ops);
        }
        else if (key == "name" || key == "algorithm" || key == "feedback"
                 || juce::JSON::toString(p.value, true) != juce::JSON::toString(defaults[p.name], true))
        {
            out->setProperty(p.name, p.value);
        }
    }
    return result;
}

} // namespace

bool writePresets(const juce::File& resources)
{
    bool ok = true;
    for (const auto& row : presetRows())
    {
        qarv::zoxt::PresetData preset;
        preset.name = row.name;
        preset.category = row.category;
        preset.voice = trimmed(row.voice(), row.trim);
        preset.voice.name = preset.name.substring(0, 10).toStdString();
        preset.params = parseParams(row.params);
        preset.fseq = row.fseq;

        juce::var json = qarv::zoxt::presetToJson(preset);
        json.getDynamicObject()->setProperty("voice", pruneVoice(json["voice"]));

        // What the file holds must read back as the voice designed here.
        const auto back = qarv::zoxt::presetFromJson(json);
        if (juce::JSON::toString(qarv::zoxt::voiceToJson(back.voice), true)
            != juce::JSON::toString(qarv::zoxt::voiceToJson(preset.voice), true))
        {
            std::fprintf(stderr, "%s: the pruned voice does not read back\n", row.file);
            ok = false;
        }
        ok = writeJsonFile(json, resources.getChildFile(juce::String(row.file) + ".json")) && ok;
        std::printf("%s: %s\n", row.file, row.name);
    }
    return ok;
}

} // namespace factory
