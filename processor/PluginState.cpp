#include "FseqText.h"
#include "JsonText.h"
#include "MorvaneProcessor.h"
#include "VoiceJson.h"

// The state block is the framework's binary XML ("VC2!", length, text, zero byte) of the
// parameter tree, with what the parameters cannot hold as attributes on its root: the preset
// name, the program number, the whole edit voice and the current sequence (a factory sequence
// by name, an own one in full).

namespace
{
const juce::Identifier presetNameAttr{"presetName"};
const juce::Identifier programAttr{"program"};
const juce::Identifier voiceAttr{"voice"};
const juce::Identifier fseqRefAttr{"fseqRef"};
const juce::Identifier fseqDataAttr{"fseqData"};
} // namespace

// Host thread or message thread.
void MorvaneProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    {
        const juce::ScopedLock hold(stateLock);
        state.setProperty(presetNameAttr, presetName.get(), nullptr);
        state.setProperty(programAttr, currentProgram, nullptr);
        state.setProperty(voiceAttr,
                          juce::JSON::toString(qarv::zoxt::voiceToJson(editVoice), true),
                          nullptr);
        if (fseqRef.isNotEmpty())
            state.setProperty(fseqRefAttr, fseqRef, nullptr);
        else if (!currentFseq.frames.empty())
            state.setProperty(fseqDataAttr, qarv::zoxt::fseqToText(currentFseq), nullptr);
    }

    destData.reset();
    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

// Host thread or message thread. A block that is not ours changes nothing.
void MorvaneProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr)
        return;

    // Only our own root: a block of another plug-in would otherwise reset the sequence and the
    // preset name and rename the parameter tree under which every later block is saved.
    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid() || !tree.hasType(parameters.state.getType()))
        return;

    const auto storedPresetName = tree.getProperty(presetNameAttr, "Init").toString();
    const int storedProgram = static_cast<int>(tree.getProperty(programAttr, 0));
    const auto voiceText = tree.getProperty(voiceAttr, juce::String()).toString();
    const auto ref = tree.getProperty(fseqRefAttr, juce::String()).toString();
    const auto fseqText = tree.getProperty(fseqDataAttr, juce::String()).toString();

    for (const auto& attr : {presetNameAttr, programAttr, voiceAttr, fseqRefAttr, fseqDataAttr})
        tree.removeProperty(attr, nullptr);

    {
        const juce::ScopedLock hold(stateLock);
        presetName.set(storedPresetName);
        currentProgram = storedProgram;
    }

    parameters.replaceState(tree);

    if (voiceText.isNotEmpty())
    {
        // A damaged voice text keeps the edit voice rather than replacing it with the default.
        // The text comes from the host, so it goes through the parser wrapper that refuses
        // numbers too long for JUCE's parser.
        const auto parsed = qarv::zoxt::parseJsonText(voiceText);
        if (parsed.getDynamicObject() != nullptr)
            setVoice(qarv::zoxt::voiceFromJson(parsed));
    }

    {
        const juce::ScopedLock hold(stateLock);
        const int factoryIndex = ref.isNotEmpty() ? findFactoryFseq(ref) : -1;
        if (factoryIndex >= 0)
        {
            currentFseq = factoryFseqs[static_cast<size_t>(factoryIndex)];
            fseqRef = ref;
        }
        else
        {
            currentFseq = fseqText.isNotEmpty() ? qarv::zoxt::fseqFromText(fseqText)
                                                : qarv::zoxt::Fseq{};
            fseqRef = juce::String();
        }
        // The loop parameters came back with the tree; they are not taken from the sequence.
        fseqBuffer.write(currentFseq);
    }

    notifyUi(onFseqChanged);
    notifyUi(onStateChanged);
}
