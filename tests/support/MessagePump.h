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
// posted without a modal loop.
inline bool pumpMessagesUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return done();
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

// Delivers whatever is queued now.
inline void pumpPendingMessages(int forMs = 50)
{
    pumpMessagesUntil([] { return false; }, forMs);
}

} // namespace morvane_test
