// Headless VST3 host test: loads the built instrument module through the plain VST3 interfaces
// and checks it the way a host drives it.
//
//   morvane_vst3host MODULE_PATH CHECK
//
// CHECK is one of: factory, layouts, notes, mono, state, garbage, programchange, restore,
// programedit. Exit code 0 on success.

#include "FseqBulk.h"
#include "ParamTable.h"
#include "Vst3Module.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using vst3host::EventList;
using vst3host::Instance;
using vst3host::ParameterChanges;

namespace
{
constexpr double testRate = 48000.0;
constexpr int blockSize = 512;

int failures = 0;

void check(bool condition, const std::string& what)
{
    if (!condition)
    {
        ++failures;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

struct Host
{
    explicit Host(const std::string& path) : module(path) {}

    const vst3host::ClassEntry* instrumentClass() const
    {
        for (const auto& entry : module.classes)
            if (entry.category == kVstAudioEffectClass
                && entry.subCategories.find("Instrument") != std::string::npos)
                return &entry;
        return nullptr;
    }

    std::unique_ptr<Instance> create()
    {
        const auto* entry = instrumentClass();
        if (entry == nullptr)
            return nullptr;
        auto instance = std::make_unique<Instance>(module, *entry, application);
        return instance->isValid() ? std::move(instance) : nullptr;
    }

    vst3host::Module module;
    vst3host::HostApplication application;
};

// Parameter changes that take the effects out of the signal, so what comes out is the voice.
void dryEffects(ParameterChanges& changes)
{
    changes.set("var_type", 0.0);
    changes.set("rev_type", 0.0);
    changes.set("ins_type", 0.0);
}

std::vector<uint8_t> defaultState();

// A processing instance reset to the default sound.
std::unique_ptr<Instance> startedInstance(Host& host, Vst::SpeakerArrangement arrangement)
{
    auto instance = host.create();
    if (instance == nullptr)
        return nullptr;
    check(instance->setState(defaultState()), "the default state is accepted");
    if (!instance->setOutputArrangement(arrangement) || !instance->start(testRate, blockSize))
        return nullptr;
    return instance;
}

// Renders blocks and appends channel 0 (and 1 when present) of each.
struct Recording
{
    std::vector<float> left, right;
};

void renderBlocks(Instance& instance, int numBlocks, Recording& out,
                  const std::function<void(int, EventList&, ParameterChanges&)>& perBlock = {})
{
    std::vector<std::vector<float>> channels;
    for (int b = 0; b < numBlocks; ++b)
    {
        EventList events;
        ParameterChanges changes;
        if (perBlock)
            perBlock(b, events, changes);
        check(instance.process(channels, blockSize, &events, &changes), "process returns ok");
        out.left.insert(out.left.end(), channels[0].begin(), channels[0].end());
        if (channels.size() > 1)
            out.right.insert(out.right.end(), channels[1].begin(), channels[1].end());
    }
}

// Frequency from the positive-going zero crossings over [from, to), interpolated between
// samples; accurate to a small fraction of a percent for a steady tone over many periods.
double measureFrequency(const std::vector<float>& x, size_t from, size_t to)
{
    double first = -1.0;
    double lastCrossing = -1.0;
    int count = 0;
    for (size_t i = from + 1; i < to && i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = static_cast<double>(i - 1)
                             + static_cast<double>(-x[i - 1]) / static_cast<double>(x[i] - x[i - 1]);
            if (first < 0.0)
                first = t;
            lastCrossing = t;
            ++count;
        }
    }
    if (count < 2)
        return 0.0;
    return (count - 1) * testRate / (lastCrossing - first);
}

double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

//==============================================================================
// The state block: "VC2!", length, XML text. Pulls out what the comparison needs.

std::string stateXml(const std::vector<uint8_t>& block)
{
    if (block.size() < 9 || std::memcmp(block.data(), "VC2!", 4) != 0)
        return {};
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<uint32_t>(block[static_cast<size_t>(4 + i)]) << (8 * i);
    const size_t available = block.size() - 8;
    return std::string(reinterpret_cast<const char*>(block.data()) + 8,
                       std::min<size_t>(length, available));
}

std::string attribute(const std::string& xmlText, const std::string& name, size_t from = 0)
{
    const std::string key = " " + name + "=\"";
    const size_t start = xmlText.find(key, from);
    if (start == std::string::npos)
        return {};
    const size_t valueStart = start + key.size();
    const size_t end = xmlText.find('"', valueStart);
    return end == std::string::npos ? std::string() : xmlText.substr(valueStart, end - valueStart);
}

// The root element's attributes only (the text up to its first '>').
std::string rootTag(const std::string& xmlText)
{
    const size_t start = xmlText.find("<Morvane");
    if (start == std::string::npos)
        return {};
    return xmlText.substr(start, xmlText.find('>', start) - start);
}

std::map<std::string, std::string> paramValues(const std::string& xmlText)
{
    std::map<std::string, std::string> values;
    size_t pos = 0;
    while ((pos = xmlText.find("<PARAM ", pos)) != std::string::npos)
    {
        const size_t end = xmlText.find("/>", pos);
        const std::string element = xmlText.substr(pos, end - pos);
        values[attribute(element, "id")] = attribute(element, "value");
        pos = end;
    }
    return values;
}

std::string repeated(const std::string& text, int count)
{
    std::string out;
    out.reserve(text.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

std::vector<uint8_t> blockFromXml(const std::string& text)
{
    std::vector<uint8_t> block{'V', 'C', '2', '!'};
    const auto length = static_cast<uint32_t>(text.size() + 1);
    for (int i = 0; i < 4; ++i)
        block.push_back(static_cast<uint8_t>((length >> (8 * i)) & 0xFF));
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(0);
    return block;
}

// A state that puts every parameter at its default, the default voice (an empty voice object
// keeps every default) and no sequence: a known sound whatever program the instance loaded.
std::vector<uint8_t> defaultState()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Morvane presetName=\"Init\" program=\"0\" voice=\"{}\">";
    for (const auto& row : qarv::zoxt::paramTable())
        xml += std::string("<PARAM id=\"") + row.id + "\" value=\"" + std::to_string(row.def)
               + "\"/>";
    xml += "</Morvane>";
    return blockFromXml(xml);
}

// Replaces the number after `key` (a JSON key inside the XML-escaped voice attribute).
bool replaceJsonNumber(std::string& text, const std::string& key, int value)
{
    const std::string pattern = "&quot;" + key + "&quot;:";
    size_t pos = text.find(pattern);
    if (pos == std::string::npos)
        return false;
    pos += pattern.size();
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    size_t end = pos;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) != 0
                                 || text[end] == '-'))
        ++end;
    text.replace(pos, end - pos, std::to_string(value));
    return true;
}

