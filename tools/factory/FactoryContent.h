#pragma once

#include <juce_core/juce_core.h>

// The factory content generators (see make-factory.sh). Each writes its JSON files into the
// resources folder and returns false, after saying why on stderr, when something does not fit.
namespace factory
{

// f01..f21. recordings holds the spoken phrases as <file stem>.wav (made by make-factory.sh).
bool writeSequences(const juce::File& recordings, const juce::File& resources);

// p01..p32.
bool writePresets(const juce::File& resources);

// Writes a JSON object pretty-printed, with a final line end.
bool writeJsonFile(const juce::var& json, const juce::File& file);

} // namespace factory
