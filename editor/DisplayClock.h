#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The millisecond clock of what the editor shows for a while: the LCD's flash and the status
// line's message. It runs with the system's millisecond counter. A test stops it and moves it
// on by hand, so that whether a flash still shows depends on the steps the test takes, never on
// how long the machine took between them. Message thread only.
namespace qarv::zoxt::ui::displayClock
{
namespace detail
{
struct State
{
    bool held = false;
    std::uint32_t heldMs = 0;
};

inline State& state()
{
    static State clock;
    return clock;
}
} // namespace detail

// Milliseconds on a counter that wraps around after 2^32 of them, as the system's does.
inline std::uint32_t nowMs()
{
    const auto& clock = detail::state();
    return clock.held ? clock.heldMs : juce::Time::getMillisecondCounter();
}

// The time ms from now, as an end time. Never 0, which callers keep for "nothing shown": an end
// that wrapped onto it comes a millisecond later.
inline std::uint32_t endAfter(std::uint32_t ms)
{
    const std::uint32_t end = nowMs() + ms;
    return end == 0 ? 1 : end;
}

// Whether the clock has reached an end time. Compared on the difference, so an end time that
// wrapped past zero is still ahead of a clock that has not.
inline bool hasReached(std::uint32_t end)
{
    return static_cast<std::int32_t>(nowMs() - end) >= 0;
}

// For tests: stops the clock at ms, and moves it on by ms (stopping it first where it is).
inline void hold(std::uint32_t ms)
{
    detail::state() = {true, ms};
}

inline void advance(std::uint32_t ms)
{
    hold(nowMs() + ms);
}
} // namespace qarv::zoxt::ui::displayClock
