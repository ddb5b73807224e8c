#pragma once

// A minimal VST3 host for tests: loads a module, creates the instrument and drives it through
// the SDK interfaces alone (no framework hosting code).

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vst3host
{

// Reference counting and interface lookup for the host's own objects. Objects live on the
// stack or in the test and are never deleted through release().
template <typename... Interfaces>
class HostObject : public Interfaces...
{
public:
    virtual ~HostObject() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid))
        {
            *obj = static_cast<Steinberg::FUnknown*>(
                static_cast<typename First<Interfaces...>::type*>(this));
            addRef();
            return Steinberg::kResultOk;
        }
        if (tryInterfaces<Interfaces...>(iid, obj))
            return Steinberg::kResultOk;
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
    Steinberg::uint32 PLUGIN_API release() override { return --refs; }

private:
    template <typename T, typename... Rest>
    struct First
    {
        using type = T;
    };

    template <typename I, typename... Rest>
    bool tryInterfaces(const Steinberg::TUID iid, void** obj)
    {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, I::iid))
        {
            *obj = static_cast<I*>(this);
            addRef();
            return true;
        }
        if constexpr (sizeof...(Rest) > 0)
            return tryInterfaces<Rest...>(iid, obj);
        else
            return false;
    }

    std::atomic<Steinberg::uint32> refs{1};
};

class HostApplication : public HostObject<Steinberg::Vst::IHostApplication>
{
public:
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID,
                                                 void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNotImplemented;
    }
};

// A growable in-memory stream for state blocks.
class MemoryStream : public HostObject<Steinberg::IBStream, Steinberg::ISizeableStream>
{
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                       Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;
    Steinberg::tresult PLUGIN_API getStreamSize(Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize(Steinberg::int64 size) override;

    std::vector<uint8_t> data;
    size_t position = 0;
};

class EventList : public HostObject<Steinberg::Vst::IEventList>
{
public:
    Steinberg::int32 PLUGIN_API getEventCount() override
    {
        return static_cast<Steinberg::int32>(events.size());
    }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index,
                                           Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

    void noteOn(int offset, int channel, int key, float velocity);
    void noteOff(int offset, int channel, int key);

    std::vector<Steinberg::Vst::Event> events;
};

// One parameter's changes in a block: one point at sample offset 0. As an output queue it
// keeps the last point the plug-in adds, the value the parameter ends the block with.
class ParamValueQueue : public HostObject<Steinberg::Vst::IParamValueQueue>
{
public:
    ParamValueQueue(Steinberg::Vst::ParamID paramId, double normalised)
        : id(paramId), value(normalised)
    {
    }
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                           Steinberg::Vst::ParamValue& v) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32, Steinberg::Vst::ParamValue v,
                                           Steinberg::int32& index) override
    {
        value = v;
        index = 0;
        return Steinberg::kResultOk;
    }

    Steinberg::Vst::ParamID id;
    double value;
};

// A block's parameter changes: the host's input to the plug-in, or the plug-in's output.
class ParameterChanges : public HostObject<Steinberg::Vst::IParameterChanges>
{
public:
    Steinberg::int32 PLUGIN_API getParameterCount() override
    {
        return static_cast<Steinberg::int32>(queues.size());
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    void set(const char* juceParamId, double normalised);
    void set(Steinberg::Vst::ParamID id, double normalised);

    std::vector<std::unique_ptr<ParamValueQueue>> queues;
};

// The host-side parameter id the framework's VST3 client derives from a parameter id string.
Steinberg::Vst::ParamID vstParamId(const char* juceParamId);

struct ClassEntry
{
    Steinberg::TUID cid{};
    std::string name;
    std::string category;
    std::string subCategories;
    std::string vendor;
    std::string version;
};

// A loaded module: its factory and the classes it offers.
class Module
{
public:
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool isLoaded() const { return factory != nullptr; }
    const std::string& error() const { return loadError; }

