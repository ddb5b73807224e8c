// The editor tests need the framework's GUI side. On a machine without a display an X server
// is started for the run (Xvfb, when installed), so windows and fonts behave as on a desktop.
// The clock of what the editor shows for a while stands still unless a test moves it.
#include "DisplayClock.h"
#include "PresetFolders.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

#if JUCE_LINUX
#include <dlfcn.h>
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
        if ((display == nullptr || *display == 0) && juce::File("/usr/bin/Xvfb").existsAsFile())
            startXvfb();
#endif
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
#if JUCE_LINUX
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
        if (xvfb != nullptr)
            xvfb->kill();
        xvfb.reset();
    }

private:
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
#endif

    void startXvfb()
    {
        // -displayfd makes the server pick a free display and report it on our pipe.
        xvfb = std::make_unique<juce::ChildProcess>();
        if (!xvfb->start(juce::StringArray{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
                                           "1920x1200x24", "-nolisten", "tcp"},
                         juce::ChildProcess::wantStdOut))
        {
            xvfb.reset();
            return;
        }
        // Read until the line is whole: each read waits for the server, and ends at once when
        // it exits without one.
        juce::String number;
        char buffer[32];
        while (!number.containsChar('\n'))
        {
            const int got = xvfb->readProcessOutput(buffer, sizeof(buffer));
            if (got <= 0)
                break;
            number += juce::String(buffer, static_cast<size_t>(got));
        }
        number = number.trim();
#if JUCE_LINUX
        if (number.isNotEmpty() && number.containsOnly("0123456789"))
            setenv("DISPLAY", (":" + number).toRawUTF8(), 1);
#endif
    }

    std::unique_ptr<juce::ChildProcess> xvfb;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<morvane_test::EmptyPresetFolder> presetFolder;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new EditorEnvironment());
} // namespace
