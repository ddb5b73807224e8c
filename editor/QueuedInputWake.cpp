// The X declarations are the framework's own, shown only on request, as its plug-in wrappers do.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "QueuedInputWake.h"

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
// The hidden window the framework's X handler passes over (it carries clipboard requests only).
extern ::Window juce_messageWindowHandle;
} // namespace juce
#endif

namespace qarv::zoxt::ui
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
// A wheel step waits at most this long; the look at the queue asks nothing of the server.
constexpr int checkMs = 50;
} // namespace
#endif

QueuedInputWake::QueuedInputWake()
{
    // Only the X message loop leaves events in a library's queue; elsewhere no timer runs.
#if JUCE_LINUX || JUCE_BSD
    startTimer(checkMs);
#endif
}

QueuedInputWake::~QueuedInputWake() = default;

void QueuedInputWake::timerCallback()
{
    wakeIfEventsWait();
}

bool QueuedInputWake::wakeIfEventsWait()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || juce::juce_messageWindowHandle == 0)
        return false;
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return false;

    auto& x11 = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    // QueuedAlready only counts: it neither reads the socket nor flushes.
    if (x11.xEventsQueued(display, QueuedAlready) == 0)
        return false;
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.display = display;
    wake.xclient.window = juce::juce_messageWindowHandle;
    wake.xclient.message_type = None;
    wake.xclient.format = 32;
    x11.xSendEvent(display, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
    x11.xFlush(display);
    return true;
#else
    return false;
#endif
}

} // namespace qarv::zoxt::ui
