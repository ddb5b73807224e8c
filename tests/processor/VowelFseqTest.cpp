#include "VowelFseq.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qarv::zoxt;

namespace
{
void expectSameFormants(const FseqFrame& a, const FseqFrame& b, const char* what)
{
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(a.voicedFreq[i], b.voicedFreq[i]) << what << " op " << i;
        EXPECT_FLOAT_EQ(a.unvoicedFreq[i], b.unvoicedFreq[i]) << what << " op " << i;
        EXPECT_EQ(a.voicedLevel[i], b.voicedLevel[i]) << what << " op " << i;
        EXPECT_EQ(a.unvoicedLevel[i], b.unvoicedLevel[i]) << what << " op " << i;
    }
}
} // namespace

TEST(VowelFseq, AeiouLengthLoopAndNote)
{
    const Fseq fseq = makeVowelFseq("Vowels", "aeiou", 0.5f, 110.0f, 1.0f, 0.0f);
    EXPECT_EQ(fseq.name, "Vowels");
    ASSERT_EQ(fseq.frames.size(), 315u); // 63 frames a vowel
    EXPECT_EQ(fseq.loopStart, 252);
    EXPECT_EQ(fseq.loopEnd, 314);
    EXPECT_EQ(fseq.loopMode, 1);
    EXPECT_EQ(fseq.note, 45);
    EXPECT_EQ(fseq.frames[0].pitch, 110.0f);

    // First frame: the 'a' of the table, levels at 4/3 of a step per dB below 127.
    const float aFreq[8] = {730, 1090, 2440, 3400, 4100, 4600, 5300, 6000};
    const int aLevel[8] = {127, 120, 98, 90, 82, 71, 66, 60};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(fseq.frames[0].voicedFreq[i], aFreq[i]) << i;
        EXPECT_EQ(fseq.frames[0].voicedLevel[i], aLevel[i]) << i;
        EXPECT_FLOAT_EQ(fseq.frames[0].unvoicedFreq[i], 1800.0f + 1100.0f * i) << i;
        EXPECT_EQ(fseq.frames[0].unvoicedLevel[i], 0) << i; // no breath
    }

    // The vowel holds for 65 percent of its time, then glides smoothly and monotonically
    // (on a log scale) into the next one, which starts exactly on its own values.
    expectSameFormants(fseq.frames[40], fseq.frames[0], "held a");
    expectSameFormants(fseq.frames[63], vowelFrame('e', 1.0f, 0.0f), "first e");
    for (int n = 41; n < 63; ++n)
    {
        EXPECT_LE(fseq.frames[static_cast<size_t>(n)].voicedFreq[0],
                  fseq.frames[static_cast<size_t>(n - 1)].voicedFreq[0]);
        EXPECT_GE(fseq.frames[static_cast<size_t>(n)].voicedFreq[1],
                  fseq.frames[static_cast<size_t>(n - 1)].voicedFreq[1]);
    }
    EXPECT_NEAR(fseq.frames[62].voicedFreq[0], 530.0f, 5.0f);
    EXPECT_GT(fseq.frames[52].voicedFreq[0], 560.0f);
    EXPECT_LT(fseq.frames[52].voicedFreq[0], 700.0f);
    // The last vowel never glides.
    expectSameFormants(fseq.frames[314], vowelFrame('u', 1.0f, 0.0f), "last u");
}

