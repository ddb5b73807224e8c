#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace qarv::zoxt::ui
{

// The vertical lines and labels at 100, 200, 500 Hz and 1k, 2k, 5k, 10k that the spectrum views
// draw under their curves. xOf maps a frequency to x; the plot is (16, top, ..., height).
void drawFrequencyGrid(juce::Graphics& g, const std::function<float(float)>& xOf, float top,
                       float height, juce::uint8 lineAlpha, juce::uint8 labelAlpha);

} // namespace qarv::zoxt::ui
