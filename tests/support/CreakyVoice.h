#pragma once

#include "SyntheticVoice.h"

#include <cmath>
#include <random>
#include <vector>

namespace morvane_test
{

// Creaky voice (vocal fry): the folds close in pairs of periods, one longer and one shorter
// than the mean by `alternation` (0.2: 20 % either way), the longer one louder by the same
// share, each period further wavering by its jitter and its amplitude by its shimmer. The flow
// of each period has Rosenberg's shape with a short open phase (opening over 30 %, closing over
// 12 % of the period: a creaky voice's folds stay closed most of the time), evaluated between
// samples, differentiated as the lips radiate it, through a cascade of resonators.
struct CreakySource
{
    double alternation = 0.2; // relative: the long period is 1 + this, the short 1 - this
    double jitter = 0.01;     // standard deviation of each period's length, relative
    double shimmer = 0.08;    // standard deviation of each period's amplitude, relative
    unsigned seed = 1;
};

// The periods a creaky voice of mean pitch f0 holds: the long and the short one, in Hz.
inline double creakyLongHz(double f0, const CreakySource& s) { return f0 / (1.0 + s.alternation); }
inline double creakyShortHz(double f0, const CreakySource& s) { return f0 / (1.0 - s.alternation); }

inline std::vector<float> creakyVoice(double rate, double seconds, double f0,
                                      const Formants& formants, const CreakySource& source,
                                      float peak = 0.5f)
{
    const double pi = 3.141592653589793;
    std::mt19937 generator(source.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const auto n = static_cast<size_t>(std::max(rate * seconds, 0.0));
    std::vector<double> signal(n, 0.0);
    double phase = 0.0, previousFlow = 0.0;
    bool longPeriod = true;
    auto newPeriod = [&](bool isLong, double& length, double& amplitude) {
        const double sign = isLong ? 1.0 : -1.0;
        length = std::max(0.3, 1.0 + sign * source.alternation + source.jitter * gauss(generator));
        amplitude = std::max(0.1, 1.0 + sign * source.alternation + source.shimmer * gauss(generator));
    };
    double length = 1.0, amplitude = 1.0;
    newPeriod(longPeriod, length, amplitude);
    for (size_t i = 0; i < n; ++i)
    {
        phase += f0 / (rate * length);
        if (phase >= 1.0)
        {
            phase -= std::floor(phase);
            longPeriod = !longPeriod;
            newPeriod(longPeriod, length, amplitude);
        }
        const double flow = phase < 0.3    ? 0.5 - 0.5 * std::cos(pi * phase / 0.3)
                            : phase < 0.42 ? std::cos(0.5 * pi * (phase - 0.3) / 0.12)
                                           : 0.0;
        signal[i] = amplitude * flow - previousFlow;
        previousFlow = amplitude * flow;
    }
    return throughFormants(signal, rate, formants, peak);
}

} // namespace morvane_test
