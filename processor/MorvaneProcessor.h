#pragma once

#include "Fseq.h"
#include "Part.h"
#include "VoiceData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <vector>

// One instance of the synthesizer, created by a VST3 host or the standalone shell. Owns
// everything but the editor.
class MorvaneProcessor : public juce::AudioProcessor
{
public:
    MorvaneProcessor();
    ~MorvaneProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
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

    bool bypassed = false;
    juce::AudioProcessorValueTreeState parameters;
    std::vector<qarv::zoxt::VoiceData> importedBank;
    std::atomic<bool> analysisBusy{false};
    std::atomic<int> soloMode{0};
    std::atomic<bool> powerOn{true};
    std::atomic<bool> midiActivity{false};
    std::function<void()> onStateChanged, onVoiceChanged, onFseqChanged, onStatus;
    juce::String statusMessage;
    bool edited = false;
    qarv::zoxt::Part part;
    std::vector<std::atomic<float>*> rawParams;
    qarv::zoxt::VoiceData editVoice;
    qarv::zoxt::Fseq currentFseq;
    juce::String fseqRef;
    std::vector<qarv::zoxt::Fseq> factoryFseqs;
    double sampleRate = 48000.0;
    std::vector<float> scratchLeft, scratchRight;
    bool guiHeld[128] = {};
    bool midiHeld[128] = {};
    int currentProgram = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(MorvaneProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvaneProcessor)
};
