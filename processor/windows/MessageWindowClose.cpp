#include "MessageWindowClose.h"

#include <juce_events/juce_events.h>

#include <cwchar>

#include <windows.h>

namespace qarv::zoxt
{
namespace
{
// How the framework makes its message window: titled "JUCEWindow", of a class of its own named
// "JUCE_" and a number, with no parent, on the message thread.
constexpr wchar_t messageWindowTitle[] = L"JUCEWindow";
constexpr wchar_t messageWindowClassPrefix[] = L"JUCE_";

WNDPROC frameworkProcedure = nullptr;

LRESULT CALLBACK messageWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
    {
        // The same request as a quit from the system: the standalone shell saves the plug-in
        // state, closes what is open and quits. Posted, since WM_CLOSE may come in any message
        // loop, a native dialog's among them.
        juce::MessageManager::callAsync(
            []
            {
                if (auto* application = juce::JUCEApplicationBase::getInstance())
                    application->systemRequestedQuit();
            });
        return 0;
    }
    return CallWindowProcW(frameworkProcedure, window, message, wParam, lParam);
}

BOOL CALLBACK findMessageWindow(HWND window, LPARAM found)
{
    wchar_t text[64] = {};
    wchar_t className[64] = {};
    if (GetParent(window) == nullptr && GetWindowTextW(window, text, 64) > 0
        && std::wcscmp(text, messageWindowTitle) == 0 && GetClassNameW(window, className, 64) > 0
        && std::wcsncmp(className, messageWindowClassPrefix, std::wcslen(messageWindowClassPrefix))
               == 0)
    {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}
} // namespace

bool quitOnMessageWindowClose()
{
    HWND window = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findMessageWindow, reinterpret_cast<LPARAM>(&window));
    if (window == nullptr)
        return false;

    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (current != messageWindowProcedure)
    {
        frameworkProcedure = current;
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(messageWindowProcedure));
    }
    return true;
}

} // namespace qarv::zoxt
