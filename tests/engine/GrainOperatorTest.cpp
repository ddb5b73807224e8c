#include "FlushToZero.h"
#include "GrainOperator.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace qarv::zoxt;

namespace
{

constexpr double sampleRate = 48000.0;

struct GrainSetup
{
    int form = GrainOperator::sine;
    float noteFreq = 375.0f;
    float carrierFreq = 375.0f;
    float widthFactor = 1.0f;
    int window = 8;
    int bwRes = 0;
};

// Renders like the voice does: set up every 16-sample control step, run per sample. The first
// `settle` samples are dropped so that both grain slots are running.
std::vector<float> render(const GrainSetup& s, int samples, int settle = 4096,
                          double rate = sampleRate)
{
    const ScopedFlushToZero ftz;
    GrainOperator op;
    std::vector<float> out;
    out.reserve(static_cast<size_t>(samples));
    for (int i = 0; i < settle + samples; ++i)
    {
        if (i % 16 == 0)
            op.setup(s.form, s.noteFreq, s.carrierFreq, s.widthFactor, s.window, s.bwRes,
                     static_cast<float>(rate));
        const float y = op.processSample(0.0f);
        if (i >= settle)
            out.push_back(y);
    }
    return out;
}

// Harmonic amplitudes 1..count of a signal with fundamental f (index 0 unused).
std::vector<double> harmonics(const std::vector<float>& x, double f, int count)
{
    std::vector<double> h(static_cast<size_t>(count) + 1, 0.0);
    for (int k = 1; k <= count; ++k)
        h[static_cast<size_t>(k)] = measure::toneAmplitude(x, f * k, sampleRate);
    return h;
}

// 375 Hz is exactly 128 samples at 48 kHz, so 48 periods give exact harmonic amplitudes.
constexpr float f0 = 375.0f;
constexpr int periods = 48;
constexpr int periodSamples = 128;

} // namespace

TEST(GrainOperator, SineFormIsAPureSineThatIgnoresTheGrainSettings)
{
    for (const GrainSetup s : {GrainSetup{0, 375.0f, 375.0f, 1.0f, 8, 0},
                               GrainSetup{0, 90.0f, 375.0f, 0.0001f, 15, 40}})
    {
        const auto x = render(s, periods * periodSamples);
        const auto h = harmonics(x, f0, 12);
        EXPECT_NEAR(h[1], 1.0, 1e-4);
        for (int k = 2; k <= 12; ++k)
            EXPECT_LT(measure::toDb(h[k] / h[1]), -100.0) << "harmonic " << k;
    }
}

TEST(GrainOperator, SmoothWindowedAllFormsOverlapIntoAPureSine)
{
    // Two Hann-like grains of two periods each, one period apart, add to a constant envelope.
    for (int form : {GrainOperator::all1, GrainOperator::all2})
    {
        GrainSetup s;
        s.form = form;
        s.window = 8; // skirt 0
        const auto x = render(s, periods * periodSamples);
        const auto h = harmonics(x, f0, 12);
        EXPECT_NEAR(h[1], 1.0, 0.01) << "form " << form;
        for (int k = 2; k <= 12; ++k)
            EXPECT_LT(measure::toDb(h[k] / h[1]), -80.0) << "form " << form << " harmonic " << k;
    }
}

TEST(GrainOperator, SteeperSkirtsAddEveryHarmonic)
{
    // The steeper the window, the deeper the gaps between the overlapping grains and the more
    // harmonics sound; at skirt 7 every harmonic up to the 12th is within 60 dB. The "1" forms
    // finish each grain with the smooth window and so stay closer to a sine.
    auto profile = [](int form, int skirt) {
        GrainSetup s;
        s.form = form;
        s.window = skirt + 8;
        return harmonics(render(s, periods * periodSamples), f0, 12);
    };
    for (int form : {GrainOperator::all1, GrainOperator::all2})
    {
        int previousCount = 0;
        for (int skirt = 0; skirt < 8; ++skirt)
        {
            const auto h = profile(form, skirt);
            int count = 0;
            for (int k = 2; k <= 12; ++k)
                count += measure::toDb(h[k] / h[1]) > -60.0 ? 1 : 0;
            EXPECT_GE(count, previousCount) << "form " << form << " skirt " << skirt;
            previousCount = count;
            if (skirt == 1)
            {
                EXPECT_GT(measure::toDb(h[2] / h[1]), -30.0) << "form " << form;
            }
        }
        EXPECT_EQ(previousCount, 11) << "form " << form;
    }
    const auto h1 = profile(GrainOperator::all1, 7);
    const auto h2 = profile(GrainOperator::all2, 7);
    for (int k = 2; k <= 12; ++k)
        EXPECT_LT(h1[k] / h1[1], h2[k] / h2[1]) << "harmonic " << k;
}

