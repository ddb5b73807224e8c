#include "VoicePeriodPath.h"

#include "LaggedProduct.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qarv::zoxt
{
namespace
{
constexpr double pi = 3.141592653589793;

// The window, in periods of the lowest pitch (the longest lag). The normalised correlation
// compares the window with itself over what overlaps, so the longest lag needs a little more
// than two periods to be measured over more than one; a longer window blurs a voice that moves
// fast (an octave excursion, creak whose periods alternate) into its neighbours.
constexpr double periodsInWindow = 2.25;

// What a candidate loses for each octave its lag lies above the shortest lag: of two peaks
// that repeat about equally well, the shorter period wins. It only has to break near ties, as
// the referee between multiples decides where a multiple of the period repeats clearly better
// than the period itself; kept this small, the true period of a low voice is not outweighed by
// the ringing of a strong first formant at a fraction of it.
constexpr double costPerOctaveOfLag = 0.025;

// What the path pays for a change of period, per octave of the change: a leap has to be backed
// by the frames after it, and a frame that reads a formant's ringing or a multiple between
// frames that agree pays it twice and is outvoted. Small enough that a short, clear excursion
// (an accent rising an octave for a tenth of a second or two) pays its two changes.
constexpr double costPerOctaveOfChange = 0.13;

// What the path pays besides for a leap, a change of more than half an octave (an octave, a
// fifth, a third of the period), scaled across unvoiced frames like the cost per octave. A wrong
// octave or a formant's ringing held for two or three frames is then not worth its two leaps,
// while a real leap or a real excursion lasts long enough to pay for them.
constexpr double leapFromOctaves = 0.5;
constexpr double costOfLeap = 0.3;

// A voiced frame's clarity: its periodicity (the best whole-lag correlation of the frame with
// its mean removed) on the scale of the analysis's voicing strength, 0 at the first correlation
// and 1 (a clearly periodic frame) from the second.
constexpr double periodicityOfNoise = 0.35;
constexpr double periodicityOfClearFrame = 0.75;

// The voice around a frame: the frames this many each side (a quarter of a second). A voiced
// frame's candidates count in the path by its clarity against the clearest frame around it: a
// frame that repeats barely better than noise between clear ones (a voiced consonant, breath, a
// voice rising out of a whisper, a pause whose offset alone made it voiced) gives way to the
// costs of change and reads near the voice around it, while a voice none of whose frames is
// clearly periodic (creak) still follows its own peaks. A frame that is not clearly periodic is
// also offered the strongest periods of the nearest clearly periodic frames around it.
constexpr std::size_t framesAround = 32;

// Peaks lower than this are noise, not a period.
constexpr double minimumHeight = 0.2;

// The strongest peaks of a frame that the path may choose from.
constexpr std::size_t candidatesPerFrame = 10;

// How many of a neighbouring frame's strongest periods a frame offers again where it has no
// peak near them (see offerPreviousPeriods and offerClearNeighbours).
constexpr std::size_t periodsCarried = 3;
// A frame's own peak within this part of an offered period stands for it.
constexpr double carriedNearness = 0.03;

// How far beyond each end of the range peaks are looked for, relative to that end: a voice a
// little above the highest pitch peaks just below the shortest lag, the vibrato or jitter of a
// voice at the lowest pitch spreads its peak just beyond the longest. Such a peak is offered at
// the end it lies beyond.
constexpr double belowTheShortestLag = 0.1;
constexpr double aboveTheLongestLag = 0.05;

// Lags each side of the windowed sinc that reads the correlation between whole lags.
constexpr int sincReach = 8;

// The referee between multiples: candidates up to this many times one another are compared.
constexpr double largestMultiple = 8.0;

// How far from an exact multiple a longer candidate may lie, relative to its period (at least
// a lag and a half): the voice's periods vary a little within the window.
constexpr double multipleTolerance = 0.02;

// The upper band must repeat after the shorter period at least this well (a voice's own upper
// harmonics do; the ringing of a formant between the voice's pulses does not) and at most this
// much worse than after the longer.
constexpr double upperRepeatNeeded = 0.85;
constexpr double upperRepeatShortfall = 0.08;

// Where the referee caps a multiple, it caps it this far below its divisor (beside the lag cost
// of the octaves between them): a confirmed multiple is then clearly the weaker, so that the path
// follows a short, clear excursion to the shorter period instead of holding the multiple.
constexpr double refereeMargin = 0.1;

// The upper band is compared in stretches of this part of the shortest lag, each at its best
// lag within this jitter (relative to the period, at least one lag) around the candidate's: the
// upper harmonics drift out of step first where successive periods differ a little, and would
// otherwise count jitter against the shorter period.
constexpr double upperStretch = 0.25;
constexpr double upperJitter = 0.01;

// The lift by the upper band: each of a frame's candidates is measured with this many lags of
// reach each way, the same for every lag, so that short and long candidates are measured with
// the same freedom and the frame's floor (the least any of them scores) is fair to all of them.
constexpr int liftReach = 2;

// How much of the way from a candidate's height to its upper band's repeat (above the frame's
// floor) the candidate is lifted.
constexpr double liftShare = 0.7;

// The period the path reports is measured again over this many of the candidate's own periods:
// the frame's window holds 2.25 of the longest periods, which for a high voice averages many of
// its periods and lags behind a glide; a few of the voice's own periods follow it.
constexpr double periodsInFineWindow = 5.0;

// The fine period is looked for at the whole lags this far beyond the candidate's period each
// way, and kept only within this part of the candidate's period: further off, the short window
// has found another peak, not the candidate's.
constexpr int fineReach = 2;
constexpr double fineTolerance = 0.03;

// The sums of a normalised cross-correlation under a weight.
struct WeightedSums
{
    double cross = 0.0, energyFirst = 0.0, energySecond = 0.0;

    void add(double weight, double a, double b)
    {
        cross += weight * a * b;
        energyFirst += weight * a * a;
        energySecond += weight * b * b;
    }

    double normalised() const { return cross / std::sqrt(energyFirst * energySecond + 1e-30); }
};
} // namespace

VoicePeriodPath::VoicePeriodPath(const std::vector<float>& y, int length_, int lagMin_,
                                 int lagMax_)
    : length(std::max(length_, 1)), lagMin(std::max(lagMin_, 2)),
      lagMax(std::max(lagMax_, lagMin + 1)),
      measuredFrom(std::max(1, static_cast<int>(std::floor(lagMin * (1.0 - belowTheShortestLag))))),
      measuredTo(static_cast<int>(std::ceil(lagMax * (1.0 + aboveTheLongestLag))) + 1),
      windowLength(static_cast<int>(std::lround(periodsInWindow * lagMax)))
{
    const auto windowSize = static_cast<std::size_t>(windowLength);
    taper.resize(windowSize);
    for (std::size_t i = 0; i < windowSize; ++i)
        taper[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * (static_cast<double>(i) + 0.5)
                                                           / windowLength));
    window.assign(windowSize, 0.0f);
    upperWindow.assign(windowSize, 0.0f);

    // The correlation is read up to the sinc's reach beyond the longest lag looked at.
    const auto highest = static_cast<std::size_t>(measuredTo + sincReach + 1);
    correlation.assign(highest + 1, 0.0);
    taperCorrelation.assign(highest + 1, 0.0);
    double zero = 0.0;
    for (std::size_t i = 0; i < windowSize; ++i)
        zero += static_cast<double>(taper[i]) * taper[i];
    for (std::size_t lag = 0; lag <= highest; ++lag)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i + lag < windowSize; ++i)
            sum += static_cast<double>(taper[i]) * taper[i + lag];
        taperCorrelation[lag] = sum / zero;
    }
    frameStart.push_back(0);
    recording = y;
    for (int k = 1 - sincReach; k <= sincReach; ++k)
    {
        const double angle = pi * k / (sincReach + 0.5);
        hannStepCosines.push_back(std::cos(angle));
        hannStepSines.push_back(std::sin(angle));
    }
}

