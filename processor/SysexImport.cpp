#include "FseqBulk.h"
#include "MidiFileSysex.h"
#include "MorvaneProcessor.h"
#include "RegularFile.h"
#include "SysexBulk.h"

#include <cstdint>
#include <vector>

// FS1R voices and Formant Sequences from a raw sysex dump or a Standard MIDI File. Bad messages
// are skipped; only an unreadable file and a file with nothing usable are reported.

namespace
{
// A full FS1R memory dump is well under half a MiB; anything far larger is not a dump and
// is refused before it is read.
constexpr juce::int64 maxImportBytes = 8 * 1024 * 1024;

// Payload sizes below which a message cannot hold a whole voice or sequence.
constexpr size_t minVoicePayload = 608;
constexpr size_t minFseqPayload = 432;

bool isVoiceAddress(uint8_t addrHigh)
{
    return addrHigh == 0x40 || addrHigh == 0x41 || addrHigh == 0x42 || addrHigh == 0x43
           || addrHigh == 0x51;
}

bool isFseqAddress(uint8_t addrHigh)
{
    return addrHigh == 0x60 || addrHigh == 0x61 || addrHigh == 0x70;
}

// The file's own name from a path written with either separator, so a Windows path read on
// Linux and a Linux path both show just the name.
juce::String fileNameOf(const juce::String& path)
{
    const int cut = juce::jmax(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
    return path.substring(cut + 1);
}

juce::String importedText(int voices, int sequences)
{
    juce::String text("Imported");
    if (voices > 0)
        text << " " << voices << (voices == 1 ? " voice" : " voices");
    if (sequences > 0)
        text << (voices > 0 ? " and " : " ") << sequences << " Fseq";
    return text;
}
} // namespace

// Message thread.
juce::String MorvaneProcessor::importSysexFile(const juce::File& file)
{
    const auto fileName = fileNameOf(file.getFullPathName());

    // A FIFO or a device would block the message thread: only ordinary files are read.
    juce::MemoryBlock data;
    if (!qarv::zoxt::isRegularFile(file) || file.getSize() > maxImportBytes
        || !file.loadFileAsData(data))
        return "Could not read " + fileName;

    const auto* bytes = static_cast<const uint8_t*>(data.getData());
    std::vector<uint8_t> stream(bytes, bytes + data.getSize());
    if (qarv::zoxt::looksLikeMidiFile(stream))
    {
        // Our own reader: the framework's refuses a file with trailing bytes or an unknown
        // chunk, and drops the continuation packets of a split sysex.
        auto fromMidiFile = qarv::zoxt::sysexFromMidiFile(stream);
        if (!fromMidiFile)
            return "Could not read " + fileName;
        stream = std::move(*fromMidiFile);
    }

    std::vector<qarv::zoxt::VoiceData> voices;
    int sequences = 0;
    for (const auto& message : qarv::zoxt::splitBulkMessages(stream))
    {
        if (isVoiceAddress(message.addrHigh) && message.payload.size() >= minVoicePayload)
        {
            voices.push_back(qarv::zoxt::decodeVoiceBulk(message.payload));
        }
        else if (isFseqAddress(message.addrHigh) && message.payload.size() >= minFseqPayload)
        {
            auto fseq = qarv::zoxt::decodeFseqBulk(message.payload);
            if (fseq.frames.empty())
                continue;
            if (fseq.name.empty())
            {
                const int dot = fileName.lastIndexOfChar('.');
                const auto base = dot > 0 ? fileName.substring(0, dot) : fileName;
                fseq.name = base.substring(0, 8).toStdString();
            }
            setFseq(fseq, juce::String());
            setParameterPlain("fseq", 1.0f);
            ++sequences;
        }
    }

    if (!voices.empty())
    {
        const auto first = voices.front();
        const int voiceCount = static_cast<int>(voices.size());
        {
            const juce::ScopedLock hold(stateLock);
            importedBank = std::move(voices);
        }
        setVoice(first);
        presetName.set(juce::String::fromUTF8(first.name.c_str()));
        notifyUi(onStateChanged);
        return importedText(voiceCount, sequences);
    }

    if (sequences == 0)
        return "No FS1R voice or Fseq found in " + fileName;
    return importedText(0, sequences);
}
