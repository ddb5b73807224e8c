#pragma once

#include "CreakyVoice.h"
#include "PitchContour.h"
#include "SyntheticVoice.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace morvane_test
{

// Voices whose periodicity is weak in places, where a pitch tracker has to read the voice from
// the frames around them: a phrase whose vowels pass through quiet voiced consonants, a voice
// rising out of a whisper, and syllables that resume after short pauses.

namespace detail
{
// Rises from 0 to 1 between a and b along half a cosine.
inline double smoothStep(double t, double a, double b)
{
    if (t <= a)
        return 0.0;
    if (t >= b)
        return 1.0;
    return 0.5 - 0.5 * std::cos(3.141592653589793 * (t - a) / (b - a));
}
} // namespace detail

// A phrase of one vowel that passes, at each of `consonantStarts` (seconds), through a voiced
// consonant `consonantSeconds` long and `consonantDb` below the vowel (negative): a nasal's
// murmur, the voice through a low, wide resonance. Vowel and murmur are the same source (the
// same pulses, jitter and breath) through two filters, so the voice goes on unbroken through the
// consonant, crossfaded over 20 ms each way. Normalised to the vowel's peak of 0.5.
inline std::vector<float> phraseWithQuietConsonants(double rate, double seconds,
                                                    const PitchCurve& pitch,
                                                    const Formants& vowel,
                                                    const VoiceSource& source,
                                                    double consonantDb,
                                                    const std::vector<double>& consonantStarts,
                                                    double consonantSeconds)
{
    const Formants murmur = {{250.0, 100.0}, {1100.0, 200.0}, {2300.0, 250.0}};
    const auto open = synthVoice(rate, seconds, pitch, vowel, source);
    const auto closed = synthVoice(rate, seconds, pitch, murmur, source);
    const double gain = std::pow(10.0, consonantDb / 20.0);
    std::vector<float> out(open.size());
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        double inConsonant = 0.0;
        for (const double start : consonantStarts)
            inConsonant = std::max(
                inConsonant, detail::smoothStep(t, start - 0.015, start + 0.005)
                                 * (1.0 - detail::smoothStep(t, start + consonantSeconds - 0.005,
                                                             start + consonantSeconds + 0.015)));
        out[i] = static_cast<float>((1.0 - inConsonant) * open[i]
                                    + inConsonant * gain * closed[i]);
    }
    return out;
}

// A voice that rises out of a whisper: the voice grows from silence at the start over
// `riseSeconds`, while a whisper (white noise through the same formants, `whisperGain` times the
// voice's peak) fades in over 20 ms and out over `whisperSeconds`. The noise is the same on
// every run for a given seed.
inline std::vector<float> riseOutOfWhisper(double rate, double seconds, const PitchCurve& pitch,
                                           const Formants& formants, const VoiceSource& source,
                                           double whisperGain, double whisperSeconds,
                                           double riseSeconds)
{
    const auto voice = synthVoice(rate, seconds, pitch, formants, source);
    std::mt19937 generator(source.seed + 1);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> noise(voice.size());
    for (auto& v : noise)
        v = gauss(generator);
    const auto whisper = throughFormants(noise, rate, formants, 0.5f);
    std::vector<float> out(voice.size());
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double voiceLevel = detail::smoothStep(t, 0.0, riseSeconds);
        const double whisperLevel = whisperGain * std::min(1.0, t / 0.02)
                                    * (1.0 - detail::smoothStep(t, 0.0, whisperSeconds));
        out[i] = static_cast<float>(voiceLevel * voice[i] + whisperLevel * whisper[i]);
    }
    return out;
}

// One syllable of a spoken phrase: a vowel whose pitch falls from `startHz` to `endHz` (along
// half a cosine in octaves), then `pauseSeconds` of silence. Where `creakSeconds` is above 0,
// the syllable's last `creakSeconds` are creaky, at `creakHz` (the mean of its two periods).
struct Syllable
{
    Formants vowel;
    double seconds, startHz, endHz, pauseSeconds;
    double creakSeconds = 0.0, creakHz = 0.0;
};

// Syllables one after another, each rising over 20 ms and fading over 30 ms (a creaky end over
// its last 20 ms), at the given peaks (`peaks`, one per syllable, at most 0.5). The voice's
// breath and jitter come from `source`, its seed counting up by syllable; the creak's
// alternation from `creak`.
inline std::vector<float> syllablesWithPauses(double rate, const std::vector<Syllable>& syllables,
                                              const std::vector<double>& peaks,
                                              VoiceSource source, CreakySource creak)
{
    std::vector<float> out;
    for (size_t s = 0; s < syllables.size(); ++s)
    {
        const Syllable& syllable = syllables[s];
        ++source.seed;
        const PitchCurve pitch =
            contour({{0.0, syllable.startHz}, {syllable.seconds, syllable.endHz}});
        auto voice = synthVoice(rate, syllable.seconds, pitch, syllable.vowel, source,
                                static_cast<float>(peaks[s]));
        const double voiceSeconds = syllable.seconds - syllable.creakSeconds;
        if (syllable.creakSeconds > 0.0)
        {
            creak.seed = source.seed + 1000;
            const auto creaky =
                creakyVoice(rate, syllable.creakSeconds, syllable.creakHz, syllable.vowel, creak,
                            static_cast<float>(0.6 * peaks[s]));
            const auto from = static_cast<size_t>(voiceSeconds * rate);
            for (size_t i = from; i < voice.size(); ++i)
                voice[i] = i - from < creaky.size() ? creaky[i - from] : 0.0f;
        }
        for (size_t i = 0; i < voice.size(); ++i)
        {
            const double t = static_cast<double>(i) / rate;
            const double fadeSeconds = syllable.creakSeconds > 0.0 ? 0.02 : 0.03;
            const double level = detail::smoothStep(t, 0.0, 0.02)
                                 * (1.0
                                    - detail::smoothStep(t, syllable.seconds - fadeSeconds,
                                                         syllable.seconds));
            out.push_back(static_cast<float>(level * voice[i]));
        }
        out.resize(out.size() + static_cast<size_t>(syllable.pauseSeconds * rate), 0.0f);
    }
    return out;
}

} // namespace morvane_test
