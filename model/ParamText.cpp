/*
 * Formats parameter values as display text and parses typed text back, both driven by the
 * ParamSpec. Choice lists are handled first, then special cases picked by id (pan, output and the
 * eq_ rows, fseq_speed), then continuous levels shown as 0..127, and last integers, which get a
 * sign when their range is bipolar. paramFromText checks the same cases in the same order.
 */
#include "ParamText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qarv::zoxt
{

juce::StringArray paramChoices(const ParamSpec& spec)
{
    juce::StringArray names;
    if (spec.choices != nullptr)
        names.addTokens(juce::String::fromUTF8(spec.choices), "|", "");
    return names;
}

juce::String paramToText(const ParamSpec& spec, float value)
{
    const juce::String unit = juce::String::fromUTF8(spec.unit != nullptr ? spec.unit : "");

    if (spec.choices != nullptr)
    {
        const auto names = paramChoices(spec);
        // Rounds and clamps into 0..steps-1, so 2.6 shows the fourth name and values out of range
        // show the nearest end.
        const int index = std::clamp(static_cast<int>(std::lroundf(value)), 0,
                                     std::max(0, spec.steps - 1));
        return names[index];
    }

    if (std::strcmp(spec.id, "pan") == 0)
    {
        // Scales to -63..63: -0.5 gives -31.5, which rounds away from zero to L32.
        const long n = std::lroundf(value * 63.0f);
        if (n == 0)
            return "C";
        return n < 0 ? "L" + juce::String(-n) : "R" + juce::String(n);
    }

    if (std::strcmp(spec.id, "output") == 0 || std::strncmp(spec.id, "eq_", 3) == 0)
        return juce::String(value >= 0.0f ? "+" : "") + juce::String(value, 1) + unit;

    if (std::strcmp(spec.id, "fseq_speed") == 0)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.6g", static_cast<double>(value));
        return juce::String(text) + unit;
    }

    if (spec.steps < 1)
        return juce::String(std::lroundf(value * 127.0f));

    const long d = std::lroundf(value);
    // Only bipolar ranges get a plus sign: an offset of 5 shows +5, and a note shift of 12 shows
    // +12 st.
    return juce::String(spec.min < 0.0f && d > 0 ? "+" : "") + juce::String(d) + unit;
}

} // namespace qarv::zoxt

namespace qarv::zoxt
{

float paramFromText(const ParamSpec& spec, const juce::String& typed)
{
    juce::String text = typed.trim();
    const juce::String unit = juce::String::fromUTF8(spec.unit != nullptr ? spec.unit : "").trim();
    // The unit is matched ignoring case, so "+12 ST" and "+12 st" both reduce to "+12".
    if (unit.isNotEmpty() && text.endsWithIgnoreCase(unit))
        text = text.dropLastCharacters(unit.length()).trim();

    const auto clampToRange = [&spec](float v) { return std::clamp(v, spec.min, spec.max); };

    if (spec.choices != nullptr)
    {
        // Names match ignoring case. Otherwise the text is read as an index, so "7" on a two-way
        // choice clamps to 1.
        const int index = paramChoices(spec).indexOf(text, true);
        if (index >= 0)
            return static_cast<float>(index);
        return clampToRange(static_cast<float>(text.getIntValue()));
    }

    if (std::strcmp(spec.id, "pan") == 0)
    {
        if (text.equalsIgnoreCase("C"))
            return 0.0f;
        // A bare number also counts as steps: "L32" gives -32/63, and "10" gives 10/63.
        float steps = text.getFloatValue();
        if (text.startsWithIgnoreCase("L"))
            steps = -text.substring(1).getFloatValue();
        else if (text.startsWithIgnoreCase("R"))
            steps = text.substring(1).getFloatValue();
        return clampToRange(steps / 63.0f);
    }

    // The text is a number with an optional leading "+".
    const float number = text.trimCharactersAtStart("+").getFloatValue();

    if (spec.steps < 1 && std::strcmp(spec.id, "output") != 0 && std::strncmp(spec.id, "eq_", 3) != 0
        && std::strcmp(spec.id, "fseq_speed") != 0)
        return clampToRange(number / 127.0f); // the 0..1 levels show as 0..127

    // Output, the eq rows and fseq_speed take the number as it stands: "+9" for output clamps to
    // 6.
    if (spec.steps < 1)
        return clampToRange(number);
    // Integers round to the nearest whole value, so 2.6 becomes 3.
    return clampToRange(static_cast<float>(std::lround(number)));
}

} // namespace qarv::zoxt
