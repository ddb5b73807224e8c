#pragma once

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <functional>

namespace juce
{
// The framework's own dispatcher of one queued message (the message loop's body), which its
// headers do not declare.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace morvane_test
{

// How long a test waits for a state before it gives up, in milliseconds: MORVANE_TEST_DEADLINE
// seconds (60 by default), the deadline the scripts that drive the program's window keep too.
// Only a state that never comes takes this long.
inline int deadlineMs()
{
    const char* seconds = std::getenv("MORVANE_TEST_DEADLINE");
    const int value = seconds != nullptr ? std::atoi(seconds) : 0;
    return (value > 0 ? value : 60) * 1000;
}

// Runs the message loop on the calling (message) thread until done() holds or timeoutMs have
// passed. Returns done()'s last answer. Lets a test receive what juce::MessageManager::callAsync
// posted, or what another thread or a timer brings, without a modal loop. The time limit only
// counts while the queue is empty: whatever was posted before is always delivered, however long
// a busy machine keeps this thread waiting.
inline bool pumpMessagesUntil(const std::function<bool()>& done, int timeoutMs = deadlineMs())
{
    const auto start = juce::Time::getMillisecondCounter();
    while (!done())
    {
        if (juce::dispatchNextMessageOnSystemQueue(true))
            continue;
        // The difference stays right when the counter wraps around.
        if (juce::Time::getMillisecondCounter() - start > static_cast<juce::uint32>(timeoutMs))
            return done();
        juce::Thread::sleep(1);
    }
    return true;
}

// Delivers every message queued now, and what those post in turn, without waiting for more:
// for what the test itself set off (a click, a deferred close, a posted call). Something that
// comes later (a timer, another thread's post) is waited for with pumpMessagesUntil.
inline void pumpPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

} // namespace morvane_test
