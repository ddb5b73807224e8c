// ns per sample of one voiced grain operator in each form, one noise-band operator and the
// voice filter in each mode, driven the way the voice render drives them: set up once per
// 16-sample control step, then run per sample.
#include "FlushToZero.h"
#include "GrainOperator.h"
#include "NoiseOperator.h"
#include "VoiceFilter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

using namespace qarv::zoxt;

// The per-sample loops step through blockSamples in controlStep strides, so 4096 must stay a
// multiple of 16; here that gives 256 setups per timed iteration.
constexpr float sampleRate = 48000.0f;
constexpr int controlStep = 16;
constexpr int blockSamples = 4096;

void setItemsPerSample(benchmark::State& state)
{
    // Reported as items: the "items_per_second" column inverts to ns per sample.
    state.SetItemsProcessed(state.iterations() * blockSamples);
    // The counter holds the total samples run; kIsRate divides it by the elapsed time and kInvert
    // turns that into time per sample.
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSamples,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void grainOperator(benchmark::State& state)
{
    const ScopedFlushToZero ftz;
    const int form = static_cast<int>(state.range(0));
    GrainOperator op;
    // The formant form gets a window of 3 and every other form 8 + 3 = 11.
    const int window = form == GrainOperator::frmt ? 3 : 8 + 3;
    // Each output is summed into sink and the sum is passed to DoNotOptimize, so the compiler
    // cannot drop the processSample calls.
    float sink = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSamples; i += controlStep)
        {
            // Setup runs inside the timed loop once every 16 samples, as in the voice render, so
            // its cost is spread over the per-sample figure.
            op.setup(form, 220.0f, 880.0f, 0.004f, window, 3, sampleRate);
            for (int j = 0; j < controlStep; ++j)
                sink += op.processSample(0.01f * static_cast<float>(j));
        }
        benchmark::DoNotOptimize(sink);
    }
    setItemsPerSample(state);
    // The labels are indexed by form, so they must cover the whole DenseRange(0, 7) below.
    static const char* const names[] = {"sine", "all1", "all2", "odd1",
                                        "odd2", "res1", "res2", "frmt"};
    state.SetLabel(names[form]);
}
BENCHMARK(grainOperator)->DenseRange(0, 7);

void noiseOperator(benchmark::State& state)
{
    const ScopedFlushToZero ftz;
    NoiseOperator op;
    float sink = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSamples; i += controlStep)
        {
            op.setup(2500.0f, 30, 2, 5, sampleRate);
            for (int j = 0; j < controlStep; ++j)
                sink += op.processSample();
        }
        benchmark::DoNotOptimize(sink);
    }
    setItemsPerSample(state);
}
BENCHMARK(noiseOperator);

void voiceFilter(benchmark::State& state)
{
    const ScopedFlushToZero ftz;
    const int type = static_cast<int>(state.range(0));
    const int inputGain = static_cast<int>(state.range(1));
    VoiceFilter filter;
    NoiseOperator source;
    // The noise input is made once, before timing, so only the filter and the copy at the top of
    // each iteration are measured.
    source.setup(3000.0f, 60, 7, 0, sampleRate);
    std::vector<float> input(blockSamples), work(blockSamples);
    for (float& x : input)
        x = source.processSample();
    for (auto _ : state)
    {
        // The filter works in place, so each iteration restores the unfiltered input; this copy is
        // timed too.
        work = input;
        for (int i = 0; i < blockSamples; i += controlStep)
        {
            filter.setCoefficients(1200.0f, 60, type, sampleRate);
            filter.process(work.data() + i, controlStep, inputGain);
        }
        benchmark::DoNotOptimize(work.data());
    }
    setItemsPerSample(state);
    static const char* const names[] = {"LPF24", "LPF18", "LPF12", "HPF", "BPF", "BEF"};
    state.SetLabel(names[type]);
}
// Six filter modes times input gains 0 and 6 make twelve cases, and each mode must index the names
// above.
BENCHMARK(voiceFilter)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 6}});

} // namespace
