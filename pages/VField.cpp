/*
 * Reads a field's state-dependent upper limit and use predicate, and returns copies of a field
 * with a new formatter or used predicate.
 */
#include "VField.h"

namespace qarv::zoxt::ui
{

int VField::upperBound(const VoiceData& voice) const
{
    if (!upperLimit)
        return maxValue;
    // The jmax keeps the upper edge at least minValue for jlimit. Example: range 0..127 with a
    // limit of 99 gives 99, and a limit of 200 gives 127.
    return juce::jlimit(minValue, juce::jmax(minValue, maxValue), upperLimit(voice));
}

bool VField::isUsed(const VoiceData& voice) const
{
    return !used || used(voice);
}

VField withFormat(VField field, std::function<juce::String(int, const VoiceData&)> format)
{
    field.format = std::move(format);
    return field;
}

VField withUsed(VField field, std::function<bool(const VoiceData&)> used)
{
    field.used = std::move(used);
    return field;
}

} // namespace qarv::zoxt::ui
