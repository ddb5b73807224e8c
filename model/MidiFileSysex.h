#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qarv::zoxt
{

// The system-exclusive data of a Standard MIDI File, for the sysex import.
//
// Every "MTrk" chunk is read in file order; chunks of other types are skipped, and bytes after
// the last whole chunk are ignored, as are tracks that end early. Each sysex event comes out
// framed F0 .. F7; an F0 packet without its F7 is continued by the F7 packets that follow it
// in the same track (a dump split into several packets). An F7 packet that continues nothing
// is an escape and its bytes are passed on as they are.
//
// Returns nothing when the bytes are not a readable MIDI file: no "MThd" header chunk, a header
// chunk shorter than six bytes, or not one track chunk.
std::optional<std::vector<uint8_t>> sysexFromMidiFile(const std::vector<uint8_t>& bytes);

// True when the bytes begin with the four characters "MThd".
bool looksLikeMidiFile(const std::vector<uint8_t>& bytes);

} // namespace qarv::zoxt
