// The 32 factory presets, built from the model's own voice records. Names, categories,
// sequences and part parameters follow the factory table; each voice is designed here.
//
// Voice design notes (engine units): a voiced operator's level and envelope levels are 0.75 dB
// a step below 99; envelope times run from 0 (6 ms) through 30 (0.17 s) and 50 (1.6 s) to 70
// (15 s) for a full 96 dB segment; fixed frequencies are 440 Hz * 2^(coarse - 16 + fine / 128);
// the frmt form puts a formant at the operator frequency, pulsed at the note's pitch, and its
// bwRes narrows (low) or widens (high) it; carrierAtt takes 1.5 dB a step off a carrier.

#include "FactoryContent.h"

#include "PresetLibrary.h"
#include "VoiceData.h"
#include "VoiceJson.h"

#include <cstdio>
#include <functional>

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

VoicedOp& ratioOp(VoiceData& v, int i, int form, int coarse, int fine, int level, const AmpEg& e)
{
    auto& op = v.ops[i];
    op.form = form;
    op.fixed = false;
    op.coarse = coarse;
    op.fine = fine;
    op.level = level;
    op.eg = e;
    return op;
}

VoicedOp& formantOp(VoiceData& v, int i, int coarse, int fine, int bwRes, int level, const AmpEg& e)
{
    auto& op = v.ops[i];
    op.form = 7;
    op.fixed = true;
    op.coarse = coarse;
    op.fine = fine;
    op.skirt = 1;
    op.bwRes = bwRes;
    op.level = level;
    op.eg = e;
    return op;
}

UnvoicedOp& noiseOp(VoiceData& v, int i, int coarse, int fine, int bandwidth, int level, const AmpEg& e)
{
    auto& op = v.nops[i];
    op.coarse = coarse;
    op.fine = fine;
    op.bandwidth = bandwidth;
    op.level = level;
    op.eg = e;
    return op;
}

// The eight voiced operators as formants following the sequence's eight tracks, and the eight
// noise bands following its unvoiced tracks: the voice of every talking and singing preset.
VoiceData sequenceVoice(const AmpEg& voicedEg, const AmpEg& noiseEg, int bwRes, int attenuation)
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
        v.carrierAtt[i] = attenuation;
        auto& nop = v.nops[i];
        nop.bandwidth = 40;
        nop.level = 99;
        nop.eg = noiseEg;
        nop.fseq = true;
    }
    return v;
}

void vibrato(VoiceData& v, int speed, int depth, int delay, int sensitivity)
{
    v.lfo1Wave = 4; // sine
    v.lfo1Speed = speed;
    v.lfo1Pmd = depth;
    v.lfo1Delay = delay;
    for (auto& op : v.ops)
        op.pitchMod = sensitivity;
}

// ---- the voices -------------------------------------------------------------------------

VoiceData talkingVoice()
{
    return sequenceVoice(eg(0, 20, 20, 30), eg(0, 20, 20, 25), 40, 6);
}

VoiceData choirVoice(int attack, int release)
{
    VoiceData v = sequenceVoice(eg(attack, 20, 20, release), eg(attack, 20, 20, release), 36, 2);
    vibrato(v, 62, 6, 45, 3);
    return v;
}

VoiceData robotVoice()
{
    // Narrow, ringing formants and short releases: a metallic, clipped speech.
    VoiceData v = sequenceVoice(eg(0, 20, 20, 18), eg(0, 20, 20, 15), 22, 7);
    for (auto& op : v.ops)
        op.skirt = 4;
    return v;
}

VoiceData whisperVoice()
{
    VoiceData v = sequenceVoice(eg(40, 20, 20, 50), eg(35, 20, 20, 50), 50, 4);
    for (auto& nop : v.nops)
        nop.bandwidth = 55;
    return v;
}

VoiceData wahBassVoice()
{
    VoiceData v = sequenceVoice(eg(0, 20, 20, 20), eg(0, 20, 20, 20), 44, 6);
    // Operator 8 leaves the sequence for a solid fundamental under the wah formants.
    auto& body = ratioOp(v, 7, 1, 1, 0, 86, eg(0, 40, 50, 20, 99, 92, 88, 0));
    body.fseq = false;
    body.skirt = 3;
    for (auto& nop : v.nops)
        nop.level = 0, nop.fseq = false;
    return v;
}

