// Renders the part at 48 kHz with 1, 8, 16 and 32 held voices of two voices and prints how
// many times faster than real time it runs on one core (thread CPU time, so
// a busy machine inflates the figures less than wall-clock time would). The worst case is every
// voiced operator in a two-grain form, every noise band on, and the four-pole low-pass driven.
//
// Usage: morvane_part_bench [seconds-per-case]

#include "FlushToZero.h"
#include "Part.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace qarv::zoxt;

namespace
{

// CPU time of this thread: other processes on a busy machine do not count against the engine.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

VoiceData worstCaseVoice()
{
    VoiceData v;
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
    return v;
}

double realtimeFactor(const VoiceData& voice, int numVoices, double seconds)
{
    Part part;
    part.prepare(48000.0, 256);
    part.partParams.voices = 32;
    part.partParams.filter = true;
    part.fxParams.varType = 0;
    for (int k = 0; k < numVoices; ++k)
        part.noteOn(36 + k * 2, 100, voice, part.partParams);

    constexpr int block = 256;
    std::vector<float> left(block), right(block);
    const int blocks = static_cast<int>(seconds * 48000.0 / block);
    // Let the attacks settle so the measurement is of held voices.
    for (int b = 0; b < 20; ++b)
        part.render(left.data(), right.data(), block, voice, nullptr);

    const double start = threadSeconds();
    double sink = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        part.render(left.data(), right.data(), block, voice, nullptr);
        sink += left[0];
    }
    const double elapsed = threadSeconds() - start;
    if (!std::isfinite(sink) || part.activeVoiceCount() != numVoices)
        std::printf("  (warning: %d voices active, output %s)\n", part.activeVoiceCount(),
                    std::isfinite(sink) ? "finite" : "not finite");
    return (blocks * block / 48000.0) / elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    ScopedFlushToZero ftz;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    // "default" or "worst" as the second argument runs only that case at 32 voices (profiling).
    const std::string only = argc > 2 ? argv[2] : "";
    const VoiceData defaultVoice;
    const VoiceData worst = worstCaseVoice();
    const int counts[] = {1, 8, 16, 32};
    if (!only.empty())
    {
        const double factor = realtimeFactor(only == "worst" ? worst : defaultVoice, 32, seconds);
        std::printf("32 voices, %s: %.1f x real time\n", only.c_str(), factor);
        return 0;
    }

    std::printf("voices  default voice  worst case   (x real time at 48 kHz, one core)\n");
    for (int n : counts)
        std::printf("%6d  %13.1f  %10.1f\n", n, realtimeFactor(defaultVoice, n, seconds),
                    realtimeFactor(worst, n, seconds));
    return 0;
}
