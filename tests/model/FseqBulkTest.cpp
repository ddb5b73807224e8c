/*
 * Tests for the frame-sequence codec, encodeFseqBulk and decodeFseqBulk. A payload is a 32-byte
 * header followed by 50 bytes per frame. The frame count is rounded up to 128, 256, 384 or 512,
 * and that choice is written as a format from 0 to 3 at byte 27. On decode, the frame count comes
 * from three things taken together: the format, the end step at bytes 30-31 and the payload size.
 * Frequencies travel as 14-bit codes, split into a high and a low 7-bit byte. The last test
 * carries a payload through makeBulkMessage and splitBulkMessages.
 */
#include "FseqBulk.h"
#include "SysexBulk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace qarv::zoxt;

namespace
{
using Bytes = std::vector<uint8_t>;

// Builds a sequence that the codec should carry back within rounding: levels stay in 0..127, the
// loop points are ordered and in range, the loop mode is 0 or 1 and the note is 0..127.
Fseq randomFseq(std::mt19937& rng, int frames)
{
    // Drawing the exponent uniformly makes the frequencies log-uniform between 20 Hz and 20 kHz,
    // so every octave of that span gets the same share of samples.
    std::uniform_real_distribution<float> octaves(std::log2(20.0f), std::log2(20000.0f));
    std::uniform_int_distribution<int> level(0, 127);
    Fseq s;
    s.name = "Seq" + std::to_string(frames);
    s.frames.resize(static_cast<size_t>(frames));
    for (auto& f : s.frames)
    {
        f.pitch = std::exp2(octaves(rng));
        for (int t = 0; t < 8; ++t)
        {
            f.voicedFreq[t] = std::exp2(octaves(rng));
            f.unvoicedFreq[t] = std::exp2(octaves(rng));
            f.voicedLevel[t] = static_cast<uint8_t>(level(rng));
            f.unvoicedLevel[t] = static_cast<uint8_t>(level(rng));
        }
    }
    s.loopStart = std::uniform_int_distribution<int>(0, frames - 1)(rng);
    // loopEnd is drawn from loopStart upward, so loopStart <= loopEnd <= frames - 1 always holds.
    s.loopEnd = std::uniform_int_distribution<int>(s.loopStart, frames - 1)(rng);
    s.loopMode = static_cast<int>(rng() & 1);
    s.note = std::uniform_int_distribution<int>(0, 127)(rng);
    return s;
}

// Every frame gets a track-0 voiced level from 1 to 100, so no frame is all zero; everything else
// keeps the Fseq frame defaults.
Fseq sequenceOf(int frames)
{
    Fseq s;
    s.frames.resize(static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k)
        s.frames[static_cast<size_t>(k)].voicedLevel[0] = static_cast<uint8_t>(k % 100 + 1);
    return s;
}

int endStep(const Bytes& p)
{
    // Reads the end step as two 7-bit bytes, high then low: for 265 frames, p[30] = 2 and p[31] =
    // 8 give 2 * 128 + 8 = 264.
    return p[30] * 128 + p[31];
}

// Within half a code step of 1/512 octave, plus float rounding.
bool sameWithinCode(float original, float back)
{
    return std::abs(std::log2(back / original)) <= 1.0 / 512.0 + 1e-5;
}
} // namespace

TEST(FseqBulk, PayloadSizesFollowTheFrameCount)
{
    // Each case gives the frames sent, the payload size expected (32 + 50 * 128 * (format + 1),
    // for example 32 + 6400 = 6432), the format byte, the end step (frames - 1, capped at 511) and
    // the frames decoded. One and two frames come back as 128 because end steps 0 and 1 are
    // ignored; 600 frames are cut to 512.
    const struct
    {
        int frames;
        size_t size;
        int format;
        int endStep;
        size_t framesBack;
    } cases[] = {
        {1, 6432, 0, 0, 128},     {2, 6432, 0, 1, 128},     {3, 6432, 0, 2, 3},
        {128, 6432, 0, 127, 128}, {129, 12832, 1, 128, 129}, {265, 19232, 2, 264, 265},
        {384, 19232, 2, 383, 384}, {385, 25632, 3, 384, 385}, {512, 25632, 3, 511, 512},
        {600, 25632, 3, 511, 512},
    };
    for (const auto& c : cases)
    {
        const Bytes p = encodeFseqBulk(sequenceOf(c.frames));
        ASSERT_EQ(p.size(), c.size) << c.frames;
        EXPECT_EQ(p[27], c.format) << c.frames;
        EXPECT_EQ(endStep(p), c.endStep) << c.frames;
        EXPECT_EQ(decodeFseqBulk(p).frames.size(), c.framesBack) << c.frames;
    }
}

