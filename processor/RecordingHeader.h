#pragma once

#include <juce_core/juce_core.h>

namespace qarv::zoxt
{

// What the chunks of a WAV or AIFF file say before a reader is made for it.
struct RecordingHeader
{
    // False when the format chunk (WAV "fmt ", AIFF "COMM") is missing, too small or runs past
    // the end of the file, or there is no sample data chunk: the framework's readers would take
    // their format from bytes past the end (random sample rates). Files of other kinds (FLAC,
    // ...) are left to their readers: true.
    bool usable = false;
    // The bytes of sample data the file really holds, or -1 when the reader knows best (other
    // kinds of file, RF64, whose size lives elsewhere). A recording cut off by a full disk or a
    // crash, or written by a streaming writer that never filled in its sizes, claims more data
    // than there is; the readers would fill the rest with silence.
    juce::int64 sampleBytesPresent = -1;
};

RecordingHeader readRecordingHeader(const juce::File& file);

} // namespace qarv::zoxt
