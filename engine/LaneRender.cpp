/*
 * Chooses at run time between the eight- and four-lane group kernels and builds the pair table
 * they read. widestLanes detects the processor once and caches the result; each dispatcher runs
 * the eight-lane variant only when the caller asks for at least eight lanes and the machine
 * supports them, else the four-lane one.
 */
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
    // Eight lanes need the AVX2 kernels built into the program and both AVX2 and FMA on the
    // processor.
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
                // Each entry pairs a value with its step to the next, so one 64-bit load serves an
                // interpolation; the last entry's step is minus its value, as next is 0.
                const float next = i + 1 < dsp_tables::blockSize ? block[i + 1] : 0.0f;
                data[2 * i] = block[i];
                data[2 * i + 1] = next - block[i];
            }
        }
        alignas(64) float data[2 * dsp_tables::blockSize];
    };
    // Built once, on the first call.
    static const Pairs pairs;
    return pairs.data;
}

int widestLanes()
{
    static const int lanes = detectWidestLanes();
    return lanes;
}

static bool eightLanes(int lanes)
{
    return lanes >= 8 && widestLanes() >= 8;
}

void groupLoad(GroupStorage& storage, const GroupJob& job, int lanes)
{
    if (eightLanes(lanes))
        groupLoad8(storage, job);
    else
        groupLoad4(storage, job);
}

void groupControl(GroupStorage& storage, const GroupJob& job, int lanes)
{
    if (eightLanes(lanes))
        groupControl8(storage, job);
    else
        groupControl4(storage, job);
}

void groupRender(GroupStorage& storage, const GroupJob& job, int lanes)
{
    if (eightLanes(lanes))
        groupRender8(storage, job);
    else
        groupRender4(storage, job);
}

void groupStore(GroupStorage& storage, const GroupJob& job, uint32_t laneMask, bool empty,
                int lanes)
{
    if (eightLanes(lanes))
        groupStore8(storage, job, laneMask, empty);
    else
        groupStore4(storage, job, laneMask, empty);
}

void groupMeters(GroupStorage& storage, const GroupJob& job, uint32_t laneMask, float* meters,
                 int lanes)
{
    if (eightLanes(lanes))
        groupMeters8(storage, job, laneMask, meters);
    else
        groupMeters4(storage, job, laneMask, meters);
}

} // namespace qarv::zoxt::lane_render
