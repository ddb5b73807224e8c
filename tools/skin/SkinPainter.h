#pragma once

#include "SkinLayout.h"

#include <juce_graphics/juce_graphics.h>

// Draws the front-panel pictures of our own design: a dark brushed-metal 1U front with its
// printed legends, and the knob, button and LED sprites that the editor lays over it.
namespace skingen
{

// A knob filmstrip: `frames` cells of one full turn, cell 0 pointing straight up, the cells
// advancing clockwise.
juce::Image paintKnobSheet(const SpriteGeometry& geometry, float diameterMm, bool big);

// A round button as seen on the panel, released or pressed; `grey` picks the light grey cap,
// otherwise black.
juce::Image paintButton(const SpriteGeometry& geometry, int pixels, float diameterMm, bool grey,
                        bool down);

// The lit LED with its glow.
juce::Image paintLedOn(const SpriteGeometry& geometry);

// The whole front panel, released buttons and unlit LEDs included, without the knob caps.
juce::Image paintBackground(const PanelLayout& layout, const juce::Image& greyUp,
                            const juce::Image& blackUp);

} // namespace skingen
