// Times analyzeRecording on 4.2 s at 48 kHz (the longest recording the analysis reads, so the
// longest the user waits after "Analyze audio..."), with the pitch path and with the whole-lag
// choice it is held against, on two voices: a speaking one and a high sung one. The path's
// candidates multiply with the pitch (a high voice's period repeats many times within the
// longest lag), so the sung voice is its slowest case.
//   morvane_analysisbench [runs]

#include "RecordingAnalysis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <utility>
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

// A woman's high sung melody, 262 to 494 Hz, each note held 0.35 s with a 5.5 Hz vibrato and
// glides between: a glottal pulse (Rosenberg's shape, evaluated between samples) through the
// formants of an open /a/.
std::vector<float> makeSungVoice(double rate, double seconds)
{
    const double notes[] = {262.0, 330.0, 392.0, 494.0, 440.0, 349.0, 294.0, 392.0};
    constexpr double noteSeconds = 0.35, glideSeconds = 0.05;
    const int n = static_cast<int>(rate * seconds);
    std::vector<double> source(static_cast<size_t>(n));
    double phase = 0.0, previousFlow = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const auto note = static_cast<size_t>(t / noteSeconds);
        const double from = notes[note % std::size(notes)];
        const double to = notes[(note + 1) % std::size(notes)];
        const double intoNote = t - note * noteSeconds;
        const double glide =
            std::clamp((intoNote - (noteSeconds - glideSeconds)) / glideSeconds, 0.0, 1.0);
        const double vibrato = 1.0 + 0.02 * std::sin(6.283185307 * 5.5 * t);
        const double hz = from * std::pow(to / from, glide) * vibrato;
        phase = std::fmod(phase + hz / rate, 1.0);
        const double flow = phase < 0.4    ? 0.5 - 0.5 * std::cos(3.141592654 * phase / 0.4)
                            : phase < 0.56 ? std::cos(1.570796327 * (phase - 0.4) / 0.16)
                                           : 0.0;
        source[static_cast<size_t>(i)] = flow - previousFlow;
        previousFlow = flow;
    }
    std::vector<float> out(static_cast<size_t>(n));
    const std::pair<double, double> formants[] = {{850.0, 90.0}, {1220.0, 100.0}, {2810.0, 140.0}};
    std::vector<double> signal = source;
    for (const auto& [hz, bandwidth] : formants)
    {
        const double r = std::exp(-3.141592654 * bandwidth / rate);
        const double a1 = 2.0 * r * std::cos(6.283185307 * hz / rate);
        double y1 = 0.0, y2 = 0.0;
        for (auto& v : signal)
        {
            const double y = (1.0 - r) * v + a1 * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    double peak = 1e-12;
    for (const double v : signal)
        peak = std::max(peak, std::abs(v));
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] =
            static_cast<float>(0.5 * signal[static_cast<size_t>(i)] / peak);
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

// Times both pitch choices on one voice and prints them with their ratio.
void benchVoice(const char* what, const std::vector<float>& samples, double rate, int runs)
{
    // The pitch path against the plain whole-lag choice, which costs next to nothing beyond the
    // voicing decision every frame makes anyway: their ratio is what the path costs the user.
    const Timing path = timeAnalysis(samples, rate, runs, qarv::zoxt::PitchChoice::periodPath);
    const Timing wholeLag =
        timeAnalysis(samples, rate, runs, qarv::zoxt::PitchChoice::bestWholeLag);
    std::printf("%s: 4.2 s at 48 kHz -> %zu frames, over %d runs\n", what, path.frames, runs);
    std::printf("  pitch path:        best %.3f s, mean %.3f s\n", path.best, path.mean);
    std::printf("  whole-lag choice:  best %.3f s, mean %.3f s\n", wholeLag.best, wholeLag.mean);
    std::printf("  path / whole-lag:  %.2f (best times)\n", path.best / wholeLag.best);
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double rate = 48000.0;
    benchVoice("speech-like voice", makeVoice(rate, 4.2), rate, runs);
    benchVoice("high sung voice", makeSungVoice(rate, 4.2), rate, runs);
    return 0;
}
