#pragma once

// The checks the headless host runs, one per command-line name. Each returns the failures
// recorded so far.

#include "HostSupport.h"

namespace hostcheck
{

int checkFactory(Host& host);
int checkLayouts(Host& host);
int checkNotes(Host& host);
int checkMono(Host& host);
int checkState(Host& host);
int checkGarbage(Host& host);
int checkProgramChange(Host& host);
int checkRestoreAfterRandomValues(Host& host);
int checkEditAfterProgramChange(Host& host);
int checkProgramCopy(Host& host);

} // namespace hostcheck
