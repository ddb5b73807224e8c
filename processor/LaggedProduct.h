#pragma once

namespace qarv::zoxt
{

// The sum of x[i] x[i + lag] for i from 0 to length - lag - 1, in four partial sums that the
// compiler can keep in one vector register: faster than the sum in order, and different from it
// only by rounding.
inline float laggedProductInFourSums(const float* x, int length, int lag)
{
    const int n = length - lag;
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        a0 += x[i] * x[i + lag];
        a1 += x[i + 1] * x[i + 1 + lag];
        a2 += x[i + 2] * x[i + 2 + lag];
        a3 += x[i + 3] * x[i + 3 + lag];
    }
    for (; i < n; ++i)
        a0 += x[i] * x[i + lag];
    return (a0 + a1) + (a2 + a3);
}

} // namespace qarv::zoxt
