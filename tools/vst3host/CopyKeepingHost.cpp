/*
 * Every edit lands in copy first, then either goes straight to the edit controller or waits in
 * toSend, which processSending turns into the next block's input changes and then empties. A
 * block's output changes and the controller's edits from other threads overwrite copy, and
 * readParameters, run first in save, pushes copy back wherever the controller disagrees.
 */
#include "CopyKeepingHost.h"

namespace hostcheck
{

void CopyKeepingHost::setThroughController(Vst::ParamID id, double value)
{
    copy[id] = value;
    controller->controller->setParamNormalized(id, value);
}

void CopyKeepingHost::setThroughNextBlock(Vst::ParamID id, double value)
{
    copy[id] = value;
    toSend[id] = value;
}

void CopyKeepingHost::takeInEditsFromOtherThreads()
{
    for (const auto& [id, value] : controller->handler.takeEditsFromOtherThreads())
        setThroughNextBlock(id, value);
}

void CopyKeepingHost::block(EventList* events, Recording* played)
{
    takeInEditsFromOtherThreads();
    std::vector<std::vector<float>> channels;
    ParameterChanges out;
    processSending(*instance, toSend, events, channels, out);
    // Output changes replace the copy even when the value is unchanged.
    for (const auto& queue : out.queues)
        copy[queue->id] = queue->value;
    if (played != nullptr)
        played->append(channels);
}

void CopyKeepingHost::readParameters()
{
    for (const auto& [id, value] : copy)
        if (shown(id) != value)
            controller->controller->setParamNormalized(id, value);
}

std::vector<uint8_t> CopyKeepingHost::save()
{
    readParameters();
    auto state = instance->getState();
    // Edits the controller made while getState ran reach the next block.
    takeInEditsFromOtherThreads();
    return state;
}

CopyKeepingHost copyKeepingHost(Host& host)
{
    CopyKeepingHost hosted;
    setUpControlledInstance(host, hosted);
    if (hosted.isValid())
        for (const auto& info : hosted.parameters)
            hosted.copy[info.id] = hosted.shown(info.id);
    return hosted;
}

} // namespace hostcheck
