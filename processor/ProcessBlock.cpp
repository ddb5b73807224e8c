#include "MorvaneProcessor.h"
#include "ParamSnapshot.h"
#include "ParamTable.h"

#include <algorithm>
#include <cmath>

// The audio thread's entry points. Nothing here takes a lock of ours or allocates, except the
// one-time growth of the scratch vectors when a host sends a longer block than it announced.

using qarv::zoxt::Fseq;
using qarv::zoxt::GuiNoteEvent;
using qarv::zoxt::GuiNoteType;
using qarv::zoxt::VoiceData;

namespace
{
// Render targets get this much room beyond the announced block.
constexpr int scratchMargin = 64;
constexpr int minPreparedBlock = 64;
// Share of a new CPU-load reading in the smoothed value.
constexpr float cpuLoadSmoothing = 0.1f;
} // namespace

// Audio thread, or a host thread while no block runs.
void MorvaneProcessor::prepareToPlay(double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    display.sampleRate.store(static_cast<float>(newSampleRate));
    const int block = std::max(minPreparedBlock, samplesPerBlock);
    part.prepare(newSampleRate, block);
    scratchLeft.assign(static_cast<size_t>(block + scratchMargin), 0.0f);
    scratchRight.assign(static_cast<size_t>(block + scratchMargin), 0.0f);
    preparedToPlay.store(true);
}

// A host thread or the audio thread, while no block runs.
void MorvaneProcessor::releaseResources()
{
    preparedToPlay.store(false);
}

// Audio thread.
void MorvaneProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    const int n = buffer.getNumSamples();

    if (!midi.isEmpty())
        midiActivity.store(true);

    const qarv::zoxt::ParamReader reader(rawParams);
    reader.snapshotParams(part.partParams, part.fxParams, part.outputGain);
    part.partParams.solo = soloMode.load();

    const VoiceData& voice = voiceBuffer.read();
    const Fseq& sequence = fseqBuffer.read();
    const Fseq* fseq = sequence.frames.empty() ? nullptr : &sequence;

    if (n <= 0)
    {
        // The VST3 client clears the MIDI buffer after every call, so events of an empty block
        // are applied now; otherwise a note-off here would leave its note hanging.
        for (const auto event : midi)
            applyMidiEvent(event.data, event.numBytes, voice);
        midi.clear();
        reportValuesAtBlockEnd();
        return;
    }

    bypassed = false;
    if (scratchLeft.size() < static_cast<size_t>(n))
    {
        scratchLeft.resize(static_cast<size_t>(n), 0.0f);
        scratchRight.resize(static_cast<size_t>(n), 0.0f);
    }

    guiNotes.drain([this, &voice](const GuiNoteEvent& event) { applyGuiNote(event, voice); });

    // Render in spans between events, so each event takes effect at its own sample.
    auto next = midi.cbegin();
    const auto last = midi.cend();
    int pos = 0;
    while (pos < n)
    {
        while (next != last && (*next).samplePosition <= pos)
        {
            const auto event = *next;
            applyMidiEvent(event.data, event.numBytes, voice);
            ++next;
        }

        int end = next != last ? (*next).samplePosition : n;
        end = std::min(std::max(end, pos + 1), n);

        applyMonoChange();
        part.render(scratchLeft.data() + pos, scratchRight.data() + pos, end - pos, voice, fseq);
        pos = end;
    }
    // Events past the block's end sound from the next block.
    for (; next != last; ++next)
    {
        const auto event = *next;
        applyMidiEvent(event.data, event.numBytes, voice);
    }
    midi.clear();

    float* left = scratchLeft.data();
    float* right = scratchRight.data();

    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += left[i] + right[i];
    if (!std::isfinite(sum))
    {
        std::fill(left, left + n, 0.0f);
        std::fill(right, right + n, 0.0f);
        part.resetVoices();
        part.effects.reset();
    }

    // The engine keeps running with the power off, so envelopes stay where they would be.
    if (!powerOn.load())
    {
        std::fill(left, left + n, 0.0f);
        std::fill(right, right + n, 0.0f);
    }

    const int busChannels = std::min(buffer.getNumChannels(), getMainBusNumOutputChannels());
    int written = 0;
    if (busChannels >= 2)
    {
        buffer.copyFrom(0, 0, left, n);
        buffer.copyFrom(1, 0, right, n);
        written = 2;
    }
    else if (busChannels == 1)
    {
        float* mono = buffer.getWritePointer(0);
        for (int i = 0; i < n; ++i)
            mono[i] = 0.5f * left[i] + 0.5f * right[i];
        written = 1;
    }
    for (int ch = written; ch < buffer.getNumChannels(); ++ch)
        buffer.clear(ch, 0, n);

    publishDisplay(n, startMs);
    reportValuesAtBlockEnd();
}

