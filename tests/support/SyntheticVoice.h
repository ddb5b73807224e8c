#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace morvane_test
{

// A pulse train at f0 through a cascade of two-pole resonators (frequency, bandwidth in Hz):
// the classic source-filter vowel, whose pitch and formants are known exactly. Normalised to
// the given peak.
// With f0End given, the pitch glides from f0 to f0End (exponentially) over the whole length,
// as a spoken word's intonation does.
inline std::vector<float> synthVowel(double rate, double seconds, double f0,
                                     const std::vector<std::pair<double, double>>& formants,
                                     float peak = 0.5f, double f0End = 0.0)
{
    const double pi = 3.141592653589793;
    const int n = static_cast<int>(rate * seconds);
    std::vector<double> signal(static_cast<size_t>(std::max(n, 0)), 0.0);
    double phase = 0.0;
    const double glide = f0End > 0.0 ? std::log(f0End / f0) / std::max(n, 1) : 0.0;
    int index = 0;
    for (auto& v : signal)
    {
        phase += f0 * std::exp(glide * index++) / rate;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            v = 1.0;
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

} // namespace morvane_test
