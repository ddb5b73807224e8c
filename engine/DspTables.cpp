#include "DspTables.h"

#include <cfloat>
#include <cmath>

namespace qarv::zoxt
{

SharedTableBlock::SharedTableBlock()
{
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < dsp_tables::sineSize; ++i)
        data[i] = static_cast<float>(std::sin(i * 2.0 * pi / dsp_tables::sineSteps));

    for (int j = 0; j < dsp_tables::windowCount; ++j)
    {
        // Two families of skirt exponents: 2 * sqrt(2)^j and 2 * 2^(j - 8).
        const double base = j < 8 ? std::sqrt(2.0) : 2.0;
        const double exponent = 2.0 * std::pow(base, j % 8);
        float* window = data + dsp_tables::sineSize + j * dsp_tables::windowStride;
        for (int k = 0; k < dsp_tables::windowStride; ++k)
        {
            const double u = std::fmin(static_cast<double>(k) / dsp_tables::windowSteps, 1.0);
            const float value = static_cast<float>(std::pow(std::sin(pi * u), exponent));
            // The steep windows' feet fall below the normal float range; subnormal entries
            // would slow every grain that reads them on processors without flush-to-zero.
            window[k] = value < FLT_MIN ? 0.0f : value;
        }
    }
}

} // namespace qarv::zoxt
