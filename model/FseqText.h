#pragma once

#include "Fseq.h"

#include <juce_core/juce_core.h>

namespace qarv::zoxt
{

// "name|Base64 of the FS1R payload". The sequence must have frames.
juce::String fseqToText(const Fseq& fseq);

// Reads "name|Base64" or a bare Base64 payload; anything unusable gives the empty sequence.
Fseq fseqFromText(const juce::String& text);

} // namespace qarv::zoxt