// The window centred on the frame, its mean removed (an offset would correlate at every lag),
// under the taper; and the frame's third difference under the same taper, for the referee. The
// third difference rises 18 dB an octave, so the upper harmonics outweigh the first formant.
void VoicePeriodPath::taperFrame(long start)
{
    const long available = static_cast<long>(recording.size());
    auto sample = [&](long index) {
        return index >= 0 && index < available ? recording[static_cast<std::size_t>(index)] : 0.0f;
    };
    const long first = start + length / 2 - windowLength / 2;
    double mean = 0.0;
    for (int i = 0; i < windowLength; ++i)
        mean += sample(first + i);
    mean /= windowLength;

    upperEnergy = 0.0;
    for (int i = 0; i < windowLength; ++i)
    {
        const long index = first + i;
        const auto at = static_cast<std::size_t>(i);
        const double difference = static_cast<double>(sample(index))
                                  - 3.0 * sample(index - 1) + 3.0 * sample(index - 2)
                                  - static_cast<double>(sample(index - 3));
        upperWindow[at] = static_cast<float>(difference) * taper[at];
        upperEnergy += static_cast<double>(upperWindow[at]) * upperWindow[at];
        window[at] = (sample(index) - static_cast<float>(mean)) * taper[at];
    }
}

// The window's autocorrelation at every lag that peaks are looked for or interpolated from,
// over its energy and divided by the taper's own autocorrelation.
void VoicePeriodPath::correlate()
{
    const float* w = window.data();
    auto product = [&](int lag) {
        return static_cast<double>(laggedProductInFourSums(w, windowLength, lag));
    };
    std::fill(correlation.begin(), correlation.end(), 0.0);
    const double energy = product(0);
    if (!(energy > 1e-20))
        return;
    correlation[0] = 1.0;
    const int highest = static_cast<int>(correlation.size()) - 1;
    for (int lag = std::max(1, measuredFrom - sincReach - 1); lag <= highest; ++lag)
        correlation[static_cast<std::size_t>(lag)] =
            product(lag) / energy
            / std::max(taperCorrelation[static_cast<std::size_t>(lag)], 1e-6);
}

