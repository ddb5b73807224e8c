#include "FlushToZero.h"
#include "NoiseOperator.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace qarv::zoxt;

namespace
{

constexpr double sampleRate = 48000.0;

std::vector<float> render(float centre, int bandwidth, int skirt, int resonance, int samples,
                          uint32_t seed = 659918, double rate = sampleRate)
{
    const ScopedFlushToZero ftz;
    NoiseOperator op;
    op.setSeed(seed);
    std::vector<float> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
    {
        if (i % 16 == 0)
            op.setup(centre, bandwidth, skirt, resonance, static_cast<float>(rate));
        out[static_cast<size_t>(i)] = op.processSample();
    }
    return out;
}

// Band width in Hz that the operator's settings imply: 17 Hz per bandwidth step of 1.283
// (at least 8 Hz), widened by 2^(0.433 skirt).
double nominalWidth(int bandwidth, int skirt)
{
    const double h = std::fmin(bandwidth, 60) * 1.2833333;
    return std::exp2(skirt * 0.433) * std::fmax(17.0 * h, 8.0);
}

} // namespace

TEST(NoiseOperator, BandFallsOffAroundTheCentreAsTwoPolesAtTheWidth)
{
    // The band is low-passed noise shifted to the centre: two one-pole smoothers at the width
    // put the band edge (centre +- width) at -6 dB and three widths out at about -20 dB.
    const struct
    {
        int bandwidth, skirt;
    } cases[] = {{30, 0}, {15, 0}, {10, 3}, {45, 1}};
    const double centre = 9000.0;
    for (const auto& c : cases)
    {
        const auto x = render(static_cast<float>(centre), c.bandwidth, c.skirt, 0, 48000 * 4);
        const auto power = measure::powerSpectrum(x, 8192);
        const double width = nominalWidth(c.bandwidth, c.skirt);
        // The two-sample average tilts the spectrum by cos(pi f / sr); take it out.
        auto level = [&](double f) {
            const double tilt = std::cos(measure::pi * f / sampleRate);
            return measure::powerDb(measure::bandPower(power, f, 20.0, sampleRate) / (tilt * tilt));
        };
        const double peak = level(centre);
        for (double side : {-1.0, 1.0})
        {
            EXPECT_NEAR(level(centre + side * width) - peak, -6.0, 1.0)
                << "bandwidth " << c.bandwidth << " skirt " << c.skirt << " side " << side;
            EXPECT_NEAR(level(centre + side * 3.0 * width) - peak, -20.0, 2.0)
                << "bandwidth " << c.bandwidth << " skirt " << c.skirt << " side " << side;
        }
    }
}

TEST(NoiseOperator, LevelFollowsTheBandwidthCorrection)
{
    // The smoothers' loss is made up by the coefficient's square root, so the band keeps its
    // level (about -2.9 dB RMS here) from bandwidth 4 to 15; narrower bands are quieter by up to
    // 20 dB, wider ones tamed by up to 15 dB. Bandwidths above 60 behave as 60.
    const struct
    {
        int bandwidth;
        double correctionDb;
        double tolerance;
    } cases[] = {{0, -20.0, 1.5}, {2, -9.733, 1.0}, {4, 0.0, 0.6},  {10, 0.0, 0.6},
                 {15, 0.0, 0.6},  {30, -6.937, 0.6}, {60, -15.0, 0.6}, {99, -15.0, 0.6}};
    const double reference = measure::toDb(0.72);
    for (const auto& c : cases)
    {
        // Narrow bands fluctuate slowly: they need a longer render for a steady level.
        const auto x = render(6000.0f, c.bandwidth, 0, 0, 48000 * (c.bandwidth < 4 ? 20 : 5));
        EXPECT_NEAR(measure::toDb(measure::rms(x)) - reference, c.correctionDb, c.tolerance)
            << "bandwidth " << c.bandwidth;
    }
    EXPECT_EQ(render(6000.0f, 61, 0, 0, 4096), render(6000.0f, 99, 0, 0, 4096));
}

TEST(NoiseOperator, ResonanceAddsAToneAtTheCentre)
{
    // 3000 Hz is exactly 16 samples at 48 kHz: the tone's amplitude can be read exactly.
    const struct
    {
        int resonance;
        double tone;
        bool narrowed;
    } cases[] = {{0, 0.0, false},  {3, 0.0, false},  {4, 0.21, true},
                 {5, 0.46, false}, {6, 0.76, false}, {7, 1.02, false}};
    const double average = std::cos(measure::pi * 3000.0 / sampleRate);
    for (const auto& c : cases)
    {
        // A long render: the noise band also falls on the centre bin, less the longer it runs.
        const auto x = render(3000.0f, 10, 0, c.resonance, 48000 * 30);
        const double tone = measure::toneAmplitude(x, 3000.0, sampleRate);
        EXPECT_NEAR(tone, c.tone * 1.75 * average, 0.02) << "resonance " << c.resonance;

        NoiseOperator op;
        op.setup(3000.0f, 10, 0, c.resonance, 48000.0f);
        NoiseOperator plain;
        plain.setup(3000.0f, 10, 0, 0, 48000.0f);
        const double ratio = std::log(1.0 - op.coefficient) / std::log(1.0 - plain.coefficient);
        EXPECT_NEAR(ratio, c.narrowed ? 0.6 : 1.0, 1e-4) << "resonance " << c.resonance;
    }
}

TEST(NoiseOperator, CentreAboveNyquistAndSeeds)
{
    NoiseOperator op;
    op.setup(30000.0f, 30, 0, 0, 48000.0f);
    EXPECT_EQ(op.phaseInc, 0.5f);
    op.setup(std::numeric_limits<float>::quiet_NaN(), 30, 0, 0, 48000.0f);
    EXPECT_EQ(op.phaseInc, 0.0f);

    // The same seed repeats the sequence; different seeds decorrelate.
    const auto a = render(2000.0f, 30, 0, 0, 48000, 675756);
    const auto b = render(2000.0f, 30, 0, 0, 48000, 675756);
    const auto c = render(2000.0f, 30, 0, 0, 48000, 675756 + 63352);
    EXPECT_EQ(a, b);
    double ab = 0.0, aa = 0.0, cc = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += static_cast<double>(a[i]) * c[i];
        aa += static_cast<double>(a[i]) * a[i];
        cc += static_cast<double>(c[i]) * c[i];
    }
    EXPECT_LT(std::fabs(ab / std::sqrt(aa * cc)), 0.1);

    // A zero seed would lock xorshift at 0 for ever.
    op.setSeed(0);
    EXPECT_EQ(op.seed, 1u);
}

TEST(NoiseOperator, BandWidthIsInHertzAtAnySampleRate)
{
    // Same settings at 96 kHz: the band edge stays at centre + width.
    const double rate = 96000.0;
    const auto x = render(9000.0f, 30, 0, 0, 96000 * 4, 659918, rate);
    const auto power = measure::powerSpectrum(x, 16384);
    const double width = nominalWidth(30, 0);
    auto level = [&](double f) {
        const double tilt = std::cos(measure::pi * f / rate);
        return measure::powerDb(measure::bandPower(power, f, 20.0, rate) / (tilt * tilt));
    };
    EXPECT_NEAR(level(9000.0 + width) - level(9000.0), -6.0, 1.0);
}
