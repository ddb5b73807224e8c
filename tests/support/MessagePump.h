#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// The framework's own dispatcher of one queued message (the message loop's body), which its
// headers do not declare.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace morvane_test
{

// Runs the message loop on the calling (message) thread until done() holds or timeoutMs have
// passed. Returns done()'s last answer. Lets a test receive what juce::MessageManager::callAsync
// posted without a modal loop. The time limit only counts while the queue is empty: whatever was
// posted before is always delivered, however long a busy machine keeps this thread waiting.
inline bool pumpMessagesUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!done())
    {
        if (juce::dispatchNextMessageOnSystemQueue(true))
            continue;
        if (juce::Time::getMillisecondCounter() > end)
            return done();
        juce::Thread::sleep(1);
    }
    return true;
}

// Delivers whatever is queued now, and what arrives within forMs.
inline void pumpPendingMessages(int forMs = 50)
{
    pumpMessagesUntil([] { return false; }, forMs);
}

} // namespace morvane_test
