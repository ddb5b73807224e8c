/*
 * Turns a string of vowel letters into a formant sequence at 126 frames per second. vowelFrame
 * builds one held frame from a table row of five formants plus three fixed higher ones.
 * makeVowelFseq repeats that frame for each letter, blends it into the next letter's over its last
 * frames, and adds a vibrato that fades in. It then sets the loop and the note from the pitch.
 */
#include "VowelFseq.h"

#include <algorithm>
#include <cmath>

namespace qarv::zoxt
{
namespace
{
// Average adult formants (Hz) and their relative levels (dB) of the first five formants.
struct Vowel
{
    char c;
    float freq[5];
    float level[5];
};

// Levels are in dB and become bytes in vowelFrame, where 0 dB maps to the top value, 127.
constexpr Vowel vowelTable[] = {
    {'a', {730, 1090, 2440, 3400, 4100}, {0, -5, -22, -28, -34}},
    {'e', {530, 1840, 2480, 3500, 4200}, {0, -12, -18, -26, -32}},
    {'i', {270, 2290, 3010, 3700, 4300}, {0, -18, -20, -26, -32}},
    {'o', {570, 840, 2410, 3400, 4100}, {0, -2, -26, -30, -36}},
    {'u', {300, 870, 2240, 3300, 4000}, {0, -12, -32, -36, -40}},
    {'y', {280, 1650, 2190, 3300, 4100}, {0, -14, -22, -28, -34}},
    {'m', {250, 1200, 2200, 3200, 4000}, {-6, -30, -36, -40, -44}},
};

const Vowel& findVowel(char c)
{
    for (const auto& v : vowelTable)
        if (v.c == c)
            return v;
    // Any letter not in the table sings as the first row, 'a'.
    return vowelTable[0];
}

uint8_t levelByte(float value)
{
    // Rounds to the nearest whole number and clamps to 0..127, so levels far below the table's
    // floor read as 0.
    return static_cast<uint8_t>(std::clamp(std::round(value), 0.0f, 127.0f));
}

} // namespace

FseqFrame vowelFrame(char c, float formantScale, float breath)
{
    FseqFrame frame; // pitch 110 Hz, everything else 0
    if (c == '-')
    {
        for (int i = 0; i < 8; ++i)
        {
            frame.voicedFreq[i] = 500.0f * static_cast<float>(i + 1);
            frame.unvoicedFreq[i] = 2500.0f + 900.0f * static_cast<float>(i);
        }
        return frame;
    }

    const Vowel& vowel = findVowel(c);
    for (int i = 0; i < 8; ++i)
    {
        // Above the fifth formant, weaker fixed formants keep the upper spectrum from dying.
        const float freq = i < 5 ? vowel.freq[i] : 4600.0f + 700.0f * static_cast<float>(i - 5);
        const float level = i < 5 ? vowel.level[i] : -42.0f - 4.0f * static_cast<float>(i - 5);
        frame.voicedFreq[i] = freq * formantScale;
        // Each dB counts 4/3 of a step: 'a' at −22 dB gives 127 − 29.3, rounded to 98.
        frame.voicedLevel[i] = levelByte(level * 1.3333334f + 127.0f);
        frame.unvoicedFreq[i] = 1800.0f + 1100.0f * static_cast<float>(i);
        // Breath maps on a log scale and each higher band sits 4 lower: breath 0.1 gives about 127
        // − 40 − 26.6 ≈ 60 for the first band.
        frame.unvoicedLevel[i] =
            breath > 0.0f ? levelByte(26.666668f * std::log10(breath + 0.001f) - 40.0f
                                      - 4.0f * static_cast<float>(i) + 127.0f)
                          : 0;
    }
    return frame;
}

Fseq makeVowelFseq(const std::string& name, const std::string& vowels, float secondsPerVowel,
                   float pitchHz, float formantScale, float breath)
{
    Fseq result;
    result.name = name;

    // At 126 frames a second, 0.5 s gives 63 frames per letter, and never fewer than 2.
    const int perVowel = std::max(2, static_cast<int>(std::lroundf(secondsPerVowel * 126.0f)));
    const int count = static_cast<int>(vowels.size());
    const int total = perVowel * count;
    result.frames.resize(static_cast<size_t>(total));

    for (int n = 0; n < total; ++n)
    {
        const int w = n / perVowel;
        const float t = static_cast<float>(n % perVowel) / static_cast<float>(perVowel);
        FseqFrame f = vowelFrame(vowels[static_cast<size_t>(w)], formantScale, breath);

        // The last letter has no successor, so it holds unblended, and the loop repeats its
        // frames.
        if (w + 1 < count && t > 0.65f)
        {
            const FseqFrame g = vowelFrame(vowels[static_cast<size_t>(w + 1)], formantScale, breath);
            const float d = t - 0.65f;
            // A smooth step over the last 35 percent: zero slope at its start, reaching 1.
            const float s = (24.489796f - 46.647232f * d) * d * d;
            for (int i = 0; i < 8; ++i)
            {
                // Formants glide on a log scale; a zero formant scale leaves nothing to divide.
                if (f.voicedFreq[i] > 0.0f && g.voicedFreq[i] > 0.0f)
                    f.voicedFreq[i] *= std::pow(g.voicedFreq[i] / f.voicedFreq[i], s);
                else
                    f.voicedFreq[i] += s * (g.voicedFreq[i] - f.voicedFreq[i]);
                f.voicedLevel[i] = static_cast<uint8_t>(std::lroundf(
                    s * g.voicedLevel[i] + (1.0f - s) * f.voicedLevel[i]));
                f.unvoicedLevel[i] = static_cast<uint8_t>(std::lroundf(
                    s * g.unvoicedLevel[i] + (1.0f - s) * f.unvoicedLevel[i]));
            }
        }

        // 5.2 Hz vibrato of a quarter semitone, faded in over the first 84 frames.
        const float fn = static_cast<float>(n);
        // At frame 0 the depth factor is 0, so the pitch starts exactly at pitchHz. From frame 84
        // on it swings by 1/48 octave either way.
        f.pitch = pitchHz
                  * std::exp2(std::sin(0.25930607f * fn) * 0.020833334f
                              * std::min(fn * 0.011904763f, 1.0f));
        result.frames[static_cast<size_t>(n)] = f;
    }

    // The loop spans the last letter's frames.
    result.loopStart = std::max(0, total - perVowel);
    result.loopEnd = total - 1;
    result.loopMode = 1;
    // This is the nearest MIDI note: 110 Hz gives 69 − 24 = 45.
    result.note = static_cast<int32_t>(std::lroundf(12.0f * std::log2(pitchHz / 440.0f) + 69.0f));
    return result;
}

} // namespace qarv::zoxt
