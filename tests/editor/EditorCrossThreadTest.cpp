// The editor reads the processor's preset, voice and sequence while a host thread restores
// states (JUCE's Linux VST3 wrapper calls setStateInformation off the message thread). Every
// text it shows must come from one state or the other, never from freed or half-replaced data;
// under the address sanitizer a read outside the processor's lock shows up as a use after free.
#include "AlgoView.h"
#include "EgModel.h"
#include "EgView.h"
#include "FseqView.h"
#include "MessagePump.h"
#include "MorvaneEditor.h"
#include "MorvaneProcessor.h"
#include "SpectrumView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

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

TEST(EditorCrossThread, ViewsPaintWhileAHostThreadRestoresStates)
{
    MorvaneProcessor processor;
    processor.parameters.getParameter("fseq")->setValueNotifyingHost(1.0f);
    // Sequences of growing length: each restore that grows the current sequence moves its
    // frames to new memory, which a view painting outside the lock would read after the free.
    std::vector<juce::MemoryBlock> states;
    for (int frames = 8; frames <= 512; frames *= 2)
    {
        const juce::String name = "Sequence of " + juce::String(frames) + " frames";
        const Look look{"Growing Sequence Preset", frames % 88, frames % 8,
                        name.toRawUTF8(), frames};
        states.push_back(stateWith(processor, look));
    }

    {
        MorvaneEditor editor(processor);
        editor.setSize(800, 495);
        std::atomic<bool> done{false};
        std::thread host([&] {
            for (int round = 0; round < 6; ++round)
            {
                // A short sequence first, so the next long one needs new memory again.
                processor.setStateInformation(states.front().getData(),
                                              static_cast<int>(states.front().getSize()));
                for (const auto& state : states)
                    processor.setStateInformation(state.getData(),
                                                  static_cast<int>(state.getSize()));
            }
            done = true;
        });

        // The Play page shows the algorithm, the operator cards and the sequence; the Voice,
        // Operator and Common pages the voice's fields, spectrum and envelopes; the Fseq page
        // the large sequence view.
        const int pagesToPaint[] = {0, 1, 2, 3, 4};
        int paints = 0;
        while (!done || paints < 10)
        {
            editor.setPage(pagesToPaint[paints % 5]);
            const auto picture = editor.createComponentSnapshot(editor.getLocalBounds());
            EXPECT_TRUE(picture.isValid());
            ++paints;
        }
        host.join();
        morvane_test::pumpPendingMessages(200);
    }
    morvane_test::pumpPendingMessages(50);
}

// Each view that reads the voice or the sequence must wait while a host thread holds the
// processor's lock for a restore. The host side holds it for a while; a view that paints without
// taking it finishes before the lock is let go. (A slow paint could hide a missing lock, but a
// view that does wait never fails.)
TEST(EditorCrossThread, ViewsWaitForAStateRestoreBeforeReadingTheVoiceOrSequence)
{
    using namespace qarv::zoxt::ui;
    MorvaneProcessor processor;
    processor.setFseq(sequenceOf("Waiting Sequence", 64), {});

    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::Component>()> make;
    };
    const Case cases[] = {
        {"FseqView", [&] { return std::make_unique<FseqView>(processor); }},
        {"AlgoView", [&] { return std::make_unique<AlgoView>(processor, true); }},
        {"EgView", [&] { return std::make_unique<EgView>(processor, ampEgModel(0, false)); }},
        {"SpectrumView",
         [&] {
             auto view = std::make_unique<SpectrumView>(processor);
             view->markDirty();
             return view;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto view = c.make();
        view->setSize(400, 200);
        std::atomic<bool> locked{false}, released{false};
        std::thread host([&] {
            const juce::ScopedLock hold(processor.stateLock);
            locked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            released = true;
        });
        while (!locked)
            std::this_thread::yield();
        view->createComponentSnapshot(view->getLocalBounds());
        EXPECT_TRUE(released.load());
        host.join();
    }
}
