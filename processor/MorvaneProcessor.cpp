#include "MorvaneProcessor.h"
#include "MorvaneEditor.h"
#include "ParamSnapshot.h"
#include "ParamTable.h"

MorvaneProcessor::MorvaneProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output",
                                                        juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "Morvane", createLayout())
{
    for (const auto& row : qarv::zoxt::paramTable())
        rawParams.push_back(parameters.getRawParameterValue(row.id));
}

MorvaneProcessor::~MorvaneProcessor() = default;

const juce::String MorvaneProcessor::getName() const
{
    return "Morvane";
}

void MorvaneProcessor::prepareToPlay(double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    part.sampleRate = newSampleRate;
    scratchLeft.assign(static_cast<size_t>(juce::jmax(samplesPerBlock, 1)), 0.0f);
    scratchRight.assign(static_cast<size_t>(juce::jmax(samplesPerBlock, 1)), 0.0f);
}

void MorvaneProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const qarv::zoxt::ParamReader reader(rawParams);
    reader.snapshotParams(part.partParams, part.fxParams, part.outputGain);
    part.partParams.solo = soloMode.load();
    buffer.clear();
}

juce::AudioProcessorEditor* MorvaneProcessor::createEditor()
{
    return new MorvaneEditor(*this);
}

int MorvaneProcessor::getNumPrograms()
{
    return 1;
}

int MorvaneProcessor::getCurrentProgram()
{
    return currentProgram;
}

void MorvaneProcessor::setCurrentProgram(int) {}

const juce::String MorvaneProcessor::getProgramName(int)
{
    return "Init";
}

void MorvaneProcessor::getStateInformation(juce::MemoryBlock&) {}

void MorvaneProcessor::setStateInformation(const void*, int) {}

bool MorvaneProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::stereo() || main == juce::AudioChannelSet::mono();
}

// The framework's plug-in wrappers and the standalone shell create instances through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvaneProcessor();
}
