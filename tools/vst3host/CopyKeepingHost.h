#pragma once

#include "ControlledInstance.h"

namespace hostcheck
{

// A host that keeps its own copy of every value and writes it into the edit controller at
// every read. Its edits go into its copy and to the plug-in through the edit controller, the
// next block's input changes, or both; the plug-in's output changes and the edits its
// controller makes from another thread overwrite the copy; and whenever the host reads its
// parameters (before every save, for one) it pushes its copy into the edit controller wherever
// the controller shows another value.
struct CopyKeepingHost : ControlledInstance
{
    std::map<Vst::ParamID, double> copy;   // the host's own value of every parameter
    std::map<Vst::ParamID, double> toSend; // goes to the processor with the next block

    void setThroughController(Vst::ParamID id, double value);
    void setThroughNextBlock(Vst::ParamID id, double value);
    void takeInEditsFromOtherThreads();
    // Appends the block's audio to played when given.
    void block(EventList* events = nullptr, Recording* played = nullptr);
    void readParameters();
    std::vector<uint8_t> save();
};

CopyKeepingHost copyKeepingHost(Host& host);

} // namespace hostcheck