std::string base64(const std::vector<uint8_t>& bytes)
{
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const uint32_t a = bytes[i];
        const uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const uint32_t triple = (a << 16) | (b << 8) | c;
        out.push_back(alphabet[(triple >> 18) & 63]);
        out.push_back(alphabet[(triple >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? alphabet[(triple >> 6) & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? alphabet[triple & 63] : '=');
    }
    return out;
}

//==============================================================================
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
    check(entry->version.rfind("1.0.2", 0) == 0, "version 1.0.2, got " + entry->version);
    auto instance = host.create();
    check(instance != nullptr, "the instrument class creates and initialises");
    if (instance != nullptr)
    {
        check(instance->component->getBusCount(Vst::kAudio, Vst::kInput) == 0, "no audio input");
        check(instance->component->getBusCount(Vst::kAudio, Vst::kOutput) == 1, "one output bus");
        check(instance->component->getBusCount(Vst::kEvent, Vst::kInput) == 1, "a MIDI input");
    }
    return failures;
}

int checkLayouts(Host& host)
{
    auto instance = host.create();
    check(instance != nullptr, "instance");
    if (instance == nullptr)
        return 1;
    check(!instance->setOutputArrangement(Vst::SpeakerArr::k51), "5.1 is refused");
    check(instance->setOutputArrangement(Vst::SpeakerArr::kMono), "mono is accepted");
    check(instance->setOutputArrangement(Vst::SpeakerArr::kStereo), "stereo is accepted");
    return failures;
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
    const Case cases[] = {{0, 69, 0}, {5, 57, 137}, {9, 76, 311}, {15, 64, 509}};
    for (const auto& c : cases)
    {
        const std::string label = "channel " + std::to_string(c.channel + 1) + " key "
                                  + std::to_string(c.key);
        auto instance = startedInstance(host, Vst::SpeakerArr::kStereo);
        check(instance != nullptr, label + ": instance");
        if (instance == nullptr)
            continue;

        Recording rec;
        // One dry block first so the effect parameters are in place before the note.
        renderBlocks(*instance, 1, rec, [](int, EventList&, ParameterChanges& changes) {
            dryEffects(changes);
        });
        rec = {};
        renderBlocks(*instance, 24, rec, [&c](int b, EventList& events, ParameterChanges&) {
            if (b == 0)
                events.noteOn(c.offset, c.channel, c.key, 0.8f);
        });

        bool silentBefore = true;
        for (int i = 0; i < c.offset; ++i)
            silentBefore = silentBefore && rec.left[static_cast<size_t>(i)] == 0.0f
                           && rec.right[static_cast<size_t>(i)] == 0.0f;
        check(silentBefore, label + ": silent before the note-on's sample offset");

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

        const size_t from = static_cast<size_t>(c.offset) + 2400; // past the attack
        const size_t to = from + 7200;
        const double expected = 440.0 * std::pow(2.0, (c.key - 69) / 12.0);
        const double measured = measureFrequency(rec.left, from, to);
        check(std::fabs(measured / expected - 1.0) < 0.003,
              label + ": pitch " + std::to_string(measured) + " Hz, expected "
                  + std::to_string(expected));
        check(rms(rec.left, from, to) > 0.01, label + ": audible level");
    }
    return failures;
}

// The same notes through a mono bus give half the sum of the stereo channels.
int checkMono(Host& host)
{
    const auto perBlock = [](int b, EventList& events, ParameterChanges& changes) {
        if (b == 0)
        {
            changes.set("pan", 0.8); // pan right, so left and right differ
            changes.set("rev_type", 0.0);
        }
        if (b == 1)
        {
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
    check(m.right.empty(), "the mono bus has one channel");
    double worst = 0.0;
    double level = 0.0;
    bool differ = false;
    for (size_t i = 0; i < s.left.size() && i < m.left.size(); ++i)
    {
        const double half = 0.5 * s.left[i] + 0.5 * s.right[i];
        worst = std::max(worst, std::fabs(half - m.left[i]));
        level = std::max(level, std::fabs(half));
        differ = differ || std::fabs(s.left[i] - s.right[i]) > 1e-4;
    }
    check(level > 0.01, "the notes sound");
    check(differ, "panned stereo channels differ");
    check(worst < 1e-6, "mono = (L + R) / 2, worst difference " + std::to_string(worst));
    return failures;
}

// An own sequence of 64 frames for the state, in the text form the state carries.
std::string ownSequenceText()
{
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
            frame.voicedLevel[k] = static_cast<uint8_t>((f * 3 + k * 11) % 100);
            frame.unvoicedLevel[k] = static_cast<uint8_t>((f + k) % 40);
        }
        fseq.frames.push_back(frame);
    }
    return std::string("HostSeq|") + base64(qarv::zoxt::encodeFseqBulk(fseq));
}

int checkState(Host& host)
{
    auto first = startedInstance(host, Vst::SpeakerArr::kStereo);
    check(first != nullptr, "first instance");
    if (first == nullptr)
        return 1;

    // Parameters set the way a host automates them.
    Recording ignored;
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
    check(!xml.empty(), "the state block is binary XML");
    check(rootTag(xml).find(" voice=\"") != std::string::npos, "the state carries the voice");
    check(xml.find("Init Voice") != std::string::npos, "the default state gave the default voice");
    check(replaceJsonNumber(xml, "algorithm", 17), "the voice has an algorithm");
    check(replaceJsonNumber(xml, "feedback", 5), "the voice has a feedback");
    const size_t nameAt = xml.find("Init Voice");
    check(nameAt != std::string::npos, "the default voice is named");
    if (nameAt != std::string::npos)
        xml.replace(nameAt, 10, "Host Voice");
    const size_t rootEnd = xml.find('>', xml.find("<Morvane"));
    const bool selfClosing = xml[rootEnd - 1] == '/';
    xml.insert(selfClosing ? rootEnd - 1 : rootEnd, " fseqData=\"" + ownSequenceText() + "\"");
    check(first->setState(blockFromXml(xml)), "setState accepts the edited block");

    const auto saved = first->getState();
    const std::string savedXml = stateXml(saved);
    const std::string savedRoot = rootTag(savedXml);
    check(savedRoot.find("Host Voice") != std::string::npos, "the edited voice came in");
    check(attribute(savedRoot, "fseqData").rfind("HostSeq|", 0) == 0,
          "the own sequence came in: " + attribute(savedRoot, "fseqData").substr(0, 20));

    auto second = startedInstance(host, Vst::SpeakerArr::kStereo);
    check(second != nullptr, "second instance");
    if (second == nullptr)
        return 1;
    const std::string before = rootTag(stateXml(second->getState()));
    check(before.find("Host Voice") == std::string::npos, "a new instance has its own voice");
    check(second->setState(saved), "setState on the second instance");
    const std::string restoredXml = stateXml(second->getState());
    const std::string restoredRoot = rootTag(restoredXml);

    const auto savedParams = paramValues(savedXml);
    const auto restoredParams = paramValues(restoredXml);
    check(savedParams.size() == 62, "62 parameters saved, got "
                                        + std::to_string(savedParams.size()));
    check(savedParams == restoredParams, "every parameter comes back");
    check(savedParams.count("volume") == 1 && savedParams.at("volume") != "0.75",
          "the automated volume is in the state");
    for (const char* name : {"voice", "fseqData", "presetName", "program"})
        check(attribute(savedRoot, name) == attribute(restoredRoot, name),
              std::string("attribute ") + name + " comes back");

    // Both instances, freshly prepared, play the same note the same way: voice and sequence
    // reached the engine.
    check(first->restart() && second->restart(), "both instances restart");
    Recording a, b;
    const auto note = [](int blockIndex, EventList& events, ParameterChanges&) {
        if (blockIndex == 0)
            events.noteOn(10, 3, 62, 0.8f);
    };
    renderBlocks(*first, 12, a, note);
    renderBlocks(*second, 12, b, note);
    check(rms(a.left, 0, a.left.size()) > 0.001, "the restored voice sounds");
    size_t firstDifference = 0;
    while (firstDifference < a.left.size() && firstDifference < b.left.size()
           && a.left[firstDifference] == b.left[firstDifference])
        ++firstDifference;
    check(a.left == b.left && a.right == b.right,
          "both instances render the same audio; first difference at sample "
              + std::to_string(firstDifference));
    return failures;
}

// Blocks that are not ours change nothing.
int checkGarbage(Host& host)
{
    auto instance = startedInstance(host, Vst::SpeakerArr::kStereo);
    check(instance != nullptr, "instance");
    if (instance == nullptr)
        return 1;
    Recording ignored;
    renderBlocks(*instance, 1, ignored, [](int, EventList&, ParameterChanges& changes) {
        changes.set("volume", 0.3);
        changes.set("fseq_speed", 0.7);
    });
    const auto reference = instance->getState();

    std::mt19937 random(1234);
    std::vector<uint8_t> noise(3000);
    for (auto& byte : noise)
        byte = static_cast<uint8_t>(random());

    std::vector<uint8_t> truncated(reference.begin(),
                                   reference.begin() + static_cast<long>(reference.size() / 2));
    std::vector<uint8_t> zeroLength = reference;
    for (int i = 4; i < 8; ++i)
        zeroLength[static_cast<size_t>(i)] = 0;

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
        instance->setState(block);
        check(instance->getState() == reference, label + " changes nothing");
    }
    return failures;
}
// A host changes the program through the edit controller's Program parameter from a thread of
// its own (not the plug-in's message thread) and saves a state right after, with no audio block
// in between: by then the controller and the host show the new preset's values, and the state
// restores into a second instance with the same values.
int checkProgramChange(Host& host)
{
    auto first = startedInstance(host, Vst::SpeakerArr::kStereo);
    auto second = startedInstance(host, Vst::SpeakerArr::kStereo);
    check(first != nullptr && second != nullptr, "two instances");
    if (first == nullptr || second == nullptr)
        return 1;
    vst3host::Controller controller(host.module, *first, host.application);
    vst3host::Controller secondController(host.module, *second, host.application);
    check(controller.isValid() && secondController.isValid(), "both edit controllers");
    if (!controller.isValid() || !secondController.isValid())
        return 1;

    const auto infos = controller.parameters();
    const Vst::ParameterInfo* program = nullptr;
    for (const auto& info : infos)
        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            program = &info;
    check(program != nullptr && program->stepCount == 31, "a Program parameter over 32 programs");
    if (program == nullptr || program->stepCount < 1)
        return 1;

    std::map<Vst::ParamID, double> before;
    for (const auto& info : infos)
        before[info.id] = controller.controller->getParamNormalized(info.id);

    // Program 4, "Vowel Choir", changes many parameters from their defaults.
    const Vst::ParamID programId = program->id;
    const double chosen = 4.0 / program->stepCount;
    std::thread hostThread(
        [&controller, programId, chosen] { controller.controller->setParamNormalized(programId, chosen); });
    hostThread.join();

    const auto saved = first->getState();
    // Before the save the plug-in tells the host the loaded values from its message thread;
    // when that thread cannot answer in time (a busy machine), the next block's output changes
    // carry them instead, which the host passes on to the edit controller. Either way the host
    // knows them once it has run a block.
    std::map<Vst::ParamID, double> reported;
    {
        vst3host::ParameterChanges out;
        std::vector<std::vector<float>> channels;
        check(first->process(channels, blockSize, nullptr, nullptr, &out), "process returns ok");
        for (const auto& queue : out.queues)
        {
            reported[queue->id] = queue->value;
            controller.controller->setParamNormalized(queue->id, queue->value);
        }
    }
    check(attribute(rootTag(stateXml(saved)), "presetName") == "Vowel Choir",
          "the program change loaded Vowel Choir");
    check(second->setState(saved), "the second instance takes the state");
    secondController.syncFromComponent();

    // The values to expect are the ones the second instance restored from the saved state,
    // found without anything the host was told.
    std::map<Vst::ParamID, double> restored, edits;
    for (const auto& info : infos)
    {
        restored[info.id] = secondController.controller->getParamNormalized(info.id);
        if (double edited = 0.0; controller.handler.lastEdit(info.id, edited))
            edits[info.id] = edited;
    }
    // Every value the host was told, through performEdit or an output change, is the restored
    // one, so its copy is right whichever came last; and every parameter the program change
    // moved reached it one way or the other. The host set the Program parameter itself.
    const auto toldWrongly = [&](const std::map<Vst::ParamID, double>& performedEdits,
                                 const std::map<Vst::ParamID, double>& outputChanges) {
        std::vector<std::string> problems;
        for (const auto& info : infos)
        {
            if (info.id == programId)
                continue;
            const double expected = restored[info.id];
            const std::string name = "parameter " + std::to_string(info.id) + ": ";
            const auto edited = performedEdits.find(info.id);
            const auto output = outputChanges.find(info.id);
            if (edited != performedEdits.end() && std::fabs(edited->second - expected) >= 1e-6)
                problems.push_back(name + "performEdit told the host "
                                   + std::to_string(edited->second) + ", the restored instance has "
                                   + std::to_string(expected));
            if (output != outputChanges.end() && std::fabs(output->second - expected) >= 1e-6)
                problems.push_back(name + "the output changes told the host "
                                   + std::to_string(output->second)
                                   + ", the restored instance has " + std::to_string(expected));
            if (edited == performedEdits.end() && output == outputChanges.end()
                && std::fabs(expected - before[info.id]) > 1e-6)
                problems.push_back(name + "moved to " + std::to_string(expected)
                                   + ", the host was not told");
        }
        return problems;
    };
    for (const auto& problem : toldWrongly(edits, reported))
        check(false, problem);

    int changed = 0;
    Vst::ParamID firstChanged = programId;
    for (const auto& info : infos)
    {
        const double shown = controller.controller->getParamNormalized(info.id);
        check(std::fabs(shown - restored[info.id]) < 1e-6,
              "parameter " + std::to_string(info.id) + ": the controller shows "
                  + std::to_string(shown) + ", the restored instance "
                  + std::to_string(restored[info.id]));
        if (info.id != programId && std::fabs(restored[info.id] - before[info.id]) > 1e-6)
            if (++changed == 1)
                firstChanged = info.id;
    }
    check(changed >= 10, "the preset changed the parameters the host sees, "
                             + std::to_string(changed) + " of them");

    // The comparison sees a wrong value: a moved parameter that reached the host only through
    // the output changes, one carrying a value a quarter off, passed on to the controller as
    // the host does.
    if (firstChanged != programId)
    {
        auto editsOfOthers = edits;
        editsOfOthers.erase(firstChanged);
        auto wrong = reported;
        const double right = restored[firstChanged];
        wrong[firstChanged] = right < 0.5 ? right + 0.25 : right - 0.25;
        controller.controller->setParamNormalized(firstChanged, wrong[firstChanged]);
        const std::string expectedProblem = "parameter " + std::to_string(firstChanged)
                                            + ": the output changes told the host "
                                            + std::to_string(wrong[firstChanged]) + ",";
        bool noticed = false;
        for (const auto& problem : toldWrongly(editsOfOthers, wrong))
            noticed = noticed || problem.rfind(expectedProblem, 0) == 0;
        check(noticed, "the comparison notices the wrong value "
                           + std::to_string(wrong[firstChanged])
                           + " in the output change of parameter "
                           + std::to_string(firstChanged));
        controller.controller->setParamNormalized(firstChanged, right);
    }
    check(std::fabs(controller.controller->getParamNormalized(programId) - chosen) < 1e-6,
          "the Program parameter shows the new program");
    return failures;
}