// The correlation between whole lags: a sinc under a Hann window, sincReach lags each side.
// Each tap's sine and cosine come from those of the fraction by the angle-sum identities, with
// the whole steps' own taken from a table: two sines and a cosine per reading instead of two
// per tap.
double VoicePeriodPath::interpolated(double lag) const
{
    const int last = static_cast<int>(correlation.size()) - 1;
    const int base = static_cast<int>(std::floor(lag));
    const double fraction = lag - base;
    if (fraction < 1e-9)
        return correlation[static_cast<std::size_t>(std::clamp(base, 0, last))];
    // sin(pi (f - k)) = (-1)^k sin(pi f); the Hann's angle w (f - k) from w f and the table's w k.
    const double sineOfFraction = std::sin(pi * fraction);
    const double hannAngle = pi / (sincReach + 0.5);
    const double hannSine = std::sin(hannAngle * fraction);
    const double hannCosine = std::cos(hannAngle * fraction);
    double sum = 0.0;
    for (int k = 1 - sincReach; k <= sincReach; ++k)
    {
        const double x = fraction - k;
        const double sine = (k % 2 == 0) ? sineOfFraction : -sineOfFraction;
        const auto step = static_cast<std::size_t>(k + sincReach - 1);
        const double hann = 0.5 + 0.5 * (hannCosine * hannStepCosines[step]
                                         + hannSine * hannStepSines[step]);
        sum += correlation[static_cast<std::size_t>(std::clamp(base + k, 0, last))]
               * (sine / (pi * x)) * hann;
    }
    return sum;
}

// The highest point of the interpolated correlation within a lag of a whole-lag peak, by
// golden-section search.
void VoicePeriodPath::refinePeak(int lag, double& position, double& height) const
{
    constexpr double ratio = 0.6180339887498949;
    constexpr int rounds = 18; // narrows the two lags searched to well below a thousandth
    double lo = lag - 1.0, hi = lag + 1.0;
    double a = hi - ratio * (hi - lo), b = lo + ratio * (hi - lo);
    double fa = interpolated(a), fb = interpolated(b);
    for (int round = 0; round < rounds; ++round)
    {
        if (fa > fb)
        {
            hi = b;
            b = a;
            fb = fa;
            a = hi - ratio * (hi - lo);
            fa = interpolated(a);
        }
        else
        {
            lo = a;
            a = b;
            fa = fb;
            b = lo + ratio * (hi - lo);
            fb = interpolated(b);
        }
    }
    position = 0.5 * (lo + hi);
    height = interpolated(position);
    const double atLag = correlation[static_cast<std::size_t>(lag)];
    if (atLag > height)
    {
        position = lag;
        height = atLag;
    }
    // Interpolation may overshoot 1 where the correlation is nearly perfect; reflected, as an
    // overshoot means a little less than a perfect repeat.
    if (height > 1.0)
        height = 1.0 / height;
}

// The cost of a period's octaves of lag above the shortest.
double VoicePeriodPath::lagCost(double period) const
{
    return costPerOctaveOfLag * std::log2(period / lagMin);
}

// What the path gains by taking a candidate: how well the frame repeats after its period, less
// the cost of its octaves of lag above the shortest.
double VoicePeriodPath::candidateStrength(double height, double period) const
{
    return height - lagCost(period);
}

// The reach around a period within which the referee lets the upper band find its best lag:
// the jitter, relative to the period, and at least one lag.
int VoicePeriodPath::jitterReach(double period)
{
    const int lag = static_cast<int>(std::lround(period));
    return std::max(1, static_cast<int>(std::lround(upperJitter * lag)));
}

