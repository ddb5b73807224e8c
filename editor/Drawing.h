#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qarv::zoxt::ui
{

// The backlit-glass look the views share: a dark body with a glowing inner panel `inset` in.
void drawLcdPanel(juce::Graphics& g, juce::Rectangle<float> area, float inset);

// Draws at most maxChars characters of text in the 5 x 7 dot font, one dot every `pitch`
// units (a cell is 6 pitches wide and 7 high). With showOffDots the unlit dots show faintly,
// as on a real character LCD; the caller pads the text to show a whole line of them.
void drawDotMatrixText(juce::Graphics& g, const juce::String& text, float x, float y, float pitch,
                       juce::Colour colour, bool showOffDots, int maxChars);

// A rounded card with an optional title; returns the area left for its content.
juce::Rectangle<int> drawCard(juce::Graphics& g, juce::Rectangle<int> area,
                              const juce::String& title);

// The content area drawCard returns, without drawing.
juce::Rectangle<int> cardContentArea(juce::Rectangle<int> area, bool titled);

} // namespace qarv::zoxt::ui
