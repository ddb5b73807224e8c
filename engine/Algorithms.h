#pragma once

#include <cstdint>

namespace qarv::zoxt
{

// The 88 operator algorithms. Row a describes algorithm a (shown to users as a + 1):
//   bytes 0..7  modulator mask of operator j + 1 (bit k: operator k + 1 modulates it; every
//               modulator has a lower index, so one pass in index order resolves the graph),
//   byte 8      carrier mask (bit j: operator j + 1 goes to the output),
//   byte 9      feedback source operator index, as a signed byte (-1: no feedback),
//   byte 10     feedback destination operator index, as a signed byte (-1: no feedback).
inline constexpr int numAlgorithms = 88;
inline constexpr int algorithmRowSize = 11;

extern const uint8_t algorithmTable[numAlgorithms][algorithmRowSize];

} // namespace qarv::zoxt
