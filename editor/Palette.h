#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's colours, defined once so that paint code names a role instead of a number.
namespace qarv::zoxt::ui::palette
{
inline const juce::Colour background{0xff11161c};    // window, page and keyboard background
inline const juce::Colour card{0xff19212a};          // cards, panels, alert windows
inline const juce::Colour control{0xff212b36};       // buttons, menus, combo boxes, tooltips
inline const juce::Colour fieldBox{0xff0d1116};      // text editors and field boxes
inline const juce::Colour rule{0xff2e3b49};          // rules, outlines, scroll bar thumbs
inline const juce::Colour text{0xffdbe3ea};          // main text
inline const juce::Colour label{0xff8d9cab};         // labels, captions, help text
inline const juce::Colour dimText{0xff5b6977};       // status-line figures, key names
inline const juce::Colour highlight{0xff3a5fd0};     // toggled, selected, focused
inline const juce::Colour accent{0xffbcd94e};        // status message, lit keys and lamps, cursor
inline const juce::Colour textOnHighlight{0xffffffff};
inline const juce::Colour lcdBody{0xff07090b};       // LCD-style panel body
inline const juce::Colour lcdGlowCentre{0xffb3cd43}; // LCD-style panel glow at its centre
inline const juce::Colour lcdGlowEdge{0xff94ae2c};   // ... and at its edge
inline const juce::Colour lcdInk{0xff1c290b};        // dots of the front-panel LCD
} // namespace qarv::zoxt::ui::palette
