#include "VoicePeriodPath.h"

#include <algorithm>
#include <cmath>

namespace qarv::zoxt
{
namespace
{
// What a candidate loses for each octave its lag lies above the shortest lag: of two peaks
// that repeat about equally well, the shorter period wins. It must outweigh what a voice gains
// at a multiple of its period when its periods are not quite equal: pulses that fall on whole
// samples repeat exactly only every few periods, and a formant below the pitch rings with that
// pattern (a child's /i/ at 440 Hz sampled at 16 kHz: 0.95 at its period, 0.99 at three). It
// must stay below what a strong, narrow first formant on the fourth harmonic of a low voice
// lends to the formant's own period (0.87 there, 1.0 at the voice's).
constexpr double costPerOctaveOfLag = 0.04;

// What the path pays for a change of period, per octave of the change: a leap has to be backed
// by the frames after it, while a frame that reads a formant's ringing or a multiple between
// frames that agree pays it twice and is outvoted.
constexpr double costPerOctaveOfChange = 0.4;

// The strongest peaks of a frame that the path may choose from.
constexpr std::size_t candidatesPerFrame = 8;

// How far beyond each end of the range the correlation is measured, relative to that end: a
// voice up to a tenth or so above the highest pitch peaks in the first stretch, the vibrato or
// jitter of a voice at the lowest pitch spreads its peak into the second.
constexpr double belowTheShortestLag = 0.2;
constexpr double aboveTheLongestLag = 0.05;

// How far (relative to a candidate's lag, and at least one lag) each stretch of the window may
// line up on its own: a voice's periods differ by about this much from one to the next
// (jitter), and pulses that fall on whole samples of a low rate are up to a sample off.
constexpr double jitter = 0.01;
} // namespace

VoicePeriodPath::VoicePeriodPath(int length_, int lagMin_, int lagMax_)
    : length(std::max(length_, 1)), lagMin(std::max(lagMin_, 2)),
      lagMax(std::max(lagMax_, lagMin + 1)),
      measuredFrom(std::max(1, static_cast<int>(std::floor(lagMin * (1.0 - belowTheShortestLag))))),
      measuredTo(static_cast<int>(std::ceil(lagMax * (1.0 + aboveTheLongestLag))) + 1),
      stretchLength(lagMin), stretches((length + lagMin - 1) / lagMin),
      span(static_cast<std::size_t>(measuredTo + length + measuredTo + 1), 0.0f),
      taperSquared(static_cast<std::size_t>(length)), weightedHead(static_cast<std::size_t>(length)),
      correlation(static_cast<std::size_t>(measuredTo + 1), 0.0),
      energies(static_cast<std::size_t>(measuredTo + 1), 1.0),
      stretchProducts(static_cast<std::size_t>(measuredTo + 1) * static_cast<std::size_t>(stretches),
                      0.0f),
      upperSpan(span.size(), 0.0f), upperWeightedHead(static_cast<std::size_t>(length), 0.0f)
{
    const int widestReach = std::max(1, static_cast<int>(std::lround(jitter * measuredTo)));
    nearProducts.assign(static_cast<std::size_t>(2 * widestReach + 1) * static_cast<std::size_t>(stretches),
                         0.0f);
    // The analysis window's own Hamming taper.
    constexpr double twoPi = 6.283185307179586;
    for (int i = 0; i < length; ++i)
    {
        const double h = 0.54 - 0.46 * std::cos(twoPi * i / std::max(length - 1, 1));
        taperSquared[static_cast<std::size_t>(i)] = static_cast<float>(h * h);
    }
    frameStart.push_back(0);
}

void VoicePeriodPath::correlate(const std::vector<float>& y, long start)
{
    const long available = static_cast<long>(y.size());
    auto sample = [&](long index) {
        return index >= 0 && index < available ? y[static_cast<std::size_t>(index)] : 0.0f;
    };
    const long first = start - measuredTo;
    float previous = sample(first - 1);
    for (std::size_t i = 0; i < span.size(); ++i)
    {
        span[i] = sample(first + static_cast<long>(i));
        upperSpan[i] = span[i] - previous;
        previous = span[i];
    }
    // Both windows carry the taper once each, so the head is weighted by its square and the
    // tail's energy too.
    headEnergy = 0.0;
    upperHeadEnergy = 0.0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(length); ++i)
    {
        const std::size_t at = i + static_cast<std::size_t>(measuredTo);
        weightedHead[i] = taperSquared[i] * span[at];
        headEnergy += static_cast<double>(weightedHead[i]) * span[at];
        upperWeightedHead[i] = taperSquared[i] * upperSpan[at];
        upperHeadEnergy += static_cast<double>(upperWeightedHead[i]) * upperSpan[at];
    }
    for (int lag = measuredFrom; lag <= measuredTo; ++lag)
    {
        const double xy = correlateStretches(span, weightedHead, headEnergy, lag,
                                             stretchProducts.data()
                                                 + static_cast<std::size_t>(lag)
                                                       * static_cast<std::size_t>(stretches),
                                             energies[static_cast<std::size_t>(lag)]);
        correlation[static_cast<std::size_t>(lag)] = xy / energies[static_cast<std::size_t>(lag)];
    }
}

