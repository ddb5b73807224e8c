// Every factory preset, played: a held note sounds, stays finite and below full scale, and the
// pitched ones sound at the key; then, measured as a sound designer would, every preset against
// one table of what it is.

#include "Algorithms.h"
#include "MorvaneProcessor.h"
#include "PresetFolders.h"
#include "PresetMeasure.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

struct Rendered
{
    std::vector<float> mono;
    double peak = 0.0;
    bool finite = true;
};

Rendered holdNote(MorvaneProcessor& p, int key, double seconds)
{
    Rendered out;
    const int blocks = static_cast<int>(seconds * morvane_test::rate / morvane_test::block);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(100)), 0);
        const auto buffer = morvane_test::renderBlock(p, midi);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float l = buffer.getSample(0, i), r = buffer.getSample(1, i);
            out.finite = out.finite && std::isfinite(l) && std::isfinite(r);
            out.peak = std::max({out.peak, static_cast<double>(std::abs(l)), static_cast<double>(std::abs(r))});
            out.mono.push_back(0.5f * (l + r));
        }
    }
    return out;
}

double rmsOf(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(x.size() - from, 1)));
}

// Presets whose held note is a steady tone at the key. The talking presets follow the speech's
// own intonation, the effects are not tones, and the bells are inharmonic by design.
bool isPitched(const qarv::zoxt::LibraryEntry& entry)
{
    const auto preset = qarv::zoxt::presetFromJson(entry.json);
    if (entry.category == "Fx" || entry.name == "Formant Bells")
        return false;
    return preset.fseq.isEmpty() || static_cast<int>(preset.params.getWithDefault("fseq_pitch", 0)) == 1;
}

} // namespace

TEST(FactoryPresetSound, EveryPresetPlaysAHeldNote)
{
    const morvane_test::TempFolder folder;
    const morvane_test::ScopedPresetFolder onlyFactoryPresets(folder.get());
    auto processor = morvane_test::preparedProcessor();
    auto& p = *processor;
    ASSERT_EQ(p.getNumPrograms(), 32);

    for (int i = 0; i < 32; ++i)
    {
        const auto entry = p.library[static_cast<size_t>(i)];
        for (const int key : {60, 48})
        {
            p.loadPreset(i);
            const auto sound = holdNote(p, key, 0.8);
            const juce::String what = entry.name + " key " + juce::String(key);
            ASSERT_TRUE(sound.finite) << what;
            EXPECT_LT(sound.peak, 0.999) << what;
            const size_t settled = sound.mono.size() / 2;
            const double level = rmsOf(sound.mono, settled);
            EXPECT_GT(level, 0.003) << what; // about -50 dBFS: clearly audible
            if (isPitched(entry))
            {
                // Periodic at the key's period, and less so at half of it (an octave up).
                const double expected = 440.0 * std::exp2((key - 69) / 12.0);
                const std::vector<float> tail(sound.mono.begin() + static_cast<long>(settled),
                                              sound.mono.end());
                const auto atKey = factory::periodicityNear(tail, morvane_test::rate, expected);
                const auto octaveUp =
                    factory::periodicityNear(tail, morvane_test::rate, 2.0 * expected);
                EXPECT_NEAR(atKey.frequency, expected, expected * 0.015) << what;
                EXPECT_GT(atKey.correlation, 0.3) << what; // speech noise and moving formants blur it
                EXPECT_LT(octaveUp.correlation, 0.9 * atKey.correlation) << what;
            }
        }
    }
}

