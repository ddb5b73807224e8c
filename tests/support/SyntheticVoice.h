#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace morvane_test
{

// The pitch of a synthetic voice, in Hz, at a time in seconds from its start.
using PitchCurve = std::function<double(double seconds)>;

// A source (filtered in place) through a cascade of two-pole resonators (frequency, bandwidth
// in Hz), normalised to the given peak.
inline std::vector<float> throughFormants(std::vector<double>& signal, double rate,
                                          const std::vector<std::pair<double, double>>& formants,
                                          float peak)
{
    const double pi = 3.141592653589793;
    for (const auto& [freq, bandwidth] : formants)
    {
        const double r = std::exp(-pi * bandwidth / rate);
        const double a1 = 2.0 * r * std::cos(2.0 * pi * freq / rate);
        const double a2 = -r * r;
        double y1 = 0.0, y2 = 0.0;
        for (auto& v : signal)
        {
            const double y = (1.0 - r) * v + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    double maxAbs = 1e-12;
    for (double v : signal)
        maxAbs = std::max(maxAbs, std::abs(v));
    std::vector<float> out(signal.size());
    for (size_t i = 0; i < signal.size(); ++i)
        out[i] = static_cast<float>(signal[i] / maxAbs * peak);
    return out;
}

// A pulse train following the pitch curve through a cascade of two-pole resonators
// (frequency, bandwidth in Hz): the classic source-filter vowel, whose pitch and formants are
// known exactly. Normalised to the given peak.
// With glottalHz above 0 the pulses, less their mean (a voice carries no DC), first pass a
// glottal low-pass (two one-pole sections at that corner), so that the source falls 12 dB an
// octave above it as a real voice's does and the upper harmonics weigh less in the periodicity
// than with bare pulses.
inline std::vector<float> synthVowel(double rate, double seconds, const PitchCurve& pitchAt,
                                     const std::vector<std::pair<double, double>>& formants,
                                     float peak = 0.5f, double glottalHz = 0.0)
{
    const double pi = 3.141592653589793;
    const int n = static_cast<int>(rate * seconds);
    std::vector<double> signal(static_cast<size_t>(std::max(n, 0)), 0.0);
    double phase = 0.0;
    int index = 0;
    for (auto& v : signal)
    {
        const double step = pitchAt(static_cast<double>(index++) / rate) / rate;
        phase += step;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            v = 1.0;
        }
        if (glottalHz > 0.0)
            v -= step;
    }
    if (glottalHz > 0.0)
    {
        const double pole = std::exp(-2.0 * pi * glottalHz / rate);
        for (int section = 0; section < 2; ++section)
        {
            double y1 = 0.0;
            for (auto& v : signal)
                v = y1 = (1.0 - pole) * v + pole * y1;
        }
    }
    return throughFormants(signal, rate, formants, peak);
}

// The same at a steady pitch f0, or, with f0End given, gliding from f0 to f0End
// (exponentially) over the whole length, as a spoken word's intonation does.
inline std::vector<float> synthVowel(double rate, double seconds, double f0,
                                     const std::vector<std::pair<double, double>>& formants,
                                     float peak = 0.5f, double f0End = 0.0)
{
    const int n = std::max(static_cast<int>(rate * seconds), 1);
    const double glide = f0End > 0.0 ? std::log(f0End / f0) / n : 0.0;
    return synthVowel(
        rate, seconds, [=](double t) { return f0 * std::exp(glide * t * rate); }, formants, peak);
}

using Formants = std::vector<std::pair<double, double>>; // frequency, bandwidth in Hz

// What makes a synthetic voice sound like a person's rather than a pulse train: the pitch
// wavers (vibrato, and jitter from one period to the next) and the glottis leaks breath.
struct VoiceSource
{
    double vibratoDepth = 0.0; // relative: 0.03 swings the pitch 3 % either way
    double vibratoHz = 5.0;
    double jitter = 0.01;      // standard deviation of each period's length, relative
    double breath = 0.02;      // noise beside the glottal flow, relative to the flow's peak
    unsigned seed = 1;
};

// A voice following the pitch curve (0 Hz: silence, the next pulse starting afresh): a
// glottal flow of Rosenberg's shape (opening over 40 % of the period, closing over 16 %),
// each period as long as the curve says less or more its jitter, differentiated as the lips
// radiate it, through a cascade of two-pole resonators. Unlike synthVowel's pulses the flow is
// evaluated between samples, so its period is no whole number of them. Normalised to `peak`.
inline std::vector<float> synthVoice(double rate, double seconds, const PitchCurve& pitchAt,
                                     const Formants& formants, const VoiceSource& source,
                                     float peak = 0.5f)
{
    const double pi = 3.141592653589793;
    std::mt19937 generator(source.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const int n = static_cast<int>(rate * seconds);
    std::vector<double> signal(static_cast<size_t>(std::max(n, 0)), 0.0);
    double phase = 0.0, stretch = 1.0, previousFlow = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double hz = pitchAt(t);
        if (hz <= 0.0)
        {
            phase = 0.0;
            previousFlow = 0.0;
            continue;
        }
        const double vibrato = 1.0 + source.vibratoDepth * std::sin(2.0 * pi * source.vibratoHz * t);
        phase += hz * vibrato / (rate * stretch);
        if (phase >= 1.0)
        {
            phase -= std::floor(phase);
            stretch = std::max(0.5, 1.0 + source.jitter * gauss(generator));
        }
        const double flow = phase < 0.4    ? 0.5 - 0.5 * std::cos(pi * phase / 0.4)
                            : phase < 0.56 ? std::cos(0.5 * pi * (phase - 0.4) / 0.16)
                                           : 0.0;
        const double breath = source.breath * gauss(generator);
        signal[static_cast<size_t>(i)] = flow - previousFlow + breath * (hz / rate);
        previousFlow = flow;
    }
    return throughFormants(signal, rate, formants, peak);
}

// Average first three formants of a few vowels, for men, women and children.
struct VowelFormants
{
    const char* who;
    const char* vowel;
    Formants formants;
};
inline const std::vector<VowelFormants>& speakerVowels()
{
    static const std::vector<VowelFormants> vowels = {
        {"man", "a", {{730.0, 80.0}, {1090.0, 90.0}, {2440.0, 120.0}}},
        {"man", "i", {{270.0, 60.0}, {2290.0, 100.0}, {3010.0, 150.0}}},
        {"man", "u", {{300.0, 60.0}, {870.0, 80.0}, {2240.0, 120.0}}},
        {"woman", "a", {{850.0, 90.0}, {1220.0, 100.0}, {2810.0, 140.0}}},
        {"woman", "i", {{310.0, 60.0}, {2790.0, 110.0}, {3310.0, 160.0}}},
        {"woman", "e", {{610.0, 70.0}, {2330.0, 100.0}, {2990.0, 150.0}}},
        {"child", "a", {{1030.0, 100.0}, {1370.0, 110.0}, {3170.0, 160.0}}},
        {"child", "u", {{430.0, 70.0}, {1170.0, 90.0}, {3260.0, 170.0}}},
        {"child", "o", {{680.0, 80.0}, {1060.0, 90.0}, {3180.0, 160.0}}},
    };
    return vowels;
}

} // namespace morvane_test
