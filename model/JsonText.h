#pragma once

#include <juce_core/juce_core.h>

namespace qarv::zoxt
{

// Parses JSON that comes from outside (plug-in state, preset files). JUCE's parser overflows a
// signed integer on number literals of 19 or more digits, and recurses once per nested array or
// object, so a text with such a number or nested more than 64 deep is refused before it reaches
// the parser: the result is a void var, as for any other unparsable text. Every number the
// system writes has far fewer digits, and its texts nest five deep.
juce::var parseJsonText(const juce::String& text);

} // namespace qarv::zoxt
