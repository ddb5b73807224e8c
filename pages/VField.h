#pragma once

#include "VoiceData.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>

namespace qarv::zoxt::ui
{

// One editable number of the voice, described as data: how to read and write it, its range and
// reset value, how to spell a value, one line of help and whether the voice in its current state
// reads it at all. The editing control (NumField) knows nothing else about the voice.
//
// The accessors store what they are given (a boolean member stores value != 0 and reads back 0
// or 1); the control clamps to the range before it calls `set`.
struct VField
{
    juce::String name;
    int minValue = 0;
    int maxValue = 0;
    // The value the control's reset item offers.
    int defaultValue = 0;
    std::function<int(const VoiceData&)> get;
    std::function<void(VoiceData&, int)> set;
    // Entry i names the value minValue + i.
    juce::StringArray names;
    // When set, it spells the value instead of the names.
    std::function<juce::String(int value, const VoiceData& voice)> format;
    juce::String help;
    // False while the voice does not read this number; empty means always read.
    std::function<bool(const VoiceData&)> used;
    // For a number whose accepted range shrinks in some states of the voice (an operator's fine
    // tuning takes 0..127 in fixed mode but only 0..99 as a ratio): the largest value the voice
    // accepts now. Empty means maxValue. A stored value above it is still shown as it is.
    std::function<int(const VoiceData&)> upperLimit;

    // upperLimit, kept inside [minValue, maxValue].
    int upperBound(const VoiceData& voice) const;
    // Whether the voice in its current state reads this number.
    bool isUsed(const VoiceData& voice) const;
};

// A field of voice member `member`, reset to `reset`. A bool member reads 0 or 1 and stores
// value != 0, which is what the conversions to and from int do.
template <typename T>
VField voiceField(const char* name, T VoiceData::*member, int lo, int hi, int reset,
                  const char* help, juce::StringArray names = {})
{
    VField f;
    f.name = name;
    f.minValue = lo;
    f.maxValue = hi;
    f.defaultValue = reset;
    f.get = [member](const VoiceData& v) { return static_cast<int>(v.*member); };
    f.set = [member](VoiceData& v, int value) { v.*member = static_cast<T>(value); };
    f.names = std::move(names);
    f.help = help;
    return f;
}

// The field with its formatter replaced.
VField withFormat(VField field, std::function<juce::String(int, const VoiceData&)> format);

// The field with its used predicate replaced.
VField withUsed(VField field, std::function<bool(const VoiceData&)> used);

} // namespace qarv::zoxt::ui