VoiceData formantStrings()
{
    VoiceData v = silentVoice(0);
    const AmpEg slow = eg(45, 30, 30, 48);
    ratioOp(v, 0, 1, 1, 0, 92, slow).detune = 4;
    ratioOp(v, 1, 1, 1, 0, 92, slow).detune = -4;
    ratioOp(v, 2, 2, 2, 0, 80, slow).detune = 2;
    formantOp(v, 3, 15, 40, 52, 78, slow); // a violin-body resonance near 550 Hz
    formantOp(v, 4, 17, 42, 56, 72, slow); // and near 1.1 kHz
    for (int i = 0; i < 5; ++i)
        v.carrierAtt[i] = 4;
    vibrato(v, 60, 10, 50, 2);
    return v;
}

VoiceData glassChoir()
{
    VoiceData v = silentVoice(0);
    const AmpEg pad = eg(38, 30, 30, 50);
    formantOp(v, 0, 14, 60, 40, 99, pad); // "oo": 300 Hz
    formantOp(v, 1, 15, 115, 40, 90, pad); // 870 Hz
    formantOp(v, 2, 18, 45, 46, 76, pad); // 2.2 kHz
    ratioOp(v, 3, 0, 4, 0, 72, eg(30, 45, 40, 50, 99, 85, 80, 0)); // glassy partial
    ratioOp(v, 4, 0, 1, 0, 80, pad);
    for (int i = 0; i < 5; ++i)
        v.carrierAtt[i] = 5;
    vibrato(v, 58, 5, 40, 3);
    return v;
}

VoiceData noiseWind()
{
    VoiceData v = silentVoice(0);
    const AmpEg gust = eg(50, 40, 40, 55, 99, 90, 85, 0);
    const int centres[4][2] = {{13, 60}, {14, 90}, {16, 20}, {17, 70}}; // 190 Hz .. 1.3 kHz
    for (int i = 0; i < 4; ++i)
    {
        auto& nop = noiseOp(v, i, centres[i][0], centres[i][1], 24 + 6 * i, 92 - 3 * i, gust);
        nop.freqMod = 5 - i;
        nop.ampMod = 3;
        nop.resonance = i == 1 ? 4 : 0;
    }
    noiseOp(v, 4, 19, 0, 50, 70, gust).freqMod = 3; // the hiss above
    v.lfo1Wave = 5; // sample and hold: gusts
    v.lfo1Speed = 18;
    v.lfo1Fmd = 40;
    v.lfo1Amd = 30;
    return v;
}

VoiceData resonantSweepPad()
{
    VoiceData v = silentVoice(0);
    const AmpEg pad = eg(40, 30, 30, 50);
    ratioOp(v, 0, 5, 1, 0, 95, pad).bwRes = 4;
    ratioOp(v, 1, 6, 1, 0, 88, pad).bwRes = 7;
    ratioOp(v, 2, 1, 1, 0, 80, pad).detune = 5;
    for (int i = 0; i < 3; ++i)
        v.carrierAtt[i] = 4;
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
    return v;
}

VoiceData oddPad()
{
    VoiceData v = silentVoice(0);
    const AmpEg pad = eg(42, 30, 30, 50);
    ratioOp(v, 0, 3, 1, 0, 94, pad).detune = 3;
    ratioOp(v, 1, 4, 1, 0, 88, pad).detune = -3;
    ratioOp(v, 2, 3, 2, 0, 74, pad);
    for (int i = 0; i < 3; ++i)
        v.carrierAtt[i] = 5;
    v.filterType = 2; // LPF12
    v.cutoff = 88;
    v.lfo2Speed = 25;
    v.lfo2FilterDepth = 15;
    return v;
}

VoiceData formantLead()
{
    VoiceData v = silentVoice(0);
    const AmpEg lead = eg(0, 30, 30, 28, 99, 95, 92, 0);
    ratioOp(v, 0, 1, 1, 0, 92, lead).skirt = 2;
    formantOp(v, 1, 15, 100, 40, 90, lead); // 800 Hz
    formantOp(v, 2, 16, 72, 44, 84, lead);  // 1.2 kHz
    formantOp(v, 3, 18, 30, 48, 70, lead);  // 2.6 kHz
    for (int i = 0; i < 4; ++i)
        v.carrierAtt[i] = 4;
    v.formantKnob[0] = {2, 0, 1, 40};
    v.formantKnob[1] = {2, 0, 2, 30};
    vibrato(v, 64, 8, 35, 3);
    return v;
}

