#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace morvane_test
{

// What a recording meets on its way from a voice to a file, made the same way on every run:
// pink noise 20 dB below the recording, 50 Hz or 60 Hz mains hum, a telephone's band, clipping,
// a DC offset.
enum class Degradation
{
    pinkNoise,
    hum,
    hum60,
    telephone,
    clipping,
    dcOffset,
};

inline const char* nameOf(Degradation d)
{
    switch (d)
    {
    case Degradation::pinkNoise: return "pink noise at 20 dB";
    case Degradation::hum: return "50 Hz hum at 12 dB";
    case Degradation::hum60: return "60 Hz hum at 12 dB";
    case Degradation::telephone: return "telephone band";
    case Degradation::clipping: return "clipped at 30 % of its peak";
    case Degradation::dcOffset: return "DC offset of 0.2";
    }
    return "";
}

namespace detail
{
inline double rmsOf(const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float v : x)
        sum += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// One biquad of the audio EQ cookbook (Q = 1/sqrt 2), in place.
inline void biquad(std::vector<double>& x, double rate, double hz, bool highPass)
{
    const double pi = 3.141592653589793;
    const double w = 2.0 * pi * hz / rate, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double b0 = (highPass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
    const double b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
    const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (auto& v : x)
    {
        const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}
} // namespace detail

inline std::vector<float> degraded(const std::vector<float>& x, double rate, Degradation d)
{
    const double pi = 3.141592653589793;
    const double rms = detail::rmsOf(x);
    std::vector<float> out = x;
    switch (d)
    {
    case Degradation::pinkNoise:
    {
        // White noise through Kellett's three-pole approximation of a -3 dB/octave slope
        // (within about half a decibel at 44.1 kHz; near enough at the other rates for a noise
        // floor), scaled to 20 dB below the recording's RMS.
        std::mt19937 generator(20);
        std::normal_distribution<double> gauss(0.0, 1.0);
        std::vector<double> pink(x.size());
        double b0 = 0.0, b1 = 0.0, b2 = 0.0;
        for (auto& v : pink)
        {
            const double white = gauss(generator);
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            v = b0 + b1 + b2 + white * 0.1848;
        }
        double sum = 0.0;
        for (const double v : pink)
            sum += v * v;
        const double gain = pink.empty() ? 0.0 : 0.1 * rms / std::sqrt(sum / pink.size());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += static_cast<float>(gain * pink[i]);
        break;
    }
    case Degradation::hum:
    case Degradation::hum60:
    {
        // Mains hum: the mains frequency with its odd harmonics falling off, 12 dB below the
        // recording. 60 Hz lies inside the range of pitches the analysis reads, 50 Hz below it.
        const double mains = d == Degradation::hum60 ? 60.0 : 50.0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const double t = static_cast<double>(i) / rate;
            const double hum = std::sin(2.0 * pi * mains * t)
                               + 0.5 * std::sin(2.0 * pi * 3.0 * mains * t)
                               + 0.25 * std::sin(2.0 * pi * 5.0 * mains * t);
            out[i] += static_cast<float>(0.25 * rms * std::sqrt(2.0 / 1.3125) * hum);
        }
        break;
    }
    case Degradation::dcOffset:
        // An offset that correlates with itself at every lag, so that pauses and fricatives
        // look periodic.
        for (auto& v : out)
            v += 0.2f;
        break;
    case Degradation::telephone:
    {
        // 300 to 3400 Hz, 12 dB an octave beyond either end: a low voice loses its fundamental.
        std::vector<double> band(x.begin(), x.end());
        detail::biquad(band, rate, 300.0, true);
        detail::biquad(band, rate, 3400.0, false);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<float>(band[i]);
        break;
    }
    case Degradation::clipping:
    {
        float peak = 0.0f;
        for (const float v : x)
            peak = std::max(peak, std::abs(v));
        const float limit = 0.3f * peak;
        for (auto& v : out)
            v = std::clamp(v, -limit, limit);
        break;
    }
    }
    return out;
}

} // namespace morvane_test
