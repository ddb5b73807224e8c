/*
 * Loads a VST3 plug-in module through the platform's dynamic loader, lists the classes its factory
 * offers, and builds the host-side objects that drive an instance: in-memory state streams, event
 * lists, parameter change queues, a component handler and the edit controller. A Module creates an
 * Instance (component plus audio processor) through its factory, and a Controller then creates the
 * matching edit controller, connects the two and feeds it the component's state. An Instance is
 * meant to go through setOutputArrangement, then start, before process is called. The Module must
 * outlive the Instance and Controller it created, since its destructor releases the factory and
 * unloads the library that holds their code. The ComponentHandler collects the plug-in's edits
 * under a mutex, because they may arrive on any thread.
 */
#include "Vst3Module.h"

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// The interface identifiers of the VST3 interfaces this host uses; the base ones come with
// the SDK's coreiids.cpp.
namespace Steinberg::Vst
{
// Each interface whose iid is used below needs its identifier defined in one translation unit;
// without these definitions the references to ::iid fail to link.
DEF_CLASS_IID(IComponent)
DEF_CLASS_IID(IAudioProcessor)
DEF_CLASS_IID(IEventList)
DEF_CLASS_IID(IParamValueQueue)
DEF_CLASS_IID(IParameterChanges)
DEF_CLASS_IID(IHostApplication)
DEF_CLASS_IID(IEditController)
DEF_CLASS_IID(IComponentHandler)
DEF_CLASS_IID(IConnectionPoint)
} // namespace Steinberg::Vst

using namespace Steinberg;

