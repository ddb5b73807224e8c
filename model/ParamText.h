#pragma once

#include "ParamTable.h"

#include <juce_core/juce_core.h>

namespace qarv::zoxt
{

// The row's choice names, or an empty array when it has none.
juce::StringArray paramChoices(const ParamSpec& spec);

// The text the host and the editor show for a value of a parameter.
juce::String paramToText(const ParamSpec& spec, float value);

// The value a typed text stands for: the inverse of paramToText within its rounding, so that
// typing what is shown sets what is shown. Accepts the text with or without its unit; the
// result is clamped to the row's range.
float paramFromText(const ParamSpec& spec, const juce::String& text);

} // namespace qarv::zoxt
