#pragma once

#include "DspMath.h"
#include "VoiceData.h"

#include <cstdint>

namespace qarv::zoxt
{

// Amplitude envelope of one operator, advanced once per control step. Levels are in dB
// (-96 silent). Falling segments are linear in dB; rising ones approach a point 3.8 dB above
// their target exponentially, so they arrive in finite time.
struct AmpEgState
{
    enum Stage : int32_t
    {
        hold = 0,
        attack = 1,
        decay1 = 2,
        sustain = 3, // decay 2, then stays at L3
        release = 4,
        idle = 5
    };

    int32_t stage = idle;
    float level = -96.0f;
    float holdLeft = 0.0f;
    // Segment s (1..4) reads slot s; slot 0 is unused so the indices match the stage numbers.
    float target[5] = {};
    float slope[5] = {}; // dB per second of a falling segment
    float tau[5] = {};   // seconds, time constant of a rising segment
    float holdTime = 0.0f;

    // Note start, after setupAmpEg. A legato start keeps the running level; otherwise the
    // envelope still starts from where it is (a stolen voice continues) but never below L4.
    void start(bool legato)
    {
        if (!legato || stage >= release)
            level = level > target[4] ? level : target[4];
        holdLeft = holdTime;
        stage = holdTime <= 0.0f ? attack : hold;
    }

    // Key release: every stage before the release moves to it.
    void releaseKey()
    {
        if (stage < release)
            stage = release;
    }

    bool isIdle() const { return stage == idle; }

    // Advances by dt seconds and returns the level in dB for this control step.
    float step(float dt)
    {
        // A held note at its sustain level stays there (the falling segment would step below
        // the target and land on it again); the common case of a control step.
        if (stage == sustain && level == target[sustain])
        {
            level = target[sustain];
            return level;
        }
        if (stage == idle)
            return -96.0f;
        if (stage == hold)
        {
            holdLeft -= dt;
            if (holdLeft <= 0.0f)
                stage = attack;
            return level;
        }

        const int k = stage;
        const float t = target[k];
        if (t <= level)
        {
            level -= dt * slope[k];
            if (level <= t)
            {
                level = t;
                advance(t);
            }
        }
        else
        {
            level = level > -53.2f ? level : -53.2f;
            const float timeConstant = tau[k] > 1e-5f ? tau[k] : 1e-5f;
            level += (1.0f - fastExp(-dt / timeConstant)) * ((t + 3.8f) - level);
            if (level >= t)
            {
                level = t;
                advance(t);
            }
        }

        if (stage == release && level <= -95.0f)
        {
            level = -96.0f;
            stage = idle;
        }
        return level;
    }

private:
    void advance(float reachedTarget)
    {
        if (stage == attack || stage == decay1)
            ++stage;
        else if (stage == release && reachedTarget <= -95.0f)
            stage = idle;
    }
};

// Sets the segment targets, speeds and hold time for a note; leaves stage, level and holdLeft.
// The additions are the part's rounded attack, decay and release offsets (positive lengthens).
void setupAmpEg(AmpEgState& state, const AmpEg& eg, int key, int attackAdd, int decayAdd,
                int releaseAdd);

} // namespace qarv::zoxt
