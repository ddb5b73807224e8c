#pragma once

#include "Fseq.h"

#include <cstdint>
#include <vector>

namespace qarv::zoxt
{

// Layout of the FS1R Formant Sequence payload: a header, then a fixed number of frames
// (128, 256, 384 or 512).
constexpr int fseqBulkHeaderSize = 32;
constexpr int fseqBulkFrameSize = 50;

// The payload for a sequence. A sequence without frames gives an empty payload (there is
// nothing the FS1R could play).
std::vector<uint8_t> encodeFseqBulk(const Fseq& fseq);

// The sequence in a payload. A payload without one whole frame gives the empty sequence.
Fseq decodeFseqBulk(const std::vector<uint8_t>& payload);

} // namespace qarv::zoxt
