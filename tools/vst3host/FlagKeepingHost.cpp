/*
 * Keeps copy, flagged, toSend and ahead in step for the flag-keeping host. takeCalls turns the
 * plug-in's performEdits into queued values and a kParamValuesChanged restart into a fresh read of
 * every value. block merges ahead with the queue into one set of input changes. save and
 * readParameters write only flagged values into the edit controller.
 */
#include "FlagKeepingHost.h"

namespace hostcheck
{

void FlagKeepingHost::queue(Vst::ParamID id, double value)
{
    copy[id] = value;
    flagged[id] = true;
    toSend[id] = value;
}

void FlagKeepingHost::edit(Vst::ParamID id, double value)
{
    // While the plug-in runs, the host's edit joins the queue; while it is off, it goes into ahead
    // instead.
    if (processing)
    {
        queue(id, value);
        return;
    }
    copy[id] = value;
    flagged[id] = true;
    ahead[id] = value;
}

void FlagKeepingHost::suspend()
{
    takeCalls();
    instance->suspend();
    processing = false;
}

void FlagKeepingHost::resume()
{
    check(instance->resume(), "the plug-in is switched on again");
    processing = true;
    takeCalls();
}

void FlagKeepingHost::changeProgram(int program)
{
    const double value = programValue(program);
    copy[programId] = value;
    ahead[programId] = value;
    controller->controller->setParamNormalized(programId, value);
    takeCalls();
}

void FlagKeepingHost::takeCalls()
{
    for (const auto& call : controller->handler.takeCalls())
    {
        // Restarts with other flags are taken in and ignored.
        if (!call.isRestart)
            queue(call.id, call.value);
        else if ((call.flags & Vst::kParamValuesChanged) != 0)
            for (auto& [id, value] : copy)
            {
                // A re-read makes the copy match the controller, so nothing is left to write back.
                value = shown(id);
                flagged[id] = false;
            }
    }
}

void FlagKeepingHost::readParameters()
{
    takeCalls();
    for (auto& [id, isFlagged] : flagged)
        if (isFlagged)
        {
            controller->controller->setParamNormalized(id, copy[id]);
            isFlagged = false;
        }
}

void FlagKeepingHost::block(EventList* events, Recording* played)
{
    takeCalls();
    if (!processing)
        return;
    // What went around the queue comes first; the queue follows and wins.
    std::map<Vst::ParamID, double> in;
    // swap leaves ahead empty for the next block.
    in.swap(ahead);
    for (const auto& [id, value] : toSend)
    {
        in[id] = value;
        copy[id] = value;
        flagged[id] = true;
    }
    toSend.clear();
    std::vector<std::vector<float>> channels;
    ParameterChanges out;
    processSending(*instance, in, events, channels, out);
    for (const auto& queue : out.queues)
        if (copy[queue->id] != queue->value)
        {
            copy[queue->id] = queue->value;
            flagged[queue->id] = true;
        }
    if (played != nullptr)
        played->append(channels);
}

std::vector<uint8_t> FlagKeepingHost::save()
{
    readParameters();
    auto state = instance->getState();
    takeCalls();
    return state;
}

void FlagKeepingHost::restore(const std::vector<uint8_t>& state)
{
    check(instance->setState(state), "the component takes the saved state");
    vst3host::MemoryStream stream(state);
    // The controller reads the same bytes the component got; toSend and ahead are left untouched.
    controller->controller->setComponentState(&stream);
    takeCalls();
}

FlagKeepingHost flagKeepingHost(Host& host)
{
    FlagKeepingHost hosted;
    setUpControlledInstance(host, hosted);
    if (hosted.isValid())
    {
        // Drops the calls the set-up caused so they are not queued as edits.
        hosted.controller->handler.takeCalls(); // what the set-up told
        for (const auto& info : hosted.parameters)
        {
            hosted.copy[info.id] = hosted.shown(info.id);
            hosted.flagged[info.id] = false;
        }
    }
    return hosted;
}

} // namespace hostcheck
