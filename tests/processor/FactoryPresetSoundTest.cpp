// Every factory preset, played: a held note sounds, stays finite and below full scale, and the
// pitched ones sound at the key.

#include "MorvaneProcessor.h"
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

// Periodicity of the signal at lags within 3 % of a period: the best normalised
// autocorrelation there, and the frequency of its (interpolated) lag.
struct Periodicity
{
    double correlation = 0.0;
    double frequency = 0.0;
};

Periodicity periodicityNear(const std::vector<float>& x, size_t from, double periodSamples)
{
    const int lo = static_cast<int>(periodSamples * 0.97) - 1;
    const int hi = static_cast<int>(periodSamples * 1.03) + 2;
    const size_t n = x.size() - from - static_cast<size_t>(hi) - 1;
    auto c = [&](int lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = from; i < from + n; ++i)
        {
            const double a = x[i], b = x[i + static_cast<size_t>(lag)];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        return xy / std::sqrt(xx * yy + 1e-30);
    };
    Periodicity best;
    int bestLag = lo;
    for (int lag = lo; lag <= hi; ++lag)
        if (const double v = c(lag); v > best.correlation)
        {
            best.correlation = v;
            bestLag = lag;
        }
    const double a = c(bestLag - 1), b = best.correlation, d = c(bestLag + 1);
    const double shift = 0.5 * (a - d) / (a - 2.0 * b + d - 1e-30);
    best.frequency = morvane_test::rate / (bestLag + std::clamp(shift, -1.0, 1.0));
    return best;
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
    juce::TemporaryFile folder;
    setenv("MORVANE_PRESET_DIR", folder.getFile().getFullPathName().toRawUTF8(), 1);
    auto processor = morvane_test::preparedProcessor();
    unsetenv("MORVANE_PRESET_DIR");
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
                const double period = morvane_test::rate / expected;
                const auto atKey = periodicityNear(sound.mono, settled, period);
                const auto octaveUp = periodicityNear(sound.mono, settled, period / 2.0);
                EXPECT_NEAR(atKey.frequency, expected, expected * 0.015) << what;
                EXPECT_GT(atKey.correlation, 0.3) << what; // speech noise and moving formants blur it
                EXPECT_LT(octaveUp.correlation, 0.9 * atKey.correlation) << what;
            }
        }
    }
}
