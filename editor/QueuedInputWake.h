#pragma once

#include <juce_events/juce_events.h>

namespace qarv::zoxt::ui
{

// Keeps mouse and key events from waiting unseen on Linux. The framework's message loop reads
// the X connection only when its socket has data, and then takes every event the X library has
// queued. But any X call that waits for the server's answer (a pointer query, the check for
// finished paints) reads the events that have arrived by then into that queue too; with the
// socket empty again, nothing wakes the loop for them until the next event comes. A wheel step
// or a button release read in that way would act only when the mouse moved again, and a busy
// machine makes it likelier. While one of these lives, a timer looks at the queue, and when
// events wait there it sends an empty event to the framework's own message window: the socket
// then has data and the loop takes them all in order. Elsewhere it does nothing and starts no
// timer.
// Message thread only.
class QueuedInputWake : private juce::Timer
{
public:
    QueuedInputWake();
    ~QueuedInputWake() override;

    // Sends the wake-up event when X events wait in the library's queue; true when it did.
    static bool wakeIfEventsWait();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QueuedInputWake)
};

} // namespace qarv::zoxt::ui