// One block whose input changes are the values waiting to be sent (none wait afterwards); its
// audio goes to channels and its output changes to out.
void processSending(Instance& instance, std::map<Vst::ParamID, double>& toSend, EventList* events,
                    std::vector<std::vector<float>>& channels, ParameterChanges& out)
{
    ParameterChanges in;
    for (const auto& [id, value] : toSend)
        in.set(id, value);
    toSend.clear();
    check(instance.process(channels, blockSize, events, &in, &out), "process returns ok");
}

// One instance with its edit controller, driven the way hosts drive them: a change the host
// makes goes to the controller at once and to the processor with the next block; a
// performEdit the controller makes on another thread is taken in only when the host's own
// thread gets to it, and is sent to the processor too; a block's output changes are passed on
// to the controller; a restored state is handed to the component and then the controller, and
// what the host still has to send takes the values the controller shows then.
struct HostedInstance
{
    std::unique_ptr<Instance> instance;
    std::unique_ptr<vst3host::Controller> controller;
    std::vector<Vst::ParameterInfo> infos; // the parameters a host automates, but bypass
    std::map<Vst::ParamID, double> toSend; // goes to the processor with the next block

    bool isValid() const
    {
        return instance != nullptr && controller != nullptr && controller->isValid();
    }

    double shown(Vst::ParamID id) const { return controller->controller->getParamNormalized(id); }
    // In the parameter's own units: for the Program parameter, the program number.
    double shownPlain(Vst::ParamID id) const
    {
        return controller->controller->normalizedParamToPlain(id, shown(id));
    }

