// The editor reads the processor's preset, voice and sequence while a host thread restores
// states (JUCE's Linux VST3 wrapper calls setStateInformation off the message thread). Every
// text it shows must come from one state or the other, never from freed or half-replaced data;
// under the address sanitizer a read outside the processor's lock shows up as a use after free.
#include "MessagePump.h"
#include "MorvaneEditor.h"
#include "MorvaneProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
struct Look
{
    const char* presetName;
    int algorithm;
    int feedback;
    const char* fseqName;
    int frames;
};

qarv::zoxt::Fseq sequenceOf(const char* name, int frames)
{
    qarv::zoxt::Fseq fseq;
    fseq.name = name;
    fseq.frames.resize(static_cast<size_t>(frames));
    for (auto& frame : fseq.frames)
        frame.voicedLevel[0] = 90;
    return fseq;
}

// A state with its own preset name, voice and sequence.
juce::MemoryBlock stateWith(MorvaneProcessor& processor, const Look& look)
{
    qarv::zoxt::VoiceData voice;
    voice.name = look.presetName;
    voice.algorithm = look.algorithm;
    voice.feedback = look.feedback;
    processor.setVoice(voice);
    processor.setFseq(sequenceOf(look.fseqName, look.frames), {});
    processor.presetName.set(look.presetName);
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}
} // namespace

TEST(EditorCrossThread, LcdTextsStayWholeWhileAHostThreadRestoresStates)
{
    MorvaneProcessor processor;
    // Sequence names longer than a short string keeps in place, so that a read of a freed one
    // is a read of freed memory.
    const Look looks[2] = {{"Alpha Preset", 5, 2, "Alphabet Sequence One", 300},
                           {"Beta Sound With A Long Name", 40, 7, "Betamax Sequence Two", 20}};
    processor.parameters.getParameter("fseq")->setValueNotifyingHost(1.0f);
    processor.currentProgram = 3;
    const juce::MemoryBlock states[2] = {stateWith(processor, looks[0]),
                                         stateWith(processor, looks[1])};

    // What each line may show, from one state or the other.
    juce::StringArray line1, playLine2, fseqLine2;
    for (const auto& look : looks)
    {
        line1.add("P004 " + juce::String(look.presetName).substring(0, 19));
        const juce::String name = juce::String(look.fseqName).toUpperCase();
        // No audio runs, so no voice is active.
        playLine2.add(("ALG" + juce::String(look.algorithm + 1).paddedLeft('0', 2) + " FB"
                       + juce::String(look.feedback) + " " + name.substring(0, 8))
                          .paddedRight(' ', 19)
                      + " 0V");
        fseqLine2.add("FSEQ " + name.substring(0, 10) + " " + juce::String(look.frames));
    }

    {
        MorvaneEditor editor(processor);
        std::atomic<bool> done{false};
        std::thread host([&] {
            for (int i = 0; i < 400; ++i)
                processor.setStateInformation(states[i % 2].getData(),
                                              static_cast<int>(states[i % 2].getSize()));
            done = true;
        });

        int reads = 0;
        while (!done || reads < 10)
        {
            const int page = (reads % 2 == 0) ? 0 : 4;
            editor.setPage(page);
            const auto first = editor.lcdLine1Text();
            const auto second = editor.lcdLine2Text();
            EXPECT_TRUE(line1.contains(first)) << first;
            if (page == 0)
            {
                EXPECT_TRUE(playLine2.contains(second)) << second;
            }
            else
            {
                EXPECT_TRUE(fseqLine2.contains(second)) << second;
            }
            ++reads;
        }
        host.join();
        // The restores posted their notifications for the editor: deliver them while it lives.
        morvane_test::pumpPendingMessages(200);
        EXPECT_GT(reads, 10);
    }
    morvane_test::pumpPendingMessages(50);
}
