/*
 * Tests for the algorithm table and for how a part turns one table row into its routing. Each row
 * is 11 bytes. Bytes 0 to 7 are per-operator modulator masks, byte 8 is the carrier mask, and
 * bytes 9 and 10 are the feedback source and destination as signed bytes, with -1 meaning no loop.
 * The tests check every row's structure and compare chosen rows byte for byte. They also check the
 * modulator lists, the carrier mask, the feedback gain and the active-operator masks that
 * setupAlgorithm derives from a row and a voice.
 */
#include "Algorithms.h"
#include "Part.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qarv::zoxt;

namespace
{

// Every modulator has a lower index than its target (one pass in index order resolves the
// graph), operators are never their own modulators, and feedback is either absent in both
// bytes or names two operators.
TEST(AlgorithmTable, EveryRowIsWellFormed)
{
    for (int a = 0; a < numAlgorithms; ++a)
    {
        const uint8_t* row = algorithmTable[a];
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(row[j] >> j, 0) << "algorithm " << a + 1 << " operator " << j + 1;
        EXPECT_NE(row[8], 0) << "algorithm " << a + 1 << " has no carrier";
        const int src = static_cast<int8_t>(row[9]);
        const int dst = static_cast<int8_t>(row[10]);
        // Source and destination must be absent or present together, since a negative value is -1
        // once read as a signed byte.
        EXPECT_EQ(src < 0, dst < 0) << "algorithm " << a + 1;
        EXPECT_GE(src, -1);
        EXPECT_LE(src, 7);
        EXPECT_GE(dst, -1);
        EXPECT_LE(dst, 7);
        if (src >= 0)
        {
            // The loop runs from a later or equal operator back to an earlier one, so the
            // destination index never exceeds the source.
            EXPECT_LE(dst, src) << "algorithm " << a + 1;
        }
    }
}

// Spot rows across the table, byte for byte.
TEST(AlgorithmTable, SpotRowsMatch)
{
    struct Case
    {
        int number; // 1-based
        uint8_t bytes[11];
    };
    const Case cases[] = {
        {1, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00}},
        {4, {0x00, 0x00, 0x02, 0x05, 0x00, 0x00, 0x00, 0x00, 0xf8, 0xff, 0xff}},
        {12, {0x00, 0x00, 0x00, 0x04, 0x08, 0x00, 0x20, 0x40, 0x93, 0x04, 0x02}},
        {14, {0x00, 0x00, 0x00, 0x04, 0x00, 0x10, 0x00, 0x40, 0xab, 0x03, 0x02}},
        {45, {0x00, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x30, 0x40, 0x83, 0x05, 0x05}},
        {66, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0xff, 0xff}},
        {68, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7f, 0x80, 0x00, 0x00}},
        {73, {0x00, 0x00, 0x02, 0x00, 0x08, 0x08, 0x08, 0x08, 0xf5, 0x01, 0x01}},
        {84, {0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x20, 0x20, 0xde, 0x05, 0x05}},
        {88, {0x00, 0x00, 0x03, 0x04, 0x04, 0x04, 0x04, 0x04, 0xf8, 0x00, 0x00}},
    };
    for (const Case& c : cases)
        for (int b = 0; b < 11; ++b)
            EXPECT_EQ(algorithmTable[c.number - 1][b], c.bytes[b])
                << "algorithm " << c.number << " byte " << b;
}

TEST(AlgorithmRouting, ModulatorListsAndFeedbackGain)
{
    Part part;
    VoiceData voice;

    struct Case
    {
        int algorithm; // 0-based row
        int feedback;
        float gain;
        int source;
        int dest;
    };
    // For feedback f above 0 the gain is 2^(f - 8): 7 gives 0.5, 3 gives 1/32 and 1 gives 1/128. A
    // feedback of 0 gives no gain. Row 65 has no loop, so even feedback 7 gives gain 0 and source
    // and destination -1.
    const Case cases[] = {
        {0, 7, 0.5f, 0, 0},    {0, 6, 0.25f, 0, 0}, {0, 1, 1.0f / 128.0f, 0, 0}, {0, 0, 0.0f, 0, 0},
        {65, 7, 0.0f, -1, -1}, {11, 7, 0.5f, 4, 2}, {13, 3, 1.0f / 32.0f, 3, 2},
    };
    for (const Case& c : cases)
    {
        voice.feedback = c.feedback;
        part.setupAlgorithm(algorithmTable[c.algorithm], voice);
        // The tolerance is relative to the gain, with a tiny absolute floor so the zero-gain cases
        // still compare.
        EXPECT_NEAR(part.routing.feedbackGain, c.gain, c.gain * 1e-5f + 1e-9f)
            << "algorithm " << c.algorithm + 1 << " feedback " << c.feedback;
        EXPECT_EQ(part.routing.feedbackSource, c.source);
        EXPECT_EQ(part.routing.feedbackDest, c.dest);
    }

    // Algorithm 70: 3<1+2, 4<3, 7<5+6, 8<7; carriers 4 and 8.
    part.setupAlgorithm(algorithmTable[69], voice);
    // Mask 0x88 sets bits 3 and 7, which are operators 4 and 8.
    EXPECT_EQ(part.routing.carrierMask, 0x88);
    ASSERT_EQ(part.routing.modCount[2], 2);
    EXPECT_EQ(part.routing.modList[2][0], 0);
    EXPECT_EQ(part.routing.modList[2][1], 1);
    ASSERT_EQ(part.routing.modCount[6], 2);
    EXPECT_EQ(part.routing.modList[6][0], 4);
    EXPECT_EQ(part.routing.modList[6][1], 5);
    EXPECT_EQ(part.routing.modCount[0], 0);
    EXPECT_EQ(part.routing.modCount[7], 1);
}

// An operator is in use when it has a level or follows the sequence.
TEST(AlgorithmRouting, ActiveOperatorMasks)
{
    Part part;
    VoiceData voice;
    for (int i = 0; i < 8; ++i)
    {
        voice.ops[i].level = 0;
        voice.nops[i].level = 0;
    }
    voice.ops[0].level = 1;
    voice.ops[5].fseq = true;
    voice.nops[2].level = 99;
    voice.nops[7].fseq = true;
    part.setupAlgorithm(algorithmTable[0], voice);
    // Voiced operators 0 (level 1) and 5 (sequence) give bits 0 and 5, or 0x21. Unvoiced operators
    // 2 and 7 give bits 2 and 7, or 0x84.
    EXPECT_EQ(part.routing.activeVoiced, 0x21);
    EXPECT_EQ(part.routing.activeUnvoiced, 0x84);
}

} // namespace
