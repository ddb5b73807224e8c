// The editor tests need the framework's GUI side. On a machine without a display an X server
// is started for the run (Xvfb, found on the PATH), so windows and fonts behave as on a desktop.
// A run that gets no display fails, saying why: the tests did not run, so it must not pass.
// The clock of what the editor shows for a while stands still unless a test moves it.
#include "DisplayClock.h"
#include "MessagePump.h"
#include "PresetFolders.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#if JUCE_LINUX
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
class EditorEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
#if JUCE_LINUX
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == 0)
            if (const auto problem = startXvfb(); !problem.empty())
                endRunWithoutDisplay("DISPLAY is not set, and " + problem);
#endif
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
#if JUCE_LINUX
        // Asking for the displays opens the X connection; a display that cannot be opened
        // has none.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            endRunWithoutDisplay("the display \"" + juce::SystemStats::getEnvironmentVariable(
                                                         "DISPLAY", {}).toStdString()
                                 + "\" cannot be opened");
        tolerateXErrors();
#endif
        presetFolder = std::make_unique<morvane_test::EmptyPresetFolder>();
        // A flash on the LCD or a status message stays until a test moves the clock past its
        // end, so no check depends on how fast the machine ran the steps before it.
        qarv::zoxt::ui::displayClock::hold(1000000);
    }

    void TearDown() override
    {
        presetFolder.reset();
        gui.reset();
#if JUCE_LINUX
        endXvfb();
#endif
    }

private:
    // GoogleTest reports every test of an environment whose set-up failed as skipped, and the
    // test run (ctest, through the skip pattern of gtest_discover_tests) counts skipped tests
    // as not failed: a run without a display would pass having checked nothing. So the run
    // ends here, failed, before any test is reported.
    //
    // The X server this run started is a process of its own, so it is ended first. Then the
    // process ends with _Exit, not exit: exit runs the static destructors, among them
    // GoogleTest's, which deletes this environment and with it the framework's initialiser
    // after the framework's own statics are gone, a crash in its shutdown (a double free under
    // the address sanitizer). No test has run, and nothing else this process holds needs an
    // orderly end but what is buffered for stdout and stderr, flushed here. Skipping the exit
    // handlers also keeps the sanitizers' exit-time leak check from changing the exit status.
    [[noreturn]] void endRunWithoutDisplay(const std::string& why)
    {
#if JUCE_LINUX
        endXvfb();
#endif
        std::fflush(stdout);
        std::fprintf(stderr, "FAILED: the GUI tests cannot run without a display: %s\n",
                     why.c_str());
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }

