#pragma once

#include "AnalysisWorker.h"
#include "DisplayState.h"
#include "EditorSnapshot.h"
#include "Fseq.h"
#include "GuiNoteEvent.h"
#include "HostComponentHandler.h"
#include "LibraryEntry.h"
#include "LockedString.h"
#include "PresetLibrary.h"
#include "Part.h"
#include "TripleBuffer.h"
#include "VoiceData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// One instance of the synthesizer, created by a VST3 host or the standalone shell. Owns
// everything but the editor.
//
// Threads: the audio thread owns `part`, the scratch vectors, `guiHeld`, `midiHeld`, `bypassed`
// and the read side of the hand-offs, and takes no lock of ours. The message thread owns the
// edit voice, the current sequence, the library and the write side of the hand-offs. JUCE 7's
// Linux VST3 wrapper may call the state, program and name functions from a host thread while
// the message thread edits, so everything those entry points touch is guarded by `stateLock`.
//
// VST3 client extensions: the host's component handler, through which a program change made on
// the host's thread tells the host every value before it returns (HostReports.cpp).
class MorvaneProcessor : public juce::AudioProcessor,
                         public juce::VST3ClientExtensions,
                         private juce::AudioProcessorParameter::Listener
{
public:
    MorvaneProcessor();
    ~MorvaneProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 12.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void setIComponentHandler(Steinberg::FUnknown* handler) override;

    // Hand-offs to the audio thread and editor notification. Message thread (or a host thread
    // inside the state and program functions); each takes `stateLock` for its own writes.

    // Replaces the edit voice and publishes it; `edited` is left alone.
    void setVoice(const qarv::zoxt::VoiceData& voice);
    // Publishes `editVoice` after the editor changed it in place, and marks it edited.
    void publishEditVoice();
    // Replaces the status text and tells the editor.
    void setStatus(const juce::String& text);
    // Queues an on-screen keyboard event (qarv::zoxt::GuiNoteType); dropped when the queue is
    // full.
    void pushGuiNote(int type, int note, int velocity);
    // Makes a sequence current. factoryName is the factory sequence's name, or empty for an own
    // sequence, whose loop points then become the loop parameters.
    void setFseq(const qarv::zoxt::Fseq& fseq, const juce::String& factoryName);
    // Makes factory sequence index current; out of range does nothing and returns false.
    bool selectFactoryFseq(int index);
    // Index of the factory sequence named exactly name, or -1.
    int findFactoryFseq(const juce::String& name) const;
    // Sets a parameter from a plain value: snapped to its range, normalised, host notified. An
    // id that names no parameter does nothing.
    void setParameterPlain(const char* id, float plainValue);

    // Reads a .syx file or a Standard MIDI File of FS1R bulk dumps into the imported bank, the
    // edit voice and the current sequence. Returns the status text. Message thread.
    juce::String importSysexFile(const juce::File& file);

    // Preset library (PresetLibrary.cpp). Message thread, or a host thread inside the program
    // functions; each takes `stateLock`.

    // Reads the factory sequences and presets from the embedded resources (construction only).
    void loadFactoryLibrary();
    // Rebuilds the user part of the library from the user preset folder.
    void scanUserPresets();
    // Applies library entry index and makes it the current program; out of range does nothing.
    void loadPreset(int index);
    // Sets the parameters, sequence, name and voice of a preset and silences sounding notes.
    void applyPreset(const qarv::zoxt::PresetData& preset);
    // The current sound as a preset: voice, non-default parameters, sequence.
    qarv::zoxt::PresetData capturePreset(const juce::String& name, const juce::String& category);
    // Writes the current sound as a user preset file; false when the file was not written.
    bool saveUserPreset(const juce::String& name);

    // Analyses a recording into a Formant Sequence on `analysisWorker` (AnalyzeAsync.cpp).
    // Message thread; a request while one runs is ignored.
    void analyzeAudioAsync(const juce::File& file);

    // The fseqRef text, read under the lock (a host thread may replace it in a state restore).
    juce::String getFseqRef() const;

    // Everything the LCD and status texts show of the preset, program, edit voice, sequence and
    // status, copied under `stateLock`. Any thread. Views and fields that draw the voice or the
    // sequence itself read them directly, holding `stateLock` while they do.
    qarv::zoxt::EditorSnapshot editorSnapshot() const;

    // Guards the message-thread state against the host threads of the state and program
    // functions. The editor takes it around its in-place edits of `editVoice`. Never taken on
    // the audio thread.
    juce::CriticalSection stateLock;

    bool bypassed = false;
    juce::AudioProcessorValueTreeState parameters;
    std::vector<qarv::zoxt::VoiceData> importedBank;
    std::atomic<bool> analysisBusy{false};
    qarv::zoxt::DisplayState display;
    std::atomic<int> soloMode{0};
    std::atomic<bool> powerOn{true};
    std::atomic<bool> midiActivity{false};
    std::function<void()> onStateChanged, onVoiceChanged, onFseqChanged, onStatus;
    juce::String statusMessage;
    qarv::zoxt::LockedString presetName{"Init"};
    bool edited = false;
    qarv::zoxt::Part part;
    std::vector<std::atomic<float>*> rawParams;
    qarv::zoxt::TripleBuffer<qarv::zoxt::VoiceData> voiceBuffer;
    qarv::zoxt::TripleBuffer<qarv::zoxt::Fseq> fseqBuffer;
    qarv::zoxt::VoiceData editVoice;
    qarv::zoxt::Fseq currentFseq;
    juce::String fseqRef;
    std::vector<qarv::zoxt::Fseq> factoryFseqs;
    double sampleRate = 48000.0;
    std::vector<float> scratchLeft, scratchRight;
    bool guiHeld[128] = {};
    bool midiHeld[128] = {};
    qarv::zoxt::GuiNoteQueue guiNotes;
    std::vector<qarv::zoxt::LibraryEntry> library;
    int currentProgram = 0;
    qarv::zoxt::AnalysisWorker analysisWorker;

private:
    // Runs callback now on the message thread, or posts it there; a posted call does nothing
    // once the processor is gone or the callback was cleared.
    void notifyUi(std::function<void()>& callback);

    // What the host is told of parameter values a preset load set on a host thread
    // (HostReports.cpp).

    // Called after such a load, on the same thread: tells the host every value the load set,
    // through its component handler, before the host's call returns; and has the end of the
    // next block report every value to the edit controller.
    void reportHostThreadLoad();
    // Tells the host every value a preset sets, through its component handler, on the calling
    // thread.
    void tellHostSoundValues();
    void noteHostThreadLoad();
    // Before a state is saved: tells the host any values such a load set that it has not been
    // told yet, on the message thread.
    void reportHostThreadLoadBeforeSave();
    // After a state is restored: the host is not told the load's values before a save; when a
    // load came before, the end of the next block reports the restored values, and a restore
    // on a host thread tells the host every restored value on that thread.
    void supersedeHostThreadLoad();
    // At the end of every block (audio thread): reports every value when a load asked for it,
    // and ends the telling back of host edits once the host has resumed processing.
    void reportValuesAtBlockEnd();
    // A parameter's new value, from whatever set it. While a load's values told to the host
    // wait in its queue for the first block after the plug-in resumes, a value the host sets
    // through the edit controller is told back to it.
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int, bool) override {}
    // Every parameter reports its current value to the host again.
    void reportParameterValues();

    // The VST3 host's component handler (empty elsewhere).
    qarv::zoxt::HostComponentHandler hostHandler;
    // A host-thread load's values the host has not been told of yet.
    std::atomic<bool> hostUntoldOfLoad{false};
    // A host-thread load since the last restore.
    std::atomic<bool> hostThreadLoadSinceRestore{false};
    // The framework may hold a host-thread load's values: the end of the next block reports
    // every value in their place.
    std::atomic<bool> reportValuesAtNextBlockEnd{false};
    // Between prepareToPlay and releaseResources: the host has the plug-in processing.
    std::atomic<bool> preparedToPlay{false};
    // The thread that told the host a load's values while the plug-in was not processing,
    // until the end of the first block after it resumes; null otherwise.
    std::atomic<void*> toldWhileStoppedOn{nullptr};
    // A preset load or state restore is setting the parameters.
    std::atomic<bool> applyingOwnValues{false};

    // One MIDI event inside a block (audio thread): held keys, mapped controllers, engine.
    void applyMidiEvent(const juce::uint8* data, int numBytes, const qarv::zoxt::VoiceData& voice);
    // One on-screen keyboard event at the start of a block (audio thread).
    void applyGuiNote(const qarv::zoxt::GuiNoteEvent& event, const qarv::zoxt::VoiceData& voice);
    // Releases the gated voices once per change of the voice mode (audio thread).
    void applyMonoChange();
    // Publishes the display values of a processed block (audio thread).
    void publishDisplay(int numSamples, double startMs);

    // The parameter each mapped MIDI controller drives, looked up once so the audio thread
    // never builds an id string.
    std::array<juce::RangedAudioParameter*, 128> controllerParams{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvaneProcessor)
    // Last member: destroyed first, so posted notifications find no processor.
    JUCE_DECLARE_WEAK_REFERENCEABLE(MorvaneProcessor)
};