    void set(Vst::ParamID id, double value)
    {
        controller->controller->setParamNormalized(id, value);
        toSend[id] = value;
    }

    void takeInEditsFromOtherThreads()
    {
        for (const auto& [id, value] : controller->handler.takeEditsFromOtherThreads())
            toSend[id] = value;
    }

    // The host's own thread gets to what the controller told it during the save right after.
    std::vector<uint8_t> save()
    {
        auto state = instance->getState();
        takeInEditsFromOtherThreads();
        return state;
    }

    void restore(const std::vector<uint8_t>& state)
    {
        check(instance->setState(state), "the component takes the saved state");
        vst3host::MemoryStream stream(state);
        controller->controller->setComponentState(&stream);
        for (auto& [id, value] : toSend)
            value = shown(id);
    }

    void block()
    {
        takeInEditsFromOtherThreads();
        std::vector<std::vector<float>> channels;
        ParameterChanges out;
        processSending(*instance, toSend, nullptr, channels, out);
        for (const auto& queue : out.queues)
            controller->controller->setParamNormalized(queue->id, queue->value);
    }
};

std::string title(const Vst::ParameterInfo& info)
{
    std::string text;
    for (int i = 0; i < 128 && info.title[i] != 0; ++i)
        text.push_back(static_cast<char>(info.title[i]));
    return text;
}