    std::vector<ClassEntry> classes;
    Steinberg::IPluginFactory* factory = nullptr;

private:
    void* handle = nullptr;
    std::string loadError;
};

// One instance of the instrument: component plus audio processor, prepared and processing.
class Instance
{
public:
    Instance(Module& module, const ClassEntry& entry, HostApplication& host);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool isValid() const { return component != nullptr && processor != nullptr; }

    // Sets the output arrangement (no inputs). Returns the plug-in's answer.
    bool setOutputArrangement(Steinberg::Vst::SpeakerArrangement arrangement);
    // Activates the buses and starts processing at the given rate and maximum block size.
    bool start(double sampleRate, int maxBlock);
    // Deactivates and activates again, as hosts do on a transport reset: the plug-in prepares
    // from scratch.
    bool restart();
    // Stops processing and deactivates, as a host does when its user switches the plug-in off;
    // resume switches it on again.
    void suspend();
    bool resume();

    // Renders one block into channels (each numSamples long), with the events and parameter
    // changes given (any may be null); the plug-in's own parameter changes go to outputChanges.
    bool process(std::vector<std::vector<float>>& channels, int numSamples,
                 EventList* events = nullptr, ParameterChanges* changes = nullptr,
                 ParameterChanges* outputChanges = nullptr);

    std::vector<uint8_t> getState();
    bool setState(const std::vector<uint8_t>& bytes);

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    // Blocks tell the plug-in that the transport rolls (otherwise they carry no context).
    bool rolling = false;

private:
    bool active = false;
    int outputChannels = 2;
    double rate = 48000.0;
    Steinberg::int64 playedSamples = 0;
};

// The host's side of the edit controller: remembers the last value the plug-in reported for
// each parameter, as a host's own parameter display does. The plug-in may call it from its
// message thread while the test reads it.
//
// The host's own thread is the one that creates the handler. A host takes a performEdit that
// comes on another thread only when its own thread gets to it (it cannot touch its parameters
// from a foreign thread): those edits also wait in a list until takeEditsFromOtherThreads.
//
// It lives on the heap and goes when the last reference goes: the plug-in may hold one past the
// edit controller's life.
class ComponentHandler : public HostObject<Steinberg::Vst::IComponentHandler>
{
public:
    ComponentHandler();

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto left = HostObject::release();
        if (left == 0)
            delete this;
        return left;
    }

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    // The last value performEdit gave for id, when it gave one.
    bool lastEdit(Steinberg::Vst::ParamID id, double& value);

    // The edits made on threads other than the host's since the last call, in their order.
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> takeEditsFromOtherThreads();

    // One call the plug-in made: a performEdit (id, value) or a restartComponent (flags).
    struct Call
    {
        bool isRestart = false;
        Steinberg::Vst::ParamID id = 0;
        double value = 0.0;
        Steinberg::int32 flags = 0;
    };
    // Every performEdit and restartComponent since the last call, in their order, whatever
    // thread they came on.
    std::vector<Call> takeCalls();

private:
    std::mutex lock;
    std::vector<Call> calls;
    std::map<Steinberg::Vst::ParamID, double> edits;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> foreignEdits;
    const std::thread::id hostThread;
};

// The edit controller of an instance, created from its class id and connected to the
// component the way hosts do, then given the component's state.
class Controller
{
public:
    Controller(Module& module, Instance& instance, HostApplication& host);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    bool isValid() const { return controller != nullptr; }

    // Hands the component's current state to the controller, as a host does after restoring
    // the component. (The framework's controller answers kNotImplemented all the same.)
    void syncFromComponent();

    // Every parameter the controller offers.
    std::vector<Steinberg::Vst::ParameterInfo> parameters();

    Steinberg::Vst::IEditController* controller = nullptr;
    ComponentHandler& handler;

private:
    Instance& owner;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
};

} // namespace vst3host
