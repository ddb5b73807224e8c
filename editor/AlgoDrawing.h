#pragma once

#include "VoiceData.h"

#include <juce_graphics/juce_graphics.h>

namespace qarv::zoxt::ui
{

// Draws algorithm `algorithm` into area in LCD ink: modulation connections, carriers to the
// output bus, the feedback loop and the operator boxes. highlightOperator (0..7, or -1) is drawn
// inverted. With a voice the boxes carry their form names and silent operators are faded; with
// none every operator is drawn active. Compact is the small form of the picker's cells.
void drawAlgorithm(juce::Graphics& g, juce::Rectangle<float> area, int algorithm,
                   int highlightOperator, const VoiceData* voice, bool compact);

} // namespace qarv::zoxt::ui