// The window's products with the window one lag later (earlier, for a lag below 0), stretch by
// stretch, and their sum; the root of the product of both windows' energies goes to `energy`.
double VoicePeriodPath::correlateStretches(const std::vector<float>& signal,
                                           const std::vector<float>& head, double energyOfHead,
                                           int lag, float* products, double& energy) const
{
    const float* tail = signal.data() + measuredTo + lag;
    const float* weight = taperSquared.data();
    float xy = 0.0f, yy = 0.0f;
    for (int s = 0; s < stretches; ++s)
    {
        float part = 0.0f;
        const int end = std::min(length, (s + 1) * stretchLength);
        for (int i = s * stretchLength; i < end; ++i)
        {
            part += head[static_cast<std::size_t>(i)] * tail[i];
            yy += weight[i] * tail[i] * tail[i];
        }
        products[s] = part;
        xy += part;
    }
    energy = std::sqrt(energyOfHead * static_cast<double>(yy) + 1e-20);
    return static_cast<double>(xy);
}

// The correlation at a lag where every stretch of the window lines up with the best lag within
// the jitter around it, from the stretch products of the lags around it (stretches apiece,
// lag by lag from `from`).
double VoicePeriodPath::jitterTolerant(const float* products, int from, int to, double energy) const
{
    double sum = 0.0;
    for (int s = 0; s < stretches; ++s)
    {
        float best = products[s];
        for (int near = 1; near <= to - from; ++near)
            best = std::max(best, products[static_cast<std::size_t>(near) * static_cast<std::size_t>(stretches)
                                           + static_cast<std::size_t>(s)]);
        sum += best;
    }
    return std::min(sum / energy, 1.0);
}

// How well the frame repeats after a candidate period: the jitter-tolerant correlation of the
// signal or of its first difference, with the window one period later or one period earlier,
// whichever is highest.
//
// The signal and its difference fail in opposite ways. Where successive periods differ a little
// (jitter; pulses on whole samples), the upper harmonics drift out of step first, so the
// difference correlates worse than the signal at the period and alike at the multiple where the
// pattern repeats. Where a component below the voice's own harmonics stands out through a
// formant (the whole-sample pattern of a high voice, rung by a first formant below its pitch),
// the signal correlates worse at the period, while the upper harmonics, which the difference
// weighs, still repeat there.
//
// Looking both ways keeps a long period from losing to a short one where the voice starts or
// stops: the window one period on from the last frames of a voice lies partly in the silence
// after it, one period back from its first frames partly in the silence before, and the longer
// the period, the more of that window is silent.
double VoicePeriodPath::repeatHeight(double position)
{
    const int lag = std::clamp(static_cast<int>(std::lround(position)), measuredFrom, measuredTo);
    const int reach = std::max(1, static_cast<int>(std::lround(jitter * lag)));
    const int from = std::max(lag - reach, measuredFrom), to = std::min(lag + reach, measuredTo);
    double best =
        jitterTolerant(stretchProducts.data() + static_cast<std::size_t>(from) * static_cast<std::size_t>(stretches),
                       from, to, energies[static_cast<std::size_t>(lag)]);

    // The other three, measured here at the few lags around the candidate.
    auto measured = [&](const std::vector<float>& signal, const std::vector<float>& head,
                        double energyOfHead, int direction) {
        double energyAtLag = 1.0;
        for (int near = from; near <= to; ++near)
        {
            double energy = 0.0;
            correlateStretches(signal, head, energyOfHead, direction * near,
                               nearProducts.data()
                                   + static_cast<std::size_t>(near - from) * static_cast<std::size_t>(stretches),
                               energy);
            if (near == lag)
                energyAtLag = energy;
        }
        return jitterTolerant(nearProducts.data(), from, to, energyAtLag);
    };
    best = std::max(best, measured(upperSpan, upperWeightedHead, upperHeadEnergy, 1));
    best = std::max(best, measured(span, weightedHead, headEnergy, -1));
    best = std::max(best, measured(upperSpan, upperWeightedHead, upperHeadEnergy, -1));
    return best;
}

