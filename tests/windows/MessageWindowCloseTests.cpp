// The standalone program's hidden message window under a polite close from outside (taskkill
// without /f and session tools send WM_CLOSE to every top-level window of a process): it stays,
// keeps carrying the framework's messages, and asks the application to quit.

#include "windows/MessageWindowClose.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>

#include <windows.h>

using qarv::zoxt::quitOnMessageWindowClose;

namespace
{
// Counts the quit requests that reach the application.
class QuitRecorder : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "QuitRecorder"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String&) override {}
    void shutdown() override {}
    void systemRequestedQuit() override { ++quitRequests; }

    int quitRequests = 0;
};

// The framework's message window as another program sees it: the top-level window of this
// thread titled "JUCEWindow".
HWND findMessageWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL
        {
            wchar_t title[64] = {};
            if (GetWindowTextW(window, title, 64) > 0 && std::wcscmp(title, L"JUCEWindow") == 0)
            {
                *reinterpret_cast<HWND*>(result) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs this thread's message loop until done() holds; gives up only after a minute with nothing
// to deliver, so a slow machine makes the test slower, never wrong.
bool pumpUntil(const std::function<bool()>& done)
{
    constexpr DWORD idleLimitMs = 60000;
    DWORD idleSince = GetTickCount();
    while (!done())
    {
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            idleSince = GetTickCount();
            continue;
        }
        if (GetTickCount() - idleSince > idleLimitMs)
            return done();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
    return true;
}
} // namespace

TEST(WindowsMessageWindow, ACloseFromOutsideAsksToQuitAndLosesNoMessage)
{
    juce::ScopedJuceInitialiser_GUI framework;
    QuitRecorder application;
    ASSERT_TRUE(quitOnMessageWindowClose());
    EXPECT_TRUE(quitOnMessageWindowClose()); // a second call (a new instance) changes nothing
    const HWND messageWindow = findMessageWindow();
    ASSERT_NE(messageWindow, nullptr);

    // The close waits in the queue when the framework posts its wake-up behind it, as when the
    // main window's close, taken first, asks to quit.
    ASSERT_TRUE(PostMessageW(messageWindow, WM_CLOSE, 0, 0));
    bool delivered = false;
    juce::MessageManager::callAsync([&delivered] { delivered = true; });

    ASSERT_TRUE(pumpUntil([&] { return delivered && application.quitRequests > 0; }))
        << "async call delivered: " << delivered
        << ", quit requests: " << application.quitRequests;
    EXPECT_TRUE(IsWindow(messageWindow));
    EXPECT_EQ(application.quitRequests, 1);

    // Later messages still arrive.
    bool deliveredLater = false;
    juce::MessageManager::callAsync([&deliveredLater] { deliveredLater = true; });
    EXPECT_TRUE(pumpUntil([&] { return deliveredLater; }));
}
