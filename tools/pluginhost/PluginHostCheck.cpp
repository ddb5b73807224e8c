// Loads Morvane.vst3 the way a JUCE-based host does and checks its identity, parameters, bus
// layouts and that it processes blocks with MIDI without producing anything non-finite.
// Usage: morvane_pluginhost /path/to/Morvane.vst3

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <iostream>

namespace
{
// Number of checks that have failed. A failure never stops later checks, and main returns 1 if any
// check has failed.
int failures = 0;

// Prints one line per check behind a fixed-width ok or FAIL prefix; std::endl flushes each line
// before the plug-in runs further.
void check(bool ok, const juce::String& what)
{
    std::cout << (ok ? "ok   " : "FAIL ") << what << std::endl;
    if (!ok)
        ++failures;
}

// Returns false at the first NaN or infinity found in any channel; an empty buffer counts as
// finite.
bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: morvane_pluginhost Morvane.vst3" << std::endl;
        // Exit code 2 means wrong usage, while 1 means failed checks.
        return 2;
    }

    // Keeps JUCE's message and GUI support running. It is declared before the instance, so it
    // outlives it.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::VST3PluginFormat format;

    juce::OwnedArray<juce::PluginDescription> found;
    // Appends one description for each plug-in class found in the bundle; nothing is added if the
    // file cannot be loaded as VST3.
    format.findAllTypesForFile(found, juce::String(argv[1]));
    check(found.size() == 1, "the bundle holds one plug-in class");
    // The check above only records the failure. With no class there is nothing to load, and with
    // several only the first is tested.
    if (found.isEmpty())
        return 1;

    const auto& description = *found[0];
    check(description.name == "Morvane", "name is Morvane (" + description.name + ")");
    check(description.manufacturerName == "Pellicor",
          "vendor is Pellicor (" + description.manufacturerName + ")");
    check(description.category == "Instrument|Synth",
          "category is Instrument|Synth (" + description.category + ")");
    check(description.isInstrument, "it is an instrument");
    check(description.version == "1.0.2", "version is 1.0.2 (" + description.version + ")");

    juce::String error;
    // The instance is created at 48 kHz with 512-sample blocks. On failure, error holds the
    // reason, which is added to the check's message.
    auto instance = format.createInstanceFromDescription(description, 48000.0, 512, error);
    check(instance != nullptr, "instance created " + error);
    if (instance == nullptr)
        return 1;

    // The host sees the 62 parameters of the table; the VST3 wrapper adds only its bypass
    // switch and the program selector (the MIDI-controller emulation adds hidden ones that
    // hosts do not list).
    int named = 0;
    juce::StringArray extras;
    // Parameters that cannot be automated or have no name are skipped. The two wrapper extras are
    // collected so the message shows what else was found.
    for (auto* p : instance->getParameters())
    {
        const auto name = p->getName(64);
        if (!p->isAutomatable() || name.isEmpty())
            continue;
        if (name == "Bypass" || name == "Program")
            extras.add(name);
        else
            ++named;
    }
    check(named == 62, "62 named automatable parameters (" + juce::String(named) + ", besides "
                           + extras.joinIntoString(", ") + ")");
    // The table's first entry must come first in the processor's own parameter list.
    check(instance->getParameters()[0]->getName(64) == "Volume", "first parameter is Volume");

    check(instance->getBusCount(true) == 0, "no input bus");
    check(instance->getBusCount(false) == 1, "one output bus");
    check(instance->getMainBusNumOutputChannels() == 2, "stereo output by default");
    check(instance->acceptsMidi() && !instance->producesMidi(), "takes MIDI, sends none");
    // Compared within a small tolerance because the tail length is a double.
    check(std::abs(instance->getTailLengthSeconds() - 12.0) < 1e-6, "tail is 12 s");
    // The factory presets are the host's programs (user presets may add more).
    check(instance->getNumPrograms() >= 32,
          "the factory programs are listed (" + juce::String(instance->getNumPrograms()) + ")");
    check(instance->getProgramName(0).isNotEmpty(), "program 0 has a name");

    instance->setRateAndBufferSizeDetails(48000.0, 512);
    // The reported rate and block size are set first, then the instance is prepared with the same
    // values, before any block is processed.
    instance->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    bool finite = true;
    // 20 blocks of 512 samples at 48 kHz is about 213 ms. The note starts 17 samples into block 1
    // and is released at the start of block 10, so the attack, the held note and the early release
    // are all processed.
    for (int block = 0; block < 20; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 1)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 17);
        if (block == 10)
            midi.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
        // Each block starts from silence, since there is no input bus to fill the buffer.
        buffer.clear();
        instance->processBlock(buffer, midi);
        // Once any block fails, the short-circuit skips later scans, but the remaining blocks are
        // still processed.
        finite = finite && allFinite(buffer);
    }
    check(finite, "20 blocks with a note processed, all samples finite");
    instance->releaseResources();

    // The mono layout is accepted, a 5.1 output is refused.
    auto mono = instance->getBusesLayout();
    // Only a copy of the layout is changed and queried; the instance's own layout stays as it was.
    mono.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
    check(instance->checkBusesLayoutSupported(mono), "mono output accepted");
    auto surround = instance->getBusesLayout();
    surround.outputBuses.getReference(0) = juce::AudioChannelSet::create5point1();
    check(!instance->checkBusesLayoutSupported(surround), "5.1 output refused");

    // The plug-in is destroyed before the summary is printed, so problems during teardown come
    // before it.
    instance.reset();
    std::cout << (failures == 0 ? "all checks passed" : "checks failed") << std::endl;
    return failures == 0 ? 0 : 1;
}
