// Renders the part at 48 kHz with 1, 8, 16 and 32 held voices of several voices and prints how
// many times faster than real time it runs on one core (thread CPU time, so a busy machine
// inflates the figures less than wall-clock time would), and the engine's cost in ns per
// operator-sample (one operator in use, one voice, one sample).
//
// The cases:
//   default     the default voice (one sine carrier);
//   worst       every voiced operator in a two-grain form, all carriers, every noise band on,
//               the four-pole low-pass driven;
//   true-worst  as worst, but in algorithm 12 (operator 5 feeding back into operator 3, so
//               the loop spans operators), a Formant Sequence playing into half of the
//               operators, LFO 1 modulating pitch, amplitude and the filter;
//   preset      the heaviest factory preset ("High Choir") with its sequence and settings,
//               read from the resource folder of the source tree.
//
// Usage: morvane_part_bench [seconds-per-case] [case] [voices] [block] [lanes]
// With a case name only that case runs (for profiling), at 32 voices unless given; lanes 1
// renders voice by voice, 4 or 8 forces that lane width.

#include "FlushToZero.h"
#include "FseqText.h"
#include "JsonText.h"
#include "ParamSnapshot.h"
#include "ParamTable.h"
#include "Part.h"
#include "VoiceJson.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

using namespace qarv::zoxt;

namespace
{

constexpr double sampleRate = 48000.0;

// CPU time of this thread: other processes on a busy machine do not count against the engine.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct BenchCase
{
    std::string name;
    VoiceData voice;
    Fseq fseq;
    PartParams params;
    FxParams fx;
    bool useFseq = false;
};

// The snapshot records as the processor would fill them from the parameters' defaults.
void defaultSnapshot(PartParams& params, FxParams& fx, float& outputGain,
                     const std::vector<std::pair<std::string, float>>& overrides)
{
    const auto& table = paramTable();
    std::vector<std::unique_ptr<std::atomic<float>>> storage;
    std::vector<std::atomic<float>*> raw;
    for (const ParamSpec& spec : table)
    {
        storage.push_back(std::make_unique<std::atomic<float>>(spec.def));
        raw.push_back(storage.back().get());
    }
    for (const auto& [id, value] : overrides)
    {
        const int index = paramIndex(id.c_str());
        if (index >= 0)
            raw[static_cast<size_t>(index)]->store(value);
    }
    ParamReader reader(raw);
    reader.snapshotParams(params, fx, outputGain);
}

BenchCase worstCase()
{
    BenchCase c;
    c.name = "worst";
    VoiceData& v = c.voice;
    v.algorithm = 0; // eight carriers: nothing can be skipped
    v.feedback = 5;
    v.filterType = 0; // LPF24
    v.inputGain = 12; // drive into the filter's soft clip
    v.cutoff = 90;
    v.resonance = 40;
    for (int i = 0; i < 8; ++i)
    {
        v.ops[i].form = 1; // all1: two overlapping grains all the time
        v.ops[i].level = 90;
        v.ops[i].coarse = i + 1;
        v.ops[i].skirt = 3;
        v.nops[i].level = 90;
        v.nops[i].coarse = 20 + i;
        v.nops[i].bandwidth = 40;
        v.nops[i].resonance = 5;
    }
    c.params.voices = 32;
    c.params.filter = true;
    c.fx.varType = 0;
    return c;
}

BenchCase trueWorstCase()
{
    BenchCase c = worstCase();
    c.name = "true-worst";
    VoiceData& v = c.voice;
    v.algorithm = 11; // algorithm 12: 5 > 3 feedback across operators
    v.feedback = 7;
    v.lfo1Wave = 4;
    v.lfo1Speed = 70;
    v.lfo1Pmd = 40;
    v.lfo1Amd = 40;
    v.lfo1Fmd = 40;
    v.lfo1FilterDepth = 40;
    for (int i = 0; i < 8; ++i)
    {
        v.ops[i].pitchMod = 4;
        v.ops[i].ampMod = 3;
        v.ops[i].fseq = i % 2 == 0;
        v.ops[i].fseqTrack = i;
        v.nops[i].ampMod = 2;
        v.nops[i].freqMod = 3;
        v.nops[i].fseq = i % 2 == 1;
    }
    // A sequence whose formants glide all the time, looping while the key is held.
    c.fseq.frames.resize(256);
    for (size_t f = 0; f < c.fseq.frames.size(); ++f)
    {
        FseqFrame& frame = c.fseq.frames[f];
        const float t = static_cast<float>(f) / 256.0f;
        frame.pitch = 110.0f + 40.0f * std::sin(6.2831853f * t);
        for (int k = 0; k < 8; ++k)
        {
            frame.voicedFreq[k] = 300.0f * static_cast<float>(k + 1) *
                                  (1.0f + 0.3f * std::sin(6.2831853f * (t + 0.1f * k)));
            frame.unvoicedFreq[k] = 1500.0f + 700.0f * static_cast<float>(k) *
                                                  (1.0f + 0.2f * std::cos(6.2831853f * t));
            frame.voicedLevel[k] = static_cast<uint8_t>(100 + (f + static_cast<size_t>(k)) % 27);
            frame.unvoicedLevel[k] = static_cast<uint8_t>(90 + (f * 3 + static_cast<size_t>(k)) % 37);
        }
    }
    c.fseq.loopStart = 0;
    c.fseq.loopEnd = 255;
    c.fseq.loopMode = 0;
    c.params.fseq = true;
    c.params.fseqSmooth = true;
    c.useFseq = true;
    return c;
}

// The factory preset named "High Choir" with its sequence, from the resource folder.
bool presetCase(BenchCase& c)
{
    const juce::File folder(MORVANE_RESOURCE_DIR);
    juce::var preset;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "p*.json"))
    {
        const juce::var json = parseJsonText(file.loadFileAsString());
        if (json.getProperty("name", "").toString() == "High Choir")
            preset = json;
    }
    if (!preset.isObject())
        return false;
    c.name = "preset";
    c.voice = voiceFromJson(preset.getProperty("voice", {}));

    std::vector<std::pair<std::string, float>> overrides;
    if (auto* params = preset.getProperty("params", {}).getDynamicObject())
        for (const auto& p : params->getProperties())
            overrides.emplace_back(p.name.toString().toStdString(), static_cast<float>(p.value));
    float outputGain = 1.0f;
    defaultSnapshot(c.params, c.fx, outputGain, overrides);
    c.params.voices = 32; // every voice sounds, whatever the preset's own limit

    const juce::String fseqName = preset.getProperty("fseq", "").toString();
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "f*.json"))
    {
        const juce::var json = parseJsonText(file.loadFileAsString());
        if (fseqName.isNotEmpty() && json.getProperty("name", "").toString() == fseqName)
        {
            c.fseq = fseqFromText(json.getProperty("data", "").toString());
            c.useFseq = !c.fseq.frames.empty();
        }
    }
    return true;
}

