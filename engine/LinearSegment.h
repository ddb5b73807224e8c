#pragma once

#include <cstdint>

namespace qarv::zoxt
{

// One step of a linear envelope segment: moves value toward target by at most delta. Returns
// true when the target is reached (value then equals it exactly), so the caller moves on to its
// next stage. Shared by the pitch and filter envelopes, whose segments differ only in where
// their targets sit.
inline bool approachLinearly(float& value, float target, float delta)
{
    const float distance = target - value;
    if (delta < (distance < 0.0f ? -distance : distance))
    {
        value += distance > 0.0f ? delta : -delta;
        return false;
    }
    value = target;
    return true;
}

} // namespace qarv::zoxt
