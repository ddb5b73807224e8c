#include "VoicePeriod.h"

#include <algorithm>
#include <cmath>

namespace qarv::zoxt
{
namespace
{
// A shorter octave candidate wins when its peak is at most this much below the best one: a
// steady voice repeats alike after one period and after several, while a period of the voice
// as heard correlates clearly better than half of it (unless the odd harmonics are all but
// gone, when the octave above is what one hears anyway).
constexpr double octaveMargin = 0.05;

// A sub-multiple may peak up to jitterMargin below the best one where its upper harmonics
// correlate at most upperMargin below the best peak's (see upperCorrelation).
constexpr double jitterMargin = 0.2;
constexpr double upperMargin = 0.1;

// How far (relative) a multiple's or sub-multiple's peak may lie from the exact multiple or
// fraction: the voice moves a little within a window.
constexpr double multipleSpread = 0.03;

// A period away from the previous one has to peak this much higher to be taken.
constexpr double holdMargin = 0.15;

// How far (relative) the period may move between two frames and still count as the same one.
constexpr double glideSpread = 0.1;

// Steps by more than this between two frames are leaps: a rise is held unless it is an octave
// (or the held period shows to be a multiple of the new one), a fall of up to
// largestOctaveFall times is followed once it has lasted framesToConfirmOctaveDown frames, and
// so is a larger fall from a period that has itself lasted that long.
constexpr double largestStep = 1.8;
constexpr double largestOctaveFall = 2.25;
constexpr int framesToConfirmOctaveDown = 3;
} // namespace

VoicePeriodTracker::VoicePeriodTracker(int length_, int lagMin_, int lagMax_)
    : length(std::max(length_, 1)), lagMin(std::max(lagMin_, 1)),
      lagMax(std::max(lagMax_, lagMin + 1)), measuredFrom(std::max(lagMin - 1, 1)),
      span(static_cast<size_t>(length + lagMax + 1), 0.0f),
      taperSquared(static_cast<size_t>(length)), weightedHead(static_cast<size_t>(length)),
      correlation(static_cast<size_t>(lagMax + 2), -2.0),
      tailEnergy(static_cast<size_t>(lagMax + 2), 0.0)
{
    // The analysis window's own Hamming taper.
    constexpr double twoPi = 6.283185307179586;
    for (int i = 0; i < length; ++i)
    {
        const double h = 0.54 - 0.46 * std::cos(twoPi * i / std::max(length - 1, 1));
        taperSquared[static_cast<size_t>(i)] = static_cast<float>(h * h);
    }
}

void VoicePeriodTracker::forget()
{
    previousLag = 0;
    framesAlike = 0;
    octaveDownLag = 0;
    octaveDownFrames = 0;
}

void VoicePeriodTracker::correlate(const std::vector<float>& y, long start)
{
    const long available = static_cast<long>(y.size());
    for (size_t i = 0; i < span.size(); ++i)
    {
        const long index = start + static_cast<long>(i);
        span[i] = index >= 0 && index < available ? y[static_cast<size_t>(index)] : 0.0f;
    }
    // Both windows carry the taper once each, so the head is weighted by its square and the
    // tail's energy too.
    headEnergy = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(length); ++i)
    {
        weightedHead[i] = taperSquared[i] * span[i];
        headEnergy += static_cast<double>(weightedHead[i]) * span[i];
    }
    const float* head = weightedHead.data();
    const float* weight = taperSquared.data();
    for (int lag = measuredFrom; lag <= lagMax; ++lag)
    {
        const float* tail = span.data() + lag;
        float xy = 0.0f, yy = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            xy += head[i] * tail[i];
            yy += weight[i] * tail[i] * tail[i];
        }
        tailEnergy[static_cast<size_t>(lag)] = yy;
        correlation[static_cast<size_t>(lag)] =
            static_cast<double>(xy) / std::sqrt(headEnergy * static_cast<double>(yy) + 1e-20);
    }
}

