#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvane_test
{

// A pitch estimate to hold the analysis against, made a different way: the cumulative mean
// normalised difference function (as in the YIN estimator) on the full-rate signal. The
// difference of the signal with itself one lag later is divided by its mean over all shorter
// lags, so it starts at 1 and dips near 0 at the period and at each multiple; the first lag
// whose dip goes below the threshold is taken (then followed down to its minimum), which
// favours the period over its multiples, while a formant's ringing, which does not repeat a
// whole cycle of the voice, dips far less.
struct ReferencePitch
{
    double hz = 0.0;      // 0: no period found
    double dip = 1.0;     // the normalised difference at the period: near 0 for a clean voice
};

// The estimate for the stretch centred on `centre` (a sample index of x at `rate`), for voices
// between minHz and maxHz. The integration window is 25 ms.
inline ReferencePitch referencePitch(const std::vector<float>& x, double rate, double centre,
                                     double minHz = 55.0, double maxHz = 550.0,
                                     double threshold = 0.15)
{
    const int lagMin = std::max(2, static_cast<int>(rate / maxHz));
    const int lagMax = static_cast<int>(std::ceil(rate / minHz));
    const int window = static_cast<int>(0.025 * rate);
    const long start = static_cast<long>(centre) - (window + lagMax) / 2;
    auto at = [&](long i) {
        return i >= 0 && i < static_cast<long>(x.size()) ? static_cast<double>(x[static_cast<size_t>(i)])
                                                       : 0.0;
    };

    std::vector<double> normalised(static_cast<size_t>(lagMax + 2), 1.0);
    double running = 0.0;
    for (int lag = 1; lag <= lagMax + 1; ++lag)
    {
        double d = 0.0;
        for (int i = 0; i < window; ++i)
        {
            const double diff = at(start + i) - at(start + i + lag);
            d += diff * diff;
        }
        running += d;
        normalised[static_cast<size_t>(lag)] = running > 0.0 ? d * lag / running : 1.0;
    }

    int chosen = 0;
    for (int lag = lagMin; lag <= lagMax; ++lag)
        if (normalised[static_cast<size_t>(lag)] < threshold)
        {
            while (lag < lagMax
                   && normalised[static_cast<size_t>(lag + 1)] < normalised[static_cast<size_t>(lag)])
                ++lag;
            chosen = lag;
            break;
        }
    if (chosen == 0)
    {
        chosen = lagMin;
        for (int lag = lagMin; lag <= lagMax; ++lag)
            if (normalised[static_cast<size_t>(lag)] < normalised[static_cast<size_t>(chosen)])
                chosen = lag;
    }

    // Between whole lags: the parabola through the dip and its neighbours.
    const double before = normalised[static_cast<size_t>(chosen - 1)];
    const double here = normalised[static_cast<size_t>(chosen)];
    const double after = normalised[static_cast<size_t>(chosen + 1)];
    const double curvature = before - 2.0 * here + after;
    const double offset =
        curvature > 0.0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
    return {rate / (chosen + offset), here};
}

} // namespace morvane_test