VoiceData oddSquareLead()
{
    VoiceData v = silentVoice(0);
    const AmpEg lead = eg(0, 30, 30, 25, 99, 96, 94, 0);
    ratioOp(v, 0, 3, 1, 0, 96, lead);
    ratioOp(v, 1, 4, 1, 0, 84, lead).detune = 6;
    ratioOp(v, 2, 0, 1, 0, 80, lead);
    for (int i = 0; i < 3; ++i)
        v.carrierAtt[i] = 4;
    vibrato(v, 66, 8, 40, 3);
    return v;
}

VoiceData resBrass()
{
    VoiceData v = silentVoice(0);
    const AmpEg brass = eg(18, 35, 40, 28, 99, 94, 90, 0);
    ratioOp(v, 0, 1, 1, 0, 96, brass).skirt = 1;
    ratioOp(v, 1, 5, 1, 0, 86, brass).bwRes = 3;
    ratioOp(v, 2, 1, 1, 0, 86, brass).detune = 5;
    for (int i = 0; i < 3; ++i)
        v.carrierAtt[i] = 4;
    v.filterType = 0;
    v.cutoff = 62;
    v.resonance = 10;
    v.fegLevel[0] = 50;
    v.fegLevel[1] = 30;
    v.fegLevel[2] = 25;
    v.fegLevel[3] = 0;
    v.fegTime[0] = 30;
    v.fegTime[1] = 40;
    v.fegTime[2] = 45;
    v.fegTime[3] = 30;
    v.fegDepth = 45;
    v.keyScaleDepth = 20;
    vibrato(v, 60, 5, 55, 2);
    return v;
}

VoiceData tinePiano()
{
    // Algorithm 8: operator 1 modulates operator 2; the others are carriers.
    VoiceData v = silentVoice(7);
    ratioOp(v, 0, 0, 14, 0, 72, eg(0, 38, 45, 35, 99, 60, 0, 0)); // the tine's bright attack
    ratioOp(v, 1, 0, 1, 0, 96, eg(0, 50, 62, 38, 99, 82, 0, 0));
    ratioOp(v, 2, 0, 1, 0, 84, eg(0, 55, 64, 38, 99, 80, 0, 0)).detune = 3;
    ratioOp(v, 3, 0, 2, 0, 62, eg(0, 45, 55, 35, 99, 70, 0, 0));
    v.ops[1].ampVel = 3;
    v.ops[0].ampVel = 5;
    for (int i = 1; i < 4; ++i)
        v.carrierAtt[i] = 4;
    return v;
}

VoiceData formantBells()
{
    VoiceData v = silentVoice(7);
    ratioOp(v, 0, 0, 3, 50, 78, eg(0, 55, 62, 50, 99, 70, 0, 0)); // 3.5: inharmonic sidebands
    ratioOp(v, 1, 0, 1, 0, 96, eg(0, 60, 66, 55, 99, 85, 0, 0));
    ratioOp(v, 2, 0, 2, 76, 70, eg(0, 52, 60, 50, 99, 70, 0, 0)); // 2.76, a bell partial
    formantOp(v, 3, 19, 40, 20, 62, eg(0, 45, 55, 45, 99, 60, 0, 0)); // a high shimmer
    ratioOp(v, 4, 0, 5, 40, 58, eg(0, 45, 55, 45, 99, 60, 0, 0)); // 5.4
    for (int i = 1; i < 5; ++i)
        v.carrierAtt[i] = 5;
    return v;
}

VoiceData glassMarimba()
{
    VoiceData v = silentVoice(7);
    ratioOp(v, 0, 0, 4, 0, 74, eg(0, 30, 40, 30, 99, 40, 0, 0));
    ratioOp(v, 1, 0, 1, 0, 97, eg(0, 45, 52, 35, 99, 55, 0, 0));
    ratioOp(v, 2, 0, 4, 0, 70, eg(0, 30, 40, 30, 99, 40, 0, 0)); // the bar's fourth partial
    ratioOp(v, 3, 0, 10, 0, 56, eg(0, 22, 30, 25, 99, 20, 0, 0));
    for (int i = 1; i < 4; ++i)
        v.carrierAtt[i] = 3;
    v.ops[1].ampVel = 3;
    return v;
}

