#include "LaneRender.h"

#include "DspTables.h"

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

const float* pairTable()
{
    struct Pairs
    {
        Pairs()
        {
            const float* block = sharedTables();
            for (int i = 0; i < dsp_tables::blockSize; ++i)
            {
                data[2 * i] = block[i];
                data[2 * i + 1] = i + 1 < dsp_tables::blockSize ? block[i + 1] : 0.0f;
            }
        }
        alignas(64) float data[2 * dsp_tables::blockSize];
    };
    static const Pairs pairs;
    return pairs.data;
}

int widestLanes()
{
    static const int lanes = detectWidestLanes();
    return lanes;
}

void control(const ControlLaneJob& job, int lanes)
{
    if (lanes >= 8 && widestLanes() >= 8)
        control8(job);
    else
        control4(job);
}

bool render(const LaneJob& job, int lanes)
{
    if (lanes >= 8 && widestLanes() >= 8)
        return render8(job);
    return render4(job);
}

} // namespace qarv::zoxt::lane_render
