// ns per stereo sample of the effect chain alone with every stage on: each insertion type in
// turn, the heaviest modulated variation (Symphonic, four interpolated reads a sample) or a
// delay, the plate reverb and a non-flat equaliser, in the part's 256-sample chunks.
#include "Effects.h"
#include "FlushToZero.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

using namespace qarv::zoxt;

constexpr int chunkSamples = Effects::maxBlockSize;
constexpr int blockSamples = 16 * chunkSamples;

void effectsChain(benchmark::State& state)
{
    const ScopedFlushToZero ftz;
    const auto insType = static_cast<int32_t>(state.range(0));
    const auto varType = static_cast<int32_t>(state.range(1));
    const float sampleRate = static_cast<float>(state.range(2));

    Effects fx;
    fx.prepare(sampleRate);
    FxParams p;
    p.insType = insType;
    p.insAmount = 0.7f;
    p.insMix = 0.8f;
    p.varType = varType;
    p.varRate = 0.4f;
    p.varDepth = 0.6f;
    p.varSend = 0.5f;
    p.varToRev = 0.3f;
    p.revType = 1;
    p.revTime = 0.6f;
    p.revSend = 0.4f;
    p.eqLow = 3.0f;
    p.eqHigh = -2.0f;

    // A steady noise source, so every stage always has signal to work on.
    std::vector<float> source(blockSamples);
    uint32_t seed = 0x2545f491u;
    for (auto& s : source)
    {
        seed = seed * 1664525u + 1013904223u;
        s = 0.4f * (static_cast<float>(seed >> 8) * (1.0f / 8388608.0f) - 1.0f);
    }
    std::vector<float> left(chunkSamples), right(chunkSamples);

    for (auto _ : state)
    {
        for (int o = 0; o < blockSamples; o += chunkSamples)
        {
            for (int i = 0; i < chunkSamples; ++i)
            {
                left[static_cast<size_t>(i)] = source[static_cast<size_t>(o + i)];
                right[static_cast<size_t>(i)] = -source[static_cast<size_t>(o + i)];
            }
            fx.process(left.data(), right.data(), chunkSamples, p);
            benchmark::DoNotOptimize(left.data());
            benchmark::DoNotOptimize(right.data());
        }
    }
    state.counters["ns_per_stereo_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockSamples,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    static const char* const insNames[] = {"Thru",   "Distortion", "Overdrive",
                                           "AmpSim", "AutoWah",    "Phaser",
                                           "Rotary", "LoFi",       "Compressor"};
    state.SetLabel(std::string(insNames[insType]) + (varType == 4 ? "+Symphonic" : "+Echo")
                   + "+Hall1+EQ");
}
// Arguments: insertion type, variation type (4 Symphonic, 9 Echo), sample rate.
BENCHMARK(effectsChain)
    ->ArgsProduct({benchmark::CreateDenseRange(1, 8, 1), {4}, {48000}})
    ->Args({5, 9, 48000})
    ->Args({5, 4, 96000});

} // namespace
