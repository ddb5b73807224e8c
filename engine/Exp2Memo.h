#pragma once

#include "DspMath.h"

#include <cstdint>
#include <limits>

namespace qarv::zoxt
{

// fastExp2 with the last argument and result kept. The control step of a held note mostly
// repeats the arguments of the step before (envelopes at rest, no modulation), and a repeated
// argument then costs a comparison instead of the polynomial. Equal arguments give the same
// result (also +0 and -0), and NaN equals nothing, so the result is always fastExp2's own.
struct Exp2Memo
{
    float argument = std::numeric_limits<float>::quiet_NaN();
    float result = 0.0f;

    float operator()(float x)
    {
        if (!(x == argument))
        {
            argument = x;
            result = fastExp2(x);
        }
        return result;
    }
};

// fixedFrequency with its last coarse and fine settings kept, for the same reason.
struct FixedFrequencyMemo
{
    int32_t coarse = std::numeric_limits<int32_t>::min();
    int32_t fine = 0;
    float hz = 0.0f;

    float operator()(int c, int f)
    {
        if (c != coarse || f != fine)
        {
            coarse = c;
            fine = f;
            hz = fixedFrequency(c, f);
        }
        return hz;
    }
};

} // namespace qarv::zoxt