TEST(FseqBulk, HeaderBytes)
{
    Fseq s = sequenceOf(265);
    s.name = "Vowels AEIOU";
    s.loopStart = 300;
    s.loopEnd = 400;
    s.loopMode = 3;
    s.note = 200;
    const Bytes p = encodeFseqBulk(s);
    EXPECT_EQ(std::string(p.begin(), p.begin() + 8), "Vowels A");
    for (int k = 8; k < 16; ++k)
        EXPECT_EQ(p[static_cast<size_t>(k)], 0) << k;
    // Loop points are split the same way as the end step: 300 = 2 * 128 + 44 and 400 = 3 * 128 +
    // 16.
    EXPECT_EQ(p[16], 2);
    EXPECT_EQ(p[17], 300 - 256);
    EXPECT_EQ(p[18], 3);
    EXPECT_EQ(p[19], 400 - 384);
    // Loop mode 3 is written as 1 and note 200 as 127; the decode below reads these limited values
    // back.
    EXPECT_EQ(p[20], 1);
    EXPECT_EQ(p[21], 64);
    EXPECT_EQ(p[24], 127);
    EXPECT_EQ(p[25], 63);
    // 265 frames do not fit in 256, so they need format 2, which holds 384 frames.
    EXPECT_EQ(p[27], 2);

    // Loop points past the frames read are pulled onto the last frame.
    const Fseq back = decodeFseqBulk(p);
    EXPECT_EQ(back.name, "Vowels A");
    EXPECT_EQ(back.loopStart, 264);
    EXPECT_EQ(back.loopEnd, 264);
    EXPECT_EQ(back.loopMode, 1);
    EXPECT_EQ(back.note, 127);

    Fseq shortName = sequenceOf(3);
    shortName.name = "ab\x01";
    // The name byte 0x01 does not come back.
    EXPECT_EQ(decodeFseqBulk(encodeFseqBulk(shortName)).name, "ab");
}

