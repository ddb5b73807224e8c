#include "FlushToZero.h"
#include "SignalMeasure.h"
#include "VoiceFilter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

using namespace qarv::zoxt;

namespace
{

struct FilterSetting
{
    int type = VoiceFilter::lpf12;
    float cutoff = 1000.0f;
    int resonance = 0;
    int inputGain = 0;
    double sampleRate = 48000.0;
};

// Runs a sine through the filter the way the voice does (coefficients every 16 samples) and
// returns the steady-state output.
std::vector<float> filterSine(const FilterSetting& s, double freqHz, double amplitude = 0.1)
{
    const ScopedFlushToZero ftz;
    VoiceFilter filter;
    const int settle = static_cast<int>(s.sampleRate * 0.5);
    const int keep = static_cast<int>(s.sampleRate * 0.25);
    std::vector<float> out;
    float block[16];
    for (int start = 0; start < settle + keep; start += 16)
    {
        for (int i = 0; i < 16; ++i)
            block[i] = static_cast<float>(
                amplitude * std::sin(2.0 * measure::pi * freqHz * (start + i) / s.sampleRate));
        filter.setCoefficients(s.cutoff, s.resonance, s.type, static_cast<float>(s.sampleRate));
        filter.process(block, 16, s.inputGain);
        if (start >= settle)
            out.insert(out.end(), block, block + 16);
    }
    return out;
}

double gainDb(const FilterSetting& s, double freqHz, double amplitude = 0.1)
{
    const auto y = filterSine(s, freqHz, amplitude);
    return measure::toDb(measure::toneAmplitude(y, freqHz, s.sampleRate) / amplitude);
}

} // namespace

TEST(VoiceFilter, MinusThreeDecibelsAtTheCutoff)
{
    // Without resonance every low- and high-pass is a Butterworth response.
    for (double rate : {48000.0, 96000.0})
        for (int type : {VoiceFilter::lpf24, VoiceFilter::lpf18, VoiceFilter::lpf12, VoiceFilter::hpf})
            for (float cutoff : {250.0f, 1000.0f, 6000.0f})
            {
                FilterSetting s;
                s.type = type;
                s.cutoff = cutoff;
                s.sampleRate = rate;
                EXPECT_NEAR(gainDb(s, cutoff), -3.01, 0.15)
                    << "type " << type << " cutoff " << cutoff << " rate " << rate;
            }
}

TEST(VoiceFilter, SlopesOfEachMode)
{
    // Gain change over the octave from 8 to 16 times the cutoff (low-passes) or from 1/8 to 1/16
    // of it (high-pass), far enough from the sample rate for the bilinear warp not to matter.
    const struct
    {
        int type;
        float cutoff;
        double from, to, dbPerOctave;
    } cases[] = {
        {VoiceFilter::lpf24, 100.0f, 800.0, 1600.0, -24.0},
        {VoiceFilter::lpf18, 100.0f, 800.0, 1600.0, -18.0},
        {VoiceFilter::lpf12, 100.0f, 800.0, 1600.0, -12.0},
        {VoiceFilter::hpf, 8000.0f, 1000.0, 500.0, -12.0},
        {VoiceFilter::bpf, 100.0f, 800.0, 1600.0, -6.0},
        {VoiceFilter::bpf, 8000.0f, 1000.0, 500.0, -6.0},
    };
    for (const auto& c : cases)
    {
        FilterSetting s;
        s.type = c.type;
        s.cutoff = c.cutoff;
        EXPECT_NEAR(gainDb(s, c.to) - gainDb(s, c.from), c.dbPerOctave, 0.6) << "type " << c.type;
    }
    // The band-pass peaks at its centre.
    FilterSetting bp;
    bp.type = VoiceFilter::bpf;
    const double centre = gainDb(bp, 1000.0);
    EXPECT_NEAR(centre, -3.01, 0.15);
    EXPECT_LT(gainDb(bp, 1189.0), centre);
    EXPECT_LT(gainDb(bp, 841.0), centre);
}

TEST(VoiceFilter, BandEliminateNotchesTheCutoff)
{
    for (int resonance : {0, 60, 100})
    {
        FilterSetting s;
        s.type = VoiceFilter::bef;
        s.cutoff = 2000.0f;
        s.resonance = resonance;
        EXPECT_LT(gainDb(s, 2000.0), -50.0) << "resonance " << resonance;
        EXPECT_NEAR(gainDb(s, 250.0), 0.0, 0.5) << "resonance " << resonance;
        EXPECT_NEAR(gainDb(s, 12000.0), 0.0, 1.0) << "resonance " << resonance;
    }
    // The notch keeps a minimum width: with full resonance an octave off is still cut.
    FilterSetting s;
    s.type = VoiceFilter::bef;
    s.cutoff = 2000.0f;
    s.resonance = 100;
    EXPECT_LT(gainDb(s, 2000.0 * std::pow(2.0, 0.125)), -6.0);
}

