// The instrument's class, buses, notes, mono output and state, as a host sees them.

#include "Checks.h"

#include "FseqBulk.h"

#include <cmath>
#include <cstring>
#include <random>

namespace hostcheck
{
// Takes the first audio-module class whose sub-categories contain Instrument, checks its factory
// fields, then creates one instance to count its buses. Without such a class it returns 1 at once;
// otherwise it returns the failures recorded across every check so far.
int checkFactory(Host& host)
{
    const auto* entry = host.instrumentClass();
    check(entry != nullptr, "an audio module class with sub-categories Instrument|Synth");
    if (entry == nullptr)
        return 1;
    check(entry->subCategories == "Instrument|Synth", "sub-categories are Instrument|Synth, got "
                                                          + entry->subCategories);
    check(entry->name == "Morvane", "class name Morvane, got " + entry->name);
    check(entry->vendor == "Pellicor", "vendor Pellicor, got " + entry->vendor);
    // A prefix test: any version text that begins with 1.0.2 passes.
    check(entry->version.rfind("1.0.2", 0) == 0, "version 1.0.2, got " + entry->version);
    auto instance = host.create();
    check(instance != nullptr, "the instrument class creates and initialises");
    if (instance != nullptr)
    {
        // Bus counts as a host queries them: no audio input, one audio output and one event input.
        check(instance->component->getBusCount(Vst::kAudio, Vst::kInput) == 0, "no audio input");
        check(instance->component->getBusCount(Vst::kAudio, Vst::kOutput) == 1, "one output bus");
        check(instance->component->getBusCount(Vst::kEvent, Vst::kInput) == 1, "a MIDI input");
    }
    return failureCount();
}

// All three calls go to one instance in turn, so a refused 5.1 must still leave it able to take
// mono and then stereo.
int checkLayouts(Host& host)
{
    auto instance = host.create();
    check(instance != nullptr, "instance");
    if (instance == nullptr)
        return 1;
    check(!instance->setOutputArrangement(Vst::SpeakerArr::k51), "5.1 is refused");
    check(instance->setOutputArrangement(Vst::SpeakerArr::kMono), "mono is accepted");
    check(instance->setOutputArrangement(Vst::SpeakerArr::kStereo), "stereo is accepted");
    return failureCount();
}

// Notes on several channels, each on a fresh instance: silence exactly up to the note-on's
// sample offset, sound from there, and the pitch of the key.
int checkNotes(Host& host)
{
    struct Case
    {
        int channel;
        int key;
        int offset;
    };
    // Channels are 0-based here and the label adds 1. Offsets run from 0 to 509, so the onset is
    // also tested away from the block's start.
    const Case cases[] = {{0, 69, 0}, {5, 57, 137}, {9, 76, 311}, {15, 64, 509}};
    for (const auto& c : cases)
    {
        const std::string label = "channel " + std::to_string(c.channel + 1) + " key "
                                  + std::to_string(c.key);
        // Each case gets a fresh started instance, so one note's tail cannot reach the next case.
        auto instance = startedInstance(host, Vst::SpeakerArr::kStereo);
        check(instance != nullptr, label + ": instance");
        if (instance == nullptr)
            continue;

        Recording rec;
        // One dry block first so the effect parameters are in place before the note.
        renderBlocks(*instance, 1, rec, [](int, EventList&, ParameterChanges& changes) {
            dryEffects(changes);
        });
        // Drops the dry block, so index 0 of rec is the first sample of the block carrying the
        // note-on and the note's offset is its index.
        rec = {};
        // Only block 0 gets an event, and no note-off is ever sent, so the note sustains through
        // all 24 blocks.
        renderBlocks(*instance, 24, rec, [&c](int b, EventList& events, ParameterChanges&) {
            if (b == 0)
                events.noteOn(c.offset, c.channel, c.key, 0.8f);
        });

        bool silentBefore = true;
        // Both channels must be exactly zero, not merely quiet.
        for (int i = 0; i < c.offset; ++i)
            silentBefore = silentBefore && rec.left[static_cast<size_t>(i)] == 0.0f
                           && rec.right[static_cast<size_t>(i)] == 0.0f;
        check(silentBefore, label + ": silent before the note-on's sample offset");

        // Stays -1 if the whole recording is silent, which fails the onset check.
        int firstSound = -1;
        for (size_t i = 0; i < rec.left.size(); ++i)
            if (rec.left[i] != 0.0f || rec.right[i] != 0.0f)
            {
                firstSound = static_cast<int>(i);
                break;
            }
        // The sine starts at phase zero, so its first sample may be exactly zero.
        check(firstSound >= c.offset && firstSound <= c.offset + 2,
              label + ": sound starts at offset " + std::to_string(c.offset) + ", got "
                  + std::to_string(firstSound));

        // The window starts 2400 samples after the onset and runs for 7200 samples; for offset 137
        // that is samples 2537 to 9737.
        const size_t from = static_cast<size_t>(c.offset) + 2400; // past the attack
        const size_t to = from + 7200;
        // Equal temperament from key 69 at 440 Hz: key 57 gives 220 Hz and key 76 about 659.26 Hz.
        // A tolerance of 0.003 allows about ±1.98 Hz at 659.26 Hz.
        const double expected = 440.0 * std::pow(2.0, (c.key - 69) / 12.0);
        const double measured = measureFrequency(rec.left, from, to);
        check(std::fabs(measured / expected - 1.0) < 0.003,
              label + ": pitch " + std::to_string(measured) + " Hz, expected "
                  + std::to_string(expected));
        // The level is taken over the same window as the pitch.
        check(rms(rec.left, from, to) > 0.01, label + ": audible level");
    }
    return failureCount();
}

// The same notes through a mono bus give half the sum of the stereo channels.
int checkMono(Host& host)
{
    // Both instances get this same callback, so their events and parameter changes match block for
    // block.
    const auto perBlock = [](int b, EventList& events, ParameterChanges& changes) {
        if (b == 0)
        {
            changes.set("pan", 0.8); // pan right, so left and right differ
            // Reverb off for both renders.
            changes.set("rev_type", 0.0);
        }
        if (b == 1)
        {
            // Two notes on different channels and velocities. Only key 60 gets its note-off in
            // block 8, so key 67 still sounds to the end.
            events.noteOn(40, 2, 60, 0.9f);
            events.noteOn(300, 7, 67, 0.7f);
        }
        if (b == 8)
            events.noteOff(100, 2, 60);
    };
    auto stereo = startedInstance(host, Vst::SpeakerArr::kStereo);
    auto mono = startedInstance(host, Vst::SpeakerArr::kMono);
    check(stereo != nullptr && mono != nullptr, "stereo and mono instances");
    if (stereo == nullptr || mono == nullptr)
        return 1;
    Recording s, m;
    renderBlocks(*stereo, 16, s, perBlock);
    renderBlocks(*mono, 16, m, perBlock);
    // Recording::append fills right only from a second channel, so a mono render leaves it empty.
    check(m.right.empty(), "the mono bus has one channel");
    double worst = 0.0;
    double level = 0.0;
    bool differ = false;
    // Only the length both recordings share is compared.
    for (size_t i = 0; i < s.left.size() && i < m.left.size(); ++i)
    {
        const double half = 0.5 * s.left[i] + 0.5 * s.right[i];
        worst = std::max(worst, std::fabs(half - m.left[i]));
        level = std::max(level, std::fabs(half));
        // Proves the pan took effect, so the mono comparison is not trivially met by equal
        // channels.
        differ = differ || std::fabs(s.left[i] - s.right[i]) > 1e-4;
    }
    check(level > 0.01, "the notes sound");
    check(differ, "panned stereo channels differ");
    // The absolute tolerance of 1e-6 allows only float rounding between the two mixes.
    check(worst < 1e-6, "mono = (L + R) / 2, worst difference " + std::to_string(worst));
    return failureCount();
}

// An own sequence of 64 frames for the state, in the text form the state carries.
static std::string ownSequenceText()
{
    // Frame f has pitch 110 + 2f, so frame 63 has 236. The loop runs from frame 5 to frame 40.
    qarv::zoxt::Fseq fseq;
    fseq.name = "HostSeq";
    fseq.loopStart = 5;
    fseq.loopEnd = 40;
    fseq.loopMode = 1;
    fseq.note = 52;
    for (int f = 0; f < 64; ++f)
    {
        qarv::zoxt::FseqFrame frame;
        frame.pitch = 110.0f + 2.0f * static_cast<float>(f);
        for (int k = 0; k < 8; ++k)
        {
            frame.voicedFreq[k] = 300.0f * static_cast<float>(k + 1) + 10.0f * static_cast<float>(f);
            frame.unvoicedFreq[k] = 2000.0f + 100.0f * static_cast<float>(k);
            // Voiced levels are (3f + 11k) mod 100, so f = 10 and k = 2 give 52. Unvoiced levels
            // stay below 40.
            frame.voicedLevel[k] = static_cast<uint8_t>((f * 3 + k * 11) % 100);
            frame.unvoicedLevel[k] = static_cast<uint8_t>((f + k) % 40);
        }
        fseq.frames.push_back(frame);
    }
    // The state check below tests for the "HostSeq|" prefix to know this sequence came in.
    return std::string("HostSeq|") + base64(qarv::zoxt::encodeFseqBulk(fseq));
}

int checkState(Host& host)
{
    // Edits a saved state by hand, loads it, then moves the result to a second instance. It checks
    // that voice, sequence, attributes and all 62 parameters survive, and that both instances then
    // render the same audio.
    auto first = startedInstance(host, Vst::SpeakerArr::kStereo);
    check(first != nullptr, "first instance");
    if (first == nullptr)
        return 1;

    // Parameters set the way a host automates them.
    Recording ignored;
    // The changes go in block 0; block 1 runs with none.
    renderBlocks(*first, 2, ignored, [](int b, EventList&, ParameterChanges& changes) {
        if (b == 0)
        {
            changes.set("volume", 0.4);
            changes.set("voices", 0.5);
            changes.set("fseq", 1.0);
            changes.set("rev_type", 0.0);
            // The variation's modulation runs on across restarts; without it the output
            // depends only on what the state holds.
            changes.set("var_type", 0.0);
            changes.set("mono", 1.0);
        }
    });

    // A voice of our own and an own sequence, put in through a state block.
    std::string xml = stateXml(first->getState());
    // stateXml returns empty when the magic or header is missing.
    check(!xml.empty(), "the state block is binary XML");
    check(rootTag(xml).find(" voice=\"") != std::string::npos, "the state carries the voice");
    check(xml.find("Init Voice") != std::string::npos, "the default state gave the default voice");
    // replaceJsonNumber returns false when the key is absent, so these checks also prove the voice
    // carries both fields.
    check(replaceJsonNumber(xml, "algorithm", 17), "the voice has an algorithm");
    check(replaceJsonNumber(xml, "feedback", 5), "the voice has a feedback");
    const size_t nameAt = xml.find("Init Voice");
    check(nameAt != std::string::npos, "the default voice is named");
    if (nameAt != std::string::npos)
        xml.replace(nameAt, 10, "Host Voice");
    // Finds the end of the root start tag; when it ends in "/>", the attribute goes in before the
    // '/'.
    const size_t rootEnd = xml.find('>', xml.find("<Morvane"));
    const bool selfClosing = xml[rootEnd - 1] == '/';
    xml.insert(selfClosing ? rootEnd - 1 : rootEnd, " fseqData=\"" + ownSequenceText() + "\"");
    // The edited text is rewrapped with a fresh magic and length.
    check(first->setState(blockFromXml(xml)), "setState accepts the edited block");

    const auto saved = first->getState();
    const std::string savedXml = stateXml(saved);
    const std::string savedRoot = rootTag(savedXml);
    check(savedRoot.find("Host Voice") != std::string::npos, "the edited voice came in");
    check(attribute(savedRoot, "fseqData").rfind("HostSeq|", 0) == 0,
          "the own sequence came in: " + attribute(savedRoot, "fseqData").substr(0, 20));

    // startedInstance loads the default state, so the second instance must not yet show the edited
    // voice.
    auto second = startedInstance(host, Vst::SpeakerArr::kStereo);
    check(second != nullptr, "second instance");
    if (second == nullptr)
        return 1;
    const std::string before = rootTag(stateXml(second->getState()));
    check(before.find("Host Voice") == std::string::npos, "a new instance has its own voice");
    check(second->setState(saved), "setState on the second instance");
    const std::string restoredXml = stateXml(second->getState());
    const std::string restoredRoot = rootTag(restoredXml);

    // Values are compared as text, so any change in formatting counts as a change.
    const auto savedParams = paramValues(savedXml);
    const auto restoredParams = paramValues(restoredXml);
    check(savedParams.size() == 62, "62 parameters saved, got "
                                        + std::to_string(savedParams.size()));
    check(savedParams == restoredParams, "every parameter comes back");
    // The saved text must not be "0.75", showing the volume set in block 0 replaced it.
    check(savedParams.count("volume") == 1 && savedParams.at("volume") != "0.75",
          "the automated volume is in the state");
    for (const char* name : {"voice", "fseqData", "presetName", "program"})
        check(attribute(savedRoot, name) == attribute(restoredRoot, name),
              std::string("attribute ") + name + " comes back");

    // Both instances, freshly prepared, play the same note the same way: voice and sequence
    // reached the engine.
    check(first->restart() && second->restart(), "both instances restart");
    Recording a, b;
    // One note in block 0, at offset 10 on the fourth channel, key 62.
    const auto note = [](int blockIndex, EventList& events, ParameterChanges&) {
        if (blockIndex == 0)
            events.noteOn(10, 3, 62, 0.8f);
    };
    renderBlocks(*first, 12, a, note);
    renderBlocks(*second, 12, b, note);
    check(rms(a.left, 0, a.left.size()) > 0.001, "the restored voice sounds");
    // Counts the matching samples from the start and is reported on failure; it equals the length
    // when nothing differs.
    size_t firstDifference = 0;
    while (firstDifference < a.left.size() && firstDifference < b.left.size()
           && a.left[firstDifference] == b.left[firstDifference])
        ++firstDifference;
    // Requires exact sample equality on both channels.
    check(a.left == b.left && a.right == b.right,
          "both instances render the same audio; first difference at sample "
              + std::to_string(firstDifference));
    return failureCount();
}

// Blocks that are not ours change nothing.
int checkGarbage(Host& host)
{
    // Feeds foreign, broken and hostile blocks to setState and compares the state afterwards, byte
    // for byte, with the state taken before.
    auto instance = startedInstance(host, Vst::SpeakerArr::kStereo);
    check(instance != nullptr, "instance");
    if (instance == nullptr)
        return 1;
    Recording ignored;
    // The changes make the reference differ from the default state, so a block that resets the
    // instance would show up.
    renderBlocks(*instance, 1, ignored, [](int, EventList&, ParameterChanges& changes) {
        changes.set("volume", 0.3);
        changes.set("fseq_speed", 0.7);
    });
    const auto reference = instance->getState();

    // The fixed seed gives the same noise every run; each byte keeps the low 8 bits of a 32-bit
    // draw.
    std::mt19937 random(1234);
    std::vector<uint8_t> noise(3000);
    for (auto& byte : noise)
        byte = static_cast<uint8_t>(random());

    // A valid block cut to its first half, so its length field points past the end.
    std::vector<uint8_t> truncated(reference.begin(),
                                   reference.begin() + static_cast<long>(reference.size() / 2));
    // Bytes 4 to 7 hold the length field that stateXml reads, so this block claims no text.
    std::vector<uint8_t> zeroLength = reference;
    for (int i = 4; i < 8; ++i)
        zeroLength[static_cast<size_t>(i)] = 0;

    // The eight-byte block is the magic with a length of 4 and no text after it.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> blocks = {
        {"random bytes", noise},
        {"eight bytes", {'V', 'C', '2', '!', 4, 0, 0, 0}},
        {"another plug-in's XML", blockFromXml("<OtherSynth gain=\"1\"><PARAM id=\"volume\" "
                                               "value=\"0.1\"/></OtherSynth>")},
        {"not XML", blockFromXml("this is not xml at all")},
        {"truncated block", truncated},
        {"zero length field", zeroLength},
        // Deep enough to exhaust the stack of the thread that parses it, were it parsed.
        {"XML nested 30000 deep", blockFromXml("<Morvane>" + repeated("<a>", 30000)
                                               + repeated("</a>", 30000) + "</Morvane>")},
    };
    for (const auto& [label, block] : blocks)
    {
        // setState's result is ignored; only the state left afterwards is checked.
        instance->setState(block);
        check(instance->getState() == reference, label + " changes nothing");
    }
    return failureCount();
}

} // namespace hostcheck
