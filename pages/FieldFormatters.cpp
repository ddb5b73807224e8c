#include "FieldFormatters.h"
#include "DspMath.h"
#include "Lfo.h"

#include <cmath>

namespace qarv::zoxt::ui
{
namespace
{
// Fixed notation with a given number of decimals.
juce::String fixedText(float value, int decimals)
{
    return juce::String(static_cast<double>(value), decimals);
}

// Whole hertz below 1 kHz (truncated), kilohertz with `decimals` above.
juce::String hertzTruncated(float f, int kiloDecimals)
{
    if (f >= 1000.0f)
        return fixedText(f * 0.001f, kiloDecimals) + " kHz";
    return juce::String(static_cast<int>(f)) + " Hz";
}

juce::String hertzText(float f)
{
    return fixedText(f, 2) + " Hz";
}
} // namespace

juce::String operatorFrequencyText(const VoicedOp& op)
{
    if (op.fixed)
    {
        const float f = fixedFrequency(op.coarse, op.fine);
        if (f >= 1000.0f)
            return fixedText(f * 0.001f, 2) + " kHz";
        if (f >= 10.0f)
            return juce::String(static_cast<long long>(std::llrint(f))) + " Hz"; // halves to even
        return fixedText(f, 2) + " Hz";
    }
    // Fine enters unclamped, exactly as the engine multiplies it in.
    const float c = op.coarse > 0 ? static_cast<float>(op.coarse) : 0.5f;
    const float ratio = (1.0f + static_cast<float>(op.fine) * 0.01f) * c;
    return "x" + fixedText(ratio, 2);
}

juce::String fineText(int op, int value, const VoiceData& voice)
{
    if (voice.ops[op].fixed)
        return juce::String(value);
    // The engine multiplies by (1 + fine / 100) whatever the stored value, so a value above 99
    // (from a file) is shown as it plays.
    return "+" + juce::String(value) + " %";
}

juce::String bandwidthText(int op, int value, const VoiceData& voice)
{
    if (voice.ops[op].form == 7)
    {
        const long hertz = std::lround(3.1f * std::exp2(static_cast<float>(value) / 8.0f));
        return juce::String(value) + "  " + juce::String(static_cast<long long>(hertz)) + " Hz";
    }
    return "h" + juce::String(value + 1);
}

juce::String trackText(int value, const VoiceData&)
{
    return "Tr" + juce::String(value + 1);
}

juce::String noiseCentreText(int op, int, const VoiceData& voice)
{
    const auto& nop = voice.nops[op];
    return hertzTruncated(fixedFrequency(nop.coarse, nop.fine), 2);
}

juce::String lfo1SpeedText(int value, const VoiceData&)
{
    // The part's rate offset is not part of the voice: shown at its neutral 0.
    return hertzText(lfo1Frequency(value, 0));
}

juce::String lfo2SpeedText(int value, const VoiceData&)
{
    return hertzText(lfo2Frequency(value, 0));
}

juce::String cutoffText(int value, const VoiceData&)
{
    return hertzTruncated(17.4f * std::exp2(static_cast<float>(value) / 12.0f), 1);
}

} // namespace qarv::zoxt::ui
