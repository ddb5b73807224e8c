#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace morvane_test
{

// Spelled out: M_PI is not standard and strict-ANSI toolchains leave it undefined.
constexpr double pi = 3.14159265358979323846;

// Amplitude of the sinusoid at frequencyHz in signal[start, start + count), by correlation
// with a sine and a cosine (a single DFT bin). Exact for a steady tone when the window holds a
// whole number of its periods; other frequencies then contribute nothing.
inline double toneAmplitude(const std::vector<float>& signal, double frequencyHz, double sampleRate,
                            size_t start, size_t count)
{
    const double w = 2.0 * pi * frequencyHz / sampleRate;
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double x = signal[start + i];
        const double phase = w * static_cast<double>(start + i);
        re += x * std::cos(phase);
        im += x * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(count);
}

inline double rms(const std::vector<float>& signal, size_t start, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<double>(signal[start + i]) * signal[start + i];
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

inline double toDb(double gain)
{
    return 20.0 * std::log10(gain);
}

} // namespace morvane_test
