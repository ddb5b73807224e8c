// The effect chain measured from the outside: levels, times and spectra of what comes out for
// impulses, tones and noise, against what each stage is built to do.
#include "Effects.h"
#include "FlushToZero.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using namespace qarv::zoxt;
using measure::pi;
using measure::rms;
using measure::toDb;
using measure::toneAmplitude;

struct Stereo
{
    std::vector<float> left, right;
};

// Every stage that a setting can switch off is off; sends and equaliser at zero.
FxParams bypassed()
{
    FxParams p;
    p.insType = 0;
    p.varType = 0;
    p.varSend = 0.0f;
    p.varToRev = 0.0f;
    p.revType = 0;
    p.revSend = 0.0f;
    p.eqLow = 0.0f;
    p.eqHigh = 0.0f;
    return p;
}

// Passes the whole signal through the chain in consecutive calls of at most chunk samples.
Stereo run(Effects& fx, Stereo s, const FxParams& p, size_t chunk = Effects::maxBlockSize)
{
    for (size_t o = 0; o < s.left.size(); o += chunk)
    {
        const size_t n = std::min(chunk, s.left.size() - o);
        fx.process(s.left.data() + o, s.right.data() + o, static_cast<int>(n), p);
    }
    return s;
}

Stereo runFresh(float sampleRate, const Stereo& s, const FxParams& p)
{
    Effects fx;
    fx.prepare(sampleRate);
    return run(fx, s, p);
}

