// Times analyzeRecording on 4.2 s of a synthetic voice at 48 kHz (the longest recording the
// analysis reads, so the longest the user waits after "Analyze audio..."), with the pitch path
// and with the whole-lag choice it is held against.
//   morvane_analysisbench [runs]

#include "RecordingAnalysis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
// A gliding buzz with breath noise: voiced and unvoiced frames, formants that move.
std::vector<float> makeVoice(double rate, double seconds)
{
    const int n = static_cast<int>(rate * seconds);
    std::vector<float> out(static_cast<size_t>(n));
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> breath(-0.02f, 0.02f);
    double phase = 0.0, y1 = 0.0, y2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        phase = std::fmod(phase + (110.0 + 30.0 * std::sin(t * 1.3)) / rate, 1.0);
        const double source = phase - 0.5 + breath(gen);
        const double formant = 500.0 + 300.0 * std::sin(t * 2.1);
        const double r = 0.995;
        const double a1 = 2.0 * r * std::cos(6.283185307 * formant / rate);
        const double y = source + a1 * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        out[static_cast<size_t>(i)] = static_cast<float>(y * 0.02);
    }
    return out;
}

// The best and mean time of `runs` analyses of the samples with the given pitch choice.
struct Timing
{
    double best = 1e9, mean = 0.0;
    size_t frames = 0;
};
Timing timeAnalysis(const std::vector<float>& samples, double rate, int runs,
                    qarv::zoxt::PitchChoice choice)
{
    Timing timing;
    double total = 0.0;
    for (int r = 0; r < runs; ++r)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto fseq = qarv::zoxt::analyzeRecording(samples, static_cast<float>(rate), "Bench",
                                                       {}, choice);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        timing.frames = fseq.frames.size();
        timing.best = std::min(timing.best, seconds);
        total += seconds;
    }
    timing.mean = total / runs;
    return timing;
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double rate = 48000.0;
    const auto samples = makeVoice(rate, 4.2);

    // The pitch path against the plain whole-lag choice, which costs next to nothing beyond the
    // voicing decision every frame makes anyway: their ratio is what the path costs the user.
    const Timing path = timeAnalysis(samples, rate, runs, qarv::zoxt::PitchChoice::periodPath);
    const Timing wholeLag =
        timeAnalysis(samples, rate, runs, qarv::zoxt::PitchChoice::bestWholeLag);
    std::printf("analyzeRecording: 4.2 s at 48 kHz -> %zu frames, over %d runs\n", path.frames,
                runs);
    std::printf("  pitch path:        best %.3f s, mean %.3f s\n", path.best, path.mean);
    std::printf("  whole-lag choice:  best %.3f s, mean %.3f s\n", wholeLag.best, wholeLag.mean);
    std::printf("  path / whole-lag:  %.2f (best times)\n", path.best / wholeLag.best);
    return 0;
}
