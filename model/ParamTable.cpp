/*
 * Defines the host parameter table: one ParamSpec per parameter, made by a few helper builders,
 * kept in a function-local static and looked up by id with a linear search. Its order is the row
 * order of the processor's raw-value pointers, which ParamReader resolves by id rather than by
 * fixed position. paramForController maps a handful of controller numbers to ids in the same
 * table.
 */
#include "ParamTable.h"

#include <cstring>

namespace qarv::zoxt
{
namespace
{
// These are shared choice lists. Each choice() call that uses one must pass a count equal to its
// number of bar-separated names: 2 here, and 14 for the destinations.
constexpr const char* offChoices = "Off|On";
constexpr const char* controlDestinations =
    "Off|LFO1 Pitch Mod|LFO1 Amp Mod|LFO1 Freq Mod|LFO1 Filter Mod|Cutoff|Formant|FM|"
    "V/N Balance|Fseq Speed|Formant Scratch|Freq Bias|Amp EG Bias|Voiced Bandwidth";

// Bipolar offsets: 128 steps from -64 to 63, with the default 0 at the centre.
ParamSpec offset(const char* id, const char* name)
{
    return {id, name, 128, -64.0f, 63.0f, 0.0f, nullptr, "", false};
}

// A continuous 0..1 level. Steps 0 marks it continuous, and the value texts show it as 0..127.
ParamSpec level(const char* id, const char* name, float def)
{
    return {id, name, 0, 0.0f, 1.0f, def, nullptr, "", false};
}

// The step count includes both ends: -24..24 gives 49 values and 0..511 gives 512.
ParamSpec integer(const char* id, const char* name, float min, float max, float def,
                  const char* unit = "")
{
    return {id, name, static_cast<int32_t>(max - min) + 1, min, max, def, nullptr, unit, false};
}

// Indices run from 0 to count - 1, so a 14-name list spans 0..13, and def is an index.
ParamSpec choice(const char* id, const char* name, int32_t count, float def, const char* choices)
{
    return {id, name, count, 0.0f, static_cast<float>(count - 1), def, choices, "", false};
}

std::vector<ParamSpec> buildTable()
{
    std::vector<ParamSpec> t;
    // Exactly 62 rows follow, the count the header states and the snapshot's id list holds.
    t.reserve(62);
    t.push_back(level("volume", "Volume", 0.75f));
    t.push_back(offset("attack", "Attack"));
    t.push_back(offset("release", "Release"));
    t.push_back(offset("formant", "Formant"));
    t.push_back(offset("fm", "FM"));
    t.push_back(offset("vn_balance", "V/N Balance"));
    t.push_back(offset("decay", "Decay"));
    t.push_back(offset("cutoff", "Cutoff"));
    t.push_back(offset("resonance", "Resonance"));
    t.push_back(offset("feg_depth", "Filter EG Depth"));
    t.push_back(offset("lfo1_rate", "LFO1 Rate"));
    t.push_back(offset("lfo1_pmd", "LFO1 Pitch Depth"));
    t.push_back(offset("lfo1_delay", "LFO1 Delay"));
    t.push_back(offset("lfo2_rate", "LFO2 Rate"));
    t.push_back(offset("lfo2_depth", "LFO2 Depth"));
    t.push_back(offset("peg_init", "PEG Initial Level"));
    t.push_back(offset("peg_attack", "PEG Attack Time"));
    t.push_back(offset("peg_rel_level", "PEG Release Level"));
    t.push_back(offset("peg_rel_time", "PEG Release Time"));
    // Pan is continuous from -1 to 1, and the value texts show it as L63..C..R63.
    t.push_back({"pan", "Pan", 0, -1.0f, 1.0f, 0.0f, nullptr, "", false});
    t.push_back(integer("note_shift", "Note Shift", -24, 24, 0, " st"));
    t.push_back(offset("detune", "Detune"));
    t.push_back(choice("filter", "Filter", 2, 1, offChoices));
    t.push_back(choice("mono", "Mono/Poly", 2, 0, "Poly|Mono"));
    t.push_back(integer("voices", "Voices", 1, 32, 16));
    t.push_back(choice("porta", "Portamento", 2, 0, offChoices));
    t.push_back(choice("porta_mode", "Portamento Mode", 2, 0, "Fingered|Fulltime"));
    t.push_back(integer("porta_time", "Portamento Time", 0, 127, 40));
    t.push_back(integer("bend_up", "Bend Up", 0, 24, 2, " st"));
    t.push_back(integer("bend_down", "Bend Down", 0, 24, 2, " st"));
    t.push_back(integer("vel_depth", "Velocity Depth", 0, 127, 64));
    t.push_back(integer("vel_offset", "Velocity Offset", 0, 127, 64));
    t.push_back(choice("mw_dest", "Mod Wheel Dest", 14, 1, controlDestinations));
    t.push_back(integer("mw_depth", "Mod Wheel Depth", -63, 63, 40));
    t.push_back(choice("at_dest", "Aftertouch Dest", 14, 6, controlDestinations));
    t.push_back(integer("at_depth", "Aftertouch Depth", -63, 63, 0));
    t.push_back(choice("fseq", "Fseq", 2, 0, offChoices));
    // Continuous and in percent, with a default of 100; the snapshot divides by 100 for the
    // engine.
    t.push_back({"fseq_speed", "Fseq Speed", 0, 10.0f, 1000.0f, 100.0f, nullptr, " %", false});
    t.push_back(choice("fseq_smooth", "Fseq Interpolation", 2, 0, "Off (original)|On"));
    t.push_back(choice("fseq_pitch", "Fseq Pitch Mode", 2, 0, "Fseq pitch|Key pitch"));
    // Index 0 leaves the loop to the sequence's own points, and index 2 is the one the snapshot
    // turns into its round flag.
    t.push_back(choice("fseq_loop", "Fseq Loop", 3, 0, "From Fseq|One-way|Round"));
    t.push_back(integer("fseq_start", "Fseq Start", 0, 511, 0));
    t.push_back(integer("fseq_lp_start", "Fseq Loop Start", 0, 511, 0));
    t.push_back(integer("fseq_lp_end", "Fseq Loop End", 0, 511, 0));
    t.push_back(integer("fseq_vel_speed", "Fseq Speed Velocity", 0, 7, 0));
    t.push_back(offset("fseq_vel_level", "Fseq Level Velocity"));
    t.push_back(integer("fseq_delay", "Fseq Delay", 0, 99, 0));
    t.push_back(choice("ins_type", "Insertion", 9, 0,
                       "Thru|Distortion|Overdrive|Amp Sim|Auto Wah|Phaser|Rotary Sp|Lo-Fi|"
                       "Compressor"));
    t.push_back(level("ins_amount", "Insertion Amount", 0.5f));
    t.push_back(level("ins_mix", "Insertion Mix", 1.0f));
    t.push_back(choice("var_type", "Variation", 11, 1,
                       "No Effect|Chorus|Celeste|Flanger|Symphonic|Ens Detune|Tremolo|Auto Pan|"
                       "Delay L,R|Echo|Cross Delay"));
    t.push_back(level("var_rate", "Variation Rate", 0.3f));
    t.push_back(level("var_depth", "Variation Depth", 0.5f));
    t.push_back(level("var_send", "Variation Send", 0.2f));
    t.push_back(level("var_to_rev", "Variation to Reverb", 0.2f));
    t.push_back(choice("rev_type", "Reverb", 8, 1,
                       "No Effect|Hall1|Hall2|Room1|Room2|Stage|Plate|Canyon"));
    t.push_back(level("rev_time", "Reverb Time", 0.5f));
    t.push_back(level("rev_send", "Reverb Send", 0.25f));
    t.push_back({"eq_low", "EQ Low", 0, -12.0f, 12.0f, 0.0f, nullptr, " dB", false});
    t.push_back({"eq_high", "EQ High", 0, -12.0f, 12.0f, 0.0f, nullptr, " dB", false});
    // These two rows are the only ones marked global, so presets leave Authentic Polyphony and
    // Output untouched.
    t.push_back({"authentic", "Authentic Polyphony", 2, 0.0f, 1.0f, 0.0f,
                 "Off|On (filter halves voices)", "", true});
    // Output is in decibels, from -24 to +6, and the snapshot turns it into a linear gain.
    t.push_back({"output", "Output", 0, -24.0f, 6.0f, 0.0f, nullptr, " dB", true});
    return t;
}
} // namespace

const std::vector<ParamSpec>& paramTable()
{
    static const std::vector<ParamSpec> table = buildTable();
    return table;
}

int paramIndex(const char* id)
{
    // A null id finds nothing and never reaches strcmp.
    if (id == nullptr)
        return -1;
    const auto& table = paramTable();
    // A linear strcmp search over all 62 rows; the snapshot avoids repeating it each block by
    // caching the rows.
    for (size_t i = 0; i < table.size(); ++i)
        if (std::strcmp(table[i].id, id) == 0)
            return static_cast<int>(i);
    return -1;
}

const char* paramForController(int controllerNumber)
{
    // Each id returned here exists in the table, so paramIndex never gives -1 for them; any other
    // controller number gives null.
    switch (controllerNumber)
    {
    case 5: return "porta_time";
    case 7: return "volume";
    case 65: return "porta";
    case 71: return "resonance";
    case 72: return "release";
    case 73: return "attack";
    case 74: return "cutoff";
    case 80: return "formant";
    case 81: return "fm";
    case 91: return "rev_send";
    case 93: return "var_send";
    default: return nullptr;
    }
}

} // namespace qarv::zoxt
