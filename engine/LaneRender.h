#pragma once

#include <cstdint>

namespace qarv::zoxt
{

struct PartVoice;
struct AlgorithmRouting;
struct ControlShared;
struct VoiceControlState;
struct VoiceData;

// The voices of a part share their algorithm's routing, so several of them can run side by side
// in the lanes of one SIMD register: lane l computes voice l of a group exactly as the voice's
// own per-sample loop would (same operations in the same order, the same table lookups), so
// the samples are the same. Eight lanes with AVX2 where the processor has it, four with SSE2
// otherwise; the choice is made once at run time.
namespace lane_render
{

// One control step of up to maxLanes voices.
struct LaneJob
{
    static constexpr int maxLanes = 8;

    PartVoice* voices[maxLanes] = {};
    int count = 0; // voices in the group, 1..lane width
    const AlgorithmRouting* routing = nullptr;
    const float* pairs = nullptr; // pairTable(): the sine and window tables
    int32_t filterType = 0;
    int32_t inputGainDb = 0;
    bool filterOn = false; // the coefficients are already set in each voice's filter
    float* left = nullptr; // each voice's output is added here, in group order
    float* right = nullptr;
    int n = 0; // samples, 1..16
};

// The operator part of one control step (Part::controlOperators) for up to maxLanes voices.
struct ControlLaneJob
{
    PartVoice* voices[LaneJob::maxLanes] = {};
    const VoiceControlState* states[LaneJob::maxLanes] = {};
    int count = 0;
    const VoiceData* voice = nullptr;
    const ControlShared* shared = nullptr;
    const AlgorithmRouting* routing = nullptr;
    float sampleRate = 48000.0f;
};

// Runs the job with `lanes` lanes (as render()); every voice ends up exactly as
// Part::controlOperators would leave it.
void control(const ControlLaneJob& job, int lanes);
void control4(const ControlLaneJob& job);
void control8(const ControlLaneJob& job);

// The shared table block with each entry beside its successor: float 2i is entry i, float
// 2i + 1 entry i + 1. A linear interpolation then needs one 64-bit load per lane instead of
// two 32-bit ones. Built on first use (the Part's constructor asks for it).
const float* pairTable();

// Widest lane count this processor runs: 8 with AVX2 and FMA, else 4.
int widestLanes();

// Renders the job with `lanes` lanes (4 or 8; 8 only where widestLanes() is 8) and returns
// true; returns false, touching nothing, when the voices' operators disagree in a set-up the
// lanes share (form, windows), which the caller then renders voice by voice.
bool render(const LaneJob& job, int lanes);

// The two kernels, one per instruction set (separate files, compiled with their own flags).
bool render4(const LaneJob& job);
bool render8(const LaneJob& job);
bool avx2Compiled();

} // namespace lane_render

} // namespace qarv::zoxt
