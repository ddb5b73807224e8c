// The eight-lane kernel, compiled for AVX2 (and FMA, though contraction stays off so that
// every lane computes exactly what the voice's own per-sample loop computes). Only called
// after the processor has been checked for both.
#include "LaneRender.h"

#if defined(__x86_64__) || defined(_M_X64)

#define LANE_NAMESPACE avx2
#define LANE_WIDTH 8
#include "LaneRenderKernel.h"
#include "LaneControlKernel.h"
#undef LANE_INLINE

namespace qarv::zoxt::lane_render
{
bool render8(const LaneJob& job)
{
    return avx2::renderJob(job);
}

void control8(const ControlLaneJob& job)
{
    avx2::controlJob(job);
}

bool avx2Compiled()
{
    return true;
}
} // namespace qarv::zoxt::lane_render

#else

namespace qarv::zoxt::lane_render
{
// Other processors have no eight-lane kernel; widestLanes() never asks for it there.
bool render8(const LaneJob&)
{
    return false;
}

void control8(const ControlLaneJob&) {}

bool avx2Compiled()
{
    return false;
}
} // namespace qarv::zoxt::lane_render

#endif
