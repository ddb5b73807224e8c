#pragma once

#include <juce_core/juce_core.h>

namespace qarv::zoxt::ui
{

// A switch's two values, index = 0 (off) or 1 (on).
const juce::StringArray& offOnNames();

// The short names of the eight voiced spectral forms, index = form code 0..7.
const juce::StringArray& formNames();

// The LFO waves, index = wave code 0..5.
const juce::StringArray& lfoWaveNames();

// The voice categories, index = the voice's category code 0..22 ("--" for none).
const juce::StringArray& voiceCategoryNames();

// One pitch name per note number from first to last inclusive ("C3" is note 60); empty when
// first > last.
juce::StringArray noteNames(int first, int last);

} // namespace qarv::zoxt::ui
