// Reads that reach back past the write position wrap to the end of the buffer: the index is a
// true modulo, never a negative one.
#include "DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using qarv::zoxt::DelayLine;

// A line of 8 with the samples 1, 2, ... 11 written: the position has wrapped once.
DelayLine filled()
{
    DelayLine line;
    line.setSize(8);
    for (int i = 1; i <= 11; ++i)
        line.write(static_cast<float>(i));
    return line;
}

TEST(DelayLine, WholeDelaysReadBackAcrossTheWrap)
{
    const DelayLine line = filled();
    // Next write goes to slot 3; delay t is the value written t writes ago.
    struct Case
    {
        int delay;
        float value;
    };
    const Case cases[] = {{1, 11.0f}, {3, 9.0f}, {4, 8.0f}, {7, 5.0f}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(line.tap(c.delay), c.value) << "tap " << c.delay;
        EXPECT_EQ(line.read(static_cast<float>(c.delay)), c.value) << "read " << c.delay;
    }
    // A tap may reach the whole length back: the slot about to be overwritten.
    EXPECT_EQ(line.tap(8), 4.0f);
}

TEST(DelayLine, IndicesWrapAsTrueModulo)
{
    const DelayLine line = filled();
    EXPECT_EQ(line.wrap(-1), 7);
    EXPECT_EQ(line.wrap(-8), 0);
    EXPECT_EQ(line.wrap(-9), 7);
    EXPECT_EQ(line.wrap(-21), 3);
    EXPECT_EQ(line.wrap(8), 0);
    EXPECT_EQ(line.wrap(29), 5);
}

TEST(DelayLine, FractionalReadsInterpolateAcrossTheWrapAndStayInside)
{
    const DelayLine line = filled();
    // Between delays 3 (9) and 4 (8), which sit on either side of slot 0.
    EXPECT_NEAR(line.read(3.25f), 8.75f, 1e-6f);
    EXPECT_NEAR(line.read(2.5f), 9.5f, 1e-6f);
    // Out-of-range and non-finite delays are held inside the buffer.
    EXPECT_EQ(line.read(-4.0f), line.read(0.0f));
    EXPECT_EQ(line.read(1e9f), line.tap(7));
    EXPECT_TRUE(std::isfinite(line.read(std::nanf(""))));
}

} // namespace
