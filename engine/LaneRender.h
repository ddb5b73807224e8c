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
// own control step and per-sample loop would (same operations in the same order, the same table
// lookups), so the samples are the same. Eight lanes with AVX2 where the processor has it, four
// with SSE2 otherwise; the choice is made once at run time.
namespace lane_render
{

// The band shape of a noise operator: what its set-up makes of the bandwidth, skirt and
// resonance, which are the same for every voice of a render call.
struct NoiseShape
{
    float coefficient = 0.1f;
    float noiseGain = 1.0f;
    float toneGain = 0.0f;
};

// A group of up to maxLanes voices that renders side by side, voice l in lane l. The state of
// their operators, noise bands, gain ramps, sequence levels, feedback histories and filters
// stays in lanes (GroupStorage), also from one render call to the next while the same voices
// sound, so no control step or render moves it between the voices' records and the registers;
// it goes back to the voices when a voice ends or anything else needs their records. Per
// control step the caller runs Part::controlHead for each sounding voice, groupControl,
// Part::controlTail and the filter coefficients for each, then groupRender.
struct GroupJob
{
    static constexpr int maxLanes = 8;

    PartVoice* voices[maxLanes] = {};
    const VoiceControlState* states[maxLanes] = {}; // this step's, from Part::controlHead
    int count = 0;     // voices in the group, 1..lane width
    uint32_t live = 0; // bit l: voice l still sounds
    const VoiceData* voice = nullptr;
    const ControlShared* shared = nullptr;
    const AlgorithmRouting* routing = nullptr;
    const NoiseShape* noiseShapes = nullptr; // one per noise operator, for the call
    const float* pairs = nullptr;            // pairTable(): the sine and window tables
    float sampleRate = 48000.0f;
    int32_t filterType = 0;
    int32_t inputGainDb = 0;
    bool filterOn = false; // the coefficients are already set in each voice's filter
    float* left = nullptr; // each voice's output is added here, in lane order
    float* right = nullptr;
    int n = 0; // samples of the step, 1..16
};

// Room for a group's lanes; only the kernels know their layout.
struct alignas(64) GroupStorage
{
    unsigned char bytes[20480];
};

// With `lanes` lanes (4 or 8; 8 only where widestLanes() is 8):
// takes the voices' state into the lanes (start of a render call);
void groupLoad(GroupStorage& storage, const GroupJob& job, int lanes);
// the operator part of one control step (Part::controlOperators) of every sounding voice;
void groupControl(GroupStorage& storage, const GroupJob& job, int lanes);
// one control step of audio of every sounding voice, added to the job's output;
void groupRender(GroupStorage& storage, const GroupJob& job, int lanes);
// writes the state of the voices in laneMask back to them; with `empty` those lanes then hold
// no voice;
void groupStore(GroupStorage& storage, const GroupJob& job, uint32_t laneMask, bool empty,
                int lanes);
// raises meters[0..15] to each operator's gain in the voices in laneMask.
void groupMeters(GroupStorage& storage, const GroupJob& job, uint32_t laneMask, float* meters,
                 int lanes);

// The kernels, one per instruction set (separate files, compiled with their own flags).
void groupLoad4(GroupStorage& storage, const GroupJob& job);
void groupControl4(GroupStorage& storage, const GroupJob& job);
void groupRender4(GroupStorage& storage, const GroupJob& job);
void groupStore4(GroupStorage& storage, const GroupJob& job, uint32_t laneMask, bool empty);
void groupMeters4(GroupStorage& storage, const GroupJob& job, uint32_t laneMask, float* meters);
void groupLoad8(GroupStorage& storage, const GroupJob& job);
void groupControl8(GroupStorage& storage, const GroupJob& job);
void groupRender8(GroupStorage& storage, const GroupJob& job);
void groupStore8(GroupStorage& storage, const GroupJob& job, uint32_t laneMask, bool empty);
void groupMeters8(GroupStorage& storage, const GroupJob& job, uint32_t laneMask, float* meters);
bool avx2Compiled();

// The shared table block with each entry beside its step to the next: float 2i is entry i,
// float 2i + 1 entry i + 1 minus entry i (the difference a linear interpolation computes, the
// same float). An interpolation then needs one 64-bit load per lane instead of two 32-bit
// ones, and no subtraction. Built on first use (the Part's constructor asks for it).
const float* pairTable();

// Widest lane count this processor runs: 8 with AVX2 and FMA, else 4.
int widestLanes();

} // namespace lane_render

} // namespace qarv::zoxt
