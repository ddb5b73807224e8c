#pragma once

#include "VField.h"

#include <vector>

namespace qarv::zoxt::ui
{

// The editable numbers of one operator (op 0..7), in the order the Operator page shows them.
// Each call builds fresh descriptors whose accessors capture op.

// Form, mode, frequency and the form-specific width of voiced operator op: 13 fields.
std::vector<VField> voicedOscFields(int op);

// Level, level scaling, sensitivities and the envelope's hold and time scale: 15 fields.
std::vector<VField> voicedLevelFields(int op);

// Everything of unvoiced operator op but its envelopes: 19 fields.
std::vector<VField> unvoicedFields(int op);

} // namespace qarv::zoxt::ui