HostedInstance hostedInstance(Host& host)
{
    HostedInstance hosted;
    hosted.instance = startedInstance(host, Vst::SpeakerArr::kStereo);
    if (hosted.instance == nullptr)
        return hosted;
    hosted.controller =
        std::make_unique<vst3host::Controller>(host.module, *hosted.instance, host.application);
    if (hosted.controller->isValid())
        for (const auto& info : hosted.controller->parameters())
            if ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0
                && (info.flags & Vst::ParameterInfo::kIsBypass) == 0)
                hosted.infos.push_back(info);
    return hosted;
}

// A saved state restores every parameter after the host has set random values on all of them,
// the Program parameter among them (whose change loads a preset). Either the host restores
// straight after setting them, or a block takes them to the processor first (the Program
// change then also reaches the processor and comes back through the controller). After the
// restore the host takes in what the controller told it meanwhile and runs a block; then the
// controller shows, and a state saved now holds, every saved value.
int checkRestoreAfterRandomValues(Host& host)
{
    struct Case
    {
        const char* label;
        bool blockBeforeRestore;
        unsigned seed;
    };
    const Case cases[] = {{"restored straight away", false, 11u},
                          {"restored after a block took the values", true, 12u}};
    for (const auto& c : cases)
    {
        const std::string label = c.label;
        auto hosted = hostedInstance(host);
        check(hosted.isValid(), label + ": instance and edit controller");
        if (!hosted.isValid())
            continue;
        const Vst::ParameterInfo* program = nullptr;
        for (const auto& info : hosted.infos)
            if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                program = &info;
        check(program != nullptr && program->stepCount == 31, label + ": a Program parameter");
        if (program == nullptr || program->stepCount != 31)
            continue;
        // The middle of program k's share of the parameter: k both ways the framework maps it.
        const auto programValue = [](int k) { return (k + 0.5) / 32.0; };

        // The state to come back to: program 4, "Vowel Choir", with some values of the host's.
        hosted.set(program->id, programValue(4));
        hosted.block();
        hosted.set(vst3host::vstParamId("volume"), 0.3);
        hosted.set(vst3host::vstParamId("rev_send"), 0.9);
        hosted.set(vst3host::vstParamId("fseq_speed"), 0.2);
        hosted.block();
        const auto saved = hosted.save();
        const std::string savedXml = stateXml(saved);
        check(attribute(rootTag(savedXml), "presetName") == "Vowel Choir",
              label + ": the saved state holds Vowel Choir, got "
                  + attribute(rootTag(savedXml), "presetName"));
        std::map<Vst::ParamID, double> savedShown;
        for (const auto& info : hosted.infos)
            savedShown[info.id] = hosted.shownPlain(info.id);

        std::mt19937 random(c.seed);
        std::uniform_real_distribution<double> anyValue(0.0, 1.0);
        for (const auto& info : hosted.infos)
            hosted.set(info.id, info.id == program->id
                                    ? programValue(5 + static_cast<int>(random() % 27))
                                    : anyValue(random));
        if (c.blockBeforeRestore)
            hosted.block();
        hosted.restore(saved);
        hosted.block();

        const std::string afterXml = stateXml(hosted.save());
        const auto savedParams = paramValues(savedXml);
        const auto afterParams = paramValues(afterXml);
        check(savedParams.size() == 62, label + ": 62 parameters saved");
        for (const auto& [id, value] : savedParams)
        {
            const auto found = afterParams.find(id);
            const std::string now = found == afterParams.end() ? "nothing" : found->second;
            check(now == value, label + ": " + id + " saved as " + value + ", now " + now);
        }
        for (const char* name : {"presetName", "program"})
            check(attribute(rootTag(afterXml), name) == attribute(rootTag(savedXml), name),
                  label + ": attribute " + name + " comes back");
        for (const auto& info : hosted.infos)
            check(std::fabs(hosted.shownPlain(info.id) - savedShown[info.id]) < 1e-6,
                  label + ": the controller showed " + title(info) + " as "
                      + std::to_string(savedShown[info.id]) + " when saved, now "
                      + std::to_string(hosted.shownPlain(info.id)));
    }
    return failures;
}

