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
void groupLoad8(GroupStorage& storage, const GroupJob& job)
{
    avx2::groupLoad(storage, job);
}

void groupControl8(GroupStorage& storage, const GroupJob& job)
{
    avx2::groupControl(storage, job);
}

void groupRender8(GroupStorage& storage, const GroupJob& job)
{
    avx2::groupRender(storage, job);
}

void groupStore8(GroupStorage& storage, const GroupJob& job, uint32_t laneMask, bool empty)
{
    avx2::groupStore(storage, job, laneMask, empty);
}

void groupMeters8(GroupStorage& storage, const GroupJob& job, uint32_t laneMask, float* meters)
{
    avx2::groupMeters(storage, job, laneMask, meters);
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
void groupLoad8(GroupStorage&, const GroupJob&) {}
void groupControl8(GroupStorage&, const GroupJob&) {}
void groupRender8(GroupStorage&, const GroupJob&) {}
void groupStore8(GroupStorage&, const GroupJob&, uint32_t, bool) {}
void groupMeters8(GroupStorage&, const GroupJob&, uint32_t, float*) {}

bool avx2Compiled()
{
    return false;
}
} // namespace qarv::zoxt::lane_render

#endif