// How well the frame's upper band repeats after a period: the tapered third difference against
// itself one period later, stretch by stretch each at its best lag within `reach` lags, over its
// energy and divided by the taper's own autocorrelation like the main correlation.
double VoicePeriodPath::upperBandRepeat(double period, int reach) const
{
    if (!(upperEnergy > 1e-20))
        return 0.0;
    const int lag = static_cast<int>(std::lround(period));
    const int stretch = std::max(2, static_cast<int>(std::lround(upperStretch * lagMin)));
    const float* u = upperWindow.data();
    double sum = 0.0;
    for (int s = 0; s < windowLength - lag + reach; s += stretch)
    {
        double best = -1e300;
        for (int near = std::max(lag - reach, 1); near <= lag + reach; ++near)
        {
            const int end = std::min(s + stretch, windowLength - near);
            double part = 0.0;
            for (int i = s; i < end; ++i)
                part += static_cast<double>(u[i]) * u[i + near];
            best = std::max(best, part);
        }
        if (best > -1e300)
            sum += best;
    }
    const int clampedLag = std::clamp(lag, 0, static_cast<int>(taperCorrelation.size()) - 1);
    return sum / upperEnergy
           / std::max(taperCorrelation[static_cast<std::size_t>(clampedLag)], 1e-6);
}

// Lifts each candidate of the frame (from `first` on) towards how well the upper band repeats
// after it. A voice's period repeats across the whole spectrum; the ringing of a formant (two
// cycles of the first formant under a creaky voice, say) repeats only around the formant's own
// frequency, and can peak as high as the period in the full band but not in the upper band. The
// upper band's repeat is taken above the frame's floor: the least it scores among the frame's
// candidates, what it scores at a lag it does not repeat at. A candidate is only ever lifted,
// never lowered: noise, reverberation and a telephone band spoil the upper band of a true
// period too, and lowering candidates on it was measured to break such speech.
void VoicePeriodPath::liftByUpperBand(std::size_t first)
{
    const std::size_t count = candidates.size() - first;
    if (count == 0)
        return;
    liftRepeats.resize(count);
    double floorRepeat = 1.0;
    for (std::size_t k = 0; k < count; ++k)
    {
        liftRepeats[k] = upperBandRepeat(candidates[first + k].measuredAt, liftReach);
        floorRepeat = std::min(floorRepeat, liftRepeats[k]);
    }
    floorRepeat = std::max(0.0, floorRepeat);
    for (std::size_t k = 0; k < count; ++k)
    {
        Candidate& candidate = candidates[first + k];
        const double aboveFloor =
            (std::min(liftRepeats[k], 1.0) - floorRepeat) / std::max(1e-6, 1.0 - floorRepeat);
        const double height = candidate.strength + lagCost(candidate.period);
        candidate.strength = candidateStrength(
            height + liftShare * std::max(0.0, aboveFloor - height), candidate.period);
    }
}

// How many times the shorter candidate's period the longer's is, where that is a whole number
// from 2 to largestMultiple within the tolerance; 0 otherwise.
double VoicePeriodPath::multipleOf(const Candidate& shorter, const Candidate& longer)
{
    const double multiple = std::round(longer.period / shorter.period);
    if (multiple < 2.0 || multiple > largestMultiple)
        return 0.0;
    const double off = std::abs(longer.period - multiple * shorter.period);
    return off <= std::max(1.5, multipleTolerance * longer.period) ? multiple : 0.0;
}

// How well the upper band repeats after the frame's candidate k (from `first` on), each at the
// jitter reach of its own period; measured once per frame, when first asked for.
double VoicePeriodPath::upperRepeatOf(std::size_t first, std::size_t k)
{
    if (std::isnan(upperRepeats[k]))
    {
        const double period = candidates[first + k].period;
        upperRepeats[k] = upperBandRepeat(period, jitterReach(period));
    }
    return upperRepeats[k];
}

// The upper band repeats clearly after the shorter period, and about as well as after the
// longer: the longer is a multiple of the voice's period.
bool VoicePeriodPath::divisorConfirmed(std::size_t first, std::size_t shorter, std::size_t longer)
{
    const double shorterRepeat = upperRepeatOf(first, shorter);
    return shorterRepeat >= upperRepeatNeeded
           && shorterRepeat >= upperRepeatOf(first, longer) - upperRepeatShortfall;
}

