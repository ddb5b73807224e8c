#pragma once

#include "DspMath.h"

#include <cstdint>

namespace qarv::zoxt
{

// Two-segment frequency envelope of one operator, in semitones: from its initial value to the
// attack value, then back to 0. Runs independently of the key.
struct FreqEgState
{
    enum Stage : int32_t
    {
        attack = 0,
        decay = 1,
        idle = 2
    };

    float value = 0.0f;
    int32_t stage = idle;
    float attackValue = 0.0f;
    float attackRate = 0.0f; // semitones per second
    float decayRate = 0.0f;  // semitones per second

    // Note start (not on a legato start) from the operator's {initial, attack value, attack
    // time, decay time}: levels -50..50 at 0.48 semitone a step, 24 semitones per segment time.
    void start(const int32_t feg[4])
    {
        value = static_cast<float>(feg[0]) * 0.48f;
        attackValue = static_cast<float>(feg[1]) * 0.48f;
        attackRate = 24.0f / egRate(egTimeToRate(feg[2]));
        decayRate = 24.0f / egRate(egTimeToRate(feg[3]));
        stage = (feg[0] == 0 && feg[1] == 0) ? idle : attack;
    }

    void step(float dt)
    {
        if (stage == attack)
        {
            const float d = attackRate * dt;
            value += attackValue > value ? d : -d;
            const float distance = value - attackValue;
            if ((distance < 0.0f ? -distance : distance) <= d)
            {
                value = attackValue;
                stage = decay;
            }
        }
        else if (stage == decay)
        {
            const float d = decayRate * dt;
            value += value >= 0.0f ? -d : d;
            if ((value < 0.0f ? -value : value) <= d)
            {
                value = 0.0f;
                stage = idle;
            }
        }
    }
};

} // namespace qarv::zoxt
