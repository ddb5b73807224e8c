// Shows the view test page in a window with the processor on a real audio device (JACK when a
// server runs, else the system default), holds a chord and writes a picture of the page at
// twice its size to $MORVANE_SNAPSHOT once the meters, the scope and the playhead have each
// moved; then quits. Until then it keeps waiting, however slow the machine: the script that runs
// it holds the deadline. It prints the audio device, each start and stop of the player and each
// change in which views have moved, so a script that gives up can say what was seen.
//
// A JACK device restarts its callback whenever one of its ports is connected, which prepares
// the processor again and so silences every voice; the ports are connected a moment after the
// device opens, sooner or later depending on the machine. So the chord is played anew after
// each start of the player once that start has silenced it, as a player would strike it again.
#include "GuiNoteEvent.h"
#include "MorvaneProcessor.h"
#include "ViewTestPage.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

namespace
{
// The picture is taken no sooner than this after the window opens, so the views show more
// than their first movement.
constexpr int settleMs = 2000;
constexpr int chord[] = {48, 55, 64};

// The processor's player, saying when the device starts or stops it and counting its starts
// and the blocks played since the last one.
class ReportingPlayer : public juce::AudioProcessorPlayer
{
public:
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override
    {
        std::fprintf(stderr, "audio device starts: %.0f Hz, %d samples a block, %d outputs\n",
                     device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(),
                     device->getActiveOutputChannels().countNumberOfSetBits());
        juce::AudioProcessorPlayer::audioDeviceAboutToStart(device);
        blocksSinceStart.store(0);
        starts.fetch_add(1);
    }

    void audioDeviceStopped() override
    {
        std::fprintf(stderr, "audio device stopped\n");
        juce::AudioProcessorPlayer::audioDeviceStopped();
    }

    // Audio thread.
    void audioDeviceIOCallbackWithContext(
        const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
        int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        juce::AudioProcessorPlayer::audioDeviceIOCallbackWithContext(
            inputs, numInputs, outputs, numOutputs, numSamples, context);
        blocksSinceStart.fetch_add(1);
    }

    std::atomic<int> starts{0};
    // Blocks whose display values the processor has published since the last start.
    std::atomic<int> blocksSinceStart{0};
};

class ViewPageApp : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "Morvane view page"; }
    const juce::String getApplicationVersion() override { return "1"; }

    void initialise(const juce::String&) override
    {
        target = juce::File(juce::SystemStats::getEnvironmentVariable("MORVANE_SNAPSHOT", {}));
        processor = std::make_unique<MorvaneProcessor>();
        openAudio();
        loopWholeSequence();
        page = std::make_unique<ViewTestPage>(*processor);
        window = std::make_unique<juce::DocumentWindow>("Morvane views", juce::Colour(0xff11161c),
                                                        juce::DocumentWindow::closeButton);
        window->setUsingNativeTitleBar(true);
        window->setContentNonOwned(page.get(), true);
        window->setVisible(true);
        started = juce::Time::getMillisecondCounter();
        startTimer(100);
    }

    void shutdown() override
    {
        stopTimer();
        player.setProcessor(nullptr);
        devices.removeAudioCallback(&player);
        devices.closeAudioDevice();
        window.reset();
        page.reset();
        processor.reset();
    }

    void systemRequestedQuit() override { quit(); }

private:
    void openAudio()
    {
        devices.setCurrentAudioDeviceType("JACK", true);
        auto error = devices.initialise(0, 2, nullptr, true);
        if (devices.getCurrentAudioDevice() == nullptr)
            error = devices.initialise(0, 2, nullptr, true);
        if (error.isNotEmpty())
            std::fprintf(stderr, "audio: %s\n", error.toRawUTF8());
        auto* device = devices.getCurrentAudioDevice();
        std::fprintf(stderr, "audio device: %s %s\n",
                     device != nullptr ? device->getTypeName().toRawUTF8() : "none",
                     device != nullptr ? device->getName().toRawUTF8() : "");
        player.setProcessor(processor.get());
        devices.addAudioCallback(&player);
    }

    // The sequence loops over all its frames, so the voice keeps speaking while it is pictured.
    void loopWholeSequence()
    {
        const int frames = static_cast<int>(processor->currentFseq.frames.size());
        const std::pair<const char*, float> settings[] = {
            {"fseq_loop", 2.0f},
            {"fseq_lp_start", 0.0f},
            {"fseq_lp_end", static_cast<float>(juce::jmax(frames - 1, 0))}};
        for (const auto& [id, value] : settings)
            if (auto* parameter = processor->parameters.getParameter(id))
                parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    // Plays the chord once for each start of the player that finds no voice sounding: the
    // first start, and every restart that silenced it. Only once that start has played a block,
    // so the voice count read is the prepared processor's own.
    void playTheChordWhenSilent()
    {
        const int start = player.starts.load();
        if (start == chordStart || player.blocksSinceStart.load() == 0
            || processor->display.activeVoices.load() > 0)
            return;
        std::fprintf(stderr, "playing the chord%s\n", chordStart == 0 ? "" : " again");
        for (int note : chord)
        {
            processor->pushGuiNote(qarv::zoxt::GuiNoteType::noteOff, note, 0);
            processor->pushGuiNote(qarv::zoxt::GuiNoteType::noteOn, note, 100);
        }
        chordStart = start;
    }

    void timerCallback() override
    {
        const auto elapsed = juce::Time::getMillisecondCounter() - started;
        playTheChordWhenSilent();
        page->noteLiveMovement();
        const auto report = page->movementReport();
        if (report != lastReport)
        {
            std::fprintf(stderr, "after %.1f s: %s\n", elapsed / 1000.0, report.toRawUTF8());
            lastReport = report;
        }
        if (elapsed >= settleMs && page->liveViewsMoved())
        {
            stopTimer();
            const bool written = writePicture();
            setApplicationReturnValue(written ? 0 : 1);
            quit();
        }
    }

    bool writePicture()
    {
        if (target.getFullPathName().isEmpty())
            return true;
        const auto picture = page->createComponentSnapshot(page->getLocalBounds(), true, 2.0f);
        juce::TemporaryFile temp(target);
        {
            juce::FileOutputStream out(temp.getFile());
            juce::PNGImageFormat png;
            if (!out.openedOk() || !png.writeImageToStream(picture, out))
                return false;
        }
        return temp.overwriteTargetFileWithTemporary();
    }

    juce::File target;
    juce::AudioDeviceManager devices;
    ReportingPlayer player;
    std::unique_ptr<MorvaneProcessor> processor;
    std::unique_ptr<ViewTestPage> page;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::uint32 started = 0;
    juce::String lastReport;
    // The start of the player for which the chord was last played (0: not yet played).
    int chordStart = 0;
};
} // namespace

START_JUCE_APPLICATION(ViewPageApp)