namespace vst3host
{

tresult PLUGIN_API HostApplication::getName(Vst::String128 name)
{
    const char* text = "Morvane test host";
    int i = 0;
    // Stops at 127 characters so the terminator still fits in the 128-unit buffer: a 17-character
    // name ends with name[17] = 0.
    for (; text[i] != 0 && i < 127; ++i)
        name[i] = static_cast<Vst::TChar>(text[i]);
    name[i] = 0;
    return kResultOk;
}

//==============================================================================
tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    // A seek may leave position past the end; then nothing is available, which avoids an unsigned
    // underflow in data.size() - position.
    const size_t available = position < data.size() ? data.size() - position : 0;
    // A negative request reads nothing. Example: 10 bytes, position 8, numBytes 5 gives count 2,
    // and position ends at 10.
    const size_t count = std::min(available, static_cast<size_t>(std::max(0, numBytes)));
    if (count > 0)
        std::memcpy(buffer, data.data() + position, count);
    position += count;
    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32>(count);
    // Reports success even when nothing was read; the caller learns of the end only through
    // numBytesRead.
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;
    const size_t count = static_cast<size_t>(numBytes);
    // Writing past the end grows the buffer; if a seek went beyond the end, the gap is filled with
    // zero bytes by resize.
    if (position + count > data.size())
        data.resize(position + count);
    std::memcpy(data.data() + position, buffer, count);
    position += count;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    // Any mode other than kIBSeekCur or kIBSeekEnd is taken as an absolute position.
    int64 target = pos;
    if (mode == kIBSeekCur)
        target += static_cast<int64>(position);
    else if (mode == kIBSeekEnd)
        target += static_cast<int64>(data.size());
    // Only negative targets are rejected; a target beyond the end is kept, so later reads return
    // zero bytes and later writes grow the buffer.
    if (target < 0)
        return kResultFalse;
    position = static_cast<size_t>(target);
    if (result != nullptr)
        *result = target;
    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos)
{
    if (pos != nullptr)
        *pos = static_cast<int64>(position);
    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::getStreamSize(int64& size)
{
    size = static_cast<int64>(data.size());
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::setStreamSize(int64 size)
{
    // A negative size empties the stream; position is left as it was, even when it now lies past
    // the end.
    data.resize(static_cast<size_t>(std::max<int64>(0, size)));
    return kResultOk;
}

//==============================================================================
tresult PLUGIN_API EventList::getEvent(int32 index, Vst::Event& e)
{
    if (index < 0 || index >= static_cast<int32>(events.size()))
        return kInvalidArgument;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Vst::Event& e)
{
    events.push_back(e);
    return kResultOk;
}

void EventList::noteOn(int offset, int channel, int key, float velocity)
{
    // Each note goes to event bus 0 at a sample offset within the block; a noteId of -1 means the
    // note carries no id.
    Vst::Event e{};
    e.busIndex = 0;
    e.sampleOffset = offset;
    e.type = Vst::Event::kNoteOnEvent;
    e.noteOn.channel = static_cast<int16>(channel);
    e.noteOn.pitch = static_cast<int16>(key);
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = -1;
    events.push_back(e);
}

void EventList::noteOff(int offset, int channel, int key)
{
    Vst::Event e{};
    e.busIndex = 0;
    e.sampleOffset = offset;
    e.type = Vst::Event::kNoteOffEvent;
    e.noteOff.channel = static_cast<int16>(channel);
    e.noteOff.pitch = static_cast<int16>(key);
    e.noteOff.velocity = 0.0f;
    e.noteOff.noteId = -1;
    events.push_back(e);
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& offset, Vst::ParamValue& v)
{
    // The queue holds exactly one point, at offset 0, matching getPointCount, so any other index
    // is refused.
    if (index != 0)
        return kInvalidArgument;
    offset = 0;
    v = value;
    return kResultOk;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= static_cast<int32>(queues.size()))
        return nullptr;
    return queues[static_cast<size_t>(index)].get();
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id,
                                                                      int32& index)
{
    // A plug-in that writes the same parameter twice gets the same queue back, and addPoint
    // overwrites its value, so the queue ends with the last value written.
    for (size_t i = 0; i < queues.size(); ++i)
        if (queues[i]->id == id)
        {
            index = static_cast<int32>(i);
            return queues[i].get();
        }
    index = static_cast<int32>(queues.size());
    // A new output queue reads 0.0 until the plug-in adds a point.
    queues.push_back(std::make_unique<ParamValueQueue>(id, 0.0));
    return queues.back().get();
}

void ParameterChanges::set(const char* juceParamId, double normalised)
{
    set(vstParamId(juceParamId), normalised);
}

void ParameterChanges::set(Vst::ParamID id, double normalised)
{
    // Always appends a queue, even when one exists for the id, so setting an id twice in a block
    // hands the plug-in two queues for it.
    queues.push_back(std::make_unique<ParamValueQueue>(id, normalised));
}

// The framework hashes the id text (31 * hash + character, 32 bits) and clears the top bit.
Vst::ParamID vstParamId(const char* juceParamId)
{
    // Unsigned arithmetic wraps modulo 2^32. Example: "a" gives 97 and "ab" gives 31 * 97 + 98 =
    // 3105; the mask then keeps the result within 0..0x7fffffff.
    uint32 hash = 0;
    for (const char* c = juceParamId; *c != 0; ++c)
        hash = 31u * hash + static_cast<uint32>(static_cast<unsigned char>(*c));
    return hash & 0x7fffffffu;
}

//==============================================================================
namespace
{
std::string fromString128(const char16* text)
{
    std::string out;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        out.push_back(static_cast<char>(text[i]));
    return out;
}

void* openLibrary(const std::string& path)
{
#if defined(_WIN32)
    return static_cast<void*>(LoadLibraryA(path.c_str()));
#else
    // RTLD_NOW resolves every symbol at load time, so unresolved symbols fail here rather than on
    // first call; RTLD_LOCAL keeps the module's symbols away from other libraries.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void* findSymbol(void* handle, const char* name)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

void closeLibrary(void* handle)
{
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}
} // namespace

// On any failure, loadError is set and factory stays null, so isLoaded reports false; the library
// handle, once opened, is kept for the destructor to close.
Module::Module(const std::string& path)
{
    handle = openLibrary(path);
    if (handle == nullptr)
    {
#if defined(_WIN32)
        loadError = "cannot load " + path;
#else
        const char* why = dlerror();
        loadError = "cannot load " + path + ": " + (why != nullptr ? why : "");
#endif
        return;
    }

    // Linux modules want ModuleEntry with their handle before anything else; Windows ones
    // export InitDll.
#if defined(_WIN32)
    using InitFunction = bool (*)();
    if (auto* init = reinterpret_cast<InitFunction>(findSymbol(handle, "InitDll")))
        init();
#else
    using EntryFunction = bool (*)(void*);
    // A module without ModuleEntry is loaded all the same; only an entry point that returns false
    // stops the load.
    if (auto* entry = reinterpret_cast<EntryFunction>(findSymbol(handle, "ModuleEntry")))
    {
        if (!entry(handle))
        {
            loadError = "ModuleEntry failed";
            return;
        }
    }
#endif

    using FactoryFunction = IPluginFactory* (PLUGIN_API*)();
    auto* getFactory = reinterpret_cast<FactoryFunction>(findSymbol(handle, "GetPluginFactory"));
    if (getFactory == nullptr)
    {
        loadError = "no GetPluginFactory";
        return;
    }
    factory = getFactory();
    if (factory == nullptr)
    {
        loadError = "GetPluginFactory returned nothing";
        return;
    }

    // The factory's vendor serves as the default for every class.
    PFactoryInfo factoryInfo{};
    factory->getFactoryInfo(&factoryInfo);

    IPluginFactory2* factory2 = nullptr;
    // IPluginFactory2 is optional; when the query fails, factory2 stays null and the entries lack
    // subcategories and version.
    factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2));

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        ClassEntry entry;
        PClassInfo info{};
        // Classes whose info cannot be read are skipped, so an index into classes may differ from
        // the factory's class index.
        if (factory->getClassInfo(i, &info) != kResultOk)
            continue;
        std::memcpy(entry.cid, info.cid, sizeof(TUID));
        entry.name = info.name;
        entry.category = info.category;
        entry.vendor = factoryInfo.vendor;
        if (factory2 != nullptr)
        {
            PClassInfo2 info2{};
            if (factory2->getClassInfo2(i, &info2) == kResultOk)
            {
                entry.subCategories = info2.subCategories;
                entry.version = info2.version;
                // A class's own vendor replaces the factory's only when it is not empty.
                if (info2.vendor[0] != 0)
                    entry.vendor = info2.vendor;
            }
        }
        classes.push_back(entry);
    }
    // Drops the reference that queryInterface added.
    if (factory2 != nullptr)
        factory2->release();
}

