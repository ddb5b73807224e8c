#include "MorvaneProcessor.h"
#include "MorvaneEditor.h"
#include "ParamTable.h"

#if JUCE_WINDOWS
#include "windows/MessageWindowClose.h"
#endif

using qarv::zoxt::Fseq;
using qarv::zoxt::GuiNoteEvent;
using qarv::zoxt::VoiceData;

MorvaneProcessor::MorvaneProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output",
                                                        juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "Morvane", createLayout())
{
    // The weak-reference anchor is made here, once, because notifyUi may take the first weak
    // reference on a host thread while the message thread takes another.
    const juce::WeakReference<MorvaneProcessor> anchor(this);

    for (const auto& row : qarv::zoxt::paramTable())
        rawParams.push_back(parameters.getRawParameterValue(row.id));
    for (auto* parameter : getParameters())
        parameter->addListener(this);
    for (int controller = 0; controller < 128; ++controller)
        if (const char* id = qarv::zoxt::paramForController(controller))
            controllerParams[static_cast<size_t>(controller)] = parameters.getParameter(id);

    loadFactoryLibrary();
    scanUserPresets();

    // No editor exists yet, so the notifications of either branch reach nobody.
    if (library.empty())
        voiceBuffer.write(editVoice);
    else
        loadPreset(0);
}

// The weak-reference master is the last member, so it is cleared first: posted notifications
// and analysis results find no processor. The worker then stops a running analysis and waits
// for its thread to end.
MorvaneProcessor::~MorvaneProcessor() = default;

const juce::String MorvaneProcessor::getName() const
{
    return "Morvane";
}

juce::AudioProcessorEditor* MorvaneProcessor::createEditor()
{
    return new MorvaneEditor(*this);
}

int MorvaneProcessor::getNumPrograms()
{
    const juce::ScopedLock hold(stateLock);
    return juce::jmax(1, static_cast<int>(library.size()));
}

int MorvaneProcessor::getCurrentProgram()
{
    const juce::ScopedLock hold(stateLock);
    return currentProgram;
}

// Host program changes go through the same preset load, so they silence every sounding note.
// The load runs on the thread the host calls from. Off the message thread the framework tells
// neither the host nor the edit controller of the values it sets; HostReports.cpp tells the
// host before this returns, and the edit controller at the end of the next block.
void MorvaneProcessor::setCurrentProgram(int index)
{
    applyingOwnValues.store(true);
    loadPreset(index);
    applyingOwnValues.store(false);
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && !messageManager->isThisTheMessageThread())
        reportHostThreadLoad();
}

// The framework's VST3 client, when the plug-in's two halves connect.
void MorvaneProcessor::setIComponentHandler(Steinberg::FUnknown* handler)
{
    hostHandler.hold(handler);
}

const juce::String MorvaneProcessor::getProgramName(int index)
{
    const juce::ScopedLock hold(stateLock);
    if (index >= 0 && index < static_cast<int>(library.size()))
        return library[static_cast<size_t>(index)].name;
    return "Init";
}

bool MorvaneProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::stereo() || main == juce::AudioChannelSet::mono();
}

//==============================================================================
// Hand-offs to the audio thread and notifications to the editor.

void MorvaneProcessor::setVoice(const VoiceData& voice)
{
    {
        const juce::ScopedLock hold(stateLock);
        editVoice = voice;
        voiceBuffer.write(editVoice);
    }
    notifyUi(onVoiceChanged);
}

void MorvaneProcessor::publishEditVoice()
{
    {
        const juce::ScopedLock hold(stateLock);
        voiceBuffer.write(editVoice);
        edited = true;
    }
    notifyUi(onVoiceChanged);
}

void MorvaneProcessor::setStatus(const juce::String& text)
{
    {
        const juce::ScopedLock hold(stateLock);
        statusMessage = text;
    }
    notifyUi(onStatus);
}

