#pragma once

#include "SyntheticVoice.h"

#include <cmath>
#include <vector>

namespace morvane_test
{

// A bare pulse train at a steady pitch f0 through a cascade of resonators: no glottal low-pass,
// no jitter, no breath. Each pulse falls between two samples and is split between them in
// proportion to its distance from each (the first at `firstPulse` samples), so that its period
// is exactly rate / f0 and not the nearest whole number of samples. All its harmonics are as
// strong as one another before the formants, which is what makes a high voice's formants ring
// several periods of their own inside one of the voice's. Normalised to `peak`.
inline std::vector<float> fractionalPulseVowel(double rate, double seconds, double f0,
                                               const Formants& formants, double firstPulse = 0.37,
                                               float peak = 0.5f)
{
    const auto n = static_cast<size_t>(std::max(rate * seconds, 0.0));
    std::vector<double> signal(n + 1, 0.0);
    const double period = rate / f0;
    for (double at = firstPulse; at < static_cast<double>(n); at += period)
    {
        const auto before = static_cast<size_t>(at);
        const double fraction = at - static_cast<double>(before);
        signal[before] += 1.0 - fraction;
        signal[before + 1] += fraction;
    }
    signal.resize(n);
    return throughFormants(signal, rate, formants, peak);
}

// Five formants of a few vowels (frequencies as the vowel generator's table has them),
// bandwidths widening from 60 Hz at the first to 200 Hz at the fifth.
inline Formants fiveFormants(char vowel)
{
    const double bandwidths[] = {60.0, 90.0, 120.0, 160.0, 200.0};
    double hz[5];
    switch (vowel)
    {
    case 'e': hz[0] = 530; hz[1] = 1840; hz[2] = 2480; hz[3] = 3500; hz[4] = 4200; break;
    case 'i': hz[0] = 270; hz[1] = 2290; hz[2] = 3010; hz[3] = 3700; hz[4] = 4300; break;
    case 'o': hz[0] = 570; hz[1] = 840; hz[2] = 2410; hz[3] = 3400; hz[4] = 4100; break;
    case 'u': hz[0] = 300; hz[1] = 870; hz[2] = 2240; hz[3] = 3300; hz[4] = 4000; break;
    default: hz[0] = 730; hz[1] = 1090; hz[2] = 2440; hz[3] = 3400; hz[4] = 4100; break;
    }
    Formants formants;
    for (int k = 0; k < 5; ++k)
        formants.emplace_back(hz[k], bandwidths[k]);
    return formants;
}

} // namespace morvane_test
