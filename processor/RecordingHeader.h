#pragma once

#include <juce_core/juce_core.h>

namespace qarv::zoxt
{

// For a WAV or AIFF file: true when the chunks a reader needs (the format chunk and the sample
// data chunk) are there and lie wholly inside the file. A header that promises more than the
// file holds makes the framework's readers take their format from bytes past the end (random
// sample rates) or read missing samples; such a file is refused before a reader is made. Files
// of other kinds (FLAC, ...) are left to their readers: true.
bool recordingHeaderFitsFile(const juce::File& file);

} // namespace qarv::zoxt