TEST(VoiceFilter, ResonancePeakAtTheCutoff)
{
    // At the cutoff a resonant stage gains 1 / (2 damping); the four-pole filter's first stage
    // stays at Butterworth damping 0.924 and its second stage resonates.
    const struct
    {
        int type, resonance;
        double expectedDb;
    } cases[] = {
        {VoiceFilter::lpf12, 100, 38.93}, // damping 0.008 * 0.707
        {VoiceFilter::lpf12, 50, 2.94},   // 0.504 * 0.707
        {VoiceFilter::lpf12, -16, -6.54}, // 1.5 * 0.707
        {VoiceFilter::hpf, 100, 38.93},
        {VoiceFilter::lpf24, 100, 38.92}, // 1 / (2 * 0.924) times 1 / (2 * 0.008 * 0.383)
        {VoiceFilter::lpf24, 50, 2.93},   // 1 / (2 * 0.924) times 1 / (2 * 0.504 * 0.383)
        {VoiceFilter::lpf24, 0, -3.01},
    };
    for (const auto& c : cases)
    {
        FilterSetting s;
        s.type = c.type;
        s.cutoff = 1000.0f;
        s.resonance = c.resonance;
        EXPECT_NEAR(gainDb(s, 1000.0, 0.001), c.expectedDb, 0.3)
            << "type " << c.type << " resonance " << c.resonance;
    }
}

TEST(VoiceFilter, InputGainDrivesIntoSaturationAndCompensates)
{
    FilterSetting s;
    s.type = VoiceFilter::lpf12;
    s.cutoff = 20000.0f;

    // Small signals pass at unity whatever the drive; negative gains just attenuate.
    const struct
    {
        int inputGain;
        double smallDb;
    } cases[] = {{0, 0.0}, {6, 0.0}, {20, 0.0}, {-6, -6.0}, {-20, -20.0}};
    for (const auto& c : cases)
    {
        s.inputGain = c.inputGain;
        EXPECT_NEAR(gainDb(s, 200.0, 0.001), c.smallDb, 0.1) << "input gain " << c.inputGain;
    }

    // A full-scale signal: +6 dB saturates (tanh(2) / 2 at the peak, with odd harmonics);
    // 0 dB and negative gains stay clean.
    auto thirdHarmonicDb = [&](int inputGain) {
        s.inputGain = inputGain;
        const auto y = filterSine(s, 200.0, 1.0);
        return measure::toDb(measure::toneAmplitude(y, 600.0, 48000.0)
                             / measure::toneAmplitude(y, 200.0, 48000.0));
    };
    EXPECT_GT(thirdHarmonicDb(6), -30.0);
    EXPECT_LT(thirdHarmonicDb(0), -80.0);
    EXPECT_LT(thirdHarmonicDb(-12), -80.0);
    s.inputGain = 6;
    const auto y = filterSine(s, 200.0, 1.0);
    float peak = 0.0f;
    for (float v : y)
        peak = std::fmax(peak, std::fabs(v));
    EXPECT_NEAR(peak, std::tanh(2.0) / 2.0, 0.02);
}

TEST(VoiceFilter, CutoffLimitsAndRecoveryFromABlowUp)
{
    VoiceFilter f;
    f.setCoefficients(30000.0f, 0, VoiceFilter::lpf12, 48000.0f);
    VoiceFilter limit;
    limit.setCoefficients(0.45f * 48000.0f, 0, VoiceFilter::lpf12, 48000.0f);
    EXPECT_EQ(f.g, limit.g);
    f.setCoefficients(0.0f, 0, VoiceFilter::lpf12, 48000.0f);
    limit.setCoefficients(1.0f, 0, VoiceFilter::lpf12, 48000.0f);
    EXPECT_EQ(f.g, limit.g);
    f.setCoefficients(std::numeric_limits<float>::quiet_NaN(), 0, VoiceFilter::lpf12, 48000.0f);
    EXPECT_EQ(f.g, limit.g);

    // A non-finite input blows the states up; they are cleared after that block, and the
    // next block filters normally again.
    for (int type = 0; type < 6; ++type)
    {
        VoiceFilter filter;
        filter.setCoefficients(1000.0f, 20, type, 48000.0f);
        float block[16] = {};
        block[3] = std::numeric_limits<float>::infinity();
        filter.process(block, 16, 0);
        for (int i = 0; i < 16; ++i)
            block[i] = 0.5f;
        filter.process(block, 16, 0);
        for (float v : block)
            EXPECT_TRUE(std::isfinite(v)) << "type " << type;
    }
}

TEST(VoiceFilter, RingingOutUnderFlushToZeroNeverLeavesSubnormalStates)
{
    // A decaying filter passes through the subnormal range on its way to silence; with
    // flush-to-zero set, as the audio callback sets it, the states jump straight to 0.
    auto isSubnormal = [](float v) { return v != 0.0f && std::fabs(v) < FLT_MIN; };
    const ScopedFlushToZero ftz;
    for (int type = 0; type < 6; ++type)
    {
        VoiceFilter filter;
        filter.setCoefficients(3000.0f, 80, type, 48000.0f);
        float block[16] = {1.0f};
        bool sawSubnormal = false;
        for (int b = 0; b < 48000 * 4 / 16; ++b)
        {
            filter.process(block, 16, 0);
            for (float v : {filter.s1, filter.s2, filter.s3, filter.s4, filter.s5})
                sawSubnormal = sawSubnormal || isSubnormal(v);
            for (float& v : block)
                v = 0.0f;
        }
        EXPECT_FALSE(sawSubnormal) << "type " << type;
        // It may settle into a tiny normal-range limit cycle, never into the subnormal range.
        EXPECT_LT(std::fabs(filter.s1) + std::fabs(filter.s2) + std::fabs(filter.s3)
                      + std::fabs(filter.s4) + std::fabs(filter.s5),
                  1e-30f);
    }
}
