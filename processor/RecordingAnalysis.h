#pragma once

#include "Fseq.h"

#include <juce_core/juce_core.h>

#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace qarv::zoxt
{

// Turning a short recording into a Formant Sequence: 126 frames a second of pitch, voicing,
// up to eight LPC formants and eight noise-band levels. Pure functions, callable from any
// thread; the processor runs them on its worker thread (AnalyzeAsync.cpp).

// Returns true when the caller wants the analysis abandoned (checked between frames).
using StopRequest = std::function<bool()>;

// The analysis reads at most this much of a recording.
constexpr double maxAnalysisSeconds = 4.2;

// How the pitch of a voiced frame is chosen: as one path through all the voiced frames
// (VoicePeriodPath), or each frame on its own by its best whole-lag correlation, the same one
// that decides whether it is voiced (the plain method, which reads a low voice with a strong,
// narrow first formant at the formant's ringing; kept to hold the path against).
enum class PitchChoice
{
    periodPath,
    bestWholeLag
};

// Analyses mono samples at the given rate. Fewer than 2048 samples, or too few for three
// frames, give the empty sequence (no frames) under the given name. A stop request ends the
// work early and also gives the empty sequence. When `voicedFrames` is given, it receives for
// every frame whether the frame was found voiced (its pitch then read, not carried over).
Fseq analyzeRecording(const std::vector<float>& samples, float sampleRate,
                      const std::string& name, const StopRequest& shouldStop = {},
                      PitchChoice pitchChoice = PitchChoice::periodPath,
                      std::vector<bool>* voicedFrames = nullptr);

// The best normalised correlation of a tapered window with itself, over lags lagMin..lagMax:
// the sum of w[i] w[i + lag] over the overlap, divided by the root of the product of the two
// parts' energies. It decides how voiced a frame is. `energy` is work space.
struct WindowCorrelation
{
    float correlation = 0.0f; // 0 when no lag correlates above 0
    int lag = 0;              // 0 when none
};
WindowCorrelation bestWholeLagCorrelation(const std::vector<float>& w, int lagMin, int lagMax,
                                          std::vector<double>& energy);

// Linear prediction by the autocorrelation method: order + 1 coefficients, a[0] = 1.
std::vector<float> computeLpc(const std::vector<float>& x, int order);

// The roots of z^n + a[1] z^(n-1) + ... + a[n] (a[0] taken as 1) by Durand-Kerner.
std::vector<std::complex<double>> polynomialRoots(const std::vector<float>& a);

// Radix-2 complex FFT of a power-of-two length, forward, unscaled.
void fftInPlace(std::vector<std::complex<float>>& data);

// A recording read from a file, mixed to mono and cut to what the analysis uses.
struct LoadedRecording
{
    // False: no reader for the file, a header that makes no sense, or samples the reader
    // cannot read. A readable recording may still hold no samples.
    bool readable = false;
    std::vector<float> mono;
    double sampleRate = 0.0;
};

// Reads WAV, AIFF or FLAC through the framework's basic formats. Whatever the header claims,
// at most maxAnalysisSeconds are read, and of a WAV or AIFF file only the samples it holds;
// non-finite samples become silence.
LoadedRecording loadRecording(const juce::File& file);

// What one analysis request produces: the sequence (no frames on failure), the status text
// for the user, and whether it was abandoned (then nothing is to be applied or shown).
struct AnalysisOutcome
{
    Fseq fseq;
    juce::String status;
    bool stopped = false;
};

// The whole worker-side job: read, mix, analyse, and word the result.
AnalysisOutcome analyzeRecordingFile(const juce::File& file, const StopRequest& shouldStop = {});

} // namespace qarv::zoxt
