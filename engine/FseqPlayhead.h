#pragma once

#include "Fseq.h"

#include <cstdint>

namespace qarv::zoxt
{

// Where one voice stands in the Formant Sequence. Positions are in frames (fractional), so
// interpolated playback can read between two frames.
struct FseqPlayhead
{
    float position = 0.0f;
    int32_t direction = 1; // +1 forward, -1 backward (second half of a round loop)
    bool running = false;
    bool keyHeld = false; // loops only repeat while the key is down

    // Moves the playhead by dt seconds at `speed` times the sequence's frame rate. The loop runs
    // from loopStart to loopEnd (clamped to the frames); `round` plays it back and forth.
    void advance(const Fseq& fseq, int loopStart, int loopEnd, bool round, float dt, float speed);

    // The frame at the current position; with `interpolate`, a blend of the two frames around it.
    FseqFrame frame(const Fseq& fseq, bool interpolate) const;
};

} // namespace qarv::zoxt