VoiceData formantClav()
{
    VoiceData v = silentVoice(0);
    const AmpEg pluck = eg(0, 35, 50, 18, 99, 80, 60, 0);
    ratioOp(v, 0, 2, 1, 0, 95, pluck).skirt = 2;
    ratioOp(v, 1, 4, 2, 0, 82, pluck);
    formantOp(v, 2, 17, 40, 30, 84, pluck); // a nasal 1.1 kHz
    for (int i = 0; i < 3; ++i)
        v.carrierAtt[i] = 4;
    v.ops[0].ampVel = 4;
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
    {
        ratioOp(v, i, 0, ratios[i], 0, levels[i], organ);
        v.carrierAtt[i] = 6;
    }
    formantOp(v, 5, 17, 0, 60, 66, organ); // the key click's colour, 880 Hz
    v.carrierAtt[5] = 6;
    return v;
}

VoiceData fmBass()
{
    VoiceData v = silentVoice(7, 4);
    ratioOp(v, 0, 0, 1, 0, 86, eg(0, 35, 45, 25, 99, 70, 55, 0));
    ratioOp(v, 1, 0, 1, 0, 97, eg(0, 45, 50, 25, 99, 92, 88, 0));
    ratioOp(v, 2, 0, 1, 0, 80, eg(0, 45, 50, 25, 99, 90, 85, 0));
    v.carrierAtt[1] = 3;
    v.carrierAtt[2] = 3;
    return v;
}

VoiceData formantBass()
{
    VoiceData v = silentVoice(0);
    const AmpEg bass = eg(0, 40, 50, 22, 99, 92, 86, 0);
    ratioOp(v, 0, 1, 1, 0, 96, bass).skirt = 3;
    ratioOp(v, 1, 0, 1, 0, 92, bass);
    formantOp(v, 2, 15, 0, 36, 80, eg(0, 30, 45, 22, 99, 80, 60, 0)); // 440 Hz growl
    for (int i = 0; i < 3; ++i)
        v.carrierAtt[i] = 4;
    return v;
}

VoiceData oddSubBass()
{
    VoiceData v = silentVoice(0);
    const AmpEg bass = eg(0, 40, 50, 22, 99, 95, 92, 0);
    ratioOp(v, 0, 3, 1, 0, 94, bass);
    ratioOp(v, 1, 0, 1, 0, 96, bass);
    v.carrierAtt[0] = 4;
    v.carrierAtt[1] = 4;
    v.filterType = 0;
    v.cutoff = 72;
    v.resonance = 8;
    return v;
}

VoiceData breathFlute()
{
    VoiceData v = silentVoice(0);
    const AmpEg blow = eg(22, 30, 30, 25, 99, 96, 94, 0);
    ratioOp(v, 0, 0, 1, 0, 96, blow);
    ratioOp(v, 1, 0, 2, 0, 74, blow);
    ratioOp(v, 2, 0, 3, 0, 62, blow);
    for (int i = 0; i < 3; ++i)
        v.carrierAtt[i] = 3;
    // Breath: a noise band that follows the note.
    auto& breath = noiseOp(v, 0, 19, 0, 22, 70, eg(12, 30, 40, 25, 99, 80, 72, 0));
    breath.mode = 1;
    breath.transpose = 12;
    auto& chiff = noiseOp(v, 1, 19, 60, 45, 66, eg(0, 25, 35, 20, 99, 50, 0, 0));
    chiff.mode = 0;
    vibrato(v, 60, 10, 50, 2);
    return v;
}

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

struct PresetRow
{
    const char* file;
    const char* name;
    const char* category;
    const char* fseq; // empty: none
    const char* params;
    std::function<VoiceData()> voice;
};

