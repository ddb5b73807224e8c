#pragma once

#include <juce_core/juce_core.h>

namespace qarv::zoxt
{

// What the chunks of a WAV, RF64 or AIFF file say before a reader is made for it.
struct RecordingHeader
{
    // False when the format chunk (WAV "fmt ", AIFF "COMM") is missing, too small or runs past
    // the end of the file, or another chunk before the sample data runs past the end: the
    // framework's readers would take their format, or the size of what they allocate, from
    // bytes that are not there. Files of other kinds (FLAC, ...) are left to their readers:
    // true.
    bool usable = false;
    // The bytes of sample data the file really holds, or -1 for other kinds of file, whose
    // reader knows best. A recording cut off by a full disk or a crash, or written by a
    // streaming writer that never filled in its sizes, claims more data than there is; the
    // readers would fill the rest with silence. A file without sample data (none written yet,
    // or cut off before or inside the data chunk's header) holds 0 bytes.
    juce::int64 sampleBytesPresent = -1;
};

RecordingHeader readRecordingHeader(const juce::File& file);

} // namespace qarv::zoxt
