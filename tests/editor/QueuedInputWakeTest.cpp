// Mouse events that the X library has already read from the server, with nothing more on the
// X socket, reach the editor all the same: the state the program is left in when one of its
// calls that waits for the server reads a wheel step or a button release on the way.
// The test framework comes before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorTestSupport.h"
#include "MessagePump.h"
#include "MorvaneEditor.h"
#include "MorvaneProcessor.h"
#include "ParamBox.h"
#include "ProcessorTestSupport.h"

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
} // namespace

TEST(QueuedInputWake, AWheelStepAlreadyReadFromTheServerTurnsTheBoxUnderIt)
{
    MorvaneProcessor processor;
    MorvaneEditor editor{processor};
    editor.setPage(6);
    editor.addToDesktop(0);
    editor.setVisible(true);
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    // Shown and painted, then nothing more comes from the server.
    morvane_test::pumpPendingMessages(1000);

    auto& box = *editor.getEffectsPage().getBlocks()[0].typeBox;
    const auto before = morvane_test::plainValue(processor, "ins_type");
    queueAsAlreadyRead(buttonEvent(*peer, box, ButtonRelease, Button4));
    queueAsAlreadyRead(buttonEvent(*peer, box, ButtonPress, Button4));
    EXPECT_TRUE(morvane_test::pumpMessagesUntil(
        [&] { return morvane_test::plainValue(processor, "ins_type") != before; }, 10000))
        << "the wheel step waits in the queue";
    EXPECT_EQ(morvane_test::plainValue(processor, "ins_type"), before + 1.0f);
    editor.removeFromDesktop();
}

#endif
