#pragma once

#include <cstdint>
#include <vector>

namespace qarv::zoxt
{

// One host parameter. Everything that exposes, stores or reads parameters walks the table.
struct ParamSpec
{
    const char* id;
    const char* name;
    int32_t steps; // 0 continuous; otherwise the number of values (choices or integers)
    float min;
    float max;
    float def; // for a choice: the default index
    const char* choices; // "|"-separated, or null
    const char* unit;    // appended to value texts
    bool global;         // belongs to the instance, not to a sound: presets skip it
};

// The 62 host parameters in the order of the parameter tree. Built once, thread-safely, on
// first use, and never changed afterwards.
const std::vector<ParamSpec>& paramTable();

// Index of a parameter id in the table, or -1.
int paramIndex(const char* id);

// The parameter a MIDI controller drives, or null (the engine handles the others itself).
const char* paramForController(int controllerNumber);

} // namespace qarv::zoxt