// The peak at a lag, its position and height read from the parabola through it and its two
// neighbours (at the ends of what is measured, the lag's own value).
VoicePeriodTracker::Peak VoicePeriodTracker::peakAt(int lag) const
{
    const double at = correlation[static_cast<size_t>(lag)];
    if (lag <= measuredFrom || lag >= lagMax)
        return {lag, static_cast<double>(lag), at};
    const double before = correlation[static_cast<size_t>(lag - 1)];
    const double after = correlation[static_cast<size_t>(lag + 1)];
    const double curvature = before - 2.0 * at + after;
    if (!(curvature < 0.0))
        return {lag, static_cast<double>(lag), at};
    const double offset = std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
    return {lag, lag + offset, at - 0.25 * (before - after) * offset};
}

// Whether the signal one lag on still carries a fair share of the frame's energy.
bool VoicePeriodTracker::reaches(int lag) const
{
    return tailEnergy[static_cast<size_t>(lag)] > 0.1 * headEnergy;
}

// The lag of the largest correlation in from..to; the first wins a tie.
int VoicePeriodTracker::largest(int from, int to) const
{
    int best = from;
    for (int lag = from; lag <= to; ++lag)
        if (correlation[static_cast<size_t>(lag)] > correlation[static_cast<size_t>(best)])
            best = lag;
    return best;
}

// A local maximum in the range (the lag below the shortest is measured too, so that a voice
// at the top of the range peaks there), or the longest lag while the correlation is still
// rising there (a voice below the range). A correlation still rising towards the shortest lag
// is a voice above the range, slow drift or an onset, not a period.
bool VoicePeriodTracker::isPeak(int lag) const
{
    if (lag < lagMin || lag <= measuredFrom || lag > lagMax)
        return false;
    const double at = correlation[static_cast<size_t>(lag)];
    return correlation[static_cast<size_t>(lag - 1)] <= at
           && (lag == lagMax || correlation[static_cast<size_t>(lag + 1)] <= at);
}

// The highest peak in from..to (lag 0 when there is none).
VoicePeriodTracker::Peak VoicePeriodTracker::highestPeak(int from, int to) const
{
    Peak best;
    for (int lag = std::max(from, lagMin); lag <= std::min(to, lagMax); ++lag)
        if (isPeak(lag))
            if (const Peak peak = peakAt(lag); peak.height > best.height)
                best = peak;
    return best;
}

VoicePeriodTracker::Peak VoicePeriodTracker::peakNear(double lag) const
{
    return highestPeak(static_cast<int>(std::floor(lag * (1.0 - multipleSpread))),
                       static_cast<int>(std::ceil(lag * (1.0 + multipleSpread))));
}

// The shortest sub-multiple of the best peak that peaks nearly as high, as does each of its own
// multiples up to the best lag. A sub-multiple that peaks somewhat lower still counts where the
// upper harmonics repeat at it about as well as at the best peak (see upperCorrelation).
VoicePeriodTracker::Peak VoicePeriodTracker::shortestSubMultiple(const Peak& best) const
{
    const double bar = best.height - octaveMargin;
    const double wideBar = best.height - jitterMargin;
    double bestUpper = -2.0;
    for (int divisor = static_cast<int>(best.position / lagMin); divisor >= 2; --divisor)
    {
        const Peak candidate = peakNear(best.position / divisor);
        if (candidate.lag == 0 || candidate.height < wideBar)
            continue;
        double candidateBar = bar;
        if (candidate.height < bar)
        {
            if (bestUpper < -1.0)
                bestUpper = upperCorrelation(best.position);
            if (upperCorrelation(candidate.position) < bestUpper - upperMargin)
                continue;
            candidateBar = wideBar;
        }
        // A period repeats at every multiple of itself, not only at the best lag.
        bool repeats = true;
        for (int multiple = 2; multiple < divisor && repeats; ++multiple)
            repeats = peakNear(candidate.position * multiple).height >= candidateBar;
        if (repeats)
            return candidate;
    }
    return best;
}

