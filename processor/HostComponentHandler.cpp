#include "HostComponentHandler.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace qarv::zoxt
{

HostComponentHandler::~HostComponentHandler()
{
    hold(nullptr);
}

void HostComponentHandler::hold(Steinberg::FUnknown* unknown)
{
    // The interface id spelled out by the SDK header, so this compiles into the standalone
    // program too, where no part of the SDK defines the interface ids.
    Steinberg::Vst::IComponentHandler* taken = nullptr;
    if (unknown != nullptr
        && unknown->queryInterface(Steinberg::Vst::IComponentHandler_iid,
                                   reinterpret_cast<void**>(&taken))
               != Steinberg::kResultOk)
        taken = nullptr;

    Steinberg::Vst::IComponentHandler* previous = nullptr;
    {
        const std::lock_guard<std::mutex> guard(lock);
        previous = handler;
        handler = taken;
    }
    if (previous != nullptr)
        previous->release();
}

Steinberg::Vst::IComponentHandler* HostComponentHandler::acquire()
{
    const std::lock_guard<std::mutex> guard(lock);
    if (handler != nullptr)
        handler->addRef();
    return handler;
}

bool HostComponentHandler::tellEdits(const std::vector<std::pair<std::uint32_t, double>>& values)
{
    // The calls go out without the lock held: the host may answer them with calls of its own.
    auto* host = acquire();
    if (host == nullptr)
        return false;
    for (const auto& [id, value] : values)
    {
        host->beginEdit(id);
        host->performEdit(id, value);
        host->endEdit(id);
    }
    host->release();
    return true;
}

} // namespace qarv::zoxt
