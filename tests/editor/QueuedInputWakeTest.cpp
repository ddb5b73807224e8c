// Mouse events that the X library has already read from the server, with nothing more on the
// X socket, reach the controls all the same: the state the program is left in when one of its
// calls that waits for the server reads a wheel step or a button release on the way.
// The test framework comes before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorTestSupport.h"
#include "MessagePump.h"
#include "MorvaneProcessor.h"
#include "ParamBox.h"
#include "ProcessorTestSupport.h"
#include "QueuedInputWake.h"

#if JUCE_LINUX
#include <dlfcn.h>

namespace
{
// The X event of a button press (4 is the wheel turned up) or release at a point of the
// editor's window, as the server would send it.
XEvent buttonEvent(juce::ComponentPeer& peer, juce::Component& target, int type,
                   unsigned int button)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto centre = target.getScreenBounds().getCentre().toFloat();
    const auto inWindow = peer.globalToLocal(centre) * peer.getPlatformScaleFactor();
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.display = display;
    event.xbutton.window = reinterpret_cast<::Window>(peer.getNativeHandle());
    event.xbutton.root = juce::X11Symbols::getInstance()->xRootWindow(
        display, juce::X11Symbols::getInstance()->xDefaultScreen(display));
    event.xbutton.x = juce::roundToInt(inWindow.x);
    event.xbutton.y = juce::roundToInt(inWindow.y);
    event.xbutton.button = button;
    event.xbutton.same_screen = True;
    event.xbutton.time = CurrentTime;
    return event;
}

// Puts the event into the X library's queue as a reply-waiting call would: read, but with
// nothing left on the socket.
void queueAsAlreadyRead(XEvent event)
{
    // The framework loads the X library itself and does not wrap this call.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(x11, nullptr);
    using PutBack = int (*)(::Display*, XEvent*);
    const auto putBack = reinterpret_cast<PutBack>(dlsym(x11, "XPutBackEvent"));
    ASSERT_NE(putBack, nullptr);
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        putBack(juce::XWindowSystem::getInstance()->getDisplay(), &event);
    }
    dlclose(x11);
}
// How many events wait in the X library's queue; with a round trip first, everything the
// server has sent by then is among them.
int queuedEvents(bool roundTripFirst)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x11 = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    if (roundTripFirst)
        x11.xSync(display, False);
    return x11.xEventsQueued(display, QueuedAlready);
}

// The window painted, and everything the server has sent for it handled, so that nothing more
// arrives to wake the message loop. A round trip brings what the server sent into the queue; a
// wake-up then has the loop take it, and the paints that follow may bring more.
bool settleWithTheServer(juce::ComponentPeer& peer)
{
    for (int round = 0; round < 100; ++round)
    {
        peer.performAnyPendingRepaintsNow();
        if (queuedEvents(true) == 0)
            return true;
        qarv::zoxt::ui::QueuedInputWake::wakeIfEventsWait();
        if (!morvane_test::pumpMessagesUntil([] { return queuedEvents(false) == 0; }))
            return false;
    }
    return false;
}
} // namespace

// The box stands alone in a window: once that is painted, nothing else (no timer that paints,
// no other window) sends anything that would wake the message loop, so only the wake-up can
// pass on what waits in the queue.
TEST(QueuedInputWake, AWheelStepAlreadyReadFromTheServerTurnsTheBoxUnderIt)
{
    MorvaneProcessor processor;
    qarv::zoxt::ui::QueuedInputWake wake;
    qarv::zoxt::ui::ParamBox box(processor, "ins_type", "Type", {});
    juce::Component window;
    window.addAndMakeVisible(box);
    window.setBounds(40, 40, 240, 80);
    box.setBounds(20, 20, 200, 40);
    window.addToDesktop(0);
    window.setVisible(true);
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(settleWithTheServer(*peer));

    const auto before = morvane_test::plainValue(processor, "ins_type");
    queueAsAlreadyRead(buttonEvent(*peer, box, ButtonRelease, Button4));
    queueAsAlreadyRead(buttonEvent(*peer, box, ButtonPress, Button4));
    EXPECT_TRUE(morvane_test::pumpMessagesUntil(
        [&] { return morvane_test::plainValue(processor, "ins_type") != before; }))
        << "the wheel step waits in the queue";
    EXPECT_EQ(morvane_test::plainValue(processor, "ins_type"), before + 1.0f);
    window.removeFromDesktop();
}

#endif
