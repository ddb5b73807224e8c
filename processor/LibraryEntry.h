#pragma once

#include <juce_core/juce_core.h>

namespace qarv::zoxt
{

// One program of the preset library: a factory preset or a user preset file.
struct LibraryEntry
{
    juce::String name;
    juce::String category;
    juce::var json; // the parsed preset of a factory entry; void for a user entry, whose file
                    // is read again when it is loaded (a parsed file is not kept for the
                    // instance's life)
    bool isFactory = false;
    juce::String file; // full path of a user preset; empty for a factory one
};

} // namespace qarv::zoxt