// The part parameters of each preset, as "id value" pairs in this order.
const std::vector<PresetRow>& presetRows()
{
    static const std::vector<PresetRow> rows = {
        {"p01_talking_formants", "Talking Formants", "Vo", "Pellicor",
         "fseq 1, rev_type 3, rev_send 0.18, var_type 0, volume 0.994", talkingVoice},
        {"p02_shoo_bee_doo", "Shoo Bee Doo", "Vo", "Shoo Bee Doo",
         "fseq 1, rev_type 6, rev_send 0.22, var_type 1, var_send 0.15, volume 0.835", talkingVoice},
        {"p03_uno_dos_tres", "Uno Dos Tres", "Vo", "Uno Dos Tres",
         "fseq 1, rev_type 3, rev_send 0.15, var_type 0, volume 0.957", talkingVoice},
        {"p04_robot_voice", "Robot Voice", "Vo", "I Am A Robot",
         "fseq 1, fseq_pitch 1, ins_type 7, ins_amount 0.35, ins_mix 0.7, rev_send 0.1, var_type 4, "
         "var_send 0.25, volume 1.0",
         robotVoice},
        {"p05_vowel_choir", "Vowel Choir", "Vo", "Choir Ah",
         "attack 8, fseq 1, fseq_loop 2, fseq_lp_start 150, fseq_lp_end 301, fseq_pitch 1, "
         "fseq_speed 60, rev_type 2, rev_time 0.7, rev_send 0.35, var_type 4, var_depth 0.7, "
         "var_send 0.35, voices 24, volume 0.391",
         [] { return choirVoice(40, 50); }},
        {"p06_high_choir", "High Choir", "Vo", "Choir Oo",
         "fseq 1, fseq_loop 2, fseq_lp_start 150, fseq_lp_end 301, fseq_pitch 1, fseq_speed 45, "
         "rev_type 2, rev_time 0.75, rev_send 0.4, var_type 4, var_send 0.35, voices 24, "
         "volume 0.416",
         [] { return choirVoice(42, 52); }},
        {"p07_la_la_lead", "La La Lead", "Vo", "La La La",
         "fseq 1, mono 1, porta 1, porta_time 30, rev_send 0.2, var_type 9, var_rate 0.55, "
         "var_send 0.18, volume 0.707",
         talkingVoice},
        // The loop points come from "Whisper Hey": Round without them would rock over the
        // first two frames only.
        {"p08_whisper_pad", "Whisper Pad", "Vo", "Whisper Hey",
         "fseq 1, fseq_loop 2, fseq_lp_start 189, fseq_lp_end 251, fseq_pitch 1, fseq_speed 50, "
         "rev_type 2, rev_time 0.8, rev_send 0.45, var_type 1, var_send 0.3, vn_balance 40, "
         "volume 0.85",
         whisperVoice},
        {"p09_vowel_morph_pad", "Vowel Morph Pad", "Pd", "Ooh Aah",
         "fseq 1, fseq_loop 2, fseq_lp_start 0, fseq_lp_end 225, fseq_pitch 1, fseq_smooth 1, "
         "fseq_speed 25, rev_type 2, rev_time 0.8, rev_send 0.4, var_type 4, var_send 0.4, "
         "voices 24, volume 0.399",
         [] { return choirVoice(45, 55); }},
        {"p10_yah_yah_riff", "Yah Yah Riff", "Sq", "Yah Yah",
         "fseq 1, fseq_loop 1, fseq_lp_start 0, fseq_lp_end 191, fseq_pitch 1, rev_send 0.12, "
         "var_type 8, var_rate 0.45, var_send 0.25",
         talkingVoice},
        {"p11_wah_bass", "Wah Bass", "Bs", "Wah Wah",
         "fseq 1, fseq_loop 1, fseq_lp_start 0, fseq_lp_end 159, fseq_pitch 1, fseq_speed 120, "
         "ins_type 2, ins_amount 0.35, ins_mix 0.6, mono 1, rev_send 0.05, var_type 0, "
         "volume 0.564",
         wahBassVoice},
        {"p12_robot_talk_seq", "Robot Talk Seq", "Sq", "Robot Talk",
         "fseq 1, fseq_loop 1, fseq_lp_start 0, fseq_lp_end 111, fseq_pitch 1, fseq_speed 80, "
         "rev_send 0.1, var_type 10, var_depth 0.4, var_rate 0.5, var_send 0.25, volume 0.619",
         robotVoice},
        {"p13_formant_strings", "Formant Strings", "Pd", "",
         "rev_type 2, rev_time 0.7, rev_send 0.35, var_type 5, var_send 0.4, voices 24, "
         "volume 0.6",
         formantStrings},
        {"p14_glass_choir", "Glass Choir", "Pd", "",
         "rev_type 6, rev_time 0.8, rev_send 0.45, var_type 1, var_send 0.35, voices 24, "
         "volume 0.562",
         glassChoir},
        {"p15_noise_wind", "Noise Wind", "Fx", "",
         "rev_type 7, rev_time 0.85, rev_send 0.5, var_type 3, var_depth 0.6, var_send 0.35, "
         "volume 0.802",
         noiseWind},
        {"p16_resonant_sweep_pad", "Resonant Sweep Pad", "Pd", "",
         "filter 1, rev_type 2, rev_send 0.4, var_type 4, var_send 0.35, voices 16",
         resonantSweepPad},
        {"p17_odd_pad", "Odd Pad", "Pd", "",
         "filter 1, rev_type 2, rev_send 0.35, var_type 1, var_send 0.4, volume 0.722", oddPad},
        {"p18_formant_lead", "Formant Lead", "Ld", "",
         "at_dest 6, at_depth 40, mono 1, mw_dest 6, mw_depth 50, porta 1, porta_time 28, "
         "rev_send 0.18, var_type 9, var_rate 0.5, var_send 0.2, volume 0.845",
         formantLead},
        {"p19_odd_square_lead", "Odd Square Lead", "Ld", "",
         "mono 1, porta 1, porta_time 20, rev_send 0.15, var_type 8, var_send 0.18, volume 1.0",
         oddSquareLead},
        {"p20_res_brass", "Res Brass", "Ld", "",
         "filter 1, rev_send 0.25, var_type 4, var_send 0.25, voices 12, volume 0.815", resBrass},
        {"p21_tine_piano", "Tine Piano", "Ky", "",
         "rev_send 0.2, var_type 6, var_depth 0.35, var_rate 0.35, var_send 0.6, voices 16, "
         "volume 0.51",
         tinePiano},
        {"p22_formant_bells", "Formant Bells", "Ky", "",
         "rev_type 6, rev_time 0.75, rev_send 0.45, var_type 0, voices 24", formantBells},
        {"p23_glass_marimba", "Glass Marimba", "Ky", "",
         "rev_type 3, rev_send 0.3, var_type 0, voices 16, volume 0.963", glassMarimba},
        {"p24_formant_clav", "Formant Clav", "Ky", "",
         "ins_type 4, ins_amount 0.5, ins_mix 0.8, rev_send 0.12, var_type 0, voices 12, "
         "volume 1.0",
         formantClav},
        {"p25_formant_organ", "Formant Organ", "Ky", "",
         "ins_type 6, ins_amount 0.8, ins_mix 1.0, rev_send 0.2, var_type 0, voices 24, "
         "volume 0.565",
         formantOrgan},
        {"p26_fm_bass", "FM Bass", "Bs", "", "mono 1, rev_send 0.04, var_type 0, volume 0.82", fmBass},
        {"p27_formant_bass", "Formant Bass", "Bs", "",
         "ins_type 2, ins_amount 0.2, ins_mix 0.5, mono 1, rev_send 0.03, var_type 0, "
         "volume 0.673",
         formantBass},
        {"p28_odd_sub_bass", "Odd Sub Bass", "Bs", "",
         "filter 1, mono 1, rev_send 0.03, var_type 0, volume 0.877", oddSubBass},
        {"p29_space_talk", "Space Talk", "Fx", "Synthesizer",
         "fseq 1, fseq_speed 70, rev_type 7, rev_time 0.9, rev_send 0.55, var_type 9, "
         "var_depth 0.6, var_rate 0.3, var_send 0.45, volume 0.924",
         talkingVoice},
        {"p30_formant_scratch", "Formant Scratch", "Fx", "One Two",
         "fseq 1, mw_dest 10, mw_depth 63, rev_send 0.15, var_type 0", talkingVoice},
        {"p31_breath_flute", "Breath Flute", "Ld", "",
         "mono 1, porta 1, porta_time 16, rev_type 3, rev_send 0.3, var_type 0, volume 0.82",
         breathFlute},
        {"p32_init_formant", "Init Formant", "Ky", "", "rev_send 0.1, var_type 0", initFormant},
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
        preset.voice = row.voice();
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