Stereo silence(size_t n)
{
    return {std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
}

Stereo impulse(size_t n, float left, float right)
{
    Stereo s = silence(n);
    s.left[0] = left;
    s.right[0] = right;
    return s;
}

Stereo sine(size_t n, double hz, double sampleRate, float amplitude)
{
    Stereo s = silence(n);
    for (size_t i = 0; i < n; ++i)
    {
        const auto v = static_cast<float>(
            amplitude * std::sin(2.0 * pi * hz * static_cast<double>(i) / sampleRate));
        s.left[i] = v;
        s.right[i] = v;
    }
    return s;
}

Stereo noise(size_t n, float amplitude, uint32_t seed = 12345u)
{
    Stereo s = silence(n);
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        s.left[i] = amplitude * (static_cast<float>(seed >> 8) * (2.0f / 16777216.0f) - 1.0f);
        seed = seed * 1664525u + 1013904223u;
        s.right[i] = amplitude * (static_cast<float>(seed >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
    return s;
}

std::vector<float> difference(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> d(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}

float peak(const std::vector<float>& x, size_t start = 0)
{
    float m = 0.0f;
    for (size_t i = start; i < x.size(); ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}

// The limiter's curve as designed, with the library tanh as reference.
double limiterCurve(double x)
{
    const double a = std::fabs(x);
    if (a < 0.8)
        return x;
    const double y = 0.8 + 0.2 * std::tanh(std::min(5.0 * (a - 0.8), 4.97));
    return x < 0 ? -y : y;
}

// ---------------------------------------------------------------------------------------------
// Soft limiter

// Right after a reset the DC blocker passes the first sample unchanged, so an impulse reads
// the limiter's static curve directly.
TEST(EffectsLimiter, ImpulseHeightsFollowTheKneeAndStayUnderTheCeiling)
{
    // Up to a bend argument of about 3 the curve is tanh to 1e-5; beyond that the approximant
    // runs a little closer to 1.0 than tanh but never reaches it.
    const float heights[] = {0.3f, 0.79f, 0.8f, 0.9f, -0.9f, 1.0f, 1.2f, 1.5f, -3.0f, 50.0f};
    for (float h : heights)
    {
        SCOPED_TRACE("height " + std::to_string(h));
        const Stereo out = runFresh(48000.0f, impulse(64, h, -h), bypassed());
        const double tolerance = std::fabs(h) <= 1.2f ? 1e-5 : 2.5e-5;
        EXPECT_NEAR(out.left[0], limiterCurve(h), tolerance);
        EXPECT_NEAR(out.right[0], limiterCurve(-h), tolerance);
        EXPECT_LT(std::fabs(out.left[0]), 1.0f);
        EXPECT_LT(std::fabs(out.right[0]), 1.0f);
    }
    // The knee's published point: 0.9 comes out as 0.8 + 0.2 tanh(0.5).
    const Stereo out = runFresh(48000.0f, impulse(8, 0.9f, 0.9f), bypassed());
    EXPECT_NEAR(out.left[0], 0.8924234f, 1e-5f);
}

// A 0.79 sine never reaches the knee: the output is exactly ten times that of a 0.079 sine,
// which no bend can give.
TEST(EffectsLimiter, SineJustBelowTheKneePassesUnchanged)
{
    const double sr = 48000.0;
    const Stereo loud = runFresh(48000.0f, sine(24000, 750.0, sr, 0.79f), bypassed());
    const Stereo quiet = runFresh(48000.0f, sine(24000, 750.0, sr, 0.079f), bypassed());
    for (size_t i = 0; i < loud.left.size(); ++i)
        ASSERT_NEAR(loud.left[i], 10.0f * quiet.left[i], 2e-6f) << "sample " << i;
    EXPECT_LT(peak(loud.left), 0.8f);
    EXPECT_NEAR(toneAmplitude(loud.left, 750.0, sr, 4800, 19200), 0.79, 0.001);
}

TEST(EffectsLimiter, LouderSinesAreHeldUnderTheCeiling)
{
    const double sr = 48000.0;
    FxParams boosted = bypassed();
    boosted.eqLow = 12.0f;
    boosted.eqHigh = 12.0f;
    struct Case
    {
        float amplitude;
        FxParams params;
        float minPeak;
    };
    const Case cases[] = {
        {0.9f, bypassed(), 0.891f}, // crest at 0.8 + 0.2 tanh(0.5) = 0.8924
        {2.0f, bypassed(), 0.99f},
        {10.0f, bypassed(), 0.99f},
        {1.0f, boosted, 0.99f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("amplitude " + std::to_string(c.amplitude));
        // 750 Hz at 48 kHz puts a sample on every crest.
        const Stereo out = runFresh(48000.0f, sine(24000, 750.0, sr, c.amplitude), c.params);
        const float p = peak(out.left, 4800);
        EXPECT_LT(p, 1.0f);
        EXPECT_GT(p, c.minPeak);
        if (c.amplitude == 0.9f)
        {
            EXPECT_NEAR(p, 0.8924f, 0.001f);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Variation delays

struct EchoCase
{
    const char* name;
    int32_t type;
    float rate;
    float sampleRate;
    bool leftOnly;    // impulse in the left channel only
    double leftFirst; // seconds of the first echo on each side
    double rightFirst;
};

// Centre of the first echo of a wet signal at or after sample `from`: the fractional delay
// splits an impulse between two neighbours, and their weighted centre is the delay.
double echoCentre(const std::vector<float>& wet, size_t from, float threshold)
{
    size_t i = from;
    while (i < wet.size() && std::fabs(wet[i]) < threshold)
        ++i;
    if (i >= wet.size())
        return -1.0;
    double sum = 0.0, moment = 0.0;
    const size_t lo = i > 0 ? i - 1 : 0;
    for (size_t k = lo; k < std::min(wet.size(), i + 4); ++k)
    {
        sum += wet[k];
        moment += wet[k] * static_cast<double>(k);
    }
    return moment / sum;
}

TEST(EffectsVariation, DelayTypesEchoAtTheirTimes)
{
    const EchoCase cases[] = {
        {"Delay L,R rate 1", 8, 1.0f, 48000.0f, false, 0.08, 0.06},
        {"Delay L,R rate 0.5", 8, 0.5f, 44100.0f, false, 0.53, 0.3975},
        {"Delay L,R rate 0", 8, 0.0f, 192000.0f, false, 0.98, 0.735},
        // Echo: the mono input repeats left first, then crosses to the right.
        {"Echo rate 1", 9, 1.0f, 96000.0f, false, 0.08, 0.16},
        // Cross Delay: a left impulse comes back left, and its repeat on the right.
        {"Cross Delay rate 0.25", 10, 0.25f, 48000.0f, true, 0.755, 1.51},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float height = 0.5f;
        FxParams p = bypassed();
        p.varType = c.type;
        p.varRate = c.rate;
        p.varDepth = 0.5f; // feedback 0.375
        p.varSend = 1.0f;
        const auto n = static_cast<size_t>(2.3 * c.sampleRate);
        const Stereo in = impulse(n, height, c.leftOnly ? 0.0f : height);
        const Stereo wet = runFresh(c.sampleRate, in, p);
        const Stereo dry = runFresh(c.sampleRate, in, bypassed());
        const auto wetL = difference(wet.left, dry.left);
        const auto wetR = difference(wet.right, dry.right);

        const float threshold = 0.02f * height;
        const double leftAt = echoCentre(wetL, 1, threshold);
        const double rightAt = echoCentre(wetR, 1, threshold);
        EXPECT_NEAR(leftAt, c.leftFirst * c.sampleRate, 0.05);
        EXPECT_NEAR(rightAt, c.rightFirst * c.sampleRate, 0.05);

        if (c.type == 8)
        {
            // The repeat on the same side, scaled by the feedback 0.75 * depth.
            const auto second = static_cast<size_t>(leftAt) + 8;
            const double again = echoCentre(wetL, second, 0.2f * threshold);
            EXPECT_NEAR(again, 2.0 * c.leftFirst * c.sampleRate, 0.05);
            const auto k = static_cast<size_t>(again);
            const double area = wetL[k - 1] + wetL[k] + wetL[k + 1] + wetL[k + 2];
            EXPECT_NEAR(area, 0.375 * height, 0.01 * height);
        }
    }
}

struct TapCase
{
    const char* name;
    int32_t type;
    float depth;
    float sampleRate;
    double leftDelay; // seconds of the first tap on each side
    double rightDelay;
    double leftHeight; // its weight relative to the input
    double feedback;   // weight of the right tap's first repeat relative to the tap
};

// At rate 0 the sweep moves so slowly that the first milliseconds read the delays the LFOs
// start from: the left triangle at its low point (base minus depth), the right one half a
// cycle on from a quarter (the base); Celeste's sines start at zero on both sides. Ensemble
// detune holds its fixed offsets. Symphonic halves the taps' sum by 0.6.
TEST(EffectsVariation, ModulatedTypesReadTheirDelaysAtAnySampleRate)
{
    const TapCase cases[] = {
        {"Chorus depth 1", 1, 1.0f, 48000.0f, 0.0045, 0.009, 1.0, 0.0},
        {"Chorus depth 0.5", 1, 0.5f, 96000.0f, 0.00675, 0.009, 1.0, 0.0},
        {"Celeste", 2, 1.0f, 44100.0f, 0.009, 0.009, 1.0, 0.0},
        {"Flanger depth 1", 3, 1.0f, 48000.0f, 0.0001, 0.0015, 1.0, 0.6},
        {"Flanger depth 0.5", 3, 0.5f, 192000.0f, 0.0008, 0.0015, 1.0, 0.3},
        {"Symphonic", 4, 1.0f, 48000.0f, 0.0045, 0.009, 0.6, 0.0},
        {"Ens Detune depth 0.5", 5, 0.5f, 48000.0f, 0.013, 0.01375, 1.0, 0.0},
        {"Ens Detune depth 1", 5, 1.0f, 96000.0f, 0.014, 0.0155, 1.0, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float height = 0.5f;
        FxParams p = bypassed();
        p.varType = c.type;
        p.varRate = 0.0f;
        p.varDepth = c.depth;
        p.varSend = 1.0f;
        const auto n = static_cast<size_t>(0.05 * c.sampleRate);
        const Stereo in = impulse(n, height, height);
        const Stereo wet = runFresh(c.sampleRate, in, p);
        const Stereo dry = runFresh(c.sampleRate, in, bypassed());
        const auto wetL = difference(wet.left, dry.left);
        const auto wetR = difference(wet.right, dry.right);

        const float threshold = 0.05f * height;
        const double leftAt = echoCentre(wetL, 1, threshold);
        const double rightAt = echoCentre(wetR, 1, threshold);
        // Within a sample: the sweep has moved the delay by less than that.
        EXPECT_NEAR(leftAt, c.leftDelay * c.sampleRate, 1.0);
        EXPECT_NEAR(rightAt, c.rightDelay * c.sampleRate, 1.0);

        const auto k = static_cast<size_t>(leftAt);
        const double area = wetL[k - 1] + wetL[k] + wetL[k + 1] + wetL[k + 2];
        EXPECT_NEAR(area, c.leftHeight * height, 0.02 * height);

        // The flanger's comb: each return is written back scaled by 0.6 depth.
        const auto j = static_cast<size_t>(rightAt) + 8;
        const double repeatAt = echoCentre(wetR, j, 0.05f * threshold);
        if (c.feedback > 0.0)
        {
            EXPECT_NEAR(repeatAt, 2.0 * c.rightDelay * c.sampleRate, 1.0);
            const auto r = static_cast<size_t>(repeatAt);
            const double repeat = wetR[r - 1] + wetR[r] + wetR[r + 1] + wetR[r + 2];
            EXPECT_NEAR(repeat, c.feedback * height, 0.02 * height);
        }
        else if (c.type != 4)
        {
            EXPECT_LT(peak(wetR, j), 0.05f * threshold); // one tap, no repeat
        }
        else
        {
            // Symphonic's second taps at 1.7 times the base delay, swept by the other LFO:
            // left 1.7 * 9 ms plus the right LFO (near 0), right 1.7 * 9 ms plus the left one
            // (near its low point, -4.5 ms).
            EXPECT_NEAR(echoCentre(wetL, k + 8, threshold), 0.0153 * c.sampleRate, 1.0);
            EXPECT_NEAR(repeatAt, 0.0108 * c.sampleRate, 1.0);
        }
    }
}

struct AmCase
{
    const char* name;
    int32_t type;
    float depth;
    float rate;
    float sampleRate;
};

// Tremolo and auto pan measured as the envelope of a 1 kHz tone, one cycle at a time, against
// a sine LFO at 6 rate^2 + 0.05 Hz: tremolo scales both sides by 1 - (s + 1) depth / 2, auto
// pan moves the mono sum between 1 - s depth on the left and 1 + s depth on the right.
TEST(EffectsVariation, TremoloAndAutoPanFollowTheirLfo)
{
    const AmCase cases[] = {
        {"Tremolo full", 6, 1.0f, 0.5f, 48000.0f},
        {"Tremolo half", 6, 0.5f, 1.0f, 96000.0f},
        {"Auto Pan full", 7, 1.0f, 0.5f, 48000.0f},
        {"Auto Pan slow", 7, 0.7f, 0.2f, 96000.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float amplitude = 0.2f;
        FxParams p = bypassed();
        p.varType = c.type;
        p.varRate = c.rate;
        p.varDepth = c.depth;
        p.varSend = 1.0f;
        const auto n = static_cast<size_t>(1.5 * c.sampleRate);
        const Stereo in = sine(n, 1000.0, c.sampleRate, amplitude);
        const Stereo wet = runFresh(c.sampleRate, in, p);
        const Stereo dry = runFresh(c.sampleRate, in, bypassed());
        const auto wetL = difference(wet.left, dry.left);
        const auto wetR = difference(wet.right, dry.right);
        // The dry path's DC blocker and shelves are linear and transparent at 1 kHz, so the
        // difference is the variation's output as it went in; compare it with the input tone.
        const double lfoHz = 6.0 * c.rate * c.rate + 0.05;
        const auto cycle = static_cast<size_t>(c.sampleRate / 1000.0f);
        double worst = 0.0;
        for (size_t start = 0; start + cycle <= n; start += 7 * cycle)
        {
            const double t = (static_cast<double>(start) + 0.5 * cycle) / c.sampleRate;
            const double s = std::sin(2.0 * pi * lfoHz * t);
            const double gl = c.type == 6 ? 1.0 - (s + 1.0) * c.depth / 2.0 : 1.0 - s * c.depth;
            const double gr = c.type == 6 ? gl : 1.0 + s * c.depth;
            const double dryLevel = toneAmplitude(dry.left, 1000.0, c.sampleRate, start, cycle);
            const double l = toneAmplitude(wetL, 1000.0, c.sampleRate, start, cycle);
            const double r = toneAmplitude(wetR, 1000.0, c.sampleRate, start, cycle);
            worst = std::max(worst, std::fabs(l - gl * dryLevel));
            worst = std::max(worst, std::fabs(r - gr * dryLevel));
        }
        EXPECT_LT(worst, 0.01 * amplitude);
    }
}

// ---------------------------------------------------------------------------------------------
// Plate reverb

Stereo reverbWet(float sampleRate, int32_t type, float time, size_t n)
{
    FxParams p = bypassed();
    p.revType = type;
    p.revTime = time;
    p.revSend = 1.0f;
    const Stereo in = impulse(n, 0.5f, 0.5f);
    const Stereo wet = runFresh(sampleRate, in, p);
    const Stereo dry = runFresh(sampleRate, in, bypassed());
    return {difference(wet.left, dry.left), difference(wet.right, dry.right)};
}

double onsetMs(const std::vector<float>& wet, float sampleRate)
{
    for (size_t i = 0; i < wet.size(); ++i)
        if (std::fabs(wet[i]) > 1e-3f)
            return 1000.0 * static_cast<double>(i) / sampleRate;
    return -1.0;
}

// The wet sound starts after the 12 ms predelay plus the tank's first output tap, 266 and 353
// of the plate's samples at 29761 Hz, at every sample rate.
TEST(EffectsReverb, PredelayHoldsTheWetSoundBackAtEverySampleRate)
{
    const double leftMs = 12.0 + 1000.0 * 266.0 / 29761.0;  // 20.94 ms
    const double rightMs = 12.0 + 1000.0 * 353.0 / 29761.0; // 23.86 ms
    for (float sr : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        SCOPED_TRACE("rate " + std::to_string(sr));
        const Stereo wet = reverbWet(sr, 1, 0.5f, static_cast<size_t>(0.05f * sr));
        EXPECT_NEAR(onsetMs(wet.left, sr), leftMs, 0.1);
        EXPECT_NEAR(onsetMs(wet.right, sr), rightMs, 0.1);
        // Nothing at all leaks through before that.
        const auto before = static_cast<size_t>(0.019f * sr);
        EXPECT_LT(peak(std::vector<float>(wet.left.begin(), wet.left.begin() + before)), 1e-6f);
    }
}

// Decay time to -60 dB from the slope of the energy in 20 ms frames between two moments of
// the tail, fitted by least squares.
double decaySeconds(const Stereo& wet, float sampleRate, double fromS, double toS)
{
    const auto frame = static_cast<size_t>(0.02 * sampleRate);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (auto start = static_cast<size_t>(fromS * sampleRate);
         start + frame <= static_cast<size_t>(toS * sampleRate); start += frame)
    {
        const double e = rms(wet.left, start, frame) + rms(wet.right, start, frame);
        const double t = static_cast<double>(start) / sampleRate;
        const double db = toDb(e);
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++count;
    }
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx); // dB per second
    return -60.0 / slope;
}

// The first wet sample on each side is the impulse straight through the tank's first path:
// mono half of each channel, the bandwidth low-pass (0.9995 of the first sample), the four
// input allpasses (each passes -g of its first sample: 0.75, 0.75, 0.625, 0.625), the
// modulated allpass's 0.7 and the output scale 0.42.
TEST(EffectsReverb, FirstWetSampleCarriesTheInputPathGains)
{
    const double expected = 0.42 * 0.7 * 0.75 * 0.75 * 0.625 * 0.625 * 0.9995 * 0.5;
    for (const float sr : {44100.0f, 48000.0f, 96000.0f})
    {
        SCOPED_TRACE("sample rate " + std::to_string(sr));
        const Stereo wet = reverbWet(sr, 6, 0.5f, static_cast<size_t>(0.05 * sr));
        for (const auto* side : {&wet.left, &wet.right})
        {
            size_t i = 1;
            while (i < side->size() && std::fabs((*side)[i]) < 1e-6f)
                ++i;
            ASSERT_LT(i, side->size());
            EXPECT_NEAR((*side)[i], expected, 0.002 * expected);
        }
    }
}

TEST(EffectsReverb, DecayGrowsWithTimeAndType)
{
    const float sr = 44100.0f;
    const auto n = static_cast<size_t>(2.5f * sr);
    struct Case
    {
        int32_t type;
        float time;
    };
    auto rt = [&](Case c) { return decaySeconds(reverbWet(sr, c.type, c.time, n), sr, 0.3, 2.4); };
    const double hallShort = rt({1, 0.0f});
    const double hallMid = rt({1, 0.5f});
    const double hallLong = rt({1, 1.0f});
    EXPECT_GT(hallMid, 1.3 * hallShort);
    EXPECT_GT(hallLong, 1.3 * hallMid);
    // A hall of medium time rings for a few seconds (about 4 s to -60 dB).
    EXPECT_GT(hallMid, 3.0);
    EXPECT_LT(hallMid, 6.0);
    // At the same time setting the room is shorter than the hall, the canyon longer.
    EXPECT_LT(rt({3, 0.5f}), 0.8 * hallMid);
    EXPECT_GT(rt({7, 0.5f}), 1.3 * hallMid);
}

// ---------------------------------------------------------------------------------------------
// Equaliser and DC blocker

// Gain of the two shelves built in parallel from bilinear one-poles at 250 Hz and 4 kHz:
// 1 + (gLow - 1) H_lp(250 Hz) + (gHigh - 1) H_hp(4 kHz), evaluated at f.
double shelvesDb(double f, double lowDb, double highDb, double sr)
{
    auto omega = [&](double fc) { return std::tan(pi * f / sr) / std::tan(pi * fc / sr); };
    const double ol = omega(250.0), oh = omega(4000.0);
    const double gl = std::pow(10.0, lowDb / 20.0) - 1.0;
    const double gh = std::pow(10.0, highDb / 20.0) - 1.0;
    // H_lp = (1 - j w) / (1 + w^2), H_hp = (w^2 + j w) / (1 + w^2)
    const double re = 1.0 + gl / (1.0 + ol * ol) + gh * oh * oh / (1.0 + oh * oh);
    const double im = -gl * ol / (1.0 + ol * ol) + gh * oh / (1.0 + oh * oh);
    return toDb(std::hypot(re, im));
}

TEST(EffectsEqualiser, ShelvesBoostAndCutAt40HzAnd10kHz)
{
    struct Case
    {
        float low, high;
        double hz;
        float sampleRate;
    };
    const Case cases[] = {
        {12.0f, 0.0f, 40.0, 48000.0f},     {-12.0f, 0.0f, 40.0, 44100.0f},
        {12.0f, 0.0f, 10000.0, 48000.0f},  {0.0f, 12.0f, 10000.0, 48000.0f},
        {0.0f, -12.0f, 10000.0, 96000.0f}, {0.0f, 12.0f, 40.0, 44100.0f},
        {6.0f, -6.0f, 40.0, 192000.0f},    {6.0f, -6.0f, 10000.0, 192000.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("low " + std::to_string(c.low) + " high " + std::to_string(c.high) + " at "
                     + std::to_string(c.hz) + " Hz, rate " + std::to_string(c.sampleRate));
        FxParams p = bypassed();
        p.eqLow = c.low;
        p.eqHigh = c.high;
        // One second of a 0.1 tone settles; the second one, a whole number of periods at both
        // frequencies, is measured against the flat chain so the DC blocker cancels out.
        const auto n = static_cast<size_t>(2 * c.sampleRate);
        const Stereo in = sine(n, c.hz, c.sampleRate, 0.1f);
        const Stereo eq = runFresh(c.sampleRate, in, p);
        const Stereo flat = runFresh(c.sampleRate, in, bypassed());
        const size_t half = n / 2;
        const double measured = toDb(toneAmplitude(eq.left, c.hz, c.sampleRate, half, half)
                                     / toneAmplitude(flat.left, c.hz, c.sampleRate, half, half));
        EXPECT_NEAR(measured, shelvesDb(c.hz, c.low, c.high, c.sampleRate), 0.02);
        // A boost reaches most of its setting at these frequencies; the first-order slopes
        // make a cut shallower (-12 dB gives about -7 at 10 kHz).
        const double setting = c.hz < 1000.0 ? c.low : c.high;
        if (setting > 0.0)
        {
            EXPECT_NEAR(measured, setting, 0.7);
        }
        else if (setting < 0.0)
        {
            EXPECT_LT(measured, 0.55 * setting);
        }
    }
}

TEST(EffectsDcBlocker, RemovesOffsetAndCornersAt8Hz)
{
    const float sr = 48000.0f;
    // A constant offset is gone within half a second.
    Stereo offset = silence(static_cast<size_t>(sr));
    std::fill(offset.left.begin(), offset.left.end(), 0.3f);
    std::fill(offset.right.begin(), offset.right.end(), -0.3f);
    const Stereo out = runFresh(sr, offset, bypassed());
    EXPECT_LT(peak(out.left, static_cast<size_t>(0.5f * sr)), 1e-6f);
    EXPECT_LT(peak(out.right, static_cast<size_t>(0.5f * sr)), 1e-6f);

    // First-order high-pass at 8 Hz: -3 dB there, -12.3 dB two octaves below, flat above.
    struct Case
    {
        double hz, db, tolerance;
    };
    const Case cases[] = {
        {2.0, -12.30, 0.1}, {8.0, -3.01, 0.05}, {100.0, -0.028, 0.01}, {1000.0, 0.0, 0.005}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz");
        const auto n = static_cast<size_t>(3 * sr);
        const Stereo tone = runFresh(sr, sine(n, c.hz, sr, 0.2f), bypassed());
        const size_t start = static_cast<size_t>(sr);
        EXPECT_NEAR(toDb(toneAmplitude(tone.left, c.hz, sr, start, n - start) / 0.2), c.db,
                    c.tolerance);
    }
}

// ---------------------------------------------------------------------------------------------
// Insertion effects. Everything after the insertion is linear below the limiter's knee, so the
// difference between an insertion and Thru shows what the insertion did.

FxParams insertionOnly(int32_t type, float amount, float mix = 1.0f)
{
    FxParams p = bypassed();
    p.insType = type;
    p.insAmount = amount;
    p.insMix = mix;
    return p;
}

TEST(EffectsInsertion, MixZeroLeavesTheDrySignal)
{
    const float sr = 48000.0f;
    const Stereo in = noise(4096, 0.4f);
    const Stereo thru = runFresh(sr, in, bypassed());
    for (int32_t type : {1, 2, 3, 4, 6, 7, 8})
    {
        SCOPED_TRACE("type " + std::to_string(type));
        const Stereo out = runFresh(sr, in, insertionOnly(type, 0.8f, 0.0f));
        EXPECT_EQ(out.left, thru.left);
        EXPECT_EQ(out.right, thru.right);
    }
    // The phaser always passes its dry path at 0.7, with the swept copy added by the mix.
    const Stereo phaser = runFresh(sr, in, insertionOnly(5, 0.8f, 0.0f));
    for (size_t i = 0; i < in.left.size(); ++i)
        ASSERT_NEAR(phaser.left[i], 0.7f * thru.left[i], 1e-6f) << "sample " << i;
}

// Symmetric clipping makes odd harmonics only; the overdrive's and the amp's asymmetric curves
// add even ones.
TEST(EffectsInsertion, ShapersMakeTheirHarmonics)
{
    const double sr = 48000.0, f = 1000.0;
    struct Case
    {
        int32_t type;
        bool even;
    };
    const Case cases[] = {{1, false}, {2, true}, {3, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("type " + std::to_string(c.type));
        const auto n = static_cast<size_t>(sr);
        const Stereo out = runFresh(48000.0f, sine(n, f, sr, 0.3f), insertionOnly(c.type, 0.5f));
        const size_t start = n / 2, count = n / 2;
        const double h1 = toneAmplitude(out.left, f, sr, start, count);
        const double h2 = toneAmplitude(out.left, 2 * f, sr, start, count) / h1;
        const double h3 = toneAmplitude(out.left, 3 * f, sr, start, count) / h1;
        EXPECT_GT(h1, 0.05);
        EXPECT_GT(toDb(h3), -30.0);
        if (c.even)
        {
            EXPECT_GT(toDb(h2), -40.0);
        }
        else
        {
            EXPECT_LT(toDb(h2), -90.0);
        }
    }
}

TEST(EffectsInsertion, CompressorNarrowsTheDynamicRange)
{
    const double sr = 48000.0, f = 1000.0;
    const auto n = static_cast<size_t>(1.5 * sr);
    const FxParams p = insertionOnly(8, 1.0f); // threshold 0.05, ratio 10, makeup 2.5
    auto level = [&](float amplitude)
    {
        const Stereo out = runFresh(48000.0f, sine(n, f, sr, amplitude), p);
        return toneAmplitude(out.left, f, sr, n - 24000, 24000) / amplitude;
    };
    const double quietGain = level(0.04f);
    const double loudGain = level(0.4f);
    // Below the threshold only the makeup gain acts.
    EXPECT_NEAR(toDb(quietGain), toDb(2.5), 0.1);
    // 20 dB more input gives well under 8 dB more output.
    EXPECT_LT(toDb(loudGain * 0.4 / (quietGain * 0.04)), 8.0);
    EXPECT_GT(toDb(loudGain * 0.4 / (quietGain * 0.04)), 1.0);
}

TEST(EffectsInsertion, LofiQuantisesAndHolds)
{
    const double sr = 48000.0, f = 1000.0;
    const auto n = static_cast<size_t>(sr);
    const Stereo in = sine(n, f, sr, 0.5f);
    const Stereo thru = runFresh(48000.0f, in, bypassed());

    // Amount 0: every sample, 256 levels: an error of at most half a step (doubled at most by
    // the DC blocker's response), and nothing held.
    const Stereo fine = runFresh(48000.0f, in, insertionOnly(7, 0.0f));
    const auto err = difference(fine.left, thru.left);
    EXPECT_LT(peak(err), 2.0f / 512.0f);
    EXPECT_GT(rms(err, 0, n), 0.5 / 512.0 / std::sqrt(3.0));
    EXPECT_LT(toneAmplitude(fine.left, 11000.0, sr, 0, n), 1e-3);

    // Amount 0.3: held for 4 samples (12 kHz at 48 kHz), so the tone's image appears at
    // 12 kHz - 1 kHz.
    const Stereo held = runFresh(48000.0f, in, insertionOnly(7, 0.3f));
    EXPECT_GT(toneAmplitude(held.left, 11000.0, sr, 0, n) / toneAmplitude(held.left, f, sr, 0, n),
              0.05);
}

// The three shapers at small signals, where they are linear: slope times drive D times output
// gain, through the one-pole tone smoother y += (x - y) f with f = 1 - e^(-2 pi fc / sr).
// Distortion: slope 1.5, D = 60 a^2 + 1, gain 1.6 / sqrt(D), fc = 7000 - 3000 a. Overdrive:
// slope 1 above zero and 0.85 below, so the fundamental takes their mean, D = 14 a + 1, gain
// 1.3 / sqrt(D), same tone. Amp sim: the tanh's slope at its 0.15 bias, D = 30 a + 1, gain
// 1.3 / sqrt(D), fc = 3800 Hz.
TEST(EffectsInsertion, ShapersSmallSignalGainAndTone)
{
    struct Case
    {
        const char* name;
        int32_t type;
        float amount;
        double slope, drive, gain, toneHz;
    };
    const double ampSlope = 1.0 - std::tanh(0.15) * std::tanh(0.15);
    const Case cases[] = {
        {"Distortion 1", 1, 1.0f, 1.5, 61.0, 1.6 / std::sqrt(61.0), 4000.0},
        {"Distortion 0.5", 1, 0.5f, 1.5, 16.0, 0.4, 5500.0},
        {"Overdrive 0.5", 2, 0.5f, 0.925, 8.0, 1.3 / std::sqrt(8.0), 5500.0},
        {"Amp Sim 0.5", 3, 0.5f, ampSlope, 16.0, 1.3 / 4.0, 3800.0},
    };
    const double sr = 48000.0;
    const size_t n = 9600;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const double f = 1.0 - std::exp(-2.0 * pi * c.toneHz / sr);
        for (const double hz : {500.0, 8000.0})
        {
            SCOPED_TRACE(std::to_string(hz) + " Hz");
            const std::complex<double> zi = std::polar(1.0, -2.0 * pi * hz / sr);
            const double tone = std::abs(f / (1.0 - (1.0 - f) * zi));
            const double expected = c.slope * c.drive * c.gain * tone;

            const Stereo in = sine(n, hz, sr, 1e-4f);
            const Stereo out = runFresh(48000.0f, in, insertionOnly(c.type, c.amount));
            const Stereo thru = runFresh(48000.0f, in, bypassed());
            const double gain = toneAmplitude(out.left, hz, sr, n / 2, n / 2)
                                / toneAmplitude(thru.left, hz, sr, n / 2, n / 2);
            EXPECT_NEAR(gain, expected, 0.01 * expected);
        }
    }
}

// The compressor's static curve, read with a square wave: its magnitude is constant, so the
// envelope settles on it exactly and the gain (level / threshold)^(1 / ratio - 1) * makeup
// scales the whole wave. Threshold 0.5 - 0.45 a, ratio 8 a + 2, makeup 1.5 a + 1.
TEST(EffectsInsertion, CompressorGainFollowsThresholdRatioAndMakeup)
{
    struct Case
    {
        float amount, level;
    };
    const Case cases[] = {{0.0f, 0.3f}, {0.0f, 0.7f}, {0.5f, 0.4f}, {1.0f, 0.3f}, {1.0f, 0.04f}};
    const double sr = 48000.0, f = 1000.0;
    const auto n = static_cast<size_t>(sr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE("amount " + std::to_string(c.amount) + " level " + std::to_string(c.level));
        Stereo in = silence(n);
        for (size_t i = 0; i < n; ++i)
            in.left[i] = in.right[i] = (i / 24) % 2 == 0 ? c.level : -c.level;
        const Stereo out = runFresh(48000.0f, in, insertionOnly(8, c.amount));
        const Stereo thru = runFresh(48000.0f, in, bypassed());
        const double gain = toneAmplitude(out.left, f, sr, n / 2, n / 2)
                            / toneAmplitude(thru.left, f, sr, n / 2, n / 2);

        const double threshold = 0.5 - 0.45 * c.amount;
        const double ratio = 8.0 * c.amount + 2.0;
        const double makeup = 1.5 * c.amount + 1.0;
        const double expected =
            (c.level > threshold ? std::pow(c.level / threshold, 1.0 / ratio - 1.0) : 1.0)
            * makeup;
        EXPECT_NEAR(gain, expected, 0.003 * expected);
    }
}

// Undoes the DC blocker of the final stage (8 Hz, fresh state, equaliser at 0 dB and the
// limiter idle), giving back what the insertion produced.
std::vector<float> beforeDcBlocker(const std::vector<float>& y, double sampleRate)
{
    const double r = std::exp(-2.0 * pi * 8.0 / sampleRate);
    std::vector<float> x(y.size());
    double x1 = 0.0, y1 = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        const double v = y[i] - r * y1 + x1;
        x[i] = static_cast<float>(v);
        x1 = v;
        y1 = y[i];
    }
    return x;
}

// An impulse through the slow rotor: the bass below the split comes straight out as a one-pole
// low-pass (0.06 a sample), the rest returns from the horn 2.5 ms later, swung by the Doppler
// term 1.2 ms * sin of the rotor phase (about 0.006 samples per elapsed sample at 0.8 Hz,
// later on the left, earlier on the right) and weighted 0.75 +- 0.25 q, q near 1 at the start.
TEST(EffectsInsertion, RotarySplitsTheBassAndDelaysTheHorn)
{
    for (const float sr : {48000.0f, 96000.0f})
    {
        SCOPED_TRACE("sample rate " + std::to_string(sr));
        const float height = 0.5f;
        const auto n = static_cast<size_t>(0.01 * sr);
        const Stereo out = runFresh(sr, impulse(n, height, height), insertionOnly(6, 0.0f));
        const auto left = beforeDcBlocker(out.left, sr);
        const auto right = beforeDcBlocker(out.right, sr);

        const double horn = 0.0025 * sr;
        for (size_t k = 1; k < static_cast<size_t>(0.8 * horn); ++k)
        {
            const double bass = 0.06 * std::pow(0.94, static_cast<double>(k)) * height;
            ASSERT_NEAR(left[k], bass, 1e-4 * height) << "sample " << k;
            ASSERT_NEAR(right[k], bass, 1e-4 * height) << "sample " << k;
        }

        // The interpolated pair around the horn's return: its centre and its weight.
        auto pairAround = [&](const std::vector<float>& x, double& centre, double& weight)
        {
            size_t best = static_cast<size_t>(0.8 * horn);
            for (size_t k = best; k < static_cast<size_t>(1.5 * horn); ++k)
                if (x[k] > x[best])
                    best = k;
            const size_t lo = x[best - 1] > x[best + 1] ? best - 1 : best;
            weight = static_cast<double>(x[lo]) + x[lo + 1];
            centre = (static_cast<double>(lo) * x[lo] + static_cast<double>(lo + 1) * x[lo + 1])
                     / weight;
        };
        double centreL, weightL, centreR, weightR;
        pairAround(left, centreL, weightL);
        pairAround(right, centreR, weightR);
        // The lines are read right after this sample's write, so a delay of d samples returns
        // the input of d - 1 samples before.
        const double swing = 0.0012 * 2.0 * pi * 0.8; // samples of delay per elapsed sample
        EXPECT_NEAR(centreL, (horn - 1.0) / (1.0 - swing), 0.35);
        EXPECT_NEAR(centreR, (horn - 1.0) / (1.0 + swing), 0.35);

        // What went into the horn, 0.94 of the impulse, weighted 0.75 + 0.25 q on the left and
        // 0.75 - 0.25 q on the right (the low-passed remainder that follows it takes a little).
        EXPECT_NEAR(weightL, 0.94 * height, 0.05 * height);
        EXPECT_NEAR(weightR, 0.5 * 0.94 * height, 0.03 * height);
    }
}

// With a quiet input the envelope stays near 0, so the wah rests at 300 Hz: a state-variable
// band-pass with damping 0.25 (Q 4), whose peak gain 1 / 0.25 the output scales by 1.6.
TEST(EffectsInsertion, QuietAutoWahRestsOnA300HzBandPass)
{
    const double sr = 48000.0;
    const auto n = static_cast<size_t>(sr);
    auto gainAt = [&](double hz)
    {
        const Stereo in = sine(n, hz, sr, 0.001f);
        const Stereo out = runFresh(48000.0f, in, insertionOnly(4, 0.0f));
        const Stereo thru = runFresh(48000.0f, in, bypassed());
        return toneAmplitude(out.left, hz, sr, n / 2, n / 2)
               / toneAmplitude(thru.left, hz, sr, n / 2, n / 2);
    };
    const double atCentre = gainAt(300.0);
    EXPECT_NEAR(atCentre, 6.4, 0.15);
    // An octave either side: 1 / sqrt(1 + Q^2 (2 - 1/2)^2) of the peak, about 0.16.
    EXPECT_NEAR(gainAt(150.0) / atCentre, 1.0 / std::sqrt(37.0), 0.03);
    EXPECT_NEAR(gainAt(600.0) / atCentre, 1.0 / std::sqrt(37.0), 0.03);
}

// The lo-fi output sample by sample, with the DC blocker undone: every hold samples it takes
// the input rounded to Q = (1 - a) 248 + 8 levels and holds it, hold = 1 + trunc(10 a).
TEST(EffectsInsertion, LofiHoldsRoundedSamplesForItsHoldTime)
{
    const float amounts[] = {0.0f, 0.5f, 0.95f};
    const double sr = 48000.0;
    const size_t n = 4800;
    const Stereo in = sine(n, 443.0, sr, 0.6f);
    for (const float a : amounts)
    {
        SCOPED_TRACE("amount " + std::to_string(a));
        const auto hold = static_cast<size_t>(1 + static_cast<int>(10.0f * a));
        const double levels = (1.0 - a) * 248.0 + 8.0;
        const Stereo out = runFresh(48000.0f, in, insertionOnly(7, a));
        const auto x = beforeDcBlocker(out.left, sr);
        for (size_t i = hold - 1; i < n; ++i)
        {
            const size_t taken = hold - 1 + (i - (hold - 1)) / hold * hold;
            const double expected = std::round(levels * in.left[taken]) / levels;
            ASSERT_NEAR(x[i], expected, 2e-4) << "sample " << i;
        }
    }
}

// The phaser's response over 10 ms while its slow sweep (amount 0: 0.15 Hz) is near its start,
// against the network it is built from: five first-order allpasses broken at
// 200 * 2^(2 t + 2) Hz (t the triangle of the sweep, -1 at the start), their output fed back
// at 0.55 and mixed with the dry signal, all times 0.7.
TEST(EffectsInsertion, PhaserResponseFollowsItsAllpassChain)
{
    const double sr = 48000.0;
    const size_t n = 3840, from = 3360, count = 480; // whole cycles of every test tone
    const double t = -1.0 + 4.0 * (3600.0 * 0.15 / sr);  // the sweep mid-window
    const double v = std::tan(2.0 * pi * 100.0 * std::pow(2.0, 2.0 * t + 2.0) / sr);
    const double c = (v - 1.0) / (v + 1.0);
    for (const double hz : {100.0, 400.0, 500.0, 700.0, 1000.0, 2000.0, 4000.0})
    {
        SCOPED_TRACE(std::to_string(hz) + " Hz");
        const std::complex<double> zi = std::polar(1.0, -2.0 * pi * hz / sr);
        const std::complex<double> a = std::pow((c + zi) / (1.0 + c * zi), 5);
        const double expected = std::abs(0.7 * (1.0 + a / (1.0 - 0.55 * zi * a)));

        const Stereo in = sine(n, hz, sr, 0.2f);
        const Stereo out = runFresh(48000.0f, in, insertionOnly(5, 0.0f));
        const Stereo thru = runFresh(48000.0f, in, bypassed());
        const double gain = toneAmplitude(out.left, hz, sr, from, count)
                            / toneAmplitude(thru.left, hz, sr, from, count);
        EXPECT_NEAR(gain, expected, 0.02 * expected);
    }
}

// The horn's level swings at the rotor speed: 0.8 Hz below amount 0.5, 6.7 Hz from 0.5 on,
// switched without a ramp.
TEST(EffectsInsertion, RotarySpeedSwitchesAtHalfAmount)
{
    const double sr = 48000.0;
    const auto n = static_cast<size_t>(10 * sr); // whole cycles of both speeds
    const Stereo in = sine(n, 2000.0, sr, 0.3f);
    const auto frame = static_cast<size_t>(0.005 * sr); // 10 cycles of the tone
    auto swing = [&](float amount, double hz)
    {
        const Stereo out = runFresh(48000.0f, in, insertionOnly(6, amount));
        std::vector<float> envelope;
        for (size_t o = 0; o + frame <= n; o += frame)
            envelope.push_back(static_cast<float>(rms(out.left, o, frame)));
        return toneAmplitude(envelope, hz, 1.0 / 0.005, 0, envelope.size());
    };
    const double slowAtSlow = swing(0.4999f, 0.8), fastAtSlow = swing(0.4999f, 6.7);
    const double slowAtFast = swing(0.5f, 0.8), fastAtFast = swing(0.5f, 6.7);
    EXPECT_GT(slowAtSlow, 10.0 * fastAtSlow);
    EXPECT_GT(fastAtFast, 10.0 * slowAtFast);
    // The swing is a real tremolo, a tenth of the level or more.
    EXPECT_GT(slowAtSlow, 0.1 * 0.3 / std::sqrt(2.0));
    EXPECT_GT(fastAtFast, 0.1 * 0.3 / std::sqrt(2.0));
}

// ---------------------------------------------------------------------------------------------
// Call contract, chunking and robustness

FxParams everythingOn()
{
    FxParams p;
    p.insType = 5; // phaser: it carries state from sample to sample
    p.insAmount = 0.6f;
    p.insMix = 0.8f;
    p.varType = 4; // symphonic
    p.varRate = 0.5f;
    p.varDepth = 0.7f;
    p.varSend = 0.5f;
    p.varToRev = 0.4f;
    p.revType = 1;
    p.revTime = 0.6f;
    p.revSend = 0.4f;
    p.eqLow = 4.0f;
    p.eqHigh = -3.0f;
    return p;
}

TEST(EffectsContract, MoreThan256SamplesIsRefusedWithoutSideEffects)
{
    const FxParams p = everythingOn();
    Effects a, b;
    a.prepare(48000.0f);
    b.prepare(48000.0f);
    const Stereo warm = noise(1024, 0.3f, 7u);
    run(a, warm, p);
    run(b, warm, p);

    // 257 samples: untouched, and the chain's state does not move either.
    Stereo big = noise(257, 0.3f, 99u);
    const Stereo original = big;
    a.process(big.left.data(), big.right.data(), 257, p);
    EXPECT_EQ(big.left, original.left);
    EXPECT_EQ(big.right, original.right);

    const Stereo next = noise(256, 0.3f, 5u);
    const Stereo outA = run(a, next, p);
    const Stereo outB = run(b, next, p);
    EXPECT_EQ(outA.left, outB.left);
    EXPECT_EQ(outA.right, outB.right);
    // A full chunk of 256 is processed.
    EXPECT_NE(outA.left, next.left);

    // An unprepared chain has nowhere to put its sends: it leaves every call alone.
    Effects unprepared;
    Stereo s = noise(64, 0.3f, 3u);
    const Stereo before = s;
    unprepared.process(s.left.data(), s.right.data(), 64, p);
    EXPECT_EQ(s.left, before.left);
}

// The chain's state runs on across calls: how the signal is cut into chunks changes nothing.
TEST(EffectsContract, ChunkSizeDoesNotChangeTheResult)
{
    const Stereo in = noise(6000, 0.4f);
    FxParams p = everythingOn();
    for (int32_t ins : {1, 4, 5, 6, 7, 8})
    {
        p.insType = ins;
        p.varType = ins % 2 == 0 ? 10 : 3; // cross delay or flanger
        SCOPED_TRACE("insertion " + std::to_string(ins));
        Effects a, b;
        a.prepare(44100.0f);
        b.prepare(44100.0f);
        const Stereo whole = run(a, in, p, 256);
        const Stereo pieces = run(b, in, p, 37);
        EXPECT_EQ(whole.left, pieces.left);
        EXPECT_EQ(whole.right, pieces.right);
    }
}

TEST(EffectsContract, ResetSilencesTheTail)
{
    Effects fx;
    fx.prepare(48000.0f);
    FxParams p = everythingOn();
    p.varType = 9; // echo, long repeats
    run(fx, noise(12000, 0.5f), p);
    fx.reset();
    const Stereo out = run(fx, silence(48000), p);
    EXPECT_EQ(peak(out.left), 0.0f);
    EXPECT_EQ(peak(out.right), 0.0f);
}

// Every combination of types at extreme settings, fed loud noise: the output stays finite and
// under the limiter's ceiling.
TEST(EffectsRobustness, EveryTypeCombinationStaysFiniteAndUnderTheCeiling)
{
    const ScopedFlushToZero ftz;
    Effects fx;
    fx.prepare(44100.0f);
    const Stereo loud = noise(768, 4.0f);
    for (int32_t ins = 0; ins <= 8; ++ins)
        for (int32_t var = 0; var <= 10; ++var)
            for (int32_t rev = 0; rev <= 7; ++rev)
            {
                const bool extreme = (ins + var + rev) % 2 == 0;
                FxParams p;
                p.insType = ins;
                p.insAmount = extreme ? 1.0f : 0.0f;
                p.insMix = 1.0f;
                p.varType = var;
                p.varRate = extreme ? 1.0f : 0.0f;
                p.varDepth = 1.0f;
                p.varSend = 1.0f;
                p.varToRev = 1.0f;
                p.revType = rev;
                p.revTime = 1.0f;
                p.revSend = 1.0f;
                p.eqLow = extreme ? 12.0f : -12.0f;
                p.eqHigh = extreme ? 12.0f : -12.0f;
                const Stereo out = run(fx, loud, p);
                for (size_t i = 0; i < out.left.size(); ++i)
                {
                    ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]))
                        << ins << "/" << var << "/" << rev << " sample " << i;
                    ASSERT_LT(std::fabs(out.left[i]), 1.0f) << ins << "/" << var << "/" << rev;
                    ASSERT_LT(std::fabs(out.right[i]), 1.0f) << ins << "/" << var << "/" << rev;
                }
            }
}

// After a burst, silence in gives silence out once the tail has died: under the flush-to-zero
// mode the audio callback runs in, every recursive state decays to exact zero instead of
// lingering as subnormals (which would cost many times the normal arithmetic).
TEST(EffectsRobustness, SilenceAfterTheTailIsExactlyZero)
{
    const ScopedFlushToZero ftz;
    const float sr = 44100.0f;
    struct Case
    {
        const char* name;
        int32_t ins, var;
        float varRate, varDepth;
        int32_t rev;
        double limitS; // the tail must be gone by then
    };
    // Each tail has to fall about 750 dB before float arithmetic reaches zero: the limits
    // leave room above the measured times (a room of time 0 needs about 37 s).
    const Case cases[] = {
        {"amp sim, chorus", 3, 1, 0.5f, 0.7f, 0, 4.0},
        {"auto wah, flanger", 4, 3, 0.5f, 1.0f, 0, 4.0},
        {"rotary, tremolo", 6, 6, 0.5f, 0.7f, 0, 4.0},
        {"phaser, echo", 5, 9, 1.0f, 0.2f, 0, 15.0},
        {"compressor, room", 8, 0, 0.5f, 0.0f, 3, 45.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FxParams p = everythingOn();
        p.insType = c.ins;
        p.varType = c.var;
        p.varRate = c.varRate;
        p.varDepth = c.varDepth;
        p.revType = c.rev;
        p.revTime = 0.0f;
        Effects fx;
        fx.prepare(sr);
        run(fx, noise(static_cast<size_t>(0.2f * sr), 0.5f), p);
        const auto chunk = static_cast<size_t>(sr);
        double seconds = 0.0;
        bool silent = false;
        while (!silent && seconds < c.limitS)
        {
            const Stereo out = run(fx, silence(chunk), p);
            silent = peak(out.left) == 0.0f && peak(out.right) == 0.0f;
            seconds += 1.0;
        }
        EXPECT_TRUE(silent) << "still sounding after " << seconds << " s";
        // And it stays silent.
        const Stereo after = run(fx, silence(chunk), p);
        EXPECT_EQ(peak(after.left), 0.0f);
        EXPECT_EQ(peak(after.right), 0.0f);
        RecordProperty(std::string(c.name), std::to_string(seconds));
    }
}

} // namespace
