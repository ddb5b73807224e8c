#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace qarv::zoxt::ui
{

// One 5 x 7 character: a byte per column from left to right, bit 0 the top row, bit 6 the
// bottom row (bit 7 is never drawn).
using DotGlyph = std::array<std::uint8_t, 5>;

// The glyph drawn for a code point: 32 to 126 from the table, control codes as a blank cell and
// everything above 126 as '?', so a name with accented letters still fits its columns.
const DotGlyph& dotMatrixGlyph(juce::juce_wchar c);

} // namespace qarv::zoxt::ui
