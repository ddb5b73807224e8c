#pragma once

#include <cstddef>
#include <vector>

namespace qarv::zoxt
{

// Chooses the period of a voice as one path through all the voiced frames of a recording
// (RecordingAnalysis), instead of frame by frame.
//
// Each voiced frame offers a few candidate periods: the peaks of the autocorrelation of a
// window centred on the frame, a little more than two periods of the lowest pitch long, under a
// Hann taper. As in Boersma's autocorrelation method, the window's autocorrelation is divided
// by the taper's own, so that a periodic signal scores about 1 at its period and at every
// multiple of it whatever the lag: the taper no longer favours short lags, and a peak's height
// says only how well the signal repeats after it. Peaks are read between whole lags by
// interpolating the correlation with a windowed sinc, which a band-limited correlation allows:
// a voice whose period falls between samples then scores as high at its period as at the
// multiple where its samples happen to line up again.
//
// A candidate's strength is its peak's height less a small cost per octave of lag, so that of
// two peaks that repeat about equally well the shorter period wins. Height alone cannot part a
// voice from a multiple of its period where its periods are not quite equal (pulses between
// samples, jitter): the low harmonics and the formant ringing they carry may line up better
// after two or three periods than after one. So where two candidates of a frame are a whole
// number of times one another, the frame's upper band referees: a voice's upper harmonics
// repeat after its own period, a formant's ringing at a fraction of the period does not. If the
// upper band repeats clearly after the shorter period, and about as well as after the longer,
// the longer is worth no more than the shorter, and a margin less: a confirmed multiple is then
// clearly the weaker, and the path follows a short, clear excursion to the shorter period. And
// where nothing in the frame speaks for the longer (it repeats no better than the shorter in the
// upper band, and in the full band by no more than the frame's noise could move it), the longer
// is worth no more than the shorter: a voice emerging from breath or a whisper is not read at a
// multiple of its period that only the noise favours.
//
// Before the referee, every candidate is lifted towards how well the upper band repeats after
// it, measured where its peak lies, above the least the upper band scores among the frame's
// candidates. A voice's period repeats across the whole spectrum, a formant's ringing only
// around its own frequency: where a creaky voice's periods differ, two cycles of the first
// formant's ringing can peak as high in the full band as the voice's long period, but only the
// period repeats in the upper band. The lift only raises a candidate, never lowers one, as
// noise, reverberation or a telephone band spoil the upper band of a true period as well.
//
// The path takes one candidate in every voiced frame and maximises the sum of their strengths,
// each weighed by its frame's weight (below), less a cost for each change of period in
// proportion to its size in octaves (Viterbi over the whole recording). Across unvoiced frames
// a change costs less the longer the pause. A leap of more than half an octave pays a fixed cost
// besides, scaled the same way: a wrong octave or a formant's ringing held for two or three
// frames is not worth two leaps, while a real leap or excursion lasts long enough to pay for
// them. As in Boersma's path, a weak frame (a voiced consonant's murmur, breath, a voice rising
// out of a whisper) counts for less against the costs of change, so that it reads near the
// voice around it rather than at whatever its noise repeats after: a frame's weight is its
// clarity (how well the frame, its mean removed, repeats at its best whole lag, from 0 at what
// noise reaches to 1 for a clearly periodic frame) over that of the clearest voiced frame within
// a quarter of a second. A voice none of whose frames is clearly periodic (creak) still follows
// its own peaks.
//
// A frame also offers periods it may have no peak at, each at its own correlation there: the
// strongest periods of the previous voiced frame, across unvoiced frames too (where a voice
// fades out, or resumes after a consonant, the path can hold its period rather than leap to a
// formant's ringing or to noise), and, in a frame that is not clearly periodic, the strongest
// periods of the nearest clearly periodic frames before and after it (a weak stretch at the
// start of a voice, or between two vowels, can then take the period the voice confirms around
// it).
//
// The path chooses by the frame's window, but reports each chosen candidate's period measured
// again over about five of its own periods (a Hann-weighted normalised cross-correlation centred
// on the frame, at the whole lags near the candidate's, read between lags by a parabola), where
// that finds a peak within a few percent of the candidate. The frame's window holds 2.25 of the
// longest periods, which for a high voice averages many of its periods and lags behind a glide;
// a few of the voice's own periods follow it.
class VoicePeriodPath
{
public:
    // The signal y the frames are taken from; lags in its samples; a frame compares `length`
    // samples.
    VoicePeriodPath(const std::vector<float>& y, int length, int lagMin, int lagMax);