namespace
{

// What each preset is, for the checks that depend on it: playable (keys, mallets, bass,
// brass, leads, plucked: velocity must act), bright (leads, brass, strings, clav: partials up
// to 5 kHz), breathy (audible noise), low (a bass, which may carry energy below 40 Hz), plain
// (the neutral voice to start editing from: one formant at full level and nothing else, so no
// common loudness, velocity, knobs or room for a full chord below the limiter).
struct PresetKind
{
    const char* name;
    bool playable, bright, breathy, low, plain;
};

const PresetKind presetKinds[] = {
    {"Talking Formants", false, false, false, false, false},
    {"Shoo Bee Doo", false, false, false, false, false},
    {"Uno Dos Tres", false, false, false, false, false},
    {"Robot Voice", false, false, false, false, false},
    {"Vowel Choir", false, false, false, false, false},
    {"High Choir", false, false, false, false, false},
    {"La La Lead", true, false, false, false, false},
    {"Whisper Pad", false, false, true, false, false},
    {"Vowel Morph Pad", false, false, false, false, false},
    {"Yah Yah Riff", false, false, false, false, false},
    {"Wah Bass", true, false, false, true, false},
    {"Robot Talk Seq", false, false, false, false, false},
    {"Formant Strings", false, true, false, false, false},
    {"Glass Choir", false, false, false, false, false},
    {"Noise Wind", false, false, true, false, false},
    {"Resonant Sweep Pad", false, false, false, false, false},
    {"Odd Pad", false, false, false, false, false},
    {"Formant Lead", true, true, false, false, false},
    {"Odd Square Lead", true, true, false, false, false},
    {"Res Brass", true, true, false, false, false},
    {"Tine Piano", true, false, false, false, false},
    {"Formant Bells", true, false, false, false, false},
    {"Glass Marimba", true, false, false, false, false},
    {"Formant Clav", true, true, false, false, false},
    {"Formant Organ", false, false, false, false, false},
    {"FM Bass", true, false, false, true, false},
    {"Formant Bass", true, false, false, true, false},
    {"Odd Sub Bass", true, false, false, true, false},
    {"Space Talk", false, false, false, false, false},
    {"Formant Scratch", false, false, false, false, false},
    {"Breath Flute", true, true, true, false, false},
    {"Init Formant", false, false, false, false, true},
};

bool operatorSounds(const qarv::zoxt::VoicedOp& op)
{
    return op.level > 0 || op.fseq;
}

// The voice has a formant operator (the Formant knob should move something).
bool hasFormants(const qarv::zoxt::VoiceData& voice)
{
    for (const auto& op : voice.ops)
        if (op.form == 7 && operatorSounds(op))
            return true;
    return false;
}

// The voice has an operator that modulates another sounding one (the FM knob should act).
bool hasModulators(const qarv::zoxt::VoiceData& voice)
{
    const auto* row = qarv::zoxt::algorithmTable[std::clamp(voice.algorithm, 0, qarv::zoxt::numAlgorithms - 1)];
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 8; ++k)
            if ((row[j] >> k & 1) && operatorSounds(voice.ops[static_cast<size_t>(j)])
                && operatorSounds(voice.ops[static_cast<size_t>(k)]))
                return true;
    return false;
}

} // namespace

// Loudness at C4 within 3 LU of -20 LUFS (effects as the preset sets them), eight strikes of
// C4 within 1.5 dB, velocity 30 against 127 at least 6 dB apart where the instrument would
// respond, a four-note chord kept out of the soft limiter, the knobs audible where the voice
// has what they move, bright sounds reaching 5 kHz, breathy ones carrying noise, rumble only
// in basses, and nothing folded back from above 24 kHz at C7. The plain starting voice is held
// to what any voice must be: finite, audible, below full scale and even from strike to strike.
TEST(FactoryPresetSound, EveryPresetMeetsItsKind)
{
    factory::PresetRig rig(48000.0);
    factory::PresetRig rig96(96000.0);
    ASSERT_EQ(rig.programs(), 32);
    ASSERT_EQ(std::size(presetKinds), 32u);
    for (int p = 0; p < 32; ++p)
    {
        const auto& kind = presetKinds[p];
        ASSERT_EQ(rig.name(p), kind.name);
        const auto voice = rig.voice(p);
        const auto f = factory::measurePreset(rig, p);
        const std::string what = kind.name;

        EXPECT_TRUE(f.finite) << what;
        EXPECT_LE(f.strikeSpread, 1.5) << what << ": level spread of eight strikes, dB";
        if (kind.plain)
        {
            EXPECT_GT(f.loudness, -40.0) << what << ": short-term loudness at C4, LUFS";
            EXPECT_LT(f.loudness, 0.0) << what << ": short-term loudness at C4, LUFS";
        }
        else
        {
            EXPECT_NEAR(f.loudness, -20.0, 3.0) << what << ": short-term loudness at C4, LUFS";
            EXPECT_LT(f.limiterShare, 0.02) << what << ": share of a chord's samples in the limiter";
            EXPECT_LT(f.chordDistortion, 6.0)
                << what << ": chord's energy above 8 kHz against 12 dB quieter, dB";
            if (hasFormants(voice))
            {
                EXPECT_GE(f.formantKnob, 3.0) << what << ": Formant knob, largest band change in dB";
            }
            if (hasModulators(voice))
            {
                EXPECT_GE(f.fmKnob, 3.0) << what << ": FM knob, largest band change in dB";
            }
        }
        if (kind.playable)
        {
            EXPECT_GE(f.velocityRange, 6.0) << what << ": velocity 127 against 30, dB";
        }
        if (kind.bright)
        {
            EXPECT_GE(f.highestHz, 5000.0) << what << ": highest partial within 40 dB, Hz";
        }
        if (kind.breathy)
        {
            EXPECT_GT(f.noiseShare, -20.0) << what << ": noise bands against the whole, dB";
        }
        if (!kind.low)
        {
            EXPECT_LT(f.rumbleDb, -30.0) << what << ": energy below 40 Hz against the whole, dB";
        }
        EXPECT_LT(factory::foldbackAtC7(rig96, p), -60.0) << what << ": above 24 kHz at C7, dB";
    }
}
