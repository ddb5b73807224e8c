// The four-lane kernel in the baseline instruction set (SSE2 on x86-64; plain vector code
// elsewhere), for processors without AVX2.
#include "LaneRender.h"

#define LANE_NAMESPACE baseline
#define LANE_WIDTH 4
#include "LaneRenderKernel.h"
#include "LaneControlKernel.h"
#undef LANE_INLINE

namespace qarv::zoxt::lane_render
{
void groupLoad4(GroupStorage& storage, const GroupJob& job)
{
    baseline::groupLoad(storage, job);
}

void groupControl4(GroupStorage& storage, const GroupJob& job)
{
    baseline::groupControl(storage, job);
}

void groupRender4(GroupStorage& storage, const GroupJob& job)
{
    baseline::groupRender(storage, job);
}

void groupStore4(GroupStorage& storage, const GroupJob& job, uint32_t laneMask, bool empty)
{
    baseline::groupStore(storage, job, laneMask, empty);
}

void groupMeters4(GroupStorage& storage, const GroupJob& job, uint32_t laneMask, float* meters)
{
    baseline::groupMeters(storage, job, laneMask, meters);
}
} // namespace qarv::zoxt::lane_render