#if JUCE_LINUX
    // The framework leaves X error handling to the host when it is not a standalone program,
    // and Xlib's default handler ends the process. On a bare X server without a window manager
    // some window-manager atoms do not exist yet, so the first pop-up menu would end the test
    // run. Hosts install a tolerant handler; so do we. The library is the one the framework
    // loaded (RTLD_NOLOAD), reached without linking X11 into the tests.
    static int ignoreXError(void*, void*) { return 0; }

    static void tolerateXErrors()
    {
        // Asking for the displays opens the X connection, which loads the library.
        juce::ignoreUnused(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay());
        void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (x11 == nullptr)
            return;
        using Handler = int (*)(void*, void*);
        using SetHandler = Handler (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler")))
            set(ignoreXError);
        dlclose(x11);
    }

    // Starts Xvfb on a display it picks itself (-displayfd), which it names on our pipe, and
    // points DISPLAY there. The wait for the display's line ends when the line is whole, when
    // the server ends first, or at the tests' deadline (MORVANE_TEST_DEADLINE), so a server
    // that stalls fails the run then instead of hanging it. Returns what went wrong, with what
    // the server had written; empty when DISPLAY is set.
    std::string startXvfb()
    {
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0)
            return std::string("no pipe for Xvfb's display number: ") + std::strerror(errno);
        const int started = spawnXvfb(pipeEnds[1]);
        close(pipeEnds[1]);
        if (started != 0)
        {
            close(pipeEnds[0]);
            return std::string("Xvfb (looked for on the PATH) did not start: ")
                   + std::strerror(started);
        }

        const int seconds = morvane_test::deadlineMs() / 1000;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        std::string written;
        bool ended = false;
        while (written.find('\n') == std::string::npos && !ended)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd readable{pipeEnds[0], POLLIN, 0};
            const int ready = poll(&readable, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            char buffer[32];
            const ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            ended = got <= 0;
            if (got > 0)
                written.append(buffer, static_cast<size_t>(got));
        }
        close(pipeEnds[0]);

        const auto line = written.substr(0, written.find('\n'));
        const auto number = juce::String(line).trim();
        if (line.size() < written.size() && number.isNotEmpty()
            && number.containsOnly("0123456789"))
        {
            setenv("DISPLAY", (":" + number).toRawUTF8(), 1);
            return {};
        }
        endXvfb();
        std::string what = "named no display within " + std::to_string(seconds)
                           + " s (MORVANE_TEST_DEADLINE)";
        if (ended)
            what = "ended before naming its display";
        if (line.size() < written.size())
            what = "named no display number";
        return "Xvfb " + what + "; it wrote \"" + written + "\"";
    }

    // Starts Xvfb from the PATH with its standard output on displayFd and sets xvfbPid; returns
    // 0, or the error that kept it from starting. The server is a child that ends with this
    // process (PR_SET_PDEATHSIG, kept across exec): a run that crashes or is killed in a test,
    // and so never reaches TearDown, does not leave it running. The signal follows the thread
    // that started the server, here the main thread, which lives as long as the process.
    int spawnXvfb(int displayFd)
    {
        // The child tells why exec failed on this pipe; a successful exec closes it empty.
        int execErrorEnds[2];
        if (pipe2(execErrorEnds, O_CLOEXEC) != 0)
            return errno;
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child < 0)
        {
            const int error = errno;
            close(execErrorEnds[0]);
            close(execErrorEnds[1]);
            return error;
        }
        if (child == 0)
        {
            // Between fork and exec only calls that are safe in a child of a process that may
            // have threads.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) // the parent ended before the line above
                _exit(127);
            dup2(displayFd, STDOUT_FILENO);
            const int devNull = open("/dev/null", O_WRONLY);
            if (devNull >= 0)
                dup2(devNull, STDERR_FILENO);
            const char* const arguments[] = {"Xvfb",         "-displayfd", "1",   "-screen", "0",
                                             "1920x1200x24", "-nolisten",  "tcp", nullptr};
            execvp(arguments[0], const_cast<char* const*>(arguments));
            const int error = errno;
            juce::ignoreUnused(write(execErrorEnds[1], &error, sizeof(error)));
            _exit(127);
        }
        close(execErrorEnds[1]);
        int error = 0;
        ssize_t got;
        do
            got = read(execErrorEnds[0], &error, sizeof(error));
        while (got < 0 && errno == EINTR);
        close(execErrorEnds[0]);
        if (got == static_cast<ssize_t>(sizeof(error)))
        {
            waitpid(child, nullptr, 0);
            return error;
        }
        xvfbPid = child;
        return 0;
    }

    // Asks the server to end and waits for it, at most the tests' deadline; one that does not
    // end by then is killed.
    void endXvfb()
    {
        if (xvfbPid <= 0)
            return;
        kill(xvfbPid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now()
                              + std::chrono::milliseconds(morvane_test::deadlineMs());
        while (waitpid(xvfbPid, nullptr, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                kill(xvfbPid, SIGKILL);
                waitpid(xvfbPid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        xvfbPid = 0;
    }

    pid_t xvfbPid = 0;
#endif

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<morvane_test::EmptyPresetFolder> presetFolder;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new EditorEnvironment());
} // namespace
