#pragma once

namespace qarv::zoxt
{

// Makes a WM_CLOSE sent to the framework's hidden message window ask the application to quit,
// instead of destroying that window. Windows' taskkill (without /f), and session tools that
// close a program politely, send WM_CLOSE to every top-level window of the process, and this
// one has no parent. The framework hands it to DefWindowProc, which destroys the window: a
// wake-up the framework had posted to it is lost with it, and since the framework posts the
// next one only when its queue is empty, the program keeps running with no timers, no async
// calls and no quit. Call on the message thread once the message manager exists; calling again
// changes nothing. Returns whether the window was found. For the standalone program only: a
// plug-in must leave its host's windows alone.
bool quitOnMessageWindowClose();

} // namespace qarv::zoxt