Module::~Module()
{
    // The factory is released, and the exit function called, before the library is closed, because
    // their code lives in that library.
    if (factory != nullptr)
        factory->release();
    if (handle == nullptr)
        return;
#if defined(_WIN32)
    using ExitFunction = bool (*)();
    if (auto* exitDll = reinterpret_cast<ExitFunction>(findSymbol(handle, "ExitDll")))
        exitDll();
#else
    using ExitFunction = bool (*)();
    if (auto* moduleExit = reinterpret_cast<ExitFunction>(findSymbol(handle, "ModuleExit")))
        moduleExit();
#endif
    closeLibrary(handle);
}

//==============================================================================
Instance::Instance(Module& module, const ClassEntry& entry, HostApplication& host)
{
    // On failure, component is left null so isValid is false and the destructor does nothing.
    if (module.factory->createInstance(entry.cid, Vst::IComponent::iid,
                                       reinterpret_cast<void**>(&component))
            != kResultOk
        || component == nullptr)
    {
        component = nullptr;
        return;
    }
    if (component->initialize(&host) != kResultOk)
    {
        component->release();
        component = nullptr;
        return;
    }
    // A component without IAudioProcessor leaves processor null, which also makes isValid false.
    if (component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor))
        != kResultOk)
        processor = nullptr;
}