    // Adds the next frame: a voiced one, starting at `start` in y (samples outside y count
    // as 0), with its periodicity (the best normalised whole-lag correlation of its window with
    // the window's mean removed, 0..1), or an unvoiced one.
    void addVoicedFrame(long start, double periodicity);
    void addUnvoicedFrame();

    // The period of every frame added so far, in samples between whole lags (lagMin..lagMax);
    // 0 for an unvoiced frame.
    std::vector<double> periods();

private:
    struct Candidate
    {
        double period = 0.0;     // between whole lags, lagMin..lagMax
        double height = 0.0;     // the frame's correlation there (its peak's, where it has one)
        double strength = 0.0;   // what the path gains by taking it (candidateStrength)
        double measuredAt = 0.0; // the lag its peak was found at, within 2..lagMax
    };

    void taperFrame(long start);
    void correlate();
    double interpolated(double lag) const;
    void refinePeak(int lag, double& position, double& height) const;
    double lagCost(double period) const;
    double candidateStrength(double height, double period) const;
    static int jitterReach(double period);
    double upperBandRepeat(double period, int reach) const;
    void liftByUpperBand(std::size_t first);
    std::vector<Candidate> strongestOf(std::size_t frame) const;
    void offerPeriods(const std::vector<Candidate>& periods, std::vector<Candidate>& frame) const;
    void offerPreviousPeriods(std::size_t first);
    static double multipleOf(const Candidate& shorter, const Candidate& longer);
    double upperRepeatOf(std::size_t first, std::size_t k);
    bool divisorConfirmed(std::size_t first, std::size_t shorter, std::size_t longer);
    bool multipleUnsupported(std::size_t first, std::size_t shorter, std::size_t longer);
    void refereeMultiples(std::size_t first);
    void offer(const Candidate& candidate, std::size_t first);
    void collectCandidates();
    bool isVoiced(std::size_t frame) const;
    bool isClear(std::size_t frame) const;
    void offerClearNeighbours();
    std::vector<std::size_t> choosePath() const;
    void weighFineWindow(int samples);
    double shortWindowCorrelation(long centre, int lag) const;
    void shortWindowCorrelations(long centre, int from, int to);
    double finePeriod(long start, double period);
    static double leapCost(double costOfChange);
    double clarityOf(std::size_t frame) const;
    void weighFrames();

    int length, lagMin, lagMax;
    std::vector<float> recording;         // the signal the frames are taken from
    int measuredFrom, measuredTo;         // peaks looked for: a little beyond the range's ends
    int windowLength;                     // a little more than two periods of the longest lag
    std::vector<float> taper;             // Hann, windowLength long
    std::vector<double> taperCorrelation; // the taper's own autocorrelation, 1 at lag 0
    std::vector<float> window;            // the current frame, mean removed, tapered
    std::vector<float> upperWindow;       // the current frame's third difference, tapered
    double upperEnergy = 0.0;             // of upperWindow
    std::vector<double> correlation;      // of window, by lag, divided by taperCorrelation
    std::vector<double> hannStepCosines, hannStepSines; // of the sinc's Hann at each whole step

    // Work space of the lift and the referee, per candidate of the current frame.
    std::vector<double> liftRepeats, upperRepeats, refereedStrengths;

    // Work space of the fine period: the short window's weights, its correlation by lag.
    std::vector<double> fineWeights, fineCorrelations;

    // Candidates of every frame, frame after frame; an unvoiced frame has none.
    std::vector<Candidate> candidates;
    std::vector<std::size_t> frameStart; // per frame, its first candidate; one more at the end
    std::vector<long> frameSampleStart;  // per frame, where it starts in the signal
    std::vector<double> framePeriodicity; // per frame, its periodicity (0 when unvoiced)
    std::vector<double> frameWeights;     // per frame, what its candidates count (weighFrames)
    std::vector<double> frameCorrelations; // per frame, its correlation by lag, one after another
};

} // namespace qarv::zoxt