// A host that keeps its own copy of every value, as Ardour does. Its edits go into its copy
// and to the plug-in through the edit controller, the next block's input changes, or both; the
// plug-in's output changes and the edits its controller makes from another thread overwrite
// the copy; and whenever the host reads its parameters (before every save, for one) it pushes
// its copy into the edit controller wherever the controller shows another value.
struct CopyKeepingHost
{
    std::unique_ptr<Instance> instance;
    std::unique_ptr<vst3host::Controller> controller;
    std::map<Vst::ParamID, double> copy;   // the host's own value of every parameter
    std::map<Vst::ParamID, double> toSend; // goes to the processor with the next block
    Vst::ParamID programId = 0;
    int programSteps = 0;

    double shown(Vst::ParamID id) const { return controller->controller->getParamNormalized(id); }

    void setThroughController(Vst::ParamID id, double value)
    {
        copy[id] = value;
        controller->controller->setParamNormalized(id, value);
    }

    void setThroughNextBlock(Vst::ParamID id, double value)
    {
        copy[id] = value;
        toSend[id] = value;
    }

    void takeInEditsFromOtherThreads()
    {
        for (const auto& [id, value] : controller->handler.takeEditsFromOtherThreads())
            setThroughNextBlock(id, value);
    }

    // Appends the block's audio to played when given.
    void block(EventList* events = nullptr, Recording* played = nullptr)
    {
        takeInEditsFromOtherThreads();
        std::vector<std::vector<float>> channels;
        ParameterChanges out;
        processSending(*instance, toSend, events, channels, out);
        for (const auto& queue : out.queues)
            copy[queue->id] = queue->value;
        if (played != nullptr)
        {
            played->left.insert(played->left.end(), channels[0].begin(), channels[0].end());
            played->right.insert(played->right.end(), channels[1].begin(), channels[1].end());
        }
    }