// Neither band repeats worse after the shorter period than after the longer: nothing in the
// frame speaks for the longer. In the full band, worse is by more than the part of the frame
// that does not repeat (one less its periodicity): noise, breath or a whisper has a correlation
// of its own, which differs from lag to lag (a whisper through the formants correlates against
// itself after a short period and not at all after a long one) and can move a candidate's
// height by about that much. The upper band has no such correlation at the lags of a voice's
// periods, so there any shortfall counts; both are measured with the longer period's reach, as
// a wider reach alone raises how well noise seems to repeat.
bool VoicePeriodPath::multipleUnsupported(std::size_t first, std::size_t shorter,
                                          std::size_t longer)
{
    const Candidate& s = candidates[first + shorter];
    const Candidate& l = candidates[first + longer];
    const double notRepeating = 1.0 - framePeriodicity.back();
    if (l.height - s.height > notRepeating)
        return false;
    return upperBandRepeat(s.period, jitterReach(l.period)) >= upperRepeatOf(first, longer);
}

// Between two candidates of the frame (from `first` on) where one is a whole multiple of the
// other: where the upper band confirms the shorter period, the longer is worth no more than the
// shorter as though it lay at the longer's lag, less a margin; where nothing in the frame speaks
// for the longer, it is worth no more than the shorter. Otherwise (the shorter is a formant's
// ringing, or the voice's own period is the longer) both keep their strengths. Every cap is
// judged on the strengths as collected.
void VoicePeriodPath::refereeMultiples(std::size_t first)
{
    const std::size_t count = candidates.size() - first;
    // Measured only for candidates that have a multiple among the others.
    upperRepeats.assign(count, std::numeric_limits<double>::quiet_NaN());
    refereedStrengths.resize(count);
    for (std::size_t k = 0; k < count; ++k)
        refereedStrengths[k] = candidates[first + k].strength;

    for (std::size_t s = 0; s < count; ++s)
        for (std::size_t l = 0; l < count; ++l)
        {
            const Candidate& shorter = candidates[first + s];
            const Candidate& longer = candidates[first + l];
            const double multiple = multipleOf(shorter, longer);
            if (multiple == 0.0)
                continue;
            if (divisorConfirmed(first, s, l))
                refereedStrengths[l] = std::min(
                    refereedStrengths[l], shorter.strength - refereeMargin
                                              - costPerOctaveOfLag * std::log2(multiple));
            else if (multipleUnsupported(first, s, l))
                refereedStrengths[l] = std::min(refereedStrengths[l], shorter.strength);
        }
    for (std::size_t k = 0; k < count; ++k)
        candidates[first + k].strength = refereedStrengths[k];
}

// Adds a candidate to the frame's (from `first` on); a period offered twice (two peaks beyond
// an end of the range) keeps the higher peak and where it was first measured.
void VoicePeriodPath::offer(const Candidate& candidate, std::size_t first)
{
    auto same = std::find_if(candidates.begin() + static_cast<long>(first), candidates.end(),
                             [&](const Candidate& c) { return c.period == candidate.period; });
    if (same == candidates.end())
    {
        candidates.push_back(candidate);
    }
    else if (candidate.strength > same->strength)
    {
        same->height = candidate.height;
        same->strength = candidate.strength;
    }
}

// The strongest candidates of a frame, at most periodsCarried, strongest first.
std::vector<VoicePeriodPath::Candidate> VoicePeriodPath::strongestOf(std::size_t frame) const
{
    std::vector<Candidate> strongest(candidates.begin() + static_cast<long>(frameStart[frame]),
                                     candidates.begin() + static_cast<long>(frameStart[frame + 1]));
    std::sort(strongest.begin(), strongest.end(),
              [](const Candidate& a, const Candidate& b) { return a.strength > b.strength; });
    if (strongest.size() > periodsCarried)
        strongest.resize(periodsCarried);
    return strongest;
}

// Adds to a frame's candidates each of the given periods that none of them lies within 3 % of,
// at the frame's own correlation there (at least 0; the frame's correlation is the one in
// `correlation`).
void VoicePeriodPath::offerPeriods(const std::vector<Candidate>& periods,
                                   std::vector<Candidate>& frame) const
{
    const std::size_t own = frame.size();
    for (const Candidate& offered : periods)
    {
        const double period = offered.period;
        bool hasPeakNear = false;
        for (std::size_t k = 0; k < own; ++k)
            hasPeakNear =
                hasPeakNear || std::abs(frame[k].period - period) <= carriedNearness * period;
        if (hasPeakNear)
            continue;
        const double height = std::clamp(interpolated(period), 0.0, 1.0);
        frame.push_back({period, height, candidateStrength(height, period), period});
    }
}

