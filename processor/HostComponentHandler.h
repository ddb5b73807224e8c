#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace Steinberg
{
class FUnknown;
namespace Vst
{
class IComponentHandler;
}
} // namespace Steinberg

namespace qarv::zoxt
{

// The VST3 host's component handler, as the framework's VST3 client hands it over: the channel
// through which the plug-in tells the host of a value it set itself. Empty in the standalone
// program, and in a VST3 host that gives its handler only after connecting the plug-in's two
// halves (the framework passes it on once, when they connect).
//
// Holds a counted reference, so the handler stays valid for as long as it is held. Any thread
// but the audio thread.
class HostComponentHandler
{
public:
    HostComponentHandler() = default;
    ~HostComponentHandler();
    HostComponentHandler(const HostComponentHandler&) = delete;
    HostComponentHandler& operator=(const HostComponentHandler&) = delete;

    // Takes the handler the host gave (null lets the held one go).
    void hold(Steinberg::FUnknown* handler);

    // Tells the host that each parameter (by its VST3 id) now has the value given (0..1), as
    // edits of the plug-in's own, on the calling thread. False when there is no handler.
    bool tellEdits(const std::vector<std::pair<std::uint32_t, double>>& values);

private:
    Steinberg::Vst::IComponentHandler* acquire();

    std::mutex lock;
    Steinberg::Vst::IComponentHandler* handler = nullptr;
};

} // namespace qarv::zoxt
