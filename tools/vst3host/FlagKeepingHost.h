#pragma once

#include "ControlledInstance.h"

namespace hostcheck
{

// A host that keeps its own copy of every value with a flag per parameter, as Ardour does. An
// edit of the host's sets its copy and the flag and goes to the processor with the next block;
// so does a performEdit of the plug-in's, whatever the host does before that block. A block's output change that differs from the copy
// replaces it and sets the flag. A read of the parameters (before every save, for one) writes
// each flagged value into the edit controller and clears the flag. restartComponent with
// kParamValuesChanged re-reads every value from the edit controller into the copy. Program
// changes go to the edit controller on the host's own thread and to the next block.
struct FlagKeepingHost : ControlledInstance
{
    std::map<Vst::ParamID, double> copy;   // the host's own value of every parameter
    std::map<Vst::ParamID, bool> flagged;  // written into the edit controller at the next read
    std::map<Vst::ParamID, double> toSend; // goes to the processor with the next block

    void edit(Vst::ParamID id, double value);
    void changeProgram(int program);
    void readParameters();
    // Appends the block's audio to played when given.
    void block(EventList* events = nullptr, Recording* played = nullptr);
    std::vector<uint8_t> save();
    // Hands a saved state to the component and then to the edit controller, as a host does when
    // it opens a session; what waits to go to the processor stays waiting.
    void restore(const std::vector<uint8_t>& state);

    // Takes in what the plug-in told the host since the host last looked.
    void takeCalls();
};

FlagKeepingHost flagKeepingHost(Host& host);

} // namespace hostcheck