    void readParameters()
    {
        for (const auto& [id, value] : copy)
            if (shown(id) != value)
                controller->controller->setParamNormalized(id, value);
    }

    std::vector<uint8_t> save()
    {
        readParameters();
        auto state = instance->getState();
        takeInEditsFromOtherThreads();
        return state;
    }

    // The program the Program parameter names name, or -1.
    int findProgram(const std::string& name) const
    {
        for (int k = 0; k <= programSteps; ++k)
        {
            Vst::String128 text{};
            if (controller->controller->getParamStringByValue(programId, programValue(k), text)
                != kResultOk)
                continue;
            std::string ascii;
            for (int i = 0; i < 128 && text[i] != 0; ++i)
                ascii.push_back(static_cast<char>(text[i]));
            if (ascii == name)
                return k;
        }
        return -1;
    }

    // The middle of program k's share of the Program parameter: k both ways the framework
    // maps it.
    double programValue(int k) const { return (k + 0.5) / (programSteps + 1); }
};

CopyKeepingHost copyKeepingHost(Host& host)
{
    CopyKeepingHost hosted;
    hosted.instance = startedInstance(host, Vst::SpeakerArr::kStereo);
    if (hosted.instance == nullptr)
        return hosted;
    hosted.controller =
        std::make_unique<vst3host::Controller>(host.module, *hosted.instance, host.application);
    if (!hosted.controller->isValid())
        return hosted;
    for (const auto& info : hosted.controller->parameters())
    {
        hosted.copy[info.id] = hosted.shown(info.id);
        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
        {
            hosted.programId = info.id;
            hosted.programSteps = info.stepCount;
        }
    }
    return hosted;
}

// The plain value a state holds for parameter id, or NaN.
double savedValue(const std::vector<uint8_t>& state, const std::string& id)
{
    const auto values = paramValues(stateXml(state));
    const auto found = values.find(id);
    return found == values.end() || found->second.empty() ? std::nan("")
                                                          : std::stod(found->second);
}

