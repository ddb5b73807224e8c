#pragma once

// Vector types and per-lane arithmetic shared by the lane kernels (LaneRenderKernel.h,
// LaneControlKernel.h). Included by one source file per instruction set, which defines
// LANE_NAMESPACE and LANE_WIDTH first.
//
// Everything here lives in that file's own namespace and calls no inline function of the
// shared headers: a copy of such a function compiled for AVX2 could otherwise be the one the
// linker keeps for the whole program, and fault on a processor without AVX2. Each helper is
// the scalar definition it stands for, operation for operation (the files are compiled without
// contraction into fused multiply-adds), so a lane computes exactly what the scalar code does.

#include "LaneRender.h"
#include "Part.h"

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace qarv::zoxt::lane_render::LANE_NAMESPACE
{

constexpr int W = LANE_WIDTH;

// The per-sample helpers must melt into the loops that call them.
#define LANE_INLINE inline __attribute__((always_inline))
typedef float VF __attribute__((vector_size(4 * W)));
typedef int32_t VI __attribute__((vector_size(4 * W)));
typedef uint32_t VU __attribute__((vector_size(4 * W)));

constexpr int sineSteps = 2048;
constexpr int sineSize = sineSteps + 1;
constexpr int windowSteps = 512;
constexpr int windowStride = windowSteps + 2;
constexpr int maxStep = 16;

static LANE_INLINE VF splat(float x)
{
    return VF{} + x;
}

static LANE_INLINE VI splatInt(int32_t x)
{
    return VI{} + x;
}

static LANE_INLINE VF toFloat(VI i)
{
    return __builtin_convertvector(i, VF);
}

// Truncation toward zero, as static_cast<int32_t> of a float in range.
static LANE_INLINE VI toInt(VF f)
{
    return __builtin_convertvector(f, VI);
}

static LANE_INLINE VF select(VI c, VF a, VF b)
{
    return c ? a : b;
}

static LANE_INLINE VI selectInt(VI c, VI a, VI b)
{
    return c ? a : b;
}

static LANE_INLINE bool anyLane(VI c)
{
#if LANE_WIDTH == 8 && defined(__AVX__)
    return _mm256_movemask_ps(reinterpret_cast<__m256>(c)) != 0;
#elif LANE_WIDTH == 4 && defined(__SSE2__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(c)) != 0;
#else
    int32_t any = 0;
    for (int l = 0; l < W; ++l)
        any |= c[l];
    return any != 0;
#endif
}

// Entry `index` of the table block and its step to the next, from the pair table.
static LANE_INLINE void gatherPair(const float* pairs, VI index, VF& t0, VF& step)
{
#if LANE_WIDTH == 8 && defined(__AVX2__)
    // Eight 64-bit loads (plain loads beat the gather instruction here): lanes 0, 1, 4, 5 go
    // to lo and 2, 3, 6, 7 to hi, so that the shuffles give every lane in order.
    const auto* q = reinterpret_cast<const double*>(pairs);
    const __m128d a01 = _mm_loadh_pd(_mm_load_sd(q + index[0]), q + index[1]);
    const __m128d a23 = _mm_loadh_pd(_mm_load_sd(q + index[2]), q + index[3]);
    const __m128d a45 = _mm_loadh_pd(_mm_load_sd(q + index[4]), q + index[5]);
    const __m128d a67 = _mm_loadh_pd(_mm_load_sd(q + index[6]), q + index[7]);
    const __m256 lo =
        _mm256_castpd_ps(_mm256_insertf128_pd(_mm256_castpd128_pd256(a01), a45, 1));
    const __m256 hi =
        _mm256_castpd_ps(_mm256_insertf128_pd(_mm256_castpd128_pd256(a23), a67, 1));
    t0 = reinterpret_cast<VF>(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    step = reinterpret_cast<VF>(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
#else
    for (int l = 0; l < W; ++l)
    {
        t0[l] = pairs[2 * index[l]];
        step[l] = pairs[2 * index[l] + 1];
    }
#endif
}

#if LANE_WIDTH == 8 && defined(__AVX2__)
// Rows r[l] become columns r[k] (element l of column k is word k of row l).
static LANE_INLINE void transpose8(__m256 r[8])
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
    const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]);
    const __m256 t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]);
    const __m256 t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}
#endif

// Words 0..7 of W rows of floats as eight vectors: cols[c] holds word c of row l in lane l.
// Lanes past `count` hold zeros.
template <typename RowOf>
static LANE_INLINE void columnsOf(int count, RowOf rowOf, VF cols[8])
{
#if LANE_WIDTH == 8 && defined(__AVX2__)
    __m256 r[8];
    for (int l = 0; l < 8; ++l)
        r[l] = l < count ? _mm256_loadu_ps(rowOf(l)) : _mm256_setzero_ps();
    transpose8(r);
    for (int c = 0; c < 8; ++c)
        cols[c] = reinterpret_cast<VF>(r[c]);
#else
    for (int c = 0; c < 8; ++c)
    {
        cols[c] = VF{};
        for (int l = 0; l < count && l < W; ++l)
            cols[c][l] = rowOf(l)[c];
    }
#endif
}