// Where a voice fades out (or a frame's window runs past its end), the voice's period may no
// longer make a peak of its own while a formant's ringing still does; with no candidate near its
// period, the path would have to leap to the ringing for the last frames and pay one leap where
// a voice that went on would pay two. Likewise where a voice resumes after a consonant or a
// short pause, its first frame may not peak at the period it left off with. So a voiced frame
// also offers the strongest periods of the previous voiced frame (across unvoiced frames too)
// where it has no peak within 3 % of them: the path may then hold the voice's period, and leaves
// it only where another period is worth the leap.
void VoicePeriodPath::offerPreviousPeriods(std::size_t first)
{
    std::size_t frame = frameStart.size() - 1;
    while (frame > 0 && !isVoiced(frame - 1))
        --frame;
    if (frame == 0)
        return;
    std::vector<Candidate> own(candidates.begin() + static_cast<long>(first), candidates.end());
    offerPeriods(strongestOf(frame - 1), own);
    candidates.resize(first);
    for (const Candidate& candidate : own)
        offer(candidate, first);
}

void VoicePeriodPath::collectCandidates()
{
    const std::size_t first = candidates.size();
    for (int lag = measuredFrom + 1; lag < measuredTo; ++lag)
    {
        const double before = correlation[static_cast<std::size_t>(lag - 1)];
        const double at = correlation[static_cast<std::size_t>(lag)];
        const double after = correlation[static_cast<std::size_t>(lag + 1)];
        if (!(at > before && at >= after) || at < minimumHeight)
            continue;
        double position = lag, height = at;
        refinePeak(lag, position, height);
        if (position < lagMin)
        {
            // A peak below the shortest lag counts only as far as it repeats at twice its lag:
            // a voice above the range does, a formant's ringing within each period does not.
            double twicePosition = 0.0, twiceHeight = 0.0;
            refinePeak(static_cast<int>(std::lround(2.0 * position)), twicePosition, twiceHeight);
            height = std::min(height, twiceHeight);
        }
        const double period =
            std::clamp(position, static_cast<double>(lagMin), static_cast<double>(lagMax));
        // The upper band is measured where the peak lies, below the shortest lag too; beyond the
        // longest, at the longest lag, where it is offered.
        const double measuredAt = std::max(std::min(position, static_cast<double>(lagMax)), 2.0);
        offer({period, height, candidateStrength(height, period), measuredAt}, first);
    }
    offerPreviousPeriods(first);
    liftByUpperBand(first);
    refereeMultiples(first);
    if (candidates.size() - first > candidatesPerFrame)
    {
        auto begin = candidates.begin() + static_cast<long>(first);
        std::partial_sort(begin, begin + candidatesPerFrame, candidates.end(),
                          [](const Candidate& p, const Candidate& q) {
                              return p.strength > q.strength;
                          });
        candidates.resize(first + candidatesPerFrame);
    }
    // A voiced frame without any peak (a correlation falling all the way): the best lag of
    // the range is all there is.
    if (candidates.size() == first)
    {
        int best = lagMin;
        for (int lag = lagMin; lag <= lagMax; ++lag)
            if (correlation[static_cast<std::size_t>(lag)]
                > correlation[static_cast<std::size_t>(best)])
                best = lag;
        const double period = best;
        candidates.push_back(
            {period, correlation[static_cast<std::size_t>(best)], 0.0, period});
    }
}

// The Hann weights of the short window, `samples` long; symmetric, so the second half mirrors
// the first.
void VoicePeriodPath::weighFineWindow(int samples)
{
    const auto size = static_cast<std::size_t>(samples);
    fineWeights.resize(size);
    for (std::size_t i = 0; i < (size + 1) / 2; ++i)
    {
        fineWeights[i] = 0.5 - 0.5 * std::cos(2.0 * pi * (static_cast<double>(i) + 0.5) / samples);
        fineWeights[size - 1 - i] = fineWeights[i];
    }
}

// How well y repeats after a whole lag over the short window: its samples under the weights
// against the same number one lag later, the pair centred on `centre`, normalised by the
// energies of both (samples outside y count as 0).
double VoicePeriodPath::shortWindowCorrelation(long centre, int lag) const
{
    const long available = static_cast<long>(recording.size());
    auto sample = [&](long index) {
        return index >= 0 && index < available
                   ? static_cast<double>(recording[static_cast<std::size_t>(index)])
                   : 0.0;
    };
    const int samples = static_cast<int>(fineWeights.size());
    const long first = centre - (samples + lag) / 2;
    WeightedSums sums;
    for (int i = 0; i < samples; ++i)
        sums.add(fineWeights[static_cast<std::size_t>(i)], sample(first + i),
                 sample(first + i + lag));
    return sums.normalised();
}