Instance::~Instance()
{
    if (processor != nullptr)
    {
        // Processing is stopped and the component deactivated before anything is released,
        // following the VST3 lifecycle; terminate comes last, before the final release.
        if (active)
        {
            processor->setProcessing(false);
            component->setActive(false);
        }
        processor->release();
    }
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

bool Instance::setOutputArrangement(Vst::SpeakerArrangement arrangement)
{
    Vst::SpeakerArrangement outputs[] = {arrangement};
    // No input buses are offered. outputChannels changes only when the plug-in accepts, otherwise
    // it keeps its value (2 at first).
    const bool accepted = processor->setBusArrangements(nullptr, 0, outputs, 1) == kResultTrue;
    if (accepted)
        outputChannels = Vst::SpeakerArr::getChannelCount(arrangement);
    return accepted;
}

bool Instance::start(double sampleRate, int maxBlock)
{
    // Buses are activated before setupProcessing and setActive; the event input is activated only
    // when the plug-in has one, so notes can reach it.
    component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    if (component->getBusCount(Vst::kEvent, Vst::kInput) > 0)
        component->activateBus(Vst::kEvent, Vst::kInput, 0, true);

    Vst::ProcessSetup setup{};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = maxBlock;
    setup.sampleRate = sampleRate;
    // The rate is kept for the ProcessContext that process fills in while the transport rolls.
    rate = sampleRate;
    if (processor->setupProcessing(setup) != kResultOk)
        return false;
    if (component->setActive(true) != kResultOk)
        return false;
    // The result of setProcessing is not checked; only setupProcessing and setActive decide the
    // return value.
    processor->setProcessing(true);
    active = true;
    return true;
}

bool Instance::restart()
{
    suspend();
    return resume();
}

void Instance::suspend()
{
    processor->setProcessing(false);
    component->setActive(false);
    active = false;
}

bool Instance::resume()
{
    // active is set even when setActive fails; the caller learns of the failure only from the
    // return value.
    const bool ok = component->setActive(true) == kResultOk;
    processor->setProcessing(true);
    active = true;
    return ok;
}

bool Instance::process(std::vector<std::vector<float>>& channels, int numSamples,
                       EventList* events, ParameterChanges* changes,
                       ParameterChanges* outputChanges)
{
    // Every call resizes channels to the output channel count and zero-fills each to numSamples,
    // so output from a previous block never leaks into this one. The pointers stay valid only
    // until channels is changed again.
    channels.resize(static_cast<size_t>(outputChannels));
    std::vector<float*> pointers;
    for (auto& channel : channels)
    {
        channel.assign(static_cast<size_t>(numSamples), 0.0f);
        pointers.push_back(channel.data());
    }

    Vst::AudioBusBuffers output{};
    output.numChannels = outputChannels;
    output.channelBuffers32 = pointers.data();

    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 0;
    data.numOutputs = 1;
    data.outputs = &output;
    data.inputEvents = events;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = outputChanges;
    Vst::ProcessContext context{};
    // A context goes with a block only while rolling; projectTimeSamples counts every block since
    // construction, including blocks rendered while not rolling.
    if (rolling)
    {
        context.state = Vst::ProcessContext::kPlaying;
        context.sampleRate = rate;
        context.projectTimeSamples = playedSamples;
        data.processContext = &context;
    }
    // The sample count advances before processing, so it advances even for a block the plug-in
    // fails to process.
    playedSamples += numSamples;
    return processor->process(data) == kResultOk;
}

std::vector<uint8_t> Instance::getState()
{
    MemoryStream stream;
    // The result of getState is not checked; if the plug-in writes nothing, an empty vector is
    // returned.
    component->getState(&stream);
    return stream.data;
}

bool Instance::setState(const std::vector<uint8_t>& bytes)
{
    // The stream starts at position 0 over a copy of the bytes.
    MemoryStream stream(bytes);
    return component->setState(&stream) == kResultOk;
}

//==============================================================================
ComponentHandler::ComponentHandler() : hostThread(std::this_thread::get_id()) {}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
    // The lock is needed because the plug-in may call from another thread while the test reads.
    // edits keeps only the last value per id, calls keeps every call in order, and foreignEdits
    // keeps those made off the thread that constructed the handler.
    const std::lock_guard<std::mutex> hold(lock);
    edits[id] = value;
    calls.push_back(Call{false, id, value, 0});
    if (std::this_thread::get_id() != hostThread)
        foreignEdits.emplace_back(id, value);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
    const std::lock_guard<std::mutex> hold(lock);
    calls.push_back(Call{true, 0, 0.0, flags});
    return kResultOk;
}

