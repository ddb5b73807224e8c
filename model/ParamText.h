#pragma once

#include "ParamTable.h"

#include <juce_core/juce_core.h>

namespace qarv::zoxt
{

// The row's choice names, or an empty array when it has none.
juce::StringArray paramChoices(const ParamSpec& spec);

// The text the host and the editor show for a value of a parameter.
juce::String paramToText(const ParamSpec& spec, float value);

} // namespace qarv::zoxt