// The short window's correlation at every whole lag from `from` to `to`, into fineCorrelations.
void VoicePeriodPath::shortWindowCorrelations(long centre, int from, int to)
{
    fineCorrelations.resize(static_cast<std::size_t>(to - from + 1));
    for (int lag = from; lag <= to; ++lag)
        fineCorrelations[static_cast<std::size_t>(lag - from)] =
            shortWindowCorrelation(centre, lag);
}

// A candidate's period measured again over a few of its own periods, centred on the frame: the
// best whole lag near it, read between lags by a parabola. The candidate's own period where the
// short window finds no peak near it (the best lag at either end of those searched, or the peak
// too far off), and for a candidate at an end of the range (a peak beyond it, offered there).
double VoicePeriodPath::finePeriod(long start, double period)
{
    if (period <= lagMin + 1e-9 || period >= lagMax - 1e-9)
        return period;
    // The window is at most the frame's own less one period, what the frame holds of both.
    const int samples = std::min(static_cast<int>(std::lround(periodsInFineWindow * period)),
                                 windowLength - static_cast<int>(std::ceil(period)));
    weighFineWindow(samples);
    const long centre = start + length / 2;
    const int from = std::max(lagMin, static_cast<int>(std::floor(period)) - fineReach);
    const int to = std::min(lagMax, static_cast<int>(std::ceil(period)) + fineReach);
    shortWindowCorrelations(centre, from, to);
    int best = from;
    double bestValue = -2.0; // below any normalised correlation
    for (int lag = from; lag <= to; ++lag)
    {
        const double value = fineCorrelations[static_cast<std::size_t>(lag - from)];
        if (value > bestValue)
        {
            bestValue = value;
            best = lag;
        }
    }
    if (best == from || best == to)
        return period;
    const auto at = static_cast<std::size_t>(best - from);
    const double before = fineCorrelations[at - 1], peak = fineCorrelations[at],
                 after = fineCorrelations[at + 1];
    const double curvature = before - 2.0 * peak + after;
    const double offset =
        curvature < 0.0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
    const double fine = best + offset;
    return std::abs(fine - period) <= fineTolerance * period ? fine : period;
}

void VoicePeriodPath::addVoicedFrame(long start, double periodicity)
{
    framePeriodicity.push_back(std::clamp(periodicity, 0.0, 1.0));
    taperFrame(start);
    correlate();
    collectCandidates();
    frameCorrelations.insert(frameCorrelations.end(), correlation.begin(), correlation.end());
    frameSampleStart.push_back(start);
    frameStart.push_back(candidates.size());
}

void VoicePeriodPath::addUnvoicedFrame()
{
    frameCorrelations.insert(frameCorrelations.end(), correlation.size(), 0.0);
    frameSampleStart.push_back(0);
    framePeriodicity.push_back(0.0);
    frameStart.push_back(candidates.size());
}

bool VoicePeriodPath::isVoiced(std::size_t frame) const
{
    return frameStart[frame + 1] > frameStart[frame];
}

// A voiced frame's clarity, 0..1 (1: clearly periodic).
double VoicePeriodPath::clarityOf(std::size_t frame) const
{
    return std::clamp((framePeriodicity[frame] - periodicityOfNoise)
                          / (periodicityOfClearFrame - periodicityOfNoise),
                      0.0, 1.0);
}

// A voiced frame of full clarity: its best whole lag repeats clearly.
bool VoicePeriodPath::isClear(std::size_t frame) const
{
    return isVoiced(frame) && clarityOf(frame) >= 1.0;
}

// Where a voice rises out of breath or a whisper, or passes through a voiced consonant, its
// weak frames peak mostly where their noise repeats and may have no peak near the voice's
// period at all, nor carry it from the frame before. So each voiced frame that is not clearly
// periodic is also offered the strongest periods of the nearest clearly periodic frame before it
// and after it (within framesAround frames), at its own correlation there: with its candidates
// weighing little, the path can then read the weak frames near the voice around them.
void VoicePeriodPath::offerClearNeighbours()
{
    const std::size_t frames = frameStart.size() - 1;
    std::vector<std::vector<Candidate>> byFrame(frames);
    for (std::size_t j = 0; j < frames; ++j)
    {
        byFrame[j].assign(candidates.begin() + static_cast<long>(frameStart[j]),
                          candidates.begin() + static_cast<long>(frameStart[j + 1]));
        if (!isVoiced(j) || isClear(j))
            continue;
        std::copy_n(frameCorrelations.begin() + static_cast<long>(j * correlation.size()),
                    correlation.size(), correlation.begin());
        for (std::size_t d = 1; d <= framesAround && d <= j; ++d)
            if (isClear(j - d))
            {
                offerPeriods(strongestOf(j - d), byFrame[j]);
                break;
            }
        for (std::size_t d = 1; d <= framesAround && j + d < frames; ++d)
            if (isClear(j + d))
            {
                offerPeriods(strongestOf(j + d), byFrame[j]);
                break;
            }
    }
    candidates.clear();
    for (std::size_t j = 0; j < frames; ++j)
    {
        frameStart[j] = candidates.size();
        candidates.insert(candidates.end(), byFrame[j].begin(), byFrame[j].end());
    }
    frameStart[frames] = candidates.size();
}

