#pragma once

#include "ControlledInstance.h"

namespace hostcheck
{

// A host that keeps its own copy of every value with a flag per parameter, as Ardour does. An
// edit of the host's sets its copy and the flag and goes to the processor with the next block;
// so does a performEdit of the plug-in's, whatever the host does before that block. A block's
// output change that differs from the copy replaces it and sets the flag. A read of the
// parameters (before every save, for one) writes each flagged value into the edit controller
// and clears the flag. restartComponent with kParamValuesChanged re-reads every value from the
// edit controller into the copy. Program changes go to the edit controller on the host's own
// thread and to the next block.
//
// The host can switch the plug-in off (suspend) and on again (resume); a switched-off plug-in
// runs no blocks. What goes to the processor waits in a queue that each block empties, setting
// the copy and the flag from it again on the way. Only program changes, and edits of the host's
// made while the plug-in is off, go around that queue, straight into the input changes of the
// next block it runs, ahead of whatever the queue holds then -- however old that is.
struct FlagKeepingHost : ControlledInstance
{
    std::map<Vst::ParamID, double> copy;   // the host's own value of every parameter
    std::map<Vst::ParamID, bool> flagged;  // written into the edit controller at the next read
    std::map<Vst::ParamID, double> toSend; // the queue the next block empties
    std::map<Vst::ParamID, double> ahead;  // the next block's input changes before the queue
    bool processing = true;

    void edit(Vst::ParamID id, double value);
    void changeProgram(int program);
    void readParameters();
    void suspend();
    void resume();
    // Appends the block's audio to played when given. Nothing runs while the plug-in is off.
    void block(EventList* events = nullptr, Recording* played = nullptr);
    std::vector<uint8_t> save();
    // Hands a saved state to the component and then to the edit controller, as a host does when
    // it opens a session; what waits to go to the processor stays waiting.
    void restore(const std::vector<uint8_t>& state);

    // Takes in what the plug-in told the host since the host last looked.
    void takeCalls();
    // What goes to the processor with the next block: the copy, the flag and the queue.
    void queue(Vst::ParamID id, double value);
};

FlagKeepingHost flagKeepingHost(Host& host);

} // namespace hostcheck
