#pragma once

#include <vector>

namespace qarv::zoxt
{

// Follows the period of a voice from one voiced analysis frame to the next (RecordingAnalysis).
//
// The correlation that decides whether a frame is voiced compares the two tapered ends of one
// 32 ms window, which for a low voice (a period of 10 to 16 ms) holds barely one period of
// overlap at the voice's own lag: a strong, narrow first formant, ringing after every glottal
// pulse, then correlates better at its own short period. So the period is measured apart from
// the voicing: every lag compares a whole window of the signal with a whole window one lag
// later, both under the same taper, so that all the window's periods take part and the
// voice's own period correlates clearly better than its formant's ringing.
//
// The correlation peaks at the period and at each of its multiples, and with a period that is
// not a whole number of samples a multiple may even fall nearer a whole lag. Each peak's
// height and position are therefore read between whole lags (a parabola through the peak and
// its neighbours), and the best peak is only a candidate: the shortest of its sub-multiples (a
// half, a third...) that peaks nearly as high, and whose every multiple does too, is the
// period. The margin applies between these octave candidates of one period only. A voice whose
// pulses fall unevenly (a period a fraction of a sample off a whole one, at the lowest rates)
// repeats exactly only at a multiple, and its period peaks somewhat lower; the correlation of
// the upper harmonics, where a ringing formant's period does not repeat, then tells the two
// apart.
//
// From one voiced frame to the next (8 ms) the period near the previous one is preferred: a
// period elsewhere is taken only when it peaks clearly higher. An octave rise is followed at
// once (the sub-multiple choice above has already found that the shorter period repeats as
// well). Any other rise by more than 1.8 times is held: it is the formant again (the voice has
// sunk below the longest lag the range holds, or a weak frame showed only the ringing), unless
// the frame shows the held period to be a multiple of the new one by the same sub-multiple
// choice (a weak first frame of a high voice may have found only a multiple, which would
// otherwise be held for the whole sound, since a multiple always shows). A fall by an octave
// is followed once it has lasted a few frames: a single such frame is a lag where the
// recording happens to repeat; so is a larger fall from a period that has lasted (a consonant
// may have a rhythm of its own), while the first frames of a sound give way to the voice.
// Nothing is held once the previous period no longer shows in the correlation while the sound
// goes on that far.
class VoicePeriodTracker
{
public:
    // Lags in samples of the analysed signal; a frame compares `length` samples.
    VoicePeriodTracker(int length, int lagMin, int lagMax);

    // The period (in samples, lagMin..lagMax, between whole lags) of the voiced frame that
    // starts at `start` in y (samples outside y count as 0).
    double nextVoicedFrame(const std::vector<float>& y, long start);

    // After a pause the next voiced sound starts afresh, without a previous period.
    void forget();

private:
    struct Peak
    {
        int lag = 0;            // 0: none
        double position = 0.0;  // between whole lags
        double height = -2.0;
    };

    void correlate(const std::vector<float>& y, long start);
    bool reaches(int lag) const;
    int largest(int from, int to) const;
    bool isPeak(int lag) const;
    Peak peakAt(int lag) const;
    Peak highestPeak(int from, int to) const;
    Peak peakNear(double lag) const;
    Peak shortestSubMultiple(const Peak& best) const;
    double upperCorrelation(double position) const;
    Peak heldAgainstJumps(const Peak& best);

    int length, lagMin, lagMax;
    int measuredFrom;                 // the first lag measured: one below the range, so that
                                      // the shortest lag can be a peak
    std::vector<float> span;          // the frame and what follows it up to the longest lag
    std::vector<float> taperSquared;  // the window's taper, squared
    std::vector<float> weightedHead;  // the frame weighted by taperSquared
    std::vector<double> correlation;  // by lag; valid from measuredFrom to lagMax
    std::vector<double> tailEnergy;   // by lag: the tapered energy one lag on
    double headEnergy = 0.0;          // the frame's own tapered energy
    int previousLag = 0;              // 0: no voiced frame since the last pause
    int framesAlike = 0;              // voiced frames running with about the previous period
    int octaveDownLag = 0;            // a fall by an octave or more waiting to be confirmed
    int octaveDownFrames = 0;
};

} // namespace qarv::zoxt
