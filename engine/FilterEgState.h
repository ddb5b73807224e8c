#pragma once

#include "LinearSegment.h"
#include "VoiceData.h"

#include <cstdint>

namespace qarv::zoxt
{

// The voice's filter envelope in level units (-50..50): starts at 0, goes to level[0] and
// level[1], holds at level[2]; the key release moves it to level[3].
struct FilterEgState
{
    enum Stage : int32_t
    {
        segment1 = 0,
        segment2 = 1,
        segment3 = 2, // then stays at level[2]
        release = 3,
        stopped = 4
    };

    float value = 0.0f;
    int32_t stage = stopped;
    float level[4] = {};
    float rate[4] = {}; // level units per second

    void releaseKey() { stage = release; }

    void step(float dt)
    {
        if (stage >= stopped)
            return;
        if (!approachLinearly(value, level[stage], dt * rate[stage]))
            return;
        if (stage == release)
            stage = stopped;
        else if (stage < segment3)
            ++stage;
    }
};

// Levels and rates for a note. attackOffset is the part's rounded attack offset: unlike the
// amplitude envelopes, a positive offset shortens the filter attack.
void setupFilterEg(FilterEgState& state, const VoiceData& voice, int key, float velocity,
                   int attackOffset);

// Note start (not on a legato start): setupFilterEg, then from 0 into the first segment.
void startFilterEg(FilterEgState& state, const VoiceData& voice, int key, float velocity,
                   int attackOffset);

} // namespace qarv::zoxt
