#pragma once

#include <juce_core/juce_core.h>

namespace qarv::zoxt
{

// One program of the preset library: a factory preset or a user preset file.
struct LibraryEntry
{
    juce::String name;
    juce::String category;
    juce::var json;
    bool isFactory = false;
    juce::String file; // full path of a user preset; empty for a factory one
};

} // namespace qarv::zoxt
