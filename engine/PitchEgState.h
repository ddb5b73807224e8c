#pragma once

#include "ParamSnapshot.h"
#include "LinearSegment.h"
#include "VoiceData.h"

#include <cstdint>

namespace qarv::zoxt
{

// The voice's pitch envelope in semitones: from level[0] through three segments to a sustain at
// level[3]; the key release moves it to level[4]. No key scaling.
struct PitchEgState
{
    enum Stage : int32_t
    {
        segment1 = 0,
        segment2 = 1,
        segment3 = 2, // then stays at level[3]
        release = 3,
        stopped = 4
    };

    float value = 0.0f;
    int32_t stage = stopped;
    float level[5] = {}; // [0] start, [1..3] segment targets, [4] release target
    float rate[4] = {};  // semitones per second of segments 1..3 and the release

    void releaseKey() { stage = release; }

    void step(float dt)
    {
        if (stage >= stopped)
            return;
        if (!approachLinearly(value, level[stage + 1], dt * rate[stage]))
            return;
        if (stage == release)
            stage = stopped;
        else if (stage < segment3)
            ++stage;
    }
};

// Levels and rates for a note from the voice's pitch-envelope fields. The caller hands in the
// voice with the part's offsets applied (startPitchEg does that without copying the voice).
void setupPitchEg(PitchEgState& state, const VoiceData& voice, float velocity);

// Note start (not on a legato start): applies the part's initial-level, attack, release-level
// and release-time offsets, sets the envelope up and starts it at its initial level.
void startPitchEg(PitchEgState& state, const VoiceData& voice, const PartParams& params,
                  float velocity);

} // namespace qarv::zoxt
