#include "FseqText.h"
#include "JsonText.h"
#include "MorvaneProcessor.h"
#include "ParamTable.h"
#include "VoiceJson.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// A real state is tens of kilobytes with 63 elements. The XML parser descends one call per
// nested element, so a block with many more elements could nest deep enough to exhaust the
// stack of the host thread that restores it; every element starts with a '<', which bounds
// both. The size bounds the time a hostile block can take.
constexpr size_t maxStateXmlBytes = 1024 * 1024;
constexpr size_t maxStateOpenings = 1024;

// The XML text of a state block, or nothing when the block is not ours or is beyond any real
// state. Checked before the framework parses it.
bool isWithinStateLimits(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    if (std::memcmp(bytes, "VC2!", 4) != 0)
        return false;
    const auto length = juce::ByteOrder::littleEndianInt(bytes + 4);
    const size_t textSize = std::min<size_t>(length, static_cast<size_t>(sizeInBytes) - 8);
    if (textSize > maxStateXmlBytes)
        return false;
    const auto openings = static_cast<size_t>(std::count(bytes + 8, bytes + 8 + textSize, '<'));
    return openings <= maxStateOpenings;
}

// A parameter element whose value is not a finite number would reach the engine as NaN (every
// block muted) and be saved back; it takes the parameter's default instead.
void replaceNonFiniteValues(juce::ValueTree& tree)
{
    static const juce::Identifier idAttr{"id"};
    static const juce::Identifier valueAttr{"value"};
    for (auto child : tree)
    {
        if (!child.hasProperty(valueAttr))
            continue;
        // As the parameter tree reads it: a float.
        const auto value = static_cast<float>(child.getProperty(valueAttr));
        if (std::isfinite(value))
            continue;
        const auto id = child.getProperty(idAttr).toString();
        for (const auto& spec : qarv::zoxt::paramTable())
            if (id == spec.id)
                child.setProperty(valueAttr, spec.def, nullptr);
    }
}
} // namespace

// Host thread or message thread.
void MorvaneProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    reportHostThreadLoadBeforeSave();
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

// Host thread or message thread. A block that is not ours, or that is damaged beyond any real
// state, changes nothing.
void MorvaneProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (!isWithinStateLimits(data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr)
        return;

    // Only our own root: a block of another plug-in would otherwise reset the sequence and the
    // preset name and rename the parameter tree under which every later block is saved.
    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid() || !tree.hasType(parameters.state.getType()))
        return;

    const auto storedPresetName = tree.getProperty(presetNameAttr, "Init").toString();
    const juce::var storedProgram = tree.getProperty(programAttr, 0);
    const auto voiceText = tree.getProperty(voiceAttr, juce::String()).toString();
    const auto ref = tree.getProperty(fseqRefAttr, juce::String()).toString();
    const auto fseqText = tree.getProperty(fseqDataAttr, juce::String()).toString();

    for (const auto& attr : {presetNameAttr, programAttr, voiceAttr, fseqRefAttr, fseqDataAttr})
        tree.removeProperty(attr, nullptr);
    replaceNonFiniteValues(tree);

    applyingOwnValues.store(true);
    parameters.replaceState(tree);
    applyingOwnValues.store(false);
    supersedeHostThreadLoad();

    // A damaged voice text keeps the edit voice rather than replacing it with the default. The
    // text comes from the host, so it goes through the parser wrapper that refuses numbers too
    // long for JUCE's parser and nesting too deep for it.
    const auto parsedVoice =
        voiceText.isNotEmpty() ? qarv::zoxt::parseJsonText(voiceText) : juce::var();
    const bool hasVoice = parsedVoice.getDynamicObject() != nullptr;
    const auto voice = hasVoice ? qarv::zoxt::voiceFromJson(parsedVoice) : qarv::zoxt::VoiceData{};
    const auto ownFseq =
        fseqText.isNotEmpty() ? qarv::zoxt::fseqFromText(fseqText) : qarv::zoxt::Fseq{};

    // Name, program, voice and sequence change in one step under the lock, so that the editor
    // (reading on the message thread while a host thread restores) sees one state or the other.
    {
        const juce::ScopedLock hold(stateLock);
        presetName.set(storedPresetName);
        // A program the library does not have would show the host a Program parameter outside
        // its range: the current program stays.
        const double program = storedProgram;
        if (std::isfinite(program) && program >= 0.0
            && program < static_cast<double>(library.size()))
            currentProgram = static_cast<int>(program);

        if (hasVoice)
        {
            editVoice = voice;
            voiceBuffer.write(editVoice);
        }

        const int factoryIndex = ref.isNotEmpty() ? findFactoryFseq(ref) : -1;
        if (factoryIndex >= 0)
        {
            currentFseq = factoryFseqs[static_cast<size_t>(factoryIndex)];
            fseqRef = ref;
        }
        else
        {
            currentFseq = ownFseq;
            fseqRef = juce::String();
        }
        // The loop parameters came back with the tree; they are not taken from the sequence.
        fseqBuffer.write(currentFseq);
    }

    if (hasVoice)
        notifyUi(onVoiceChanged);
    notifyUi(onFseqChanged);
    notifyUi(onStateChanged);
}
