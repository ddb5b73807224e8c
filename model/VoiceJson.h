#pragma once

#include "VoiceData.h"

#include <juce_core/juce_core.h>

namespace qarv::zoxt
{

// The voice as a JSON object whose keys are the member names, always all of them.
juce::var voiceToJson(const VoiceData& voice);

// Reads a voice object tolerantly: missing keys keep the default voice's values, wrong types
// are ignored, numbers are saturated to 32 bits. Anything but an object gives the default voice.
VoiceData voiceFromJson(const juce::var& json);

} // namespace qarv::zoxt
