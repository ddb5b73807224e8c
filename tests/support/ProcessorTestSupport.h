/*
 * Helpers that put a MorvaneProcessor into a known state, prepare it as a host would, feed it
 * MIDI, render blocks and read back what it produced. preparedProcessor resets every parameter,
 * the voice and the sequence before it sets the channel layout and calls prepareToPlay, so the
 * first rendered block already starts from the defaults. Each render allocates a fresh, cleared
 * buffer. The other helpers measure that buffer, count the part's active voices, read parameters
 * in normalised or plain units, and build voice text or a sequence to compare against.
 */
#pragma once

#include "MorvaneProcessor.h"
#include "VoiceJson.h"

#include <cmath>
#include <memory>
#include <vector>

namespace morvane_test
{

constexpr double rate = 48000.0;
constexpr int block = 256;

// Every parameter at its default, the default voice and no sequence, whatever program the
// processor loaded when it was made.
inline void resetToDefaults(MorvaneProcessor& processor)
{
    // Each parameter's default is given in normalised form and sent through setValueNotifyingHost,
    // so its listeners hear the change just as they would from a host.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
    processor.setVoice(qarv::zoxt::VoiceData{});
    processor.setFseq(qarv::zoxt::Fseq{}, {});
}

// A processor prepared as a host would, with a stereo output, playing the default sound.
inline std::unique_ptr<MorvaneProcessor> preparedProcessor(int channels = 2)
{
    auto processor = std::make_unique<MorvaneProcessor>();
    resetToDefaults(*processor);
    // There are no inputs and `channels` outputs at the test rate and block size, set before
    // prepareToPlay is called.
    processor->setPlayConfigDetails(0, channels, rate, block);
    processor->prepareToPlay(rate, block);
    return processor;
}

inline juce::MidiBuffer midiOf(std::initializer_list<std::pair<juce::MidiMessage, int>> events)
{
    juce::MidiBuffer midi;
    // The position is the event's sample offset within the block it is later rendered in.
    for (const auto& [message, position] : events)
        midi.addEvent(message, position);
    return midi;
}

// Renders one block and returns it; midi is consumed.
inline juce::AudioBuffer<float> renderBlock(MorvaneProcessor& processor, juce::MidiBuffer& midi,
                                            int numSamples = block, int channels = 2)
{
    juce::AudioBuffer<float> buffer(channels, numSamples);
    // The buffer is zeroed first, so any sample the processor leaves untouched reads as silence
    // rather than leftover memory.
    buffer.clear();
    processor.processBlock(buffer, midi);
    return buffer;
}

inline juce::AudioBuffer<float> renderBlock(MorvaneProcessor& processor, int numSamples = block)
{
    juce::MidiBuffer midi;
    return renderBlock(processor, midi, numSamples);
}

inline double peak(const juce::AudioBuffer<float>& buffer)
{
    // This is the largest absolute sample over all channels, and it stays 0 for a buffer with no
    // samples.
    double level = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            level = std::max(level, std::fabs(static_cast<double>(buffer.getSample(ch, i))));
    return level;
}

inline bool allExactlyZero(const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample(ch, i) != 0.0f)
                return false;
    return true;
}

inline int activeVoices(const MorvaneProcessor& processor)
{
    int count = 0;
    for (const auto& v : processor.part.voices)
        count += v.active ? 1 : 0;
    return count;
}

inline float normalisedValue(MorvaneProcessor& processor, const char* id)
{
    return processor.parameters.getParameter(id)->getValue();
}

inline float plainValue(MorvaneProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue(id)->load();
}

// Sets a parameter by its plain value, notifying the host, as the editor does.
inline void setPlain(MorvaneProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

inline juce::String voiceText(const qarv::zoxt::VoiceData& voice)
{
    // Passing true gives the JSON on one line.
    return juce::JSON::toString(qarv::zoxt::voiceToJson(voice), true);
}

// A sequence of its own with a recognisable shape.
inline qarv::zoxt::Fseq testSequence(int frames, const char* name = "TestSeq")
{
    qarv::zoxt::Fseq fseq;
    fseq.name = name;
    fseq.loopStart = 3;
    fseq.loopEnd = 40;
    fseq.loopMode = 1;
    fseq.note = 48;
    for (int f = 0; f < frames; ++f)
    {
        qarv::zoxt::FseqFrame frame;
        // The pitch rises by 1 per frame, so frame 0 has 100 and frame 5 has 105.
        frame.pitch = 100.0f + static_cast<float>(f);
        for (int k = 0; k < 8; ++k)
        {
            frame.voicedFreq[k] = 400.0f * static_cast<float>(k + 1);
            frame.unvoicedFreq[k] = 3000.0f;
            // The level stays under 100. For example, frame 5 and partial 2 give (5 + 18) % 100 =
            // 23.
            frame.voicedLevel[k] = static_cast<uint8_t>((f + k * 9) % 100);
            frame.unvoicedLevel[k] = static_cast<uint8_t>(k);
        }
        fseq.frames.push_back(frame);
    }
    return fseq;
}

} // namespace morvane_test
