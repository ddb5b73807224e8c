/*
 * Keeps the values a host still owes the processor in toSend and moves them between edit
 * controller and processor. set writes to the controller at once and queues the value; block takes
 * in other threads' edits, sends the queue with processSending, which empties it, and passes the
 * block's output changes back to the controller.
 */
#include "HostedInstance.h"

namespace hostcheck
{

void HostedInstance::set(Vst::ParamID id, double value)
{
    controller->controller->setParamNormalized(id, value);
    toSend[id] = value;
}

void HostedInstance::takeInEditsFromOtherThreads()
{
    for (const auto& [id, value] : controller->handler.takeEditsFromOtherThreads())
        toSend[id] = value;
}

std::vector<uint8_t> HostedInstance::save()
{
    auto state = instance->getState();
    // The state is read first, so edits the controller reported during the save are queued for the
    // next block.
    takeInEditsFromOtherThreads();
    return state;
}

void HostedInstance::restore(const std::vector<uint8_t>& state)
{
    check(instance->setState(state), "the component takes the saved state");
    vst3host::MemoryStream stream(state);
    controller->controller->setComponentState(&stream);
    // Queued values become what the controller now shows, so an edit from before the restore
    // cannot overwrite the restored state.
    for (auto& [id, value] : toSend)
        value = shown(id);
}

void HostedInstance::block()
{
    takeInEditsFromOtherThreads();
    std::vector<std::vector<float>> channels;
    ParameterChanges out;
    processSending(*instance, toSend, nullptr, channels, out);
    for (const auto& queue : out.queues)
        controller->controller->setParamNormalized(queue->id, queue->value);
}

HostedInstance hostedInstance(Host& host)
{
    HostedInstance hosted;
    setUpControlledInstance(host, hosted);
    // infos keeps only automatable parameters that are not bypass.
    for (const auto& info : hosted.parameters)
        if ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0
            && (info.flags & Vst::ParameterInfo::kIsBypass) == 0)
            hosted.infos.push_back(info);
    return hosted;
}

} // namespace hostcheck