// The fixed cost of a leap, scaled like the cost per octave of change (`costOfChange`) across
// unvoiced frames.
double VoicePeriodPath::leapCost(double costOfChange)
{
    return costOfLeap * costOfChange / costPerOctaveOfChange;
}

// How much each voiced frame's candidates count in the path: its clarity against that of the
// clearest voiced frame around it (0 where none of them repeats better than noise).
void VoicePeriodPath::weighFrames()
{
    const std::size_t frames = frameStart.size() - 1;
    frameWeights.assign(frames, 0.0);
    for (std::size_t j = 0; j < frames; ++j)
    {
        if (!isVoiced(j))
            continue;
        double around = 0.0;
        for (std::size_t i = j - std::min(j, framesAround); i < frames && i <= j + framesAround;
             ++i)
            if (isVoiced(i))
                around = std::max(around, clarityOf(i));
        frameWeights[j] = around > 0.0 ? clarityOf(j) / around : 0.0;
    }
}

// The candidate the path takes in every frame (one past the last candidate in an unvoiced
// frame). For every candidate of every voiced frame the best score of a path ending there and
// the candidate it came from, then back from the best end. Between voiced frames with unvoiced
// ones between them a change costs less the longer the pause (the cost divided by the frames it
// spans): across a consonant the voice goes on where it was, after a breath it may start
// anywhere. A leap of more than half an octave pays a fixed cost besides.
std::vector<std::size_t> VoicePeriodPath::choosePath() const
{
    const std::size_t frames = frameStart.size() - 1;
    const std::size_t count = candidates.size();
    std::vector<std::size_t> chosen(frames, count);
    if (count == 0)
        return chosen;
    std::vector<double> score(count), logPeriod(count);
    std::vector<std::size_t> from(count, 0);
    for (std::size_t k = 0; k < count; ++k)
        logPeriod[k] = std::log2(candidates[k].period);

    std::size_t previous = frames; // the last voiced frame so far (none yet)
    for (std::size_t j = 0; j < frames; ++j)
    {
        if (!isVoiced(j))
            continue;
        const double cost =
            previous < frames ? costPerOctaveOfChange / static_cast<double>(j - previous) : 0.0;
        const double leap = leapCost(cost);
        const double weight = frameWeights[j];
        for (std::size_t k = frameStart[j]; k < frameStart[j + 1]; ++k)
        {
            double best = 0.0;
            if (previous < frames)
            {
                best = -1e300;
                for (std::size_t p = frameStart[previous]; p < frameStart[previous + 1]; ++p)
                {
                    const double octaves = std::abs(logPeriod[k] - logPeriod[p]);
                    const double total =
                        score[p] - cost * octaves - (octaves > leapFromOctaves ? leap : 0.0);
                    if (total > best)
                    {
                        best = total;
                        from[k] = p;
                    }
                }
            }
            score[k] = best + weight * candidates[k].strength;
        }
        previous = j;
    }
    if (previous == frames)
        return chosen;

    std::size_t at = frameStart[previous];
    for (std::size_t k = at; k < frameStart[previous + 1]; ++k)
        if (score[k] > score[at])
            at = k;
    for (std::size_t j = previous + 1; j-- > 0;)
    {
        if (!isVoiced(j))
            continue;
        chosen[j] = at;
        at = from[at];
    }
    return chosen;
}

std::vector<double> VoicePeriodPath::periods()
{
    offerClearNeighbours();
    weighFrames();
    const std::vector<std::size_t> chosen = choosePath();
    std::vector<double> out(chosen.size(), 0.0);
    for (std::size_t j = 0; j < chosen.size(); ++j)
        if (chosen[j] < candidates.size())
            // Only the chosen candidate's period is measured again, over a short window.
            out[j] = finePeriod(frameSampleStart[j], candidates[chosen[j]].period);
    return out;
}

} // namespace qarv::zoxt
