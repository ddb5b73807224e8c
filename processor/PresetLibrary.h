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
// case; files that are not JSON objects are skipped, and so is a save's temporary file.
std::vector<LibraryEntry> readUserPresets(const juce::File& folder);

// Writes a preset object as indented JSON with CR LF line ends to target, through a temporary
// file in the same folder that replaces target only once fully written. On any failure the old
// file is kept and false is returned.
bool writePresetFile(const juce::var& json, const juce::File& target);

// The file a preset of that name is saved to: the name made legal as a file name, or a
// fallback when nothing usable is left of it.
juce::File userPresetFile(const juce::File& folder, const juce::String& name);

// Resource names of the embedded factory sets: "fNN..._json" sequences, "pNN..._json" presets.
bool isFactoryResourceName(const juce::String& resourceName, juce::juce_wchar prefix);

} // namespace qarv::zoxt