TEST(FseqBulk, FrequencyCode)
{
    // Each case gives the input frequency, the two code bytes expected and the value decoded back.
    // Zero, negative and NaN inputs all land on the same lowest code as 1 Hz, and 24000 Hz and
    // infinity both land on the top code 0x7F 0x7F, which reads back near 23954 Hz.
    const struct
    {
        float hz;
        uint8_t high, low;
        float back;
        float tolerance;
    } cases[] = {
        {440.0f, 0x68, 0x76, 439.70f, 0.01f},
        {0.0f, 0x45, 0x66, 0.999f, 0.001f},
        {1.0f, 0x45, 0x66, 0.999f, 0.001f},
        {-5.0f, 0x45, 0x66, 0.999f, 0.001f},
        {NAN, 0x45, 0x66, 0.999f, 0.001f},
        {24000.0f, 0x7F, 0x7F, 23954.0f, 1.0f},
        {INFINITY, 0x7F, 0x7F, 23954.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        Fseq s = sequenceOf(3);
        s.frames[0].pitch = c.hz;
        s.frames[0].voicedFreq[0] = c.hz;
        const Bytes p = encodeFseqBulk(s);
        // Frame 0 begins at byte 32. Its pitch code takes bytes 32-33, and voiced track 0 keeps
        // its high byte at 34 and its low byte at 42, eight bytes further on.
        EXPECT_EQ(p[32], c.high) << c.hz;
        EXPECT_EQ(p[33], c.low) << c.hz;
        EXPECT_EQ(p[34], c.high) << c.hz;
        EXPECT_EQ(p[42], c.low) << c.hz;
        const Fseq back = decodeFseqBulk(p);
        EXPECT_NEAR(back.frames[0].pitch, c.back, c.tolerance) << c.hz;
        EXPECT_NEAR(back.frames[0].voicedFreq[0], c.back, c.tolerance) << c.hz;
    }
}

TEST(FseqBulk, FrameByteLayout)
{
    Fseq s = sequenceOf(3);
    auto& f = s.frames[1];
    for (int t = 0; t < 8; ++t)
    {
        f.voicedFreq[t] = 440.0f * std::exp2(static_cast<float>(t) - 4.0f);   // 27.5 .. 3520 Hz
        f.unvoicedFreq[t] = 440.0f * std::exp2(static_cast<float>(t) - 3.0f); // 55 .. 7040 Hz
        f.voicedLevel[t] = static_cast<uint8_t>(t + 1);
        f.unvoicedLevel[t] = static_cast<uint8_t>(0x80 | (t + 101)); // the top bit is dropped
    }
    const Bytes p = encodeFseqBulk(s);
    // Frame 1 starts after the 32-byte header and frame 0. Within a frame, pitch takes 0-1, voiced
    // frequency high bytes take 2-9, their low bytes 10-17, voiced levels 18-25, unvoiced high
    // bytes 26-33, their low bytes 34-41 and unvoiced levels 42-49.
    const uint8_t* frame = p.data() + 32 + 50;
    for (int t = 0; t < 8; ++t)
    {
        // Whole octaves from 440 Hz move the code by 1024: only the high byte changes.
        EXPECT_EQ(frame[2 + t], 0x68 + 4 * (t - 4)) << t;
        EXPECT_EQ(frame[10 + t], 0x76) << t;
        EXPECT_EQ(frame[26 + t], 0x68 + 4 * (t - 3)) << t;
        EXPECT_EQ(frame[34 + t], 0x76) << t;
        EXPECT_EQ(frame[18 + t], t + 1) << t;
        // 0x80 | (t + 101) comes back as t + 101, so levels are kept to 7 bits.
        EXPECT_EQ(frame[42 + t], t + 101) << t;
    }
}

TEST(FseqBulk, RandomSequencesSurviveTheRoundTrip)
{
    std::mt19937 rng(99);
    // Frame counts start at 3, because one or two frames decode as 128. The counts sit on and next
    // to each 128-frame format boundary, so every format is used.
    for (int frames : {3, 4, 127, 128, 129, 200, 256, 300, 384, 450, 511, 512})
    {
        const Fseq s = randomFseq(rng, frames);
        const Fseq back = decodeFseqBulk(encodeFseqBulk(s));
        ASSERT_EQ(back.frames.size(), s.frames.size()) << frames;
        EXPECT_EQ(back.name, s.name);
        EXPECT_EQ(back.loopStart, s.loopStart);
        EXPECT_EQ(back.loopEnd, s.loopEnd);
        EXPECT_EQ(back.loopMode, s.loopMode);
        EXPECT_EQ(back.note, s.note);
        for (size_t k = 0; k < s.frames.size(); ++k)
        {
            const auto& a = s.frames[k];
            const auto& b = back.frames[k];
            ASSERT_TRUE(sameWithinCode(a.pitch, b.pitch)) << frames << " frame " << k;
            for (int t = 0; t < 8; ++t)
            {
                ASSERT_TRUE(sameWithinCode(a.voicedFreq[t], b.voicedFreq[t])) << k << " " << t;
                ASSERT_TRUE(sameWithinCode(a.unvoicedFreq[t], b.unvoicedFreq[t])) << k << " " << t;
                ASSERT_EQ(a.voicedLevel[t], b.voicedLevel[t]) << k << " " << t;
                ASSERT_EQ(a.unvoicedLevel[t], b.unvoicedLevel[t]) << k << " " << t;
            }
        }
    }
}

TEST(FseqBulk, ShortSequencesAreFilledWithTheirLastFrameSilenced)
{
    std::mt19937 rng(5);
    // Two frames encode with end step 1, which decode ignores, so the whole 128-frame block comes
    // back. The padding frames repeat frame 1's frequencies with every level at zero.
    const Fseq s = randomFseq(rng, 2);
    const Fseq back = decodeFseqBulk(encodeFseqBulk(s));
    ASSERT_EQ(back.frames.size(), 128u);
    EXPECT_EQ(back.frames[1].voicedLevel[3], s.frames[1].voicedLevel[3]);
    for (size_t k = 2; k < 128; ++k)
    {
        EXPECT_EQ(back.frames[k].pitch, back.frames[1].pitch);
        for (int t = 0; t < 8; ++t)
        {
            EXPECT_EQ(back.frames[k].voicedFreq[t], back.frames[1].voicedFreq[t]);
            EXPECT_EQ(back.frames[k].unvoicedFreq[t], back.frames[1].unvoicedFreq[t]);
            EXPECT_EQ(back.frames[k].voicedLevel[t], 0);
            EXPECT_EQ(back.frames[k].unvoicedLevel[t], 0);
        }
    }
}

TEST(FseqBulk, PayloadsWithoutAWholeFrameGiveTheEmptySequence)
{
    // A payload shorter than 82 bytes (the header plus one frame) decodes to a default Fseq,
    // whatever its content.
    for (size_t size : {0, 1, 31, 32, 81})
    {
        const Fseq s = decodeFseqBulk(Bytes(size, 0x41));
        EXPECT_EQ(s.name, "Empty") << size;
        EXPECT_TRUE(s.frames.empty()) << size;
        EXPECT_EQ(s.note, 60) << size;
        EXPECT_EQ(s.loopStart, 0) << size;
    }
    // A sequence with no frames encodes to nothing, so it also decodes to no frames.
    EXPECT_TRUE(encodeFseqBulk(Fseq{}).empty());
    EXPECT_TRUE(decodeFseqBulk(encodeFseqBulk(Fseq{})).frames.empty());

    // 82 bytes are a header and one frame; loop points land on it.
    Bytes one(82, 0);
    // Sets loopStart to 5 * 128 = 640 and loopEnd to 9. With only frame 0 present, both are pulled
    // down to 0.
    one[16] = 5;
    one[19] = 9;
    const Fseq s = decodeFseqBulk(one);
    EXPECT_EQ(s.frames.size(), 1u);
    EXPECT_EQ(s.loopStart, 0);
    EXPECT_EQ(s.loopEnd, 0);
}

TEST(FseqBulk, FrameCountFromFormatEndStepAndSize)
{
    const Bytes full = encodeFseqBulk(sequenceOf(512));
    // Copies the first size bytes of a 512-frame payload, then rewrites the format byte and the
    // 7-bit end step pair, so each check varies one input to the frame count.
    auto withHeader = [&](size_t size, uint8_t format, int end) {
        Bytes p(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        p[27] = format;
        p[30] = static_cast<uint8_t>(end >> 7);
        p[31] = static_cast<uint8_t>(end & 0x7F);
        return decodeFseqBulk(p).frames.size();
    };
    EXPECT_EQ(withHeader(32 + 50 * 10 + 49, 3, 0), 10u);  // only whole frames present
    EXPECT_EQ(withHeader(full.size(), 0, 511), 128u);      // the format caps the frames
    EXPECT_EQ(withHeader(full.size(), 0x7C, 0), 128u);     // the format is the low two bits
    EXPECT_EQ(withHeader(full.size(), 3, 1), 512u);        // end steps 0 and 1 are ignored
    // End step 2 is honoured and gives end + 1 = 3 frames.
    EXPECT_EQ(withHeader(full.size(), 3, 2), 3u);
    EXPECT_EQ(withHeader(full.size(), 3, 600), 512u);      // an end step past the frames too
    // With 20 whole frames present, end step 19 asks for 20 frames. End step 20 asks for 21, but
    // the size limits it to 20.
    EXPECT_EQ(withHeader(32 + 50 * 20, 3, 19), 20u);
    EXPECT_EQ(withHeader(32 + 50 * 20, 3, 20), 20u);
}

TEST(FseqBulk, TravelsInABulkMessage)
{
    const Bytes payload = encodeFseqBulk(sequenceOf(40));
    const Bytes m = makeBulkMessage(0x60, payload);
    // 40 frames still fill the 6432-byte, 128-frame block; the message adds 11 bytes of framing
    // around the payload.
    ASSERT_EQ(m.size(), 6432u + 11u);
    // The count is written as two 7-bit bytes: 6432 = 50 * 128 + 32.
    EXPECT_EQ(m[4], 6432 >> 7);
    EXPECT_EQ(m[5], 6432 & 0x7F);
    EXPECT_EQ(m[6], 0x60);
    const auto split = splitBulkMessages(m);
    ASSERT_EQ(split.size(), 1u);
    EXPECT_EQ(split[0].payload, payload);
    // Decode gives 40 frames, not 128, because end step 39 is honoured.
    EXPECT_EQ(decodeFseqBulk(split[0].payload).frames.size(), 40u);
}