std::vector<ComponentHandler::Call> ComponentHandler::takeCalls()
{
    const std::lock_guard<std::mutex> hold(lock);
    // Hands over the list and leaves it empty, so each call is returned once.
    return std::exchange(calls, {});
}

std::vector<std::pair<Vst::ParamID, double>> ComponentHandler::takeEditsFromOtherThreads()
{
    const std::lock_guard<std::mutex> hold(lock);
    return std::exchange(foreignEdits, {});
}

bool ComponentHandler::lastEdit(Vst::ParamID id, double& value)
{
    const std::lock_guard<std::mutex> hold(lock);
    const auto found = edits.find(id);
    if (found == edits.end())
        return false;
    value = found->second;
    return true;
}

// The handler is created with one reference, which the destructor gives back; a plug-in holding
// its own reference keeps it alive past the Controller.
Controller::Controller(Module& module, Instance& instance, HostApplication& host)
    : handler(*new ComponentHandler), owner(instance)
{
    TUID controllerClass{};
    // Any failure leaves controller null, so isValid is false; the handler is still created and is
    // released in the destructor.
    if (instance.component->getControllerClassId(controllerClass) != kResultTrue
        || module.factory->createInstance(controllerClass, Vst::IEditController::iid,
                                          reinterpret_cast<void**>(&controller))
               != kResultOk
        || controller == nullptr)
    {
        controller = nullptr;
        return;
    }
    if (controller->initialize(&host) != kResultOk)
    {
        controller->release();
        controller = nullptr;
        return;
    }
    controller->setComponentHandler(&handler);

    instance.component->queryInterface(Vst::IConnectionPoint::iid,
                                       reinterpret_cast<void**>(&componentPoint));
    controller->queryInterface(Vst::IConnectionPoint::iid,
                               reinterpret_cast<void**>(&controllerPoint));
    // The two are connected only when both sides offer IConnectionPoint, each in both directions.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);
    }
    // Gives the new controller the component's current state, so it starts from the same parameter
    // values.
    syncFromComponent();
}

Controller::~Controller()
{
    // Disconnecting comes before releasing the points, and clearing the component handler comes
    // before terminate, so the controller stops calling the handler before it goes.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
    }
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();
    if (controller != nullptr)
    {
        controller->setComponentHandler(nullptr);
        controller->terminate();
        controller->release();
    }
    // Deletes the handler only when this was its last reference.
    handler.release();
}

void Controller::syncFromComponent()
{
    // The result of setComponentState is ignored.
    MemoryStream stream(owner.getState());
    controller->setComponentState(&stream);
}

std::vector<Vst::ParameterInfo> Controller::parameters()
{
    std::vector<Vst::ParameterInfo> infos;
    const int32 count = controller->getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info{};
        // Parameters whose info cannot be read are skipped, so an index into the result may differ
        // from the controller's parameter index.
        if (controller->getParameterInfo(i, info) == kResultOk)
            infos.push_back(info);
    }
    return infos;
}

} // namespace vst3host