void MorvaneProcessor::pushGuiNote(int type, int note, int velocity)
{
    // Preset changes may push from a host thread; the lock keeps the queue single-producer.
    const juce::ScopedLock hold(stateLock);
    guiNotes.push(GuiNoteEvent{type, note, velocity});
}

void MorvaneProcessor::setFseq(const Fseq& fseq, const juce::String& factoryName)
{
    int frameCount = 0;
    int loopStart = 0;
    int loopEnd = 0;
    {
        const juce::ScopedLock hold(stateLock);
        currentFseq = fseq;
        fseqRef = factoryName;
        fseqBuffer.write(currentFseq);
        frameCount = static_cast<int>(currentFseq.frames.size());
        loopStart = currentFseq.loopStart;
        loopEnd = currentFseq.loopEnd;
    }

    // An own sequence brings its loop; a factory sequence leaves the loop parameters alone.
    if (frameCount > 0 && factoryName.isEmpty())
    {
        setParameterPlain("fseq_lp_start",
                          static_cast<float>(juce::jlimit(0, frameCount - 1, loopStart)));
        setParameterPlain("fseq_lp_end",
                          static_cast<float>(juce::jlimit(0, frameCount - 1, loopEnd)));
    }
    notifyUi(onFseqChanged);
}

bool MorvaneProcessor::selectFactoryFseq(int index)
{
    Fseq chosen;
    {
        const juce::ScopedLock hold(stateLock);
        if (index < 0 || index >= static_cast<int>(factoryFseqs.size()))
            return false;
        chosen = factoryFseqs[static_cast<size_t>(index)];
    }
    setFseq(chosen, juce::String::fromUTF8(chosen.name.c_str()));
    return true;
}

int MorvaneProcessor::findFactoryFseq(const juce::String& name) const
{
    const juce::ScopedLock hold(stateLock);
    for (size_t i = 0; i < factoryFseqs.size(); ++i)
        if (juce::String::fromUTF8(factoryFseqs[i].name.c_str()) == name)
            return static_cast<int>(i);
    return -1;
}

juce::String MorvaneProcessor::getFseqRef() const
{
    const juce::ScopedLock hold(stateLock);
    return fseqRef;
}

qarv::zoxt::EditorSnapshot MorvaneProcessor::editorSnapshot() const
{
    qarv::zoxt::EditorSnapshot copy;
    const juce::ScopedLock hold(stateLock);
    copy.presetName = presetName.get();
    copy.edited = edited;
    copy.program = currentProgram;
    copy.programCount = static_cast<int>(library.size());
    copy.voice = editVoice;
    copy.fseqName = juce::String::fromUTF8(currentFseq.name.c_str());
    copy.fseqFrames = static_cast<int>(currentFseq.frames.size());
    copy.fseqRef = fseqRef;
    copy.status = statusMessage;
    return copy;
}

void MorvaneProcessor::notifyUi(std::function<void()>& callback)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        if (callback)
            callback();
        return;
    }

    // Off the message thread the callback member belongs to the editor's thread, so it is only
    // looked at on delivery: the callback that runs is whatever the member holds then.
    const juce::WeakReference<MorvaneProcessor> weak(this);
    auto* member = &callback;
    juce::MessageManager::callAsync([weak, member] {
        if (weak.get() != nullptr && *member)
            (*member)();
    });
}

void MorvaneProcessor::setParameterPlain(const char* id, float plainValue)
{
    if (auto* parameter = parameters.getParameter(id))
    {
        const auto& range = parameter->getNormalisableRange();
        parameter->setValueNotifyingHost(
            parameter->convertTo0to1(range.snapToLegalValue(plainValue)));
    }
}

// The framework's plug-in wrappers and the standalone shell create instances through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
#if JUCE_WINDOWS
    // The standalone shell calls this on its message thread once the message manager exists.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        qarv::zoxt::quitOnMessageWindowClose();
#endif
    return new MorvaneProcessor();
}