struct Measurement
{
    double realtime = 0.0;
    double nsPerOperatorSample = 0.0;
};

int operatorsInUse(const VoiceData& voice)
{
    int count = 0;
    for (int i = 0; i < 8; ++i)
        count += (voice.ops[i].level > 0 || voice.ops[i].fseq ? 1 : 0) +
                 (voice.nops[i].level > 0 || voice.nops[i].fseq ? 1 : 0);
    return count;
}

Measurement measure(const BenchCase& c, int numVoices, double seconds, int block, int lanes = 0)
{
    Part part;
    part.prepare(sampleRate, block);
    if (lanes > 0)
        part.setLaneWidth(lanes);
    part.partParams = c.params;
    part.fxParams = c.fx;
    const Fseq* fseq = c.useFseq ? &c.fseq : nullptr;
    for (int k = 0; k < numVoices; ++k)
        part.noteOn(36 + k * 2, 100, c.voice, part.partParams);

    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    const int blocks = static_cast<int>(seconds * sampleRate / block);
    // Let the attacks settle so the measurement is of held voices.
    for (int b = 0; b < 5120 / block; ++b)
        part.render(left.data(), right.data(), block, c.voice, fseq);

    const double start = threadSeconds();
    double sink = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        part.render(left.data(), right.data(), block, c.voice, fseq);
        sink += left[0];
    }
    const double elapsed = threadSeconds() - start;
    if (!std::isfinite(sink) || part.activeVoiceCount() != numVoices)
        std::printf("  (warning: %d voices active, output %s)\n", part.activeVoiceCount(),
                    std::isfinite(sink) ? "finite" : "not finite");
    const double samples = static_cast<double>(blocks) * block;
    Measurement m;
    m.realtime = (samples / sampleRate) / elapsed;
    m.nsPerOperatorSample =
        elapsed * 1e9 / (samples * numVoices * std::max(1, operatorsInUse(c.voice)));
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    ScopedFlushToZero ftz;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const std::string only = argc > 2 ? argv[2] : "";
    const int onlyVoices = argc > 3 ? std::atoi(argv[3]) : 32;
    const int onlyBlock = argc > 4 ? std::atoi(argv[4]) : 256;
    const int onlyLanes = argc > 5 ? std::atoi(argv[5]) : 0;

    std::vector<BenchCase> cases;
    BenchCase plain;
    plain.name = "default";
    plain.params.voices = 32;
    cases.push_back(plain);
    cases.push_back(worstCase());
    cases.push_back(trueWorstCase());
    BenchCase preset;
    if (presetCase(preset))
        cases.push_back(preset);
    else
        std::printf("(the preset \"High Choir\" was not found in %s)\n", MORVANE_RESOURCE_DIR);

    if (!only.empty())
    {
        for (const BenchCase& c : cases)
            if (c.name == only)
            {
                const Measurement m = measure(c, onlyVoices, seconds, onlyBlock, onlyLanes);
                std::printf("%d voices, %s, blocks of %d: %.1f x real time, %.2f ns per "
                            "operator-sample\n",
                            onlyVoices, c.name.c_str(), onlyBlock, m.realtime,
                            m.nsPerOperatorSample);
                return 0;
            }
        std::printf("unknown case %s\n", only.c_str());
        return 1;
    }

    std::printf("x real time at 48 kHz on one core, host blocks of 256 samples\n");
    std::printf("%-12s %8s %8s %8s %8s   %s\n", "case", "1", "8", "16", "32",
                "ns/op-sample at 32");
    const int counts[] = {1, 8, 16, 32};
    for (const BenchCase& c : cases)
    {
        std::printf("%-12s", c.name.c_str());
        Measurement last;
        for (int n : counts)
        {
            last = measure(c, n, seconds, 256);
            std::printf(" %8.1f", last.realtime);
            std::fflush(stdout);
        }
        std::printf("   %.2f\n", last.nsPerOperatorSample);
    }
    // Small host blocks: the per-call overhead of the engine shows against large blocks.
    for (const BenchCase& c : cases)
    {
        if (c.name != "true-worst")
            continue;
        const Measurement small = measure(c, 32, seconds, 16);
        const Measurement large = measure(c, 32, seconds, 512);
        std::printf("%s, 32 voices: blocks of 16: %.1f x, blocks of 512: %.1f x real time\n",
                    c.name.c_str(), small.realtime, large.realtime);
    }
    return 0;
}
