#pragma once

#include "ControlledInstance.h"

namespace hostcheck
{

// A host that keeps no copy of its own: it shows what the edit controller shows. A change the
// host makes goes to the controller at once and to the processor with the next block; a
// performEdit the controller makes on another thread is taken in only when the host's own
// thread gets to it, and is sent to the processor too; a block's output changes are passed on
// to the controller; a restored state is handed to the component and then the controller, and
// what the host still has to send takes the values the controller shows then.
struct HostedInstance : ControlledInstance
{
    std::vector<Vst::ParameterInfo> infos; // the parameters a host automates, but bypass
    std::map<Vst::ParamID, double> toSend; // goes to the processor with the next block

    // In the parameter's own units: for the Program parameter, the program number.
    double shownPlain(Vst::ParamID id) const
    {
        return controller->controller->normalizedParamToPlain(id, shown(id));
    }

    void set(Vst::ParamID id, double value);
    void takeInEditsFromOtherThreads();
    // The host's own thread gets to what the controller told it during the save right after.
    std::vector<uint8_t> save();
    void restore(const std::vector<uint8_t>& state);
    void block();
};

HostedInstance hostedInstance(Host& host);

} // namespace hostcheck
