#pragma once

#include "SyntheticVoice.h"

#include <cmath>
#include <utility>
#include <vector>

namespace morvane_test
{

// A pitch contour through (seconds, Hz) points: between two points the pitch moves along half
// a cosine in octaves, so it leaves and reaches each point smoothly, as a voice's intonation
// does; before the first point and after the last it holds. Two points at one time make a leap.
inline PitchCurve contour(std::vector<std::pair<double, double>> points)
{
    return [points = std::move(points)](double t) {
        if (points.empty())
            return 0.0;
        if (t <= points.front().first)
            return points.front().second;
        for (size_t k = 1; k < points.size(); ++k)
        {
            const auto& [t0, hz0] = points[k - 1];
            const auto& [t1, hz1] = points[k];
            if (t >= t1)
                continue;
            const double x = 0.5 - 0.5 * std::cos(3.141592653589793 * (t - t0) / (t1 - t0));
            return hz0 * std::pow(hz1 / hz0, x);
        }
        return points.back().second;
    };
}

} // namespace morvane_test