TEST(GrainOperator, OddFormsHaveOnlyOddHarmonics)
{
    for (int form : {GrainOperator::odd1, GrainOperator::odd2})
        for (int skirt : {0, 3, 7})
        {
            GrainSetup s;
            s.form = form;
            s.window = skirt + 8;
            const auto h = harmonics(render(s, periods * periodSamples), f0, 12);
            for (int k = 2; k <= 12; k += 2)
                EXPECT_LT(measure::toDb(h[k] / h[1]), -80.0)
                    << "form " << form << " skirt " << skirt << " harmonic " << k;
            EXPECT_GT(measure::toDb(h[3] / h[1]), -40.0) << "form " << form << " skirt " << skirt;
            for (int k = 1; k <= 12; ++k)
                EXPECT_LE(h[k], h[1] * 1.0001) << "form " << form << " skirt " << skirt;
        }
}

TEST(GrainOperator, ResonanceFormsPeakOnHarmonicBwResPlusOne)
{
    for (int form : {GrainOperator::res1, GrainOperator::res2})
        for (int bwRes : {0, 2, 5, 9})
        {
            GrainSetup s;
            s.form = form;
            s.window = 8 + 1;
            s.bwRes = bwRes;
            const auto h = harmonics(render(s, periods * periodSamples), f0, 20);
            const auto peak = std::max_element(h.begin() + 1, h.end()) - h.begin();
            EXPECT_EQ(peak, bwRes + 1) << "form " << form << " bwRes " << bwRes;
            // A peak, not a lone partial: the neighbours sound too.
            if (bwRes > 0)
            {
                EXPECT_GT(measure::toDb(h[bwRes] / h[bwRes + 1]), -20.0)
                    << "form " << form << " bwRes " << bwRes;
            }
        }
}

TEST(GrainOperator, FormantFormPutsGrainsAtThePitchAndThePeakAtTheCarrier)
{
    // Note 125 Hz (384 samples), formant at harmonic 8 or 12.
    const struct
    {
        float formantHz;
        int peakHarmonic;
    } cases[] = {{1000.0f, 8}, {1500.0f, 12}, {625.0f, 5}};
    for (const auto& c : cases)
        for (int skirt : {0, 4})
        {
            GrainSetup s;
            s.form = GrainOperator::frmt;
            s.noteFreq = 125.0f;
            s.carrierFreq = c.formantHz;
            s.widthFactor = 0.004f;
            s.window = skirt;
            const auto x = render(s, 384 * 16);
            const auto h = harmonics(x, 125.0, 24);
            const auto peak = std::max_element(h.begin() + 1, h.end()) - h.begin();
            EXPECT_EQ(peak, c.peakHarmonic) << c.formantHz << " Hz skirt " << skirt;
            // Everything sits on the note's harmonics: half-way between two is empty.
            EXPECT_LT(measure::toneAmplitude(x, 125.0 * (c.peakHarmonic + 0.5), sampleRate),
                      h[static_cast<size_t>(c.peakHarmonic)] * 1e-3);
        }
}

TEST(GrainOperator, NarrowerFormantGrainsGiveAWiderFormant)
{
    // Level of the harmonics two away from the formant peak (250 Hz off), relative to it.
    auto neighbours = [](float widthFactor) {
        GrainSetup s;
        s.form = GrainOperator::frmt;
        s.noteFreq = 125.0f;
        s.carrierFreq = 1500.0f;
        s.widthFactor = widthFactor;
        s.window = 0;
        const auto h = harmonics(render(s, 384 * 16), 125.0, 24);
        return measure::toDb((h[10] + h[14]) * 0.5 / h[12]);
    };
    const double wide = neighbours(0.0015f);  // 1.5 ms grains
    const double medium = neighbours(0.004f); // 4 ms
    const double narrow = neighbours(0.012f); // 12 ms
    EXPECT_GT(wide, -3.0);
    EXPECT_GT(wide, medium + 3.0);
    EXPECT_GT(medium, narrow + 20.0);
}

TEST(GrainOperator, FormIsPitchedAtTheOperatorFrequencyAtAnySampleRate)
{
    // 440 Hz is no whole number of samples: the grain clock's sub-sample start keeps it exact.
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int form : {GrainOperator::sine, GrainOperator::all2, GrainOperator::odd1})
        {
            GrainSetup s;
            s.form = form;
            s.carrierFreq = 440.0f;
            s.window = 8 + 2;
            const auto x = render(s, static_cast<int>(rate), 4096, rate);
            // One second: the 440 Hz bin holds the fundamental, 439 and 441 Hz hold nothing.
            const double at = measure::toneAmplitude(x, 440.0, rate);
            EXPECT_GT(at, 0.3) << form << " at " << rate;
            EXPECT_LT(measure::toneAmplitude(x, 439.0, rate), at * 0.01) << form << " at " << rate;
            EXPECT_LT(measure::toneAmplitude(x, 441.0, rate), at * 0.01) << form << " at " << rate;
        }
}

