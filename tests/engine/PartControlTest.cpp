#include "DspMath.h"
#include "PartRig.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qarv::zoxt;
using part_rig::prepareDry;
using part_rig::renderVoices;

namespace
{

TEST(PartControl, KnobMatrixSlots)
{
    KnobSlot slots[5] = {
        {1, 0, 2, 32},  // level of voiced 3: 24 dB per unit
        {2, 1, 9, -16}, // frequency of unvoiced 8 (operator clamped): 12 semitones per unit
        {3, 0, 0, 63},  // width of voiced 1, depth clamped to 2 units
        {0, 0, 4, 63},  // off
        {1, 0, 2, 16},  // adds to the first slot
    };
    KnobOffsets offsets;
    applyKnobMatrix(offsets, slots, 1.0f);
    EXPECT_FLOAT_EQ(offsets.level[0][2], 24.0f + 12.0f);
    EXPECT_FLOAT_EQ(offsets.frequency[1][7], -6.0f);
    EXPECT_FLOAT_EQ(offsets.width[0][0], 24.0f * 63.0f / 32.0f);
    EXPECT_FLOAT_EQ(offsets.level[0][4], 0.0f);

    KnobOffsets half;
    applyKnobMatrix(half, slots, -0.5f);
    EXPECT_FLOAT_EQ(half.level[0][2], -18.0f);

    KnobOffsets none;
    applyKnobMatrix(none, slots, 0.00005f);
    EXPECT_FLOAT_EQ(none.level[0][2], 0.0f);
}

// Depths are fractions, not integer quotients: a voice LFO amplitude depth of 50 of 99 swings
// an operator with amplitude sensitivity 7 by about 12 dB (8 * 1.5 dB * 2 * 50/99).
TEST(PartControl, LfoAmplitudeDepthIsFractional)
{
    Part part;
    prepareDry(part);
    VoiceData voice;
    voice.ops[0].level = 70;
    voice.ops[0].ampMod = 7;
    voice.lfo1Amd = 50;
    voice.lfo1Wave = 0; // triangle
    voice.lfo1Speed = 40;
    part.noteOn(69, 127, voice, part.partParams);
    const std::vector<float> out = renderVoices(part, voice, 96000);
    // Peak of each 10 ms window over the second half.
    float lo = 1e9f, hi = 0.0f;
    for (size_t start = 48000; start + 480 <= out.size(); start += 480)
    {
        float peak = 0.0f;
        for (size_t i = start; i < start + 480; ++i)
            peak = std::max(peak, std::fabs(out[i]));
        lo = std::min(lo, peak);
        hi = std::max(hi, peak);
    }
    EXPECT_NEAR(measure::toDb(hi / lo), 8.0 * 1.5 * 2.0 * 50.0 / 99.0, 0.6);
}

// V/N balance: +32 halves the voiced sum, -32 the noise sum; solo modes mute one side.
TEST(PartControl, BalanceAndSolo)
{
    struct Case
    {
        int balance;
        int solo;
        float voicedGain;
        float noiseGain;
    };
    const Case cases[] = {
        {0, 0, 1.0f, 1.0f},  {32, 0, 0.5f, 1.0f}, {-32, 0, 1.0f, 0.5f},
        {64, 0, 0.0f, 1.0f}, {0, 1, 1.0f, 0.0f},  {-16, 2, 0.0f, 0.75f},
    };
    for (const Case& c : cases)
    {
        Part part;
        prepareDry(part);
        part.partParams.vnBalance = c.balance;
        part.partParams.solo = c.solo;
        const VoiceData voice;
        part.noteOn(60, 100, voice, part.partParams);
        renderVoices(part, voice, 16);
        EXPECT_FLOAT_EQ(part.voices[0].voicedGain, c.voicedGain) << c.balance << " " << c.solo;
        EXPECT_FLOAT_EQ(part.voices[0].noiseGain, c.noiseGain) << c.balance << " " << c.solo;
    }
}

// The cutoff adds the part and voice settings and a fractional key scaling.
TEST(PartControl, CutoffKeyScalingAndResonance)
{
    Part part;
    prepareDry(part);
    part.partParams.filter = true;
    part.partParams.cutoff = -10;
    part.partParams.resonance = 5;
    VoiceData voice;
    voice.cutoff = 100;
    voice.keyScaleBreak = 60;
    voice.keyScaleDepth = 5;
    voice.resonance = 20;
    voice.resVel = 7;
    part.noteOn(72, 127, voice, part.partParams);
    renderVoices(part, voice, 16);
    const double c = 90.0 + 12.0 * 5.0 / 64.0;
    EXPECT_NEAR(part.voices[0].cutoffHz, 17.4 * std::pow(2.0, c / 12.0), 0.01);
    // floor(7 * 4.2857146 * 0.5 + 0.5) = 15.
    EXPECT_EQ(part.voices[0].resonance, 15 + 20 + 5);
}

// Unvoiced operator frequency modes: linkFO follows the note, linkFF follows a formant-form
// voiced operator and falls back to the fixed frequency otherwise.
TEST(PartControl, UnvoicedFrequencyModes)
{
    const auto centreFor = [](int mode, int voicedForm)
    {
        Part part;
        prepareDry(part);
        VoiceData voice;
        voice.ops[2].form = voicedForm;
        voice.ops[2].level = 80;
        voice.ops[2].fixed = true;
        voice.ops[2].coarse = 18; // 1760 Hz
        voice.nops[2].level = 80;
        voice.nops[2].mode = mode;
        voice.nops[2].coarse = 17; // 880 Hz
        part.noteOn(57, 127, voice, part.partParams);
        renderVoices(part, voice, 16);
        return part.voices[0].unvoicedFreq[2];
    };
    EXPECT_NEAR(centreFor(1, 7), 220.0f, 0.01f);
    EXPECT_NEAR(centreFor(2, 7), 1760.0f, 0.01f);
    EXPECT_NEAR(centreFor(2, 5), 880.0f, 0.01f);
    EXPECT_NEAR(centreFor(0, 7), 880.0f, 0.01f);
}

// The control step's frequency and level targets of voiced and unvoiced operator 1, each
// setting compared with the same note without it (semitones and dB, worked out here from the
// settings with the library's exp2, not the engine's).
TEST(PartControl, OperatorTargetsFollowTheirSettings)
{
    struct Targets
    {
        double voicedHz, voicedDb, unvoicedHz, unvoicedDb;
    };
    const auto targetsOf = [](const VoiceData& voice, int key, int velocity, auto&& setUp)
    {
        Part part;
        prepareDry(part);
        setUp(part);
        part.noteOn(key, velocity, voice, part.partParams);
        renderVoices(part, voice, 24000); // envelopes at their sustain
        PartVoice& v = part.voices[0];
        part.updateVoiceControl(v, voice, nullptr, part.partParams, 16.0f / 48000.0f);
        const auto db = [&v](int i)
        { return 20.0 * std::log10(static_cast<double>(v.opGain[i] + 16.0f * v.opGainStep[i])); };
        return Targets{v.voicedFreq[0], db(0), v.unvoicedFreq[0], db(8)};
    };
    struct Case
    {
        const char* name;
        int key, velocity;
        double semitones, voicedDb, unvoicedDb; // expected changes
        void (*editVoice)(VoiceData&);
        void (*editPart)(Part&);
    };
    const auto noPart = [](Part&) {};
    const double vel64 = 64.0 / 127.0 - 1.0;
    const Case cases[] = {
        {"fixed: frequency velocity 7 at velocity 64", 60, 64,
         12.0 * 7 * 0.0714285821 * vel64, 0.0, 0.0,
         [](VoiceData& v) { v.ops[0].freqVel = 7; }, noPart},
        {"fixed: note scale 99 one octave up", 72, 127, 12.0, 0.0, 0.0,
         [](VoiceData& v)
         {
             v.ops[0].noteScale = 99;
             v.nops[0].noteScale = 99;
         },
         noPart},
        {"fixed: frequency bias 7 by the wheel", 60, 127, 12.0, 0.0, 0.0,
         [](VoiceData& v)
         {
             v.ops[0].freqBias = 7;
             v.nops[0].freqBias = 7;
         },
         [](Part& p)
         {
             p.partParams.mwDest = 11;
             p.partParams.mwDepth = 63;
             p.modWheel = 1.0f;
         }},
        {"amp EG bias 2 by aftertouch", 60, 127, 0.0, 2 * 3.4285717, 2 * 3.4285717,
         [](VoiceData& v)
         {
             v.ops[0].egBias = 2;
             v.nops[0].egBias = 2;
         },
         [](Part& p)
         {
             p.partParams.atDest = 12;
             p.partParams.atDepth = 63;
             p.aftertouch = 1.0f;
         }},
        {"unvoiced level key scale 8, an octave up", 72, 127, 0.0, 0.0, 12.0,
         [](VoiceData& v) { v.nops[0].levelKeyScale = 8; }, noPart},
        {"unvoiced velocity sensitivity 7 at velocity 64", 60, 64, 0.0, 0.0,
         7 * 4.2857146 * vel64, [](VoiceData& v) { v.nops[0].ampVel = 7; }, noPart},
        {"formant knob: +6 dB voiced, +6 semitones unvoiced", 60, 127, 0.0, 6.0, 0.0,
         [](VoiceData& v)
         {
             v.formantKnob[0] = KnobSlot{1, 0, 0, 8};
             v.formantKnob[1] = KnobSlot{2, 1, 0, 16};
         },
         [](Part& p) { p.partParams.formant = 64; }},
        {"FM knob by the wheel: -6 semitones voiced", 60, 127, -6.0, 0.0, 0.0,
         [](VoiceData& v) { v.fmKnob[2] = KnobSlot{2, 0, 0, 16}; },
         [](Part& p)
         {
             p.partParams.mwDest = 7;
             p.partParams.mwDepth = -64;
             p.modWheel = 1.0f;
         }},
    };

    for (const Case& c : cases)
    {
        VoiceData reference;
        for (int i = 0; i < 8; ++i)
            reference.ops[i].level = reference.nops[i].level = 0;
        reference.ops[0].level = 70;
        reference.ops[0].fixed = true;
        reference.ops[0].coarse = 16; // 440 Hz
        reference.nops[0].level = 60;
        reference.nops[0].coarse = 16;
        VoiceData voice = reference;
        c.editVoice(voice);
        // The reference note is the same key at full velocity with no controllers, except
        // where the key itself is what a case scales with.
        const bool keyCase = c.key != 60;
        const Targets ref = targetsOf(reference, keyCase ? 60 : c.key, 127, noPart);
        const Targets got = targetsOf(voice, c.key, c.velocity, c.editPart);
        const double voicedSemis = 12.0 * std::log2(got.voicedHz / ref.voicedHz);
        EXPECT_NEAR(voicedSemis, c.semitones, 0.005) << c.name;
        EXPECT_NEAR(got.voicedDb - ref.voicedDb, c.voicedDb, 0.02) << c.name;
        EXPECT_NEAR(got.unvoicedDb - ref.unvoicedDb, c.unvoicedDb, 0.02) << c.name;
    }
    // The unvoiced band moves with its own settings too: note scale and frequency bias an
    // octave, the formant knob's unvoiced slot six semitones.
    for (int which = 1; which <= 3; ++which)
    {
        const Case& c = cases[which == 3 ? 6 : which];
        VoiceData reference;
        reference.nops[0].level = 60;
        reference.nops[0].coarse = 16;
        VoiceData voice = reference;
        c.editVoice(voice);
        const Targets ref = targetsOf(reference, 60, 127, noPart);
        const Targets got = targetsOf(voice, c.key, c.velocity, c.editPart);
        EXPECT_NEAR(12.0 * std::log2(got.unvoicedHz / ref.unvoicedHz), which == 3 ? 6.0 : 12.0,
                    0.005)
            << c.name;
    }
}

// LFO 1 as a square wave swings the operator frequencies by the depths the settings give: the
// pitch depth acts squared, 12/7 semitone per pitch-modulation step at full depth; the
// frequency modulation of a fixed operator reaches an octave at 7 and full depth. Measured as
// half the span of the frequency over a few LFO cycles.
TEST(PartControl, LfoFrequencyDepths)
{
    struct Case
    {
        int voicePmd, partPmd, pitchMod, fmd, freqMod;
        bool fixed;
        double semitones;
    };
    const Case cases[] = {
        {99, 0, 7, 0, 0, false, 12.0},
        {99, 0, 1, 0, 0, false, 12.0 / 7.0},
        {50, 0, 7, 0, 0, false, 12.0 * (50.0 / 99.0) * (50.0 / 99.0)},
        {0, 64, 7, 0, 0, false, 12.0 * (64.0 / 127.0) * (64.0 / 127.0)},
        {0, 0, 0, 99, 7, true, 12.0},
        {0, 0, 0, 33, 7, true, 12.0 * 33.0 / 99.0},
        {0, 0, 7, 99, 0, true, 0.0}, // pitch modulation does not reach a fixed sine
    };
    for (const Case& c : cases)
    {
        Part part;
        prepareDry(part);
        part.partParams.lfo1Pmd = c.partPmd;
        VoiceData voice;
        voice.lfo1Wave = 3; // square: +-1
        voice.lfo1Speed = 60;
        voice.lfo1Pmd = c.voicePmd;
        voice.lfo1Fmd = c.fmd;
        voice.ops[0].level = 80;
        voice.ops[0].pitchMod = c.pitchMod;
        voice.ops[0].freqMod = c.freqMod;
        voice.ops[0].fixed = c.fixed;
        voice.nops[0].level = 60;
        voice.nops[0].freqMod = c.freqMod;
        part.noteOn(60, 127, voice, part.partParams);
        double lo = 1e9, hi = 0.0, nlo = 1e9, nhi = 0.0;
        for (int i = 0; i < 6000; ++i)
        {
            renderVoices(part, voice, 16);
            lo = std::min(lo, static_cast<double>(part.voices[0].voicedFreq[0]));
            hi = std::max(hi, static_cast<double>(part.voices[0].voicedFreq[0]));
            nlo = std::min(nlo, static_cast<double>(part.voices[0].unvoicedFreq[0]));
            nhi = std::max(nhi, static_cast<double>(part.voices[0].unvoicedFreq[0]));
        }
        EXPECT_NEAR(6.0 * std::log2(hi / lo), c.semitones, 0.005)
            << "pmd " << c.voicePmd << "/" << c.partPmd << " step " << c.pitchMod << " fmd "
            << c.fmd << " fixed " << c.fixed;
        // The noise band (fixed frequency) follows the frequency modulation only.
        EXPECT_NEAR(6.0 * std::log2(nhi / nlo), c.freqMod > 0 ? c.semitones : 0.0, 0.005);
    }
}

// The level terms that hold while a note sounds (operator level, level scaling, velocity
// sensitivity) follow edits of the voice record made between blocks, voice by voice and in
// lanes alike: each edit moves the operator meters by exactly its decibels.
TEST(PartControl, LevelEditsReachHeldNotes)
{
    for (int lanes : {1, 8})
    {
        VoiceData voice;
        voice.algorithm = 0;
        voice.ops[0].level = 99;
        voice.nops[0].level = 99;
        Part part;
        prepareDry(part);
        part.setLaneWidth(lanes, 1);
        for (int k = 0; k < 6; ++k)
            part.noteOn(48 + 5 * k, 127, voice, part.partParams);
        renderVoices(part, voice, 9600);
        const float voiced = part.opLevel[0];
        const float unvoiced = part.opLevel[8];
        ASSERT_GT(voiced, 0.5f);
        ASSERT_GT(unvoiced, 0.5f);

        voice.ops[0].level = 79;  // 15 dB down
        voice.nops[0].level = 91; // 6 dB down
        renderVoices(part, voice, 256);
        EXPECT_NEAR(part.opLevel[0] / voiced, dbToGain(-15.0f), 1e-4f) << lanes << " lanes";
        EXPECT_NEAR(part.opLevel[8] / unvoiced, dbToGain(-6.0f), 1e-4f) << lanes << " lanes";

        // Velocity sensitivity 7 at full velocity costs nothing; the right-hand level scaling
        // above the break point takes the higher keys down, so the loudest voice stays.
        voice.ops[0].ampVel = 7;
        renderVoices(part, voice, 256);
        EXPECT_NEAR(part.opLevel[0] / voiced, dbToGain(-15.0f), 1e-4f) << lanes << " lanes";
        voice.ops[0].breakPoint = 0;
        voice.ops[0].rightDepth = 99;
        voice.ops[0].rightCurve = 0;
        renderVoices(part, voice, 256);
        EXPECT_LT(part.opLevel[0] / voiced, dbToGain(-16.0f)) << lanes << " lanes";
    }
}

} // namespace

