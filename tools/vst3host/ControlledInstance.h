#pragma once

// The set-up every host model shares: a started stereo instance with its edit controller,
// connected and given the component's state as hosts do, and the controller's parameters with
// the Program parameter among them.

#include "HostSupport.h"

namespace hostcheck
{

struct ControlledInstance
{
    std::unique_ptr<Instance> instance;
    std::unique_ptr<vst3host::Controller> controller;
    std::vector<Vst::ParameterInfo> parameters; // every parameter the controller offers
    Vst::ParamID programId = 0;
    int programSteps = 0; // 0 when there is no Program parameter

    bool isValid() const
    {
        return instance != nullptr && controller != nullptr && controller->isValid();
    }

    // What the edit controller shows.
    double shown(Vst::ParamID id) const { return controller->controller->getParamNormalized(id); }

    // The middle of program k's share of the Program parameter: k both ways the framework
    // maps it.
    double programValue(int k) const { return (k + 0.5) / (programSteps + 1); }

    // The program the Program parameter names name, or -1.
    int findProgram(const std::string& name) const;
};

// Fills hosted with a new instance of the module's instrument; hosted.isValid() tells whether
// it worked.
void setUpControlledInstance(Host& host, ControlledInstance& hosted);

} // namespace hostcheck