// The correlation of the frame's first difference (the upper harmonics weighed up) near a lag,
// the best of the whole lags around it. A low voice whose first formant rings strongly repeats
// at the formant's period in its lower harmonics only: in the upper ones its own harmonics,
// closely spaced, do not. A voice whose period is not a whole number of samples, with pulses
// falling up to a sample early or late, repeats less exactly than its multiple in the lower
// harmonics, where the slight unevenness of its pulses gathers (around the first formant), but
// about as well in the upper ones.
double VoicePeriodTracker::upperCorrelation(double position) const
{
    double best = -2.0;
    for (int lag = static_cast<int>(position) - 1; lag <= static_cast<int>(position) + 1; ++lag)
    {
        if (lag < 1 || lag > lagMax)
            continue;
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = 0; i + 1 < static_cast<size_t>(length); ++i)
        {
            const double head = static_cast<double>(span[i + 1]) - span[i];
            const size_t j = i + static_cast<size_t>(lag);
            const double tail = static_cast<double>(span[j + 1]) - span[j];
            const double weight = taperSquared[i];
            xy += weight * head * tail;
            xx += weight * head * head;
            yy += weight * tail * tail;
        }
        best = std::max(best, xy / std::sqrt(xx * yy + 1e-20));
    }
    return best;
}

// The frame's period after the rules against jumps from the previous frame's (see the header).
VoicePeriodTracker::Peak VoicePeriodTracker::heldAgainstJumps(const Peak& best)
{
    const double previous = previousLag;
    const bool glides = std::abs(best.position - previous) <= glideSpread * previous;
    const bool octaveUp = std::abs(previous - 2.0 * best.position) <= multipleSpread * previous;
    // A fall by more than an octave and a bit is waited for only where the previous period has
    // lasted: the first frames of a sound may have read something other than the voice.
    const bool octaveDown = best.position > largestStep * previous
                            && (best.position < largestOctaveFall * previous
                                || framesAlike >= framesToConfirmOctaveDown);
    const bool sameOctaveDown =
        octaveDown && octaveDownLag > 0
        && std::abs(best.position - octaveDownLag) <= glideSpread * octaveDownLag;
    octaveDownFrames = sameOctaveDown ? octaveDownFrames + 1 : (octaveDown ? 1 : 0);
    octaveDownLag = octaveDown ? best.lag : 0;
    if (glides || octaveUp)
        return best;

    const Peak near = highestPeak(static_cast<int>(std::floor(previous * (1.0 - glideSpread))),
                                  static_cast<int>(std::ceil(previous * (1.0 + glideSpread))));
    const bool shows = near.lag > 0 && near.height > 0.0;
    // The previous period no longer shows although the sound goes on that far: it is gone.
    // (Where the sound stops within the previous period's reach, nothing can show there.)
    if (!shows && reaches(previousLag))
        return best;
    const Peak kept = shows ? near : peakAt(previousLag);
    if (best.position * largestStep < previous)
    {
        // A rise by more than an octave is the formant again, unless this frame shows the
        // held period to be a multiple of the new one: the held one still peaks about as high
        // as the best, the new one nearly as high as the held one, and so does every multiple
        // of it up to the held one. (A weak first frame may have found only a multiple.)
        // Where the held period fades, as the sound dies out, it is kept as before.
        const bool heldAmongTheBest = shows && kept.height >= best.height - octaveMargin;
        const Peak period = heldAmongTheBest ? shortestSubMultiple(kept) : kept;
        const bool multipleOfBest =
            period.lag != kept.lag
            && std::abs(period.position - best.position) <= glideSpread * best.position;
        return multipleOfBest ? best : kept;
    }
    if (octaveDown)
        return octaveDownFrames >= framesToConfirmOctaveDown ? best : kept;
    return kept.height >= best.height - holdMargin ? kept : best;
}

double VoicePeriodTracker::nextVoicedFrame(const std::vector<float>& y, long start)
{
    correlate(y, start);

    // Without any peak (a correlation falling all the way from the shortest lag) the previous
    // period stays, or else the largest correlation is all there is.
    Peak best = highestPeak(lagMin, lagMax);
    if (best.lag == 0)
        best = peakAt(previousLag > 0 ? previousLag : largest(lagMin, lagMax));
    best = shortestSubMultiple(best);

    const int previous = previousLag;
    if (previous > 0)
        best = heldAgainstJumps(best);
    const bool alike = previous > 0 && std::abs(best.lag - previous) <= glideSpread * previous;
    framesAlike = alike ? framesAlike + 1 : 1;
    previousLag = best.lag;
    return best.position;
}

} // namespace qarv::zoxt
