#pragma once

#include "Fseq.h"
#include "LibraryEntry.h"
#include "VoiceData.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace qarv::zoxt
{

// A preset in working form, between its JSON and the processor.
struct PresetData
{
    juce::String name = "Init";
    juce::String category;
    VoiceData voice;
    juce::NamedValueSet params; // parameter id -> plain value; only non-default ones
    juce::String fseq;          // name of a factory Formant Sequence, or empty
    Fseq ownFseq;               // used when fseq is empty and this has frames
};

// Reads a preset object tolerantly (missing keys keep their defaults).
PresetData presetFromJson(const juce::var& json);

// The preset as an object with its keys in the order name, category, voice, params, then fseq
// or fseqData.
juce::var presetToJson(const PresetData& preset);

// Where user presets live: <user application data>/Pellicor/Morvane/Presets. The environment
// variable MORVANE_PRESET_DIR, when set and not empty, names another folder instead (tests and
// portable set-ups use it so that the real one is never touched).
juce::File userPresetFolder();

// The factory Formant Sequences of the embedded resources, in resource-name order; those that
// decode to no frames are left out.
std::vector<Fseq> readFactorySequences();

// The factory presets of the embedded resources, in resource-name order.
std::vector<LibraryEntry> readFactoryPresets();

// The user presets of a folder: its *.json files (not sub-folders) sorted by path ignoring
// case; files that are not JSON objects are skipped, and so are a save's temporary file, files
// that are not ordinary files and files larger than maxUserPresetBytes. The entries hold the
// name, not the parsed file.
std::vector<LibraryEntry> readUserPresets(const juce::File& folder);

// A user preset file as a JSON object, or a void var when it cannot be read, is too large, or
// is not a JSON object.
juce::var readUserPresetFile(const juce::File& file);

// The name a user preset is listed under: its "name" when that is a text that is not blank,
// else the file name without its extension.
juce::String listedPresetName(const juce::var& json, const juce::File& file);

// Far more than any real preset (a few tens of kilobytes); larger files are not presets.
constexpr juce::int64 maxUserPresetBytes = 1024 * 1024;

// Writes a preset object as indented JSON with CR LF line ends to target, through a temporary
// file in the same folder that replaces target only once fully written. On any failure the old
// file is kept and false is returned.
bool writePresetFile(const juce::var& json, const juce::File& target);

// The file a preset of that name is saved to: the name made legal as a file name (or a
// fallback when nothing usable is left of it), cut to a length every file system takes. Two
// names can become the same file name ("Pad?" and "Pad"): a file that holds a preset listed
// under another name is never taken, the name gets " (2)", " (3)", ... instead. A file of the
// preset's own name is reused, so saving again replaces it.
juce::File userPresetFile(const juce::File& folder, const juce::String& name);

// Resource names of the embedded factory sets: "fNN..._json" sequences, "pNN..._json" presets.
bool isFactoryResourceName(const juce::String& resourceName, juce::juce_wchar prefix);

} // namespace qarv::zoxt
