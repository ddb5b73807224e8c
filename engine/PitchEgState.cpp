/*
 * Turns a voice's pitch-envelope fields into per-note levels in semitones and segment rates. Both
 * entry points share one conversion; startPitchEg first offsets the initial and release levels and
 * the attack and release times, then starts at the initial level in segment1.
 */
#include "PitchEgState.h"

namespace qarv::zoxt
{
namespace
{

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

void setupFrom(PitchEgState& state, const int32_t (&levels)[5], const int32_t (&times)[4],
               int range, int velocitySensitivity, float velocity)
{
    // range & 3 keeps any range inside the table. At range 0 with no velocity effect a level step
    // is 48 * 0.02 = 0.96 semitones, so level 50 gives 48; sensitivity 7 at velocity 0 makes the
    // scale zero.
    static constexpr float rangeSemitones[4] = {48.0f, 12.0f, 6.0f, 3.0f};
    // range / 50 per level step, less with soft notes when velocity sensitivity is set.
    const float scale = rangeSemitones[range & 3]
                        * (0.02f
                           - static_cast<float>(velocitySensitivity) * 0.0028571428f
                                 * (1.0f - velocity));
    for (int i = 0; i < 5; ++i)
        state.level[i] = scale * static_cast<float>(levels[i]);

    for (int i = 0; i < 4; ++i)
    {
        int r = 63;
        // A negative time keeps the fastest rate 63. Time 0 maps to (99*164)>>8 = 63 and time 99
        // to 0; r = 63 gives 7 * 2304000 / 2048 = 7875 semitones per second.
        if (times[i] >= 0)
            r = clampInt(((99 - (times[i] < 99 ? times[i] : 99)) * 164) >> 8, 0, 63);
        // 48 semitones per segment duration whatever the range: 48 / egRate(r).
        state.rate[i] = static_cast<float>((r & 3) | 4) * 2304000.0f
                        / static_cast<float>(1u << (26 - (r >> 2)));
    }
}

} // namespace

void setupPitchEg(PitchEgState& state, const VoiceData& voice, float velocity)
{
    setupFrom(state, voice.pegLevel, voice.pegTime, voice.pegRange, voice.pegVel, velocity);
}

void startPitchEg(PitchEgState& state, const VoiceData& voice, const PartParams& params,
                  float velocity)
{
    int32_t levels[5];
    int32_t times[4];
    for (int i = 0; i < 5; ++i)
        levels[i] = voice.pegLevel[i];
    for (int i = 0; i < 4; ++i)
        times[i] = voice.pegTime[i];
    // Integer arithmetic, multiplication first: the offsets are meant in whole steps.
    levels[0] = clampInt(levels[0] + params.pegInit * 50 / 64, -50, 50);
    levels[4] = clampInt(levels[4] + params.pegRelLevel * 50 / 64, -50, 50);
    times[0] = clampInt(times[0] + params.pegAttack * 99 / 127, 0, 99);
    times[3] = clampInt(times[3] + params.pegRelTime * 99 / 127, 0, 99);

    setupFrom(state, levels, times, voice.pegRange, voice.pegVel, velocity);
    state.value = state.level[0];
    state.stage = PitchEgState::segment1;
}

} // namespace qarv::zoxt