// Audio thread.
void MorvaneProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer,
                                            juce::MidiBuffer& midi)
{
    buffer.clear();
    if (!bypassed)
    {
        part.allNotesOff();
        std::fill(std::begin(midiHeld), std::end(midiHeld), false);
        // The on-screen key-ups of this stretch are dropped below, so a key held on screen
        // would otherwise stay lit after bypass ends.
        std::fill(std::begin(guiHeld), std::end(guiHeld), false);
        bypassed = true;
    }
    // Keys pressed on screen while bypassed are dropped here; left queued they would all fire
    // at once when bypass ends.
    guiNotes.drain([](const GuiNoteEvent&) {});
    midi.clear();
    reportValuesAtBlockEnd();
}

// Audio thread.
void MorvaneProcessor::applyGuiNote(const GuiNoteEvent& event, const VoiceData& voice)
{
    const int note = event.note & 0x7F;
    switch (event.type)
    {
    case GuiNoteType::noteOn:
        guiHeld[note] = true;
        part.noteOn(note, event.velocity, voice, part.partParams);
        break;
    case GuiNoteType::noteOff:
        guiHeld[note] = false;
        if (!midiHeld[note])
            part.noteOff(note, part.partParams);
        break;
    case GuiNoteType::allOff:
        part.resetVoices();
        part.effects.reset();
        std::fill(std::begin(guiHeld), std::end(guiHeld), false);
        std::fill(std::begin(midiHeld), std::end(midiHeld), false);
        break;
    default:
        break;
    }
}

// Audio thread. Channels are not told apart: the instrument is one part on every channel.
void MorvaneProcessor::applyMidiEvent(const juce::uint8* data, int numBytes,
                                      const VoiceData& voice)
{
    if (data == nullptr || numBytes < 1)
        return;
    const int status = data[0] & 0xF0;

    if (numBytes >= 3 && (status == 0x90 || status == 0x80))
    {
        const int key = data[1] & 0x7F;
        midiHeld[key] = status == 0x90 && (data[2] & 0x7F) > 0;
    }

    if (status == 0xB0 && numBytes >= 3)
    {
        const int controller = data[1] & 0x7F;
        if (qarv::zoxt::paramForController(controller) != nullptr)
        {
            // The host sees the change; the engine gets it with the next block's snapshot.
            if (auto* parameter = controllerParams[static_cast<size_t>(controller)])
                parameter->setValueNotifyingHost(static_cast<float>(data[2] & 0x7F) / 127.0f);
            return;
        }
    }

    part.handleMidiMessage(data, numBytes, voice);
}

// Audio thread. A change of the voice mode releases every gated voice before the next span.
void MorvaneProcessor::applyMonoChange()
{
    if (part.partParams.mono == part.monoState)
        return;
    part.monoState = part.partParams.mono;
    for (auto& v : part.voices)
        if (v.active && v.gate)
            v.release();
    part.heldCount = 0;
}

// Audio thread.
void MorvaneProcessor::publishDisplay(int numSamples, double startMs)
{
    const float* left = scratchLeft.data();
    const float* right = scratchRight.data();
    int write = display.scopeWrite.load(std::memory_order_relaxed);
    for (int i = 0; i < numSamples; ++i)
    {
        display.scope[write].store((left[i] + right[i]) * 0.5f, std::memory_order_relaxed);
        write = (write + 1) & qarv::zoxt::DisplayState::scopeMask;
    }
    display.scopeWrite.store(write, std::memory_order_relaxed);

    // Every display value stands on its own: the editor polls each one and nothing it reads
    // depends on the order of these stores, so relaxed stores are enough (and on some
    // processors much cheaper than ordered ones, over 150 of them a block).
    for (int k = 0; k < qarv::zoxt::DisplayState::numOperators; ++k)
        display.opLevels[k].store(part.opLevel[k], std::memory_order_relaxed);

    display.activeVoices.store(part.activeVoiceCount(), std::memory_order_relaxed);

    float position = -1.0f;
    if (part.partParams.fseq && !fseqBuffer.slots[fseqBuffer.readIndex].frames.empty())
    {
        for (const auto& v : part.voices)
        {
            if (v.active)
            {
                position = v.playhead.position;
                break;
            }
        }
    }
    display.fseqPosition.store(position, std::memory_order_relaxed);

    for (int k = 0; k < qarv::zoxt::DisplayState::numKeys; ++k)
        display.keyLit[k].store(guiHeld[k] || midiHeld[k], std::memory_order_relaxed);

    const double elapsedMs = juce::Time::getMillisecondCounterHiRes() - startMs;
    const double blockSeconds = static_cast<double>(numSamples) / sampleRate;
    const auto load = static_cast<float>(elapsedMs * 0.001 / blockSeconds);
    // Only this thread writes the load, so its own last value needs no ordering either.
    display.cpuLoad.store(cpuLoadSmoothing * load +
                              (1.0f - cpuLoadSmoothing) *
                                  display.cpuLoad.load(std::memory_order_relaxed),
                          std::memory_order_relaxed);
}