// tableLookup of the sine period, lane by lane.
static LANE_INLINE VF sineLookup(const float* pairs, VF phase)
{
    const VI keep = (phase <= 1000000.0f) & (phase >= -1000000.0f);
    phase = select(keep, phase, VF{});
#if LANE_WIDTH == 8 && defined(__AVX__)
    // x - floor(x) is x - trunc(x), plus 1 for a negative x, rounded once just the same (the
    // first difference is exact); one rounding instruction instead of the four steps.
    phase -= reinterpret_cast<VF>(_mm256_floor_ps(reinterpret_cast<__m256>(phase)));
#else
    phase -= toFloat(toInt(phase));
    phase = select(phase < 0.0f, phase + 1.0f, phase);
#endif
    const VF a = phase * static_cast<float>(sineSteps);
    const VI i = toInt(a);
    const VI inside = i < sineSteps;
    const VI j = i & inside;
    VF t0, step;
    gatherPair(pairs, j, t0, step);
    return select(inside, t0 + step * (a - toFloat(i)), t0);
}

// sineLookup for phases known to lie in [0, 1] in every lane (the callers check): the same
// value without the guards. A phase of exactly 1 reads the pair after the period, still inside
// the table block; only a lane whose result is thrown away can get there.
static LANE_INLINE VF sineInCycle(const float* pairs, VF phase)
{
    const VF a = phase * static_cast<float>(sineSteps);
    const VI i = toInt(a);
    VF t0, step;
    gatherPair(pairs, i, t0, step);
    return t0 + step * (a - toFloat(i));
}

template <bool Guarded>
static LANE_INLINE VF sineAt(const float* pairs, VF phase)
{
    if constexpr (Guarded)
        return sineLookup(pairs, phase);
    else
        return sineInCycle(pairs, phase);
}

// grainWindowLookup, with the table of each lane given as its offset in the table block. In a
// sounding grain u lies in [0, 1), where this is the clamped lookup itself; elsewhere only the
// entry is clamped, which keeps the read inside the window (the result is not used there).
static LANE_INLINE VF windowLookup(const float* pairs, VI tableOffset, VF u)
{
    u *= static_cast<float>(windowSteps);
    VI k = toInt(u);
#if LANE_WIDTH == 8 && defined(__AVX2__)
    k = reinterpret_cast<VI>(_mm256_min_epi32(
        _mm256_max_epi32(reinterpret_cast<__m256i>(k), _mm256_setzero_si256()),
        _mm256_set1_epi32(windowSteps)));
#else
    k = selectInt(k > 0, k, VI{});
    k = selectInt(k < windowSteps, k, splatInt(windowSteps));
#endif
    VF w0, step;
    gatherPair(pairs, tableOffset + k, w0, step);
    return w0 + (u - toFloat(k)) * step;
}

// Fractional part of a grain's start phase (GrainOperator::fractionOf).
static LANE_INLINE VF fractionOf(VF x)
{
    const VI keep = (x < 1000000.0f) & (x > -1000000.0f);
    x = select(keep, x, VF{});
    x -= toFloat(toInt(x));
    return select(x < 0.0f, x + 1.0f, x);
}

static inline VF padeTanhLanes(VF x)
{
    const VF x2 = x * x;
    const VF x4 = x2 * x2;
    const VF x6 = x4 * x2;
    return x * (x6 + 378.0f * x4 + 17325.0f * x2 + 135135.0f) /
           (28.0f * x6 + 3150.0f * x4 + 62370.0f * x2 + 135135.0f);
}

static inline VF clampLanes(VF x, float lo, float hi)
{
    return select(x < lo, splat(lo), select(hi < x, splat(hi), x));
}

static LANE_INLINE VF atLeast(VF x, float lo)
{
    return select(x > lo, x, splat(lo));
}

static LANE_INLINE VF atMost(VF x, VF hi)
{
    return select(x < hi, x, hi);
}

// fastExp2, lane by lane: the same clamps, polynomial and exponent bits.
static LANE_INLINE VF exp2Lanes(VF x)
{
    x = select(x > -126.0f, x, splat(-126.0f));
    x = select(x < 126.0f, x, splat(126.0f));
    VI n = toInt(x);
    n += toFloat(n) > x; // minus 1 where the truncation went up
    const VF f = x - toFloat(n);
    const VF p =
        ((((0.00189438998f * f + 0.00894062966f) * f + 0.0558764413f) * f + 0.240131766f) * f +
         0.693156779f) *
            f +
        0.999999762f;
    const VI bits = (n + 127) << 23;
    return p * reinterpret_cast<VF>(bits);
}

// std::min and std::max as the control step uses them: the bound wins only where the
// comparison holds.
static LANE_INLINE VF minLanes(VF x, float hi)
{
    return select(hi < x, splat(hi), x);
}

static LANE_INLINE VF maxLanes(VF x, float lo)
{
    return select(x < lo, splat(lo), x);
}

// A sequence frame level 0..127 as a gain (0.75 dB a step, 127 unity, 0 silent).
static LANE_INLINE VF sequenceLevelLanes(VI level)
{
    const VF g = exp2Lanes((toFloat(level) - 127.0f) * 0.124572307f);
    return select(level == 0, VF{}, g);
}

} // namespace qarv::zoxt::lane_render::LANE_NAMESPACE
