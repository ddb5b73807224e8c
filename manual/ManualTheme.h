#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qarv::manual
{

// The manual viewer's colours, handed in by whoever opens it and copied by value.
struct Theme
{
    juce::Colour background; // page and overlay fill
    juce::Colour panel;      // contents column, quote boxes, table header, buttons
    juce::Colour text;       // body text
    juce::Colour textDim;    // picture captions, second-level contents entries
    juce::Colour accent;     // third-level headings, code, bullets, numbers, quote bars
    juce::Colour rule;       // chapter rules, table row lines, picture frames
};

} // namespace qarv::manual
