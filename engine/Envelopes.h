#pragma once

// The four envelope kinds of a voice: operator amplitude and frequency envelopes, the pitch
// envelope and the filter envelope. All advance once per control step.
#include "AmpEgState.h"
#include "FilterEgState.h"
#include "FreqEgState.h"
#include "PitchEgState.h"
