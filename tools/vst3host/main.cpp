// Headless VST3 host test: loads the built instrument module through the plain VST3 interfaces
// and checks it the way a host drives it.
//
//   morvane_vst3host MODULE_PATH CHECK
//
// CHECK is one of: factory, layouts, notes, mono, state, garbage, programchange, restore,
// programedit, programcopy. Exit code 0 on success.

#include "Checks.h"

#include <cstdio>
#include <map>
#include <string>

int main(int argc, char** argv)
{
    using namespace hostcheck;
    if (argc < 3)
    {
        std::printf("usage: %s MODULE_PATH factory|layouts|notes|mono|state|garbage|"
                    "programchange|restore|programedit|programcopy\n",
                    argv[0]);
        return 2;
    }
    Host host(argv[1]);
    if (!host.module.isLoaded())
    {
        std::printf("FAILED: %s\n", host.module.error().c_str());
        return 1;
    }

    const std::string which = argv[2];
    const std::map<std::string, int (*)(Host&)> checks = {
        {"factory", checkFactory},
        {"layouts", checkLayouts},
        {"notes", checkNotes},
        {"mono", checkMono},
        {"state", checkState},
        {"garbage", checkGarbage},
        {"programchange", checkProgramChange},
        {"restore", checkRestoreAfterRandomValues},
        {"programedit", checkEditAfterProgramChange},
        {"programcopy", checkProgramCopy},
    };
    const auto found = checks.find(which);
    if (found == checks.end())
    {
        std::printf("unknown check %s\n", which.c_str());
        return 2;
    }
    found->second(host);
    const bool passed = failureCount() == 0;
    std::printf("%s: %s\n", which.c_str(), passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}
