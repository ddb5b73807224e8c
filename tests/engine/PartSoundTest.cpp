/*
 * Measures what one Part sounds like against expected pitch, level and spectrum values. play
 * builds a dry part, applies an optional setup callback, starts one note and renders only the
 * voices. Each test then analyses the left output by zero-crossing frequency or single-tone
 * amplitude. The level tests compare against a reference render that differs only in the setting
 * under test, so gains common to both cancel in the dB difference.
 */
#include "PartRig.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using namespace qarv::zoxt;
using part_rig::prepareDry;
using part_rig::renderVoices;
using part_rig::sampleRate;
using part_rig::zeroCrossingFrequency;

namespace
{

// A voice with only operator 1 sounding, a sine at the note's pitch.
VoiceData singleSineVoice(int level = 99)
{
    // Every noise operator and every operator but the first is zeroed and feedback is off, so only
    // operator 1 can contribute.
    VoiceData voice;
    for (int i = 0; i < 8; ++i)
    {
        voice.ops[i].level = 0;
        voice.nops[i].level = 0;
    }
    voice.ops[0].level = level;
    voice.feedback = 0;
    return voice;
}

// The unique_ptr keeps the Part at a fixed address when Played is moved, and the part stays
// inspectable after rendering.
struct Played
{
    std::unique_ptr<Part> part;
    std::vector<float> out;
};

// Plays one note for `seconds` and returns the voices' left output.
Played play(const VoiceData& voice, int key, int velocity, double seconds,
            const std::function<void(Part&)>& setUp = {})
{
    Played p{std::make_unique<Part>(), {}};
    prepareDry(*p.part);
    if (setUp)
        setUp(*p.part);
    p.part->noteOn(key, velocity, voice, p.part->partParams);
    // Length is seconds times sampleRate, truncated to whole samples.
    p.out = renderVoices(*p.part, voice, static_cast<int>(seconds * sampleRate));
    return p;
}

// The part's pitch settings and the operator frequency modes, as measured pitch.
TEST(PartPitch, KeyDetuneBendAndOperatorFrequency)
{
    struct Case
    {
        std::string name;
        int key;
        double expectedHz;
        std::function<void(VoiceData&)> editVoice;
        std::function<void(Part&)> editPart;
    };
    const double a4 = 440.0;
    // Pitch a given number of semitones from A4. For example, semis(2) ≈ 493.88 Hz and semis(-6) ≈
    // 311.13 Hz.
    const auto semis = [a4](double s) { return a4 * std::pow(2.0, s / 12.0); };
    // Expected values: part detune 64 is 0.4992 semitones, and full bend is 2 semitones. Coarse 0
    // halves the pitch and fine 50 multiplies it by 1.5. Operator detune 15 scales by 2^(15 ×
    // 0.0005). Fixed coarse 16 is 440 Hz at any key, and fixed coarse 17 with fine 64 is 440 ×
    // 2^1.5 ≈ 1244.5 Hz.
    const std::vector<Case> cases = {
        {"key 69", 69, a4, {}, {}},
        {"key 81", 81, 2 * a4, {}, {}},
        {"key 57", 57, a4 / 2, {}, {}},
        {"part detune 64", 69, semis(0.4992), {}, [](Part& p) { p.partParams.detune = 64; }},
        {"bend up full", 69, semis(2.0), {}, [](Part& p) { p.pitchBend = 1.0f; }},
        {"bend down half of 12",
         69,
         semis(-6.0),
         {},
         [](Part& p)
         {
             // A downward range of 12 with half the bend gives -6 semitones.
             p.partParams.bendDown = 12;
             p.pitchBend = -0.5f;
         }},
        {"voice note shift", 69, 2 * a4, [](VoiceData& v) { v.noteShift = 12; }, {}},
        {"part note shift", 69, a4 / 2, {}, [](Part& p) { p.partParams.noteShift = -12; }},
        {"coarse 3", 69, 3 * a4, [](VoiceData& v) { v.ops[0].coarse = 3; }, {}},
        {"coarse 0 is half", 69, a4 / 2, [](VoiceData& v) { v.ops[0].coarse = 0; }, {}},
        {"fine 50", 69, 1.5 * a4, [](VoiceData& v) { v.ops[0].fine = 50; }, {}},
        {"operator detune",
         60,
         261.6256 * std::pow(2.0, 15 * 0.0005),
         [](VoiceData& v) { v.ops[0].detune = 15; },
         {}},
        {"fixed 440 at any key",
         40,
         a4,
         [](VoiceData& v)
         {
             v.ops[0].fixed = true;
             v.ops[0].coarse = 16;
         },
         {}},
        {"fixed coarse 17 fine 64",
         69,
         a4 * std::pow(2.0, 1.5),
         [](VoiceData& v)
         {
             v.ops[0].fixed = true;
             v.ops[0].coarse = 17;
             v.ops[0].fine = 64;
         },
         {}},
    };

    for (const Case& c : cases)
    {
        // Each case starts from a fresh single-sine voice at level 80 and renders half a second.
        VoiceData voice = singleSineVoice(80);
        if (c.editVoice)
            c.editVoice(voice);
        const Played p = play(voice, c.key, 127, 0.5, c.editPart);
        const double f = zeroCrossingFrequency(p.out, 2400);
        // Error is judged in semitones. A tolerance of 0.003 is 0.3 cent.
        EXPECT_NEAR(part_rig::semitonesBetween(f, c.expectedHz), 0.0, 0.003)
            << c.name << ": measured " << f << " Hz, expected " << c.expectedHz;
    }
}

// Levels in dB relative to the same note without the setting under test.
TEST(PartLevel, OperatorLevelAttenuationVelocityAndScaling)
{
    struct Case
    {
        std::string name;
        int key;
        int velocity;
        double expectedDb;
        std::function<void(VoiceData&)> edit;
        std::function<void(Part&)> editPart;
    };
    // Worked values: 10 level steps give -7.5 dB (0.75 dB per step). Velocity 64 at sensitivity 7
    // gives (64/127 - 1) × 7 × 4.2857 ≈ -14.88 dB. The exp curve gives ≈ -17.2 dB, the left lin
    // curve ≈ +2.42 dB, and volume 0.5 gives 20·log10(0.25).
    const std::vector<Case> cases = {
        {"level 70 to 60", 69, 127, -7.5, [](VoiceData& v) { v.ops[0].level = 60; }, {}},
        {"carrier attenuation 4", 69, 127, -6.0, [](VoiceData& v) { v.carrierAtt[0] = 4; }, {}},
        {"velocity 64 at sensitivity 7",
         69,
         64,
         (64.0 / 127.0 - 1.0) * 7 * 4.2857146,
         [](VoiceData& v) { v.ops[0].ampVel = 7; },
         {}},
        {"negative sensitivity at full velocity",
         69,
         127,
         -3 * 4.2857146,
         [](VoiceData& v) { v.ops[0].ampVel = -3; },
         {}},
        {"right -lin depth 99, 12 keys up",
         72,
         127,
         -6.4,
         [](VoiceData& v) { v.ops[0].rightDepth = 99; },
         {}},
        {"right -exp depth 99, 12 keys up",
         72,
         127,
         -(1.0 - std::exp(-12.0 / 27.0)) * 48.0,
         [](VoiceData& v)
         {
             v.ops[0].rightDepth = 99;
             v.ops[0].rightCurve = 1;
         },
         {}},
        {"left +lin depth 50, 9 keys down",
         51,
         127,
         50.0 / 99.0 * 9.0 / 3.0 * 1.6,
         [](VoiceData& v)
         {
             v.ops[0].leftDepth = 50;
             v.ops[0].leftCurve = 3;
         },
         {}},
        {"part volume 0.5", 69, 127, -12.0412, {}, [](Part& p) { p.partParams.volume = 0.5f; }},
    };

    for (const Case& c : cases)
    {
        // The reference is the unedited level-70 voice, so only the setting under test moves the
        // measured level.
        const VoiceData reference = singleSineVoice(70);
        VoiceData voice = reference;
        if (c.edit)
            c.edit(voice);
        const double f = 440.0 * std::pow(2.0, (c.key - 69) / 12.0);
        // Half a second in, over a whole number of periods.
        const auto measureDb = [&](const VoiceData& v, const std::function<void(Part&)>& e)
        {
            Played p = play(v, c.key, c.velocity, 1.0, e);
            // About 0.4 s of whole periods. At 440 Hz that is 176 periods, and n = round(176 ×
            // 48000 / 440) = 19200 samples.
            const size_t periods = static_cast<size_t>(0.4 * f);
            const size_t n = static_cast<size_t>(std::lround(periods * sampleRate / f));
            std::vector<float> tail(p.out.begin() + 24000, p.out.begin() + 24000 + n);
            return measure::toDb(measure::toneAmplitude(tail, f, sampleRate));
        };
        const double refDb = measureDb(reference, {});
        const double db = measureDb(voice, c.editPart);
        // Differences must fall within 0.1 dB.
        EXPECT_NEAR(db - refDb, c.expectedDb, 0.1) << c.name;
    }
}

// A single modulator on one carrier: the sidebands follow the Bessel functions of the
// modulation index that the modulator's gain implies (3.369 cycles of phase at full gain).
TEST(PartFm, TwoOperatorSidebandsFollowTheModulationIndex)
{
    for (int modLevel : {58, 64, 70})
    {
        VoiceData voice = singleSineVoice(0);
        voice.algorithm = 7; // algorithm 8: operator 1 modulates operator 2
        voice.ops[0].level = modLevel;
        voice.ops[0].coarse = 1;
        voice.ops[1].level = 70;
        voice.ops[1].coarse = 4;
        const Played p = play(voice, 69, 127, 1.0);

        const double f = 440.0 * 0.999999762;
        // Analysis starts 0.1 s into the note.
        std::vector<float> tail(p.out.begin() + 4800, p.out.end());
        const auto amp = [&](int harmonic)
        { return measure::toneAmplitude(tail, f * harmonic, sampleRate); };
        // Gain falls 0.75 dB per level below 99. Level 70 gives 10^(-21.75/20) ≈ 0.0818.
        const double modGain = std::pow(10.0, (modLevel - 99) * 0.75 / 20.0);
        // Peak phase deviation in radians. At gain 0.0818 it is 2π × 3.369 × 0.0818 ≈ 1.73.
        const double beta = 2.0 * measure::pi * 3.369 * modGain;
        const double j0 = std::cyl_bessel_j(0.0, beta);
        const double j1 = std::cyl_bessel_j(1.0, beta);
        const double j2 = std::cyl_bessel_j(2.0, beta);

        // Carrier coarse 4 against modulator coarse 1 puts the carrier at harmonic 4, the first
        // sidebands at 3 and 5, and a second sideband at 6. Ratios to the carrier cancel the
        // overall gain.
        const double carrier = amp(4);
        EXPECT_NEAR(amp(5) / carrier, j1 / j0, 0.02 * j1 / j0) << "level " << modLevel;
        EXPECT_NEAR(amp(3) / carrier, j1 / j0, 0.02 * j1 / j0) << "level " << modLevel;
        // J2 is small at these indices, so the second sideband gets a wider relative tolerance
        // plus an absolute floor.
        EXPECT_NEAR(amp(6) / carrier, j2 / j0, 0.04 * j2 / j0 + 1e-4) << "level " << modLevel;
    }
}

// Feedback turns a sine into a richer wave, and only when the voice asks for it.
TEST(PartFm, FeedbackAddsHarmonicsOnlyWhenSet)
{
    const auto secondHarmonicDb = [](int feedback)
    {
        VoiceData voice = singleSineVoice(70);
        voice.feedback = feedback;
        const Played p = play(voice, 69, 127, 0.5);
        // 12000 samples from 0.1 s in hold a whole number of 440 Hz periods, 110 at 48 kHz.
        std::vector<float> tail(p.out.begin() + 4800, p.out.begin() + 4800 + 12000);
        const double f = 440.0;
        return measure::toDb(measure::toneAmplitude(tail, 2 * f, sampleRate) /
                             measure::toneAmplitude(tail, f, sampleRate));
    };
    EXPECT_LT(secondHarmonicDb(0), -60.0);
    EXPECT_GT(secondHarmonicDb(7), -30.0);
}

// The mix is clamped before the soft clip, so however loud the operators the voice stays
// within 2 * tanh(4.97).
TEST(PartLevel, SoftClipBoundsTheVoice)
{
    VoiceData voice;
    voice.algorithm = 0;
    for (int i = 0; i < 8; ++i)
    {
        voice.ops[i].level = 99;
        voice.nops[i].level = 99;
        voice.carrierAtt[i] = 0;
    }
    Part part;
    prepareDry(part);
    part.partParams.formant = 63; // knob offsets push levels up
    for (int i = 0; i < 5; ++i)
        voice.formantKnob[i] = KnobSlot{1, 0, i, 63};
    part.noteOn(60, 127, voice, part.partParams);
    std::vector<float> out = renderVoices(part, voice, 4800);
    float peak = 0.0f;
    for (float x : out)
        peak = std::max(peak, std::fabs(x));
    // A peak above 1.2 shows the mix is actually driven into the clip, so the upper bound is
    // really tested. The bound is 2 × 0.70710678 plus 1e-4.
    EXPECT_GT(peak, 1.2f);
    EXPECT_LE(peak, 2.0f * 0.70710678f + 1e-4f);
}

} // namespace