TEST(GrainOperator, OddFormGrainTiming)
{
    // f = 100 Hz: a grain every 5 ms, 5 ms long, carrier 100 Hz, every other grain half a cycle
    // later.
    GrainOperator op;
    op.setup(GrainOperator::odd1, 100.0f, 100.0f, 1.0f, 8, 0, 48000.0f);
    EXPECT_NEAR(op.grainPeriod, 0.005f, 1e-7f);
    EXPECT_NEAR(1.0f / op.invGrainLength, 0.005f, 1e-7f);
    EXPECT_NEAR(op.carrierInc * 48000.0f, 100.0f, 1e-3f);
    int starts = 0;
    int lastNext = op.nextGrain;
    std::vector<float> startPhases;
    for (int i = 0; i < 48000; ++i)
    {
        op.processSample(0.0f);
        if (op.nextGrain != lastNext)
        {
            ++starts;
            startPhases.push_back(op.grain[lastNext].phase);
            lastNext = op.nextGrain;
        }
    }
    EXPECT_NEAR(starts, 200, 1);
    for (size_t i = 1; i < startPhases.size(); ++i)
    {
        // Phases step by half a cycle from grain to grain (the start is a sample late).
        float d = startPhases[i] - startPhases[i - 1];
        d -= std::floor(d);
        EXPECT_NEAR(d, 0.5f, 0.01f) << "grain " << i;
    }
}

TEST(GrainOperator, LimitsOnRatesLengthsAndCarrier)
{
    GrainOperator op;
    // A carrier above Nyquist plays at Nyquist but keeps its frequency for start phases.
    op.setup(GrainOperator::all1, 100.0f, 30000.0f, 1.0f, 8, 0, 48000.0f);
    EXPECT_EQ(op.carrierInc, 0.5f);
    EXPECT_EQ(op.carrierFreq, 30000.0f);
    EXPECT_EQ(op.grainRateInc, 0.5f);

    // A grain rate below 1 Hz is raised to 1 Hz; a grain shorter than two samples lengthened.
    op.setup(GrainOperator::frmt, 0.2f, 1000.0f, 1e-6f, 3, 0, 48000.0f);
    EXPECT_EQ(op.grainPeriod, 1.0f);
    EXPECT_NEAR(op.invGrainLength, 24000.0f, 0.01f);
    EXPECT_EQ(op.window, 3);
    EXPECT_EQ(op.secondHalfWindow, 0);

    // The sine form changes only its increment.
    op.setup(GrainOperator::sine, 50.0f, 480.0f, 1.0f, 12, 0, 48000.0f);
    EXPECT_EQ(op.window, 3);
    EXPECT_NEAR(op.carrierInc, 0.01f, 1e-9f);

    // Window numbers outside the 16 tables cannot read past them.
    op.setup(GrainOperator::all2, 100.0f, 100.0f, 1.0f, 40, 0, 48000.0f);
    EXPECT_EQ(op.window, 15);
    op.setup(GrainOperator::all2, 100.0f, 100.0f, 1.0f, -2, 0, 48000.0f);
    EXPECT_EQ(op.window, 0);
}

TEST(GrainOperator, NewSetupLetsSoundingGrainsFinishWithTheirLength)
{
    GrainOperator op;
    op.setup(GrainOperator::all2, 100.0f, 100.0f, 1.0f, 8, 0, 48000.0f);
    for (int i = 0; i < 1000; ++i)
        op.processSample(0.0f);
    const float oldScale = op.invGrainLength;
    op.setup(GrainOperator::res2, 100.0f, 400.0f, 1.0f, 8, 0, 48000.0f);
    EXPECT_NE(op.invGrainLength, oldScale);
    for (const auto& g : op.grain)
        if (g.active)
        {
            EXPECT_EQ(g.ageScale, oldScale);
        }
}

TEST(GrainOperator, ModulationIsAPhaseOffsetInCycles)
{
    GrainOperator plain, shifted;
    plain.setup(GrainOperator::sine, 0.0f, 1000.0f, 0.0f, 0, 0, 48000.0f);
    shifted = plain;
    for (int i = 0; i < 100; ++i)
    {
        const float a = plain.processSample(0.0f);
        const float b = shifted.processSample(0.25f);
        // sin(x + pi / 2) = cos(x): the pair stays on the unit circle.
        EXPECT_NEAR(a * a + b * b, 1.0f, 1e-4f);
    }
}

TEST(GrainOperator, NonFiniteSettingsGiveSilenceNotACrash)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int form = 0; form < 8; ++form)
    {
        GrainOperator op;
        for (int i = 0; i < 2000; ++i)
        {
            if (i % 16 == 0)
                op.setup(form, i < 1000 ? nan : inf, i < 1000 ? inf : nan, nan, 8, 3, 48000.0f);
            const float y = op.processSample(i % 3 == 0 ? nan : 0.0f);
            ASSERT_TRUE(std::isfinite(y)) << "form " << form << " sample " << i;
        }
    }
}