TEST(VowelFseq, VibratoFadesIn)
{
    const Fseq fseq = makeVowelFseq("V", "a", 2.0f, 220.0f, 1.0f, 0.0f);
    float early = 0.0f, late = 0.0f;
    for (int n = 0; n < 24; ++n)
        early = std::max(early, std::abs(std::log2(fseq.frames[static_cast<size_t>(n)].pitch / 220.0f)));
    for (int n = 100; n < 200; ++n)
        late = std::max(late, std::abs(std::log2(fseq.frames[static_cast<size_t>(n)].pitch / 220.0f)));
    // A quarter semitone at full depth, much less during the fade-in.
    EXPECT_NEAR(late, 1.0f / 48.0f, 0.0005f);
    EXPECT_LT(early, late * 0.35f);
    // 5.2 Hz: about 24 frames a cycle at 126 frames a second.
    int crossings = 0;
    for (int n = 101; n < 227; ++n)
        crossings += (fseq.frames[static_cast<size_t>(n)].pitch > 220.0f)
                             != (fseq.frames[static_cast<size_t>(n - 1)].pitch > 220.0f)
                         ? 1
                         : 0;
    EXPECT_NEAR(crossings, 10, 1); // 1 s of 5.2 Hz crosses 10.4 times
}

struct LengthCase
{
    const char* vowels;
    float seconds;
    int frames;
    int loopStart;
    int loopEnd;
};

TEST(VowelFseq, LengthsAndLoops)
{
    const LengthCase cases[] = {
        {"a", 0.5f, 63, 0, 62},             // one character: the loop is all of it
        {"aeiou", 0.01f, 10, 8, 9},         // never fewer than two frames a character
        {"ya-ya-ya-ya-", 0.125f, 192, 176, 191},
        {"", 0.5f, 0, 0, -1},               // nothing to sing
    };
    for (const auto& c : cases)
    {
        const Fseq fseq = makeVowelFseq("L", c.vowels, c.seconds, 110.0f, 1.0f, 0.0f);
        EXPECT_EQ(static_cast<int>(fseq.frames.size()), c.frames) << c.vowels;
        EXPECT_EQ(fseq.loopStart, c.loopStart) << c.vowels;
        EXPECT_EQ(fseq.loopEnd, c.loopEnd) << c.vowels;
        EXPECT_EQ(fseq.loopMode, 1) << c.vowels;
    }
}

TEST(VowelFseq, CharactersSilenceBreathAndScale)
{
    // Silence: harmonic placeholder formants, nothing audible.
    const FseqFrame silence = vowelFrame('-', 1.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(silence.voicedFreq[i], 500.0f * (i + 1));
        EXPECT_FLOAT_EQ(silence.unvoicedFreq[i], 2500.0f + 900.0f * i);
        EXPECT_EQ(silence.voicedLevel[i], 0);
        EXPECT_EQ(silence.unvoicedLevel[i], 0);
    }

    // Unknown characters, capitals and the bytes of a multi-byte character sing 'a'.
    for (const char c : {'Z', 'A', '!', static_cast<char>(0xc3), static_cast<char>(0xa9)})
        expectSameFormants(vowelFrame(c, 1.0f, 0.0f), vowelFrame('a', 1.0f, 0.0f), "unknown");

    // Full breath: noise bands at 87 - 4 i; the formant scale moves only voiced formants.
    const FseqFrame breathy = vowelFrame('o', 1.2f, 1.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(breathy.unvoicedLevel[i], 87 - 4 * i) << i;
    EXPECT_FLOAT_EQ(breathy.voicedFreq[0], 570.0f * 1.2f);
    EXPECT_FLOAT_EQ(breathy.unvoicedFreq[0], 1800.0f);

    // a-a: the first 'a' fades towards the silence, the silence rises into the second 'a'.
    const Fseq aga = makeVowelFseq("A", "a-a", 0.5f, 110.0f, 1.0f, 0.0f);
    ASSERT_EQ(aga.frames.size(), 189u);
    EXPECT_LT(aga.frames[62].voicedLevel[0], 10);
    EXPECT_EQ(aga.frames[63].voicedLevel[0], 0);
    EXPECT_GT(aga.frames[125].voicedLevel[0], 115);
    EXPECT_EQ(aga.frames[126].voicedLevel[0], 127);

    // A zero formant scale still gives finite frames through the glides.
    const Fseq flat = makeVowelFseq("F", "ae", 0.2f, 110.0f, 0.0f, 0.5f);
    for (const auto& frame : flat.frames)
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(std::isfinite(frame.voicedFreq[i]));
}
