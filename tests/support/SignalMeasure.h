#pragma once

// Measurement helpers for engine tests: amplitudes of single frequencies, averaged power
// spectra and levels, all computed in double precision from rendered float signals.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace measure
{

constexpr double pi = 3.14159265358979323846;

// Peak amplitude of the component at freqHz in x[start, start + count), by correlation. Exact
// for a periodic signal when the range holds a whole number of its periods.
inline double toneAmplitude(const std::vector<float>& x, double freqHz, double sampleRate,
                            std::size_t start, std::size_t count)
{
    std::complex<double> sum = 0.0;
    const double w = 2.0 * pi * freqHz / sampleRate;
    // A rotating phasor, re-anchored every 4096 samples so its rounding error cannot build up.
    const std::complex<double> rotation = std::polar(1.0, -w);
    std::complex<double> phasor = 1.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        if ((i & 4095) == 0)
            phasor = std::polar(1.0, -w * static_cast<double>(i));
        sum += static_cast<double>(x[start + i]) * phasor;
        phasor *= rotation;
    }
    return count > 0 ? 2.0 * std::abs(sum) / static_cast<double>(count) : 0.0;
}

inline double toneAmplitude(const std::vector<float>& x, double freqHz, double sampleRate)
{
    return toneAmplitude(x, freqHz, sampleRate, 0, x.size());
}

inline double toDb(double gain)
{
    return 20.0 * std::log10(gain > 1e-30 ? gain : 1e-30);
}

inline double rms(const std::vector<float>& x, std::size_t start, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(x[start + i]) * x[start + i];
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

inline double rms(const std::vector<float>& x)
{
    return rms(x, 0, x.size());
}

// In-place radix-2 FFT; the size must be a power of two.
inline void fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> step = std::polar(1.0, -2.0 * pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len)
        {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Averaged power spectrum (Welch, Hann window, half overlap) of bins 0..size/2, in arbitrary
// but consistent units: compare bins with each other, not with absolute levels.
inline std::vector<double> powerSpectrum(const std::vector<float>& x, std::size_t size)
{
    std::vector<double> power(size / 2 + 1, 0.0);
    std::vector<std::complex<double>> frame(size);
    int frames = 0;
    for (std::size_t start = 0; start + size <= x.size(); start += size / 2)
    {
        for (std::size_t i = 0; i < size; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i)
                                                      / static_cast<double>(size));
            frame[i] = hann * static_cast<double>(x[start + i]);
        }
        fft(frame);
        for (std::size_t i = 0; i < power.size(); ++i)
            power[i] += std::norm(frame[i]);
        ++frames;
    }
    for (double& p : power)
        p /= frames > 0 ? frames : 1;
    return power;
}

// Mean power of the spectrum bins within +-halfWidthHz of freqHz.
inline double bandPower(const std::vector<double>& power, double freqHz, double halfWidthHz,
                        double sampleRate)
{
    const double binHz = sampleRate / (2.0 * static_cast<double>(power.size() - 1));
    const long lo = std::lround((freqHz - halfWidthHz) / binHz);
    const long hi = std::lround((freqHz + halfWidthHz) / binHz);
    double sum = 0.0;
    int count = 0;
    for (long i = lo < 0 ? 0 : lo; i <= hi && i < static_cast<long>(power.size()); ++i)
    {
        sum += power[static_cast<std::size_t>(i)];
        ++count;
    }
    return count > 0 ? sum / count : 0.0;
}

inline double powerDb(double power)
{
    return 10.0 * std::log10(power > 1e-300 ? power : 1e-300);
}

} // namespace measure