// The host changes the program on its own thread and edits one parameter at once: through the
// edit controller or the next block's input changes or both, before the next block, or through
// the controller after it. It runs the block, taking the block's output changes into its copy,
// and saves. The edit is what the host's copy and the controller show and what the state holds;
// a further block and save keep it, and the instance plays it: a note sounds as on an instance
// given the saved preset and the edit by the host alone.
int checkEditAfterProgramChange(Host& host)
{
    enum class Route
    {
        controller,
        nextBlock,
        both,
        controllerAfterBlock
    };
    struct Parameter
    {
        const char* id;
        const char* program;
        double before; // the host's value before the program change
        double edit;   // normalised
        double editPlain;
        double halfStep;      // normalised
        const char* presetId; // a value of the preset's own that must hold after the edit
        double presetPlain;
    };
    const Parameter cutoff{"cutoff", "Breath Flute", 0.8, 0.1, -51.0, 0.5 / 127.0, "volume", 0.82};
    const Parameter reverb{"rev_type", "Init Formant", 3.0 / 7.0, 0.0, 0.0, 0.5 / 7.0,
                           "rev_send", 0.1};
    struct Case
    {
        const char* label;
        Parameter parameter;
        Route route;
    };
    const Case cases[] = {
        {"Cutoff through the controller", cutoff, Route::controller},
        {"Cutoff through the next block", cutoff, Route::nextBlock},
        {"Cutoff through both", cutoff, Route::both},
        {"Cutoff through the controller after the block", cutoff, Route::controllerAfterBlock},
        {"Reverb No Effect through the controller", reverb, Route::controller},
        {"Reverb No Effect through the next block", reverb, Route::nextBlock},
        {"Reverb No Effect through both", reverb, Route::both},
        {"Reverb No Effect through the controller after the block", reverb,
         Route::controllerAfterBlock},
    };
    for (const auto& c : cases)
    {
        const std::string label = c.label;
        const auto& p = c.parameter;
        auto hosted = copyKeepingHost(host);
        check(hosted.instance != nullptr && hosted.controller != nullptr
                  && hosted.controller->isValid() && hosted.programSteps == 31,
              label + ": instance, edit controller and a Program parameter over 32 programs");
        if (hosted.instance == nullptr || hosted.programSteps != 31)
            continue;
        const int program = hosted.findProgram(p.program);
        check(program >= 0, label + ": a program named " + p.program);
        if (program < 0)
            continue;
        const Vst::ParamID id = vst3host::vstParamId(p.id);

        // A value of the host's own first, neither the preset's nor the edit.
        hosted.setThroughController(id, p.before);
        hosted.setThroughNextBlock(id, p.before);
        hosted.block();

        hosted.setThroughController(hosted.programId, hosted.programValue(program));
        if (c.route == Route::controllerAfterBlock)
            hosted.block();
        if (c.route != Route::nextBlock)
            hosted.setThroughController(id, p.edit);
        if (c.route == Route::nextBlock || c.route == Route::both)
            hosted.setThroughNextBlock(id, p.edit);
        hosted.block();

        const auto saved = hosted.save();
        check(attribute(rootTag(stateXml(saved)), "presetName") == p.program,
              label + ": the state holds the program " + p.program);
        check(std::fabs(savedValue(saved, p.presetId) - p.presetPlain) < 1e-4,
              label + ": the preset's " + p.presetId + " is saved as "
                  + std::to_string(savedValue(saved, p.presetId)));
        const auto holdsEdit = [&](const std::vector<uint8_t>& state, const std::string& when) {
            check(std::fabs(savedValue(state, p.id) - p.editPlain) < 1e-4,
                  label + ", " + when + ": " + p.id + " saved as "
                      + std::to_string(savedValue(state, p.id)) + ", edited to "
                      + std::to_string(p.editPlain));
            // The plug-in rounds the edit to the parameter's step and may say so.
            check(std::fabs(hosted.copy[id] - p.edit) < p.halfStep
                      && std::fabs(hosted.shown(id) - p.edit) < p.halfStep,
                  label + ", " + when + ": the host's copy shows " + std::to_string(hosted.copy[id])
                      + ", the controller " + std::to_string(hosted.shown(id)) + ", edited to "
                      + std::to_string(p.edit));
        };
        holdsEdit(saved, "first save");
        hosted.block();
        holdsEdit(hosted.save(), "after one more block");

        // What the instance plays: the same note as on an instance that took the saved state
        // and got the edit from the host alone. The effects but the one under test are taken
        // out of both, as their modulation runs on across restarts.
        std::vector<Vst::ParamID> otherEffects;
        for (const char* effect : {"var_type", "ins_type", "rev_type"})
            if (std::strcmp(effect, p.id) != 0)
                otherEffects.push_back(vst3host::vstParamId(effect));
        auto reference = startedInstance(host, Vst::SpeakerArr::kStereo);
        check(reference != nullptr && reference->setState(saved),
              label + ": a second instance takes the saved state");
        if (reference == nullptr)
            continue;
        Recording ignored;
        renderBlocks(*reference, 1, ignored, [&](int, EventList&, ParameterChanges& changes) {
            changes.set(id, p.edit);
            for (const auto effect : otherEffects)
                changes.set(effect, 0.0);
        });
        for (const auto effect : otherEffects)
        {
            hosted.setThroughController(effect, 0.0);
            hosted.setThroughNextBlock(effect, 0.0);
        }
        hosted.block();
        check(hosted.instance->restart() && reference->restart(), label + ": both restart");
        Recording played, expected;
        constexpr int noteBlocks = 12;
        for (int b = 0; b < noteBlocks; ++b)
        {
            EventList events;
            if (b == 0)
                events.noteOn(10, 0, 62, 0.8f);
            hosted.block(&events, &played);
        }
        renderBlocks(*reference, noteBlocks, expected,
                     [](int b, EventList& events, ParameterChanges&) {
                         if (b == 0)
                             events.noteOn(10, 0, 62, 0.8f);
                     });
        check(rms(expected.left, 0, expected.left.size()) > 0.001, label + ": the note sounds");
        size_t firstDifference = 0;
        while (firstDifference < played.left.size() && firstDifference < expected.left.size()
               && played.left[firstDifference] == expected.left[firstDifference])
            ++firstDifference;
        check(played.left == expected.left && played.right == expected.right,
              label + ": the instance plays the saved preset with the edit; first difference at "
                      "sample " + std::to_string(firstDifference));
    }
    return failures;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::printf("usage: %s MODULE_PATH "
                    "factory|layouts|notes|mono|state|garbage|programchange|restore|programedit\n",
                    argv[0]);
        return 2;
    }
    Host host(argv[1]);
    if (!host.module.isLoaded())
    {
        std::printf("FAILED: %s\n", host.module.error().c_str());
        return 1;
    }

    const std::string which = argv[2];
    const std::map<std::string, int (*)(Host&)> checks = {
        {"factory", checkFactory}, {"layouts", checkLayouts}, {"notes", checkNotes},
        {"mono", checkMono},       {"state", checkState},     {"garbage", checkGarbage},
        {"programchange", checkProgramChange}, {"restore", checkRestoreAfterRandomValues},
        {"programedit", checkEditAfterProgramChange},
    };
    const auto found = checks.find(which);
    if (found == checks.end())
    {
        std::printf("unknown check %s\n", which.c_str());
        return 2;
    }
    found->second(host);
    std::printf("%s: %s\n", which.c_str(), failures == 0 ? "passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
