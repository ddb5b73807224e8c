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
bool render4(const LaneJob& job)
{
    return baseline::renderJob(job);
}

void control4(const ControlLaneJob& job)
{
    baseline::controlJob(job);
}
} // namespace qarv::zoxt::lane_render
