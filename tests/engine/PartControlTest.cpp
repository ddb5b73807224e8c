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

} // namespace
