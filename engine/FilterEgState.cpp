/*
 * Turns the voice record, key, velocity and attack offset into the four target levels and
 * per-segment rates of the filter envelope. setupFilterEg leaves value and stage untouched, so it
 * can re-aim an envelope that is already moving, while startFilterEg also restarts it from 0 in
 * the first segment.
 */
#include "FilterEgState.h"

#include "DspMath.h"

#include <cmath>

namespace qarv::zoxt
{
namespace
{

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

void setupFilterEg(FilterEgState& state, const VoiceData& voice, int key, float velocity,
                   int attackOffset)
{
    const int keyRate = egKeyRate(key, voice.fegTimeScale);
    // A NaN velocity must not reach lroundf (its result would be unspecified).
    const float v = velocity == velocity ? velocity : 0.5f;
    int times[4];
    // Velocity above 0.5 shortens the attack time, and velocity below lengthens it. With
    // fegAttackVel 7 and velocity 1.0, the time drops by lroundf(7 * 14 * 0.5) = 49 steps.
    // Velocity 0.5 leaves it as stored, and the result is clamped to 0..99.
    times[0] = clampInt(voice.fegTime[0] - attackOffset
                            - static_cast<int>(std::lroundf(
                                static_cast<float>(voice.fegAttackVel) * 14.0f * (v - 0.5f))),
                        0, 99);
    for (int i = 1; i < 4; ++i)
        times[i] = clampInt(voice.fegTime[i], 0, 99);

    for (int i = 0; i < 4; ++i)
    {
        state.level[i] = static_cast<float>(voice.fegLevel[i]);
        // The key rate is added before clamping to the 0..63 rate range. For example, r = 40 gives
        // 1 << 16 = 65536 divided by 4, which is 16384, so the rate is 4800000 / 16384 ≈ 293 level
        // units per second.
        const int r = clampInt(egTimeToRate(times[i]) + keyRate, 0, 63);
        // 100 level units per segment duration: 100 / egRate(r).
        state.rate[i] = 4800000.0f
                        / (static_cast<float>(1u << (26 - (r >> 2)))
                           / static_cast<float>((r & 3) + 4));
    }
}

void startFilterEg(FilterEgState& state, const VoiceData& voice, int key, float velocity,
                   int attackOffset)
{
    setupFilterEg(state, voice, key, velocity, attackOffset);
    state.value = 0.0f;
    state.stage = FilterEgState::segment1;
}

} // namespace qarv::zoxt
