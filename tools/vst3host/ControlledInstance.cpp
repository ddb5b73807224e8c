/*
 * Looks up programs by name and builds the set-up every host model starts from: a started stereo
 * instance, its edit controller, the controller's parameter list, and the Program parameter's id
 * and step count. Callers check isValid() before using the result.
 */
#include "ControlledInstance.h"

namespace hostcheck
{

int ControlledInstance::findProgram(const std::string& name) const
{
    // A step count of n gives n + 1 programs; with 3 steps, k runs 0 to 3 and program 1 is asked
    // for at 1.5 / 4 = 0.375.
    for (int k = 0; k <= programSteps; ++k)
    {
        Vst::String128 text{};
        if (controller->controller->getParamStringByValue(programId, programValue(k), text)
            != kResultOk)
            continue;
        // Each UTF-16 unit is narrowed to a char, so only plain ASCII names compare equal.
        std::string ascii;
        for (int i = 0; i < 128 && text[i] != 0; ++i)
            ascii.push_back(static_cast<char>(text[i]));
        if (ascii == name)
            return k;
    }
    return -1;
}

void setUpControlledInstance(Host& host, ControlledInstance& hosted)
{
    hosted.instance = startedInstance(host, Vst::SpeakerArr::kStereo);
    if (hosted.instance == nullptr)
        return;
    hosted.controller =
        std::make_unique<vst3host::Controller>(host.module, *hosted.instance, host.application);
    if (!hosted.controller->isValid())
        return;
    hosted.parameters = hosted.controller->parameters();
    // If several parameters carry the program-change flag, the last one wins; with none, programId
    // and programSteps stay 0.
    for (const auto& info : hosted.parameters)
        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
        {
            hosted.programId = info.id;
            hosted.programSteps = info.stepCount;
        }
}

} // namespace hostcheck
