#pragma once

#include "Fseq.h"

#include <string>

namespace qarv::zoxt
{

// Builds a singing Formant Sequence from a string of vowels (a, e, i, o, u, y, m; '-' is a
// silence, anything else sings as 'a'). Each character holds secondsPerVowel (at least two
// frames), glides into the next over its last 35 percent, the pitch carries a 5.2 Hz vibrato
// that fades in, and the last character loops back and forth. formantScale multiplies the
// voiced formant frequencies; breath (0..1) adds noise bands. The result is not cut to the
// 512 frames a sequence may hold: the caller does that.
Fseq makeVowelFseq(const std::string& name, const std::string& vowels, float secondsPerVowel,
                   float pitchHz, float formantScale, float breath);

// The held frame of one character, for the given formant scale and breath.
FseqFrame vowelFrame(char c, float formantScale, float breath);

} // namespace qarv::zoxt
