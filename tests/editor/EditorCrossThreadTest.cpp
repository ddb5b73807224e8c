// The editor reads the processor's preset, voice and sequence while a host thread restores
// states (JUCE's Linux VST3 wrapper calls setStateInformation off the message thread). Every
// text it shows must come from one state or the other, never from freed or half-replaced data;
// under the address sanitizer a read outside the processor's lock shows up as a use after free.
#include "AlgoView.h"
#include "EditorTestSupport.h"
#include "EgModel.h"
#include "EgView.h"
#include "FseqPage.h"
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
#include <utility>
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

// Draws as the software renderer does, but runs an action at the first fill of a paint: the
// moment a host thread might get to run in the middle of it.
class FirstFillHook : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    FirstFillHook(const juce::Image& image, std::function<void()> action)
        : juce::LowLevelGraphicsSoftwareRenderer(image), atFirstFill(std::move(action))
    {
    }

    void fillRect(const juce::Rectangle<int>& r, bool replace) override
    {
        runOnce();
        juce::LowLevelGraphicsSoftwareRenderer::fillRect(r, replace);
    }

    void fillRect(const juce::Rectangle<float>& r) override
    {
        runOnce();
        juce::LowLevelGraphicsSoftwareRenderer::fillRect(r);
    }

private:
    void runOnce()
    {
        if (auto action = std::exchange(atFirstFill, nullptr))
            action();
    }

    std::function<void()> atFirstFill;
};

// Counts the host notifications of parameter changes, and those among them that came while the
// processor's lock was held: another thread cannot take it then.
struct LockWatch : juce::AudioProcessorListener
{
    explicit LockWatch(MorvaneProcessor& p) : processor(p) { processor.addListener(this); }
    ~LockWatch() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
    {
        ++notifications;
        bool free = false;
        std::thread other([&] {
            free = processor.stateLock.tryEnter();
            if (free)
                processor.stateLock.exit();
        });
        other.join();
        if (!free)
            ++underLock;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    MorvaneProcessor& processor;
    int notifications = 0;
    int underLock = 0;
};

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
        // The host starts once the editor has read, and the editor reads until the host is
        // done: the two overlap however the machine schedules them.
        std::atomic<bool> reading{false}, done{false};
        std::thread host([&] {
            while (!reading)
                std::this_thread::yield();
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
            reading = true;
        }
        host.join();
        // The restores posted their notifications for the editor: deliver them while it lives.
        morvane_test::pumpPendingMessages();
    }
    morvane_test::pumpPendingMessages();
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
        std::atomic<bool> painting{false}, done{false};
        std::thread host([&] {
            while (!painting)
                std::this_thread::yield();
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
            painting = true;
        }
        host.join();
        morvane_test::pumpPendingMessages();
    }
    morvane_test::pumpPendingMessages();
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

// The readout of the frame under the mouse indexes the sequence's frames. A host thread that
// replaces the sequence while the readout is painted must wait for it: run in the middle of the
// paint, it finds the lock taken, and the readout shows the frame the paint began with. Without
// the lock the readout indexes a sequence of one frame past its end (which the address
// sanitizer reports) and shows what lies behind it.
TEST(EditorCrossThread, TheHoverReadoutReadsTheSequenceItsPaintBeganWith)
{
    using namespace qarv::zoxt::ui;
    MorvaneProcessor processor;
    auto fseq = sequenceOf("Hover Sequence", 64);
    for (size_t i = 0; i < fseq.frames.size(); ++i)
    {
        fseq.frames[i].pitch = 100.0f + static_cast<float>(i);
        fseq.frames[i].voicedFreq[0] = 300.0f + static_cast<float>(i);
        fseq.frames[i].voicedFreq[1] = 600.0f + static_cast<float>(i);
    }
    // The sequence's own loop is shown (and filled) before the readout is drawn.
    fseq.loopStart = 10;
    fseq.loopEnd = 60;
    processor.setFseq(fseq, {});
    processor.setParameterPlain("fseq_loop", 0.0f);

    FseqView view(processor);
    view.setSize(400, 200);
    view.mouseMove(editortest::mouseAt(view, {view.xOfFrame(1.0f), 60.0f}));
    ASSERT_EQ(view.getHoverFrame(), 1);

    const auto paintLive = [&](std::function<void()> atFirstFill) {
        juce::Image image(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        FirstFillHook context(image, std::move(atFirstFill));
        {
            juce::Graphics g(context);
            view.paintLive(g);
        }
        return image;
    };
    const auto undisturbed = paintLive({});
    const auto disturbed = paintLive([&] {
        std::thread host([&] {
            if (processor.stateLock.tryEnter())
            {
                processor.currentFseq = sequenceOf("Short", 1);
                processor.stateLock.exit();
            }
        });
        host.join();
    });

    // The readout strip along the top right.
    const int w = view.getWidth();
    int inked = 0, differing = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = w / 3; x < w; ++x)
        {
            inked += undisturbed.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
            differing += undisturbed.getPixelAt(x, y) != disturbed.getPixelAt(x, y) ? 1 : 0;
        }
    EXPECT_GT(inked, 0) << "the readout is drawn";
    EXPECT_EQ(differing, 0) << "the readout shows the frame the paint began with";
}

// A host notified of a parameter change may call back into the processor from another thread
// and wait for it there; a notification sent while the processor's lock is held could deadlock.
// The loop drags and the page's sequence actions read under the lock and write after it.
TEST(EditorCrossThread, ParameterWritesNotifyTheHostOutsideTheProcessorLock)
{
    using namespace qarv::zoxt::ui;
    MorvaneProcessor processor;
    auto fseq = sequenceOf("Loop Sequence", 100);
    fseq.loopStart = 10;
    fseq.loopEnd = 60;
    processor.setFseq(fseq, {});

    FseqView view(processor);
    view.setSize(1028, 300);
    const auto at = [&](int frame) {
        return juce::Point<float>(view.xOfFrame(static_cast<float>(frame)), 100.0f);
    };
    const auto pressAndDrag = [&](int from, int to) {
        view.mouseDown(editortest::mouseAt(view, at(from)));
        view.mouseDrag(editortest::mouseAt(view, at(to), at(from)));
    };

    FseqPage page(processor);
    page.refresh();
    const struct
    {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"first press takes the sequence's loop over",
         [&] {
             processor.setParameterPlain("fseq_loop", 0.0f);
             pressAndDrag(30, 40);
         }},
        {"start edge dragged", [&] { pressAndDrag(30, 20); }},
        {"end edge dragged", [&] { pressAndDrag(40, 70); }},
        {"vowel sequence created", [&] { page.createVowelFseq(); }},
        {"factory sequence chosen",
         [&] { page.getSourceBox().setSelectedItemIndex(1, juce::sendNotificationSync); }},
    };
    for (const auto& c : cases)
    {
        LockWatch watch(processor);
        c.act();
        EXPECT_GT(watch.notifications, 0) << c.what;
        EXPECT_EQ(watch.underLock, 0) << c.what;
    }
}
