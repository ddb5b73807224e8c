#pragma once

#include "VoiceData.h"

#include <juce_core/juce_core.h>

namespace qarv::zoxt::ui
{

// The value texts of the voice fields. Frequencies and rates that the engine computes with its
// polynomial power of two (fastExp2) are computed here with the same function, so the text is
// what sounds: truncating or rounding an exact 2^x would sometimes show a neighbour.

// A voiced operator's frequency: "x1.00" as a ratio, "440 Hz" or "1.76 kHz" when fixed.
juce::String operatorFrequencyText(const VoicedOp& op);

// Voiced Fine: the plain step in fixed mode, "+12 %" as a ratio.
juce::String fineText(int op, int value, const VoiceData& voice);

// Voiced BW / Reso: the formant bandwidth in Hz on frmt, the harmonic "h3" of a resonance form.
juce::String bandwidthText(int op, int value, const VoiceData& voice);

// Fseq track: "Tr1" .. "Tr8".
juce::String trackText(int value, const VoiceData& voice);

// An unvoiced operator's centre frequency (the value is not used: it reads coarse and fine).
juce::String noiseCentreText(int op, int value, const VoiceData& voice);

// LFO rates in Hz as the engine runs them.
juce::String lfo1SpeedText(int value, const VoiceData& voice);
juce::String lfo2SpeedText(int value, const VoiceData& voice);

// The voice filter's cutoff: "556 Hz", "7.1 kHz".
juce::String cutoffText(int value, const VoiceData& voice);

} // namespace qarv::zoxt::ui