void VoicePeriodPath::collectCandidates()
{
    const std::size_t first = candidates.size();
    for (int lag = measuredFrom + 1; lag < measuredTo; ++lag)
    {
        const double before = correlation[static_cast<std::size_t>(lag - 1)];
        const double at = correlation[static_cast<std::size_t>(lag)];
        const double after = correlation[static_cast<std::size_t>(lag + 1)];
        if (!(at > before && at >= after && at > 0.0))
            continue;
        // Between whole lags: the parabola through the peak and its neighbours.
        const double curvature = before - 2.0 * at + after;
        const double offset =
            curvature < 0.0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
        // A peak beyond an end of the range (a voice above or below it) is offered at that end.
        const double period = std::clamp(lag + offset, static_cast<double>(lagMin),
                                         static_cast<double>(lagMax));
        // A peak below the shortest lag counts only as far as it repeats at twice its lag: a
        // voice above the range does, while a strong formant rings at its own short period
        // only within each of the voice's periods.
        double height = repeatHeight(lag + offset);
        if (lag + offset < lagMin)
            height = std::min(height, repeatHeight(2.0 * (lag + offset)));
        const double strength = height - costPerOctaveOfLag * std::log2(period / lagMin);
        auto same = std::find_if(candidates.begin() + static_cast<long>(first), candidates.end(),
                                 [&](const Candidate& c) { return c.period == period; });
        if (same == candidates.end())
            candidates.push_back({period, strength});
        else
            same->strength = std::max(same->strength, strength);
    }
    // A correlation still rising at the end of what is measured: a voice below the range,
    // offered at the longest lag.
    if (correlation[static_cast<std::size_t>(measuredTo)] > correlation[static_cast<std::size_t>(measuredTo - 1)]
        && correlation[static_cast<std::size_t>(measuredTo)] > 0.0)
    {
        const double strength = repeatHeight(measuredTo)
                                - costPerOctaveOfLag * std::log2(static_cast<double>(lagMax) / lagMin);
        auto same = std::find_if(candidates.begin() + static_cast<long>(first), candidates.end(),
                                 [&](const Candidate& c) { return c.period == lagMax; });
        if (same == candidates.end())
            candidates.push_back({static_cast<double>(lagMax), strength});
        else
            same->strength = std::max(same->strength, strength);
    }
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
            if (correlation[static_cast<std::size_t>(lag)] > correlation[static_cast<std::size_t>(best)])
                best = lag;
        candidates.push_back({static_cast<double>(best), 0.0});
    }
}

void VoicePeriodPath::addVoicedFrame(const std::vector<float>& y, long start)
{
    correlate(y, start);
    collectCandidates();
    frameStart.push_back(candidates.size());
}

void VoicePeriodPath::addUnvoicedFrame()
{
    frameStart.push_back(candidates.size());
}

std::vector<double> VoicePeriodPath::periods() const
{
    // For every candidate of every voiced frame the best score of a path ending there and the
    // candidate it came from, then back from the best end. Between voiced frames with unvoiced
    // ones between them a change costs less the longer the pause: across a consonant the
    // voice goes on where it was, after a breath it may start anywhere.
    const std::size_t frames = frameStart.size() - 1;
    std::vector<double> out(frames, 0.0);
    const std::size_t count = candidates.size();
    if (count == 0)
        return out;
    std::vector<double> score(count), logPeriod(count);
    std::vector<std::size_t> from(count, 0);
    for (std::size_t k = 0; k < count; ++k)
        logPeriod[k] = std::log2(candidates[k].period);

    std::size_t previous = frames; // the last voiced frame so far (none yet)
    for (std::size_t j = 0; j < frames; ++j)
    {
        if (frameStart[j + 1] == frameStart[j])
            continue;
        const double cost =
            previous < frames ? costPerOctaveOfChange / static_cast<double>(j - previous) : 0.0;
        for (std::size_t k = frameStart[j]; k < frameStart[j + 1]; ++k)
        {
            double best = 0.0;
            if (previous < frames)
            {
                best = -1e300;
                for (std::size_t p = frameStart[previous]; p < frameStart[previous + 1]; ++p)
                {
                    const double total = score[p] - cost * std::abs(logPeriod[k] - logPeriod[p]);
                    if (total > best)
                    {
                        best = total;
                        from[k] = p;
                    }
                }
            }
            score[k] = best + candidates[k].strength;
        }
        previous = j;
    }

    std::size_t at = frameStart[previous];
    for (std::size_t k = at; k < frameStart[previous + 1]; ++k)
        if (score[k] > score[at])
            at = k;
    for (std::size_t j = previous + 1; j-- > 0;)
    {
        if (frameStart[j + 1] == frameStart[j])
            continue;
        out[j] = candidates[at].period;
        at = from[at];
    }
    return out;
}

} // namespace qarv::zoxt
