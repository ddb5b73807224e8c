#pragma once

#include "VField.h"

#include <vector>

namespace qarv::zoxt::ui
{

// The voice-wide numbers of the Common page, in the order it shows them. Each call builds
// fresh descriptors.

// Pitch envelope range, velocity and time scale: 3 fields.
std::vector<VField> pitchEgFields();

// LFO 1 wave, speed, delay, key sync and its four depths: 8 fields.
std::vector<VField> lfo1Fields();

// LFO 2 wave, speed, phase, key sync and filter depth: 5 fields.
std::vector<VField> lfo2Fields();

// Filter type, cutoff, resonance, gain, key tracking and its envelope's scalars: 11 fields.
std::vector<VField> filterFields();

// One slot (0..4) of the FM knob's matrix (fmKnob true) or the Formant knob's: 4 fields whose
// accessors capture both.
std::vector<VField> knobSlotFields(bool fmKnob, int slot);

} // namespace qarv::zoxt::ui
