/*
 * Tests for the math and lookup tables used by the synthesis code. They cover the fast exponential
 * and the gain and envelope conversions built on fixed scales, the tanh and tan approximants over
 * the ranges where they are used, and the sine and grain-window tables. Each function is checked
 * against the standard library or against worked values, including how it clamps out-of-range,
 * infinite and NaN input. The last test checks that the sine table and the 16 grain windows sit
 * back to back in one shared block.
 */
#include "DspMath.h"
#include "DspTables.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace qarv::zoxt;

namespace
{
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();
} // namespace

TEST(DspPrimitives, FastExp2FollowsTheTrueExponentialAcrossItsRange)
{
    double worst = 0.0;
    // The step of 0.0137 keeps samples off whole exponents, so the relative error is measured
    // between the polynomial's exact points.
    for (float x = -125.0f; x <= 125.0f; x += 0.0137f)
    {
        const double exact = std::exp2(static_cast<double>(x));
        worst = std::fmax(worst, std::fabs(fastExp2(x) / exact - 1.0));
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_EQ(fastExp2(0.0f), 0.999999762f); // the polynomial's value, not 1
    EXPECT_NEAR(fastExp(1.0f), 2.718281828f, 3e-6f);
}

TEST(DspPrimitives, FastExp2ClampsItsExponentAndSurvivesNaN)
{
    // Exponents are clamped to ±126, so anything above or below gives the same result as the
    // bound.
    EXPECT_EQ(fastExp2(200.0f), fastExp2(126.0f));
    EXPECT_EQ(fastExp2(inf), fastExp2(126.0f));
    EXPECT_EQ(fastExp2(-1000.0f), fastExp2(-126.0f));
    // NaN must not reach the integer conversion: it plays as the smallest value.
    EXPECT_EQ(fastExp2(notANumber), fastExp2(-126.0f));
    EXPECT_GT(fastExp2(-126.0f), 0.0f);
    EXPECT_LT(fastExp2(-126.0f), 1e-37f);
}

TEST(DspPrimitives, DbToGainHasASilenceThreshold)
{
    // -95 dB and below, and NaN, give exact silence, while -94.9 dB still gives a small gain.
    EXPECT_EQ(dbToGain(-95.0f), 0.0f);
    EXPECT_GT(dbToGain(-94.9f), 0.0f);
    EXPECT_EQ(dbToGain(notANumber), 0.0f);
    // The 0 dB gain carries the same 0.999999762 that fastExp2(0) returns.
    EXPECT_EQ(dbToGain(0.0f), 0.999999762f);
    const struct
    {
        float dB, gain;
    } cases[] = {{-6.0206f, 0.5f}, {6.0206f, 2.0f}, {-20.0f, 0.1f}, {-60.0f, 0.001f},
                 {24.0f, 15.848932f}};
    for (const auto& c : cases)
        EXPECT_NEAR(dbToGain(c.dB) / c.gain, 1.0f, 2e-6f) << c.dB << " dB";
}

TEST(DspPrimitives, EnvelopeRateTimesOnTheFixedTimeBase)
{
    // Seconds of one full segment; every four rates halve it.
    const struct
    {
        int rate;
        double seconds;
    } cases[] = {{0, 349.525333},   {1, 279.620267},  {2, 233.016889},    {3, 199.728762},
                 {4, 174.762667},   {31, 1.56038095}, {50, 0.0568888889}, {62, 0.00711111111},
                 {63, 0.00609523810}, {-5, 349.525333}, {200, 0.00609523810}};
    for (const auto& c : cases)
        EXPECT_NEAR(egRate(c.rate), c.seconds, c.seconds * 1e-5) << "rate " << c.rate;

    const struct
    {
        int time, rate;
    } times[] = {{0, 63}, {20, 50}, {50, 31}, {98, 0}, {99, 0}, {-3, 63}, {150, 0}};
    for (const auto& t : times)
        EXPECT_EQ(egTimeToRate(t.time), t.rate) << "time " << t.time;

    const struct
    {
        int key, scale, keyRate;
    } keys[] = {{55, 7, 0}, {107, 7, 11}, {3, 7, -11}, {127, 7, 11}, {60, 7, 0},
                {63, 7, 1}, {107, 0, 0},  {75, 4, 2}};
    for (const auto& k : keys)
        EXPECT_EQ(egKeyRate(k.key, k.scale), k.keyRate) << "key " << k.key;
}

TEST(DspPrimitives, LevelsAndFixedFrequencies)
{
    // Level 99 is full scale. Level 1 is -73.5 dB, and level 0 or below is held at the -96 dB
    // floor.
    EXPECT_EQ(egLevelToDb(99), 0.0f);
    EXPECT_EQ(egLevelToDb(1), -73.5f);
    EXPECT_EQ(egLevelToDb(0), -96.0f);
    EXPECT_EQ(egLevelToDb(-4), -96.0f);

    // Coarse 16 is 440 Hz times the fastExp2 factor. Each coarse step is one octave, so 17 gives
    // 880 and 0 gives 440 / 2^16. A fine value of 64 adds half an octave, giving 440 √2.
    EXPECT_EQ(fixedFrequency(16, 0), 440.0f * 0.999999762f);
    EXPECT_NEAR(fixedFrequency(0, 0), 440.0f / 65536.0f, 1e-8f);
    EXPECT_NEAR(fixedFrequency(17, 0), 880.0f, 0.001f);
    EXPECT_NEAR(fixedFrequency(16, 64), 440.0f * std::sqrt(2.0f), 0.001f);
}

TEST(DspPrimitives, PadeApproximantsMatchTheirFunctionsWhereTheyAreUsed)
{
    double worstTanh = 0.0;
    for (float x = -4.97f; x <= 4.97f; x += 0.001f)
        worstTanh = std::fmax(worstTanh, std::fabs(padeTanh(x) - std::tanh(x)));
    // The tanh approximant must also stay at or below 1 at the clamp edge of 4.97.
    EXPECT_LT(worstTanh, 1.2e-4); // the approximant's own error near the clamp
    EXPECT_LE(padeTanh(4.97f), 1.0f);

    // Filter prewarping runs up to 0.45 of the sample rate: w = 0.45 pi.
    double worstTan = 0.0;
    // The upper bound of 1.414 is 0.45π (about 1.4137), the highest prewarp angle.
    for (float w = 0.0f; w <= 1.414f; w += 0.001f)
        worstTan = std::fmax(worstTan, std::fabs(padeTan(w) / std::tan(w) - 1.0));
    EXPECT_LT(worstTan, 1e-4);
}

TEST(DspPrimitives, SineTableLookupIsAnAccurateSine)
{
    const float* sine = sineTable();
    // Phase is in cycles, so a quarter cycle is the peak. Negative phases wrap, so -0.25 gives -1.
    EXPECT_EQ(tableLookup(sine, 0.25f), 1.0f);
    EXPECT_EQ(tableLookup(sine, -0.25f), -1.0f);
    EXPECT_EQ(tableLookup(sine, 0.0f), 0.0f);
    // NaN, infinities and the whole-cycle phase 2e6 all read as zero instead of indexing outside
    // the table.
    EXPECT_EQ(tableLookup(sine, notANumber), 0.0f);
    EXPECT_EQ(tableLookup(sine, inf), 0.0f);
    EXPECT_EQ(tableLookup(sine, -inf), 0.0f);
    EXPECT_EQ(tableLookup(sine, 2e6f), 0.0f);
    // Just below a whole cycle rounds to the last entry pair, not past the table.
    EXPECT_NEAR(tableLookup(sine, std::nextafter(1.0f, 0.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(tableLookup(sine, -std::nextafter(0.0f, 1.0f)), 0.0f, 1e-5f);

    double worst = 0.0;
    for (float p = -3.0f; p <= 3.0f; p += 0.000731f)
        worst = std::fmax(worst, std::fabs(tableLookup(sine, p) - std::sin(2.0 * 3.14159265358979 * p)));
    // With 2048 steps the interpolation bound is (2π/2048)^2 / 8, about 1.18e-6, under the 2e-6
    // limit.
    EXPECT_LT(worst, 2e-6); // linear interpolation of 2048 steps: (2 pi / 2048)^2 / 8
}

TEST(DspPrimitives, GrainWindowsHaveTheirSkirtExponents)
{
    // Window j at a quarter of the grain is sin(pi / 4)^e_j = 2^(-e_j / 2).
    const double exponents[16] = {2, 2.828427, 4, 5.656854, 8, 11.313708, 16, 22.627417,
                                  2, 4,        8, 16,       32, 64,       128, 256};
    for (int j = 0; j < 16; ++j)
    {
        const float* w = grainWindowTable(j);
        const double expected = std::pow(2.0, -exponents[j] / 2.0);
        // Window 15 would expect 2^-128, far below 1e-30, so its ratio is not checked.
        if (expected > 1e-30)
        {
            EXPECT_NEAR(grainWindowLookup(w, 0.25f) / expected, 1.0, 1e-4) << "window " << j;
        }
        // Half the grain is the window's peak of 1, and phase 0 is exactly 0.
        EXPECT_NEAR(grainWindowLookup(w, 0.5f), 1.0f, 1e-6f) << "window " << j;
        // Each window has 514 entries, 513 points from phase 0 to 1 plus one more at the end, and
        // both final entries are near zero.
        EXPECT_LT(w[512], 1e-30f);
        EXPECT_LT(w[513], 1e-30f);
        EXPECT_EQ(grainWindowLookup(w, 0.0f), 0.0f);
        // No entry is subnormal: they are flushed so reading them never slows the grains.
        for (int k = 0; k < 514; ++k)
            EXPECT_TRUE(w[k] == 0.0f || w[k] >= FLT_MIN) << "window " << j << " entry " << k;
    }
    // Beyond the ends and NaN read the end points instead of outside the table.
    const float* w = grainWindowTable(15);
    // Phases map to entries 0 through 512, so below 0 and NaN read w[0] and above 1 reads w[512].
    EXPECT_EQ(grainWindowLookup(w, -3.0f), w[0]);
    EXPECT_EQ(grainWindowLookup(w, 7.0f), w[512]);
    EXPECT_EQ(grainWindowLookup(w, notANumber), w[0]);
}

TEST(DspPrimitives, TablesAreOneSharedBlock)
{
    EXPECT_EQ(sharedTables(), sharedTables());
    // The sine table takes the first 2049 entries, and the 16 windows of 514 follow right after
    // it, ending at 2049 + 8224.
    EXPECT_EQ(grainWindowTable(0), sharedTables() + 2049);
    EXPECT_EQ(grainWindowTable(15) + 514, sharedTables() + 2049 + 16 * 514);
}
