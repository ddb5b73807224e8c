#include "LaneRender.h"

namespace qarv::zoxt::lane_render
{

namespace
{
int detectWidestLanes()
{
#if (defined(__x86_64__) || defined(_M_X64)) && defined(__GNUC__)
    __builtin_cpu_init();
    if (avx2Compiled() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return 8;
#endif
    return 4;
}
} // namespace

int widestLanes()
{
    static const int lanes = detectWidestLanes();
    return lanes;
}

bool render(const LaneJob& job, int lanes)
{
    if (lanes >= 8 && widestLanes() >= 8)
        return render8(job);
    return render4(job);
}

} // namespace qarv::zoxt::lane_render
