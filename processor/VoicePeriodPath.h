#pragma once

#include <cstddef>
#include <vector>

namespace qarv::zoxt
{

// Chooses the period of a voice as one path through all the voiced frames of a recording
// (RecordingAnalysis), instead of frame by frame.
//
// Each voiced frame offers a few candidate periods: the peaks of a period correlation, each
// with a strength. The correlation compares a whole window of the signal with a whole window
// one lag later, both under the same taper, so that every period of the window takes part at
// every lag: a low voice, whose period fills a third of the window or more, then still
// correlates clearly better at its own period than at the ringing of a strong, narrow first
// formant. Peaks are read between whole lags (a parabola through each peak and its
// neighbours). A peak's height allows each short stretch of the window to line up within the
// voice's jitter, and is the best of four such correlations: of the signal and of its first
// difference (which weighs the upper harmonics), each with the window one lag later and one lag
// earlier (see repeatHeight). A voice above the range peaks just below the shortest lag, one at
// the bottom of the range may peak just beyond the longest; so the correlation is measured a
// little beyond both ends, and a peak found there is offered at the end it lies beyond.
//
// A period repeats at each of its multiples, so every frame offers the octaves of one period
// too. A candidate's strength is its peak's height less a small cost per octave of lag: of two
// about equal peaks the shorter period wins.
//
// The path takes one candidate in every voiced frame and maximises the sum of their strengths
// less a cost for each change of period in proportion to its size in octaves (Viterbi over the
// whole recording). A leap is paid for once and then by every frame that agrees with it, so it
// is taken where it happens; a single frame that reads a formant's ringing, or a multiple,
// costs two changes and is outvoted by its neighbours. Across unvoiced frames a change costs
// less the longer the pause (the cost divided by the frames it spans): a consonant does not
// part the voice from itself, while after a breath the voice may start anywhere.
class VoicePeriodPath
{
public:
    // Lags in samples of the analysed signal; a frame compares `length` samples.
    VoicePeriodPath(int length, int lagMin, int lagMax);

    // Adds the next frame: a voiced one, starting at `start` in y (samples outside y count
    // as 0), or an unvoiced one.
    void addVoicedFrame(const std::vector<float>& y, long start);
    void addUnvoicedFrame();

    // The period of every frame added so far, in samples between whole lags (lagMin..lagMax);
    // 0 for an unvoiced frame.
    std::vector<double> periods() const;

private:
    struct Candidate
    {
        double period = 0.0;   // between whole lags, lagMin..lagMax
        double strength = 0.0; // the peak's height less the cost of its octave of lag
    };

    void correlate(const std::vector<float>& y, long start);
    double correlateStretches(const std::vector<float>& signal, const std::vector<float>& head,
                              double energyOfHead, int lag, float* products, double& energy) const;
    double jitterTolerant(const float* products, int from, int to, double energy) const;
    double repeatHeight(double position);
    void collectCandidates();

    int length, lagMin, lagMax;
    int measuredFrom, measuredTo;    // lags measured: a little beyond the range at each end
    int stretchLength, stretches;    // the window in stretches of the shortest lag
    std::vector<float> span; // the frame and what precedes and follows it up to the longest lag
    std::vector<float> taperSquared; // the window's taper, squared
    std::vector<float> weightedHead; // the frame weighted by taperSquared
    std::vector<double> correlation; // by lag, measuredFrom..measuredTo
    std::vector<double> energies;    // by lag: the root of the product of both windows' energies
    std::vector<float> stretchProducts; // by lag, then stretch: that stretch's share of the sum
    double headEnergy = 0.0;

    // The same for the frame's first difference (its upper harmonics weigh more). Only the
    // signal's correlation with the window a lag later is measured at every lag; the others
    // only at the few lags around a candidate, into nearProducts.
    std::vector<float> upperSpan, upperWeightedHead, nearProducts;
    double upperHeadEnergy = 0.0;

    // Candidates of every frame, frame after frame; an unvoiced frame has none.
    std::vector<Candidate> candidates;
    std::vector<std::size_t> frameStart; // per frame, its first candidate; one more at the end
};

} // namespace qarv::zoxt
