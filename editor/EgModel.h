#pragma once

#include "VoiceData.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace qarv::zoxt::ui
{

// One envelope of a voice as the envelope editor sees it: a start point and `segments` points
// after it, each segment with a time 0..99 and an end level (0..99, or -50..+50 when bipolar).
// The accessors read and write the voice's own fields; an empty setter makes that value fixed.
struct EgModel
{
    juce::String title;
    int segments = 4;
    bool bipolar = false;
    // The segment whose end level is held while the key is down; -1 for none.
    int sustainSegment = 3;
    std::function<int(const VoiceData&)> getStart;
    std::function<void(VoiceData&, int)> setStart;
    std::function<int(const VoiceData&, int)> getLevel;
    std::function<int(const VoiceData&, int)> getTime;
    std::function<void(VoiceData&, int, int)> setLevel;
    std::function<void(VoiceData&, int, int)> setTime;
};

// The amplitude envelope of voiced operator op, or of unvoiced operator op. It starts from its
// last level, which is also where the release ends.
EgModel ampEgModel(int op, bool unvoiced);
// An operator's frequency envelope: from the initial value to the attack value and back to 0.
EgModel freqEgModel(int op, bool unvoiced);
// The voice's pitch envelope (five levels, four times).
EgModel pitchEgModel();
// The voice's filter envelope, which always starts from 0.
EgModel filterEgModel();

} // namespace qarv::zoxt::ui
