#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace morvane_test
{

// The pitch of a synthetic voice, in Hz, at a time in seconds from its start.
using PitchCurve = std::function<double(double seconds)>;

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

} // namespace morvane_test
