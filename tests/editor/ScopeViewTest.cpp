#include "ScopeView.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qarv::zoxt;
using namespace qarv::zoxt::ui;

namespace
{
class ScopeViewTest : public ::testing::Test
{
protected:
    ScopeViewTest() { view.setSize(600, 240); }

    // Fills the whole ring with a sine of the given amplitude on the centre of bin `bin`.
    void writeSine(float amplitude, int bin)
    {
        const double step = 2.0 * juce::MathConstants<double>::pi * bin / DisplayState::scopeSize;
        for (int i = 0; i < DisplayState::scopeSize; ++i)
            processor.display.scope[i].store(amplitude * static_cast<float>(std::sin(step * i)),
                                             std::memory_order_relaxed);
        processor.display.scopeWrite.store(1234);
    }

    void writeSilence()
    {
        for (auto& sample : processor.display.scope)
            sample.store(0.0f, std::memory_order_relaxed);
    }

    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            view.tick();
    }

    MorvaneProcessor processor;
    ScopeView view{processor};
};
} // namespace

TEST_F(ScopeViewTest, ASineOnABinReadsItsLevel)
{
    const std::pair<float, float> cases[] = {{1.0f, 0.0f}, {0.1f, -20.0f}, {0.01f, -40.0f}};
    for (const auto& [amplitude, dB] : cases)
    {
        writeSine(amplitude, 100);
        ticks(60); // the fall is slow: 0.18 of the distance per tick
        EXPECT_NEAR(view.levelOfBin(100), dB, 0.3f) << amplitude;
        EXPECT_LT(view.levelOfBin(400), -80.0f) << amplitude;
        EXPECT_FALSE(view.isSilent());
    }
}

TEST_F(ScopeViewTest, RisesFastAndFallsSlowly)
{
    writeSilence();
    ticks(80);
    ASSERT_NEAR(view.levelOfBin(100), -90.0f, 0.01f);
    writeSine(1.0f, 100);
    view.tick();
    EXPECT_NEAR(view.levelOfBin(100), -90.0f + 0.6f * 90.0f, 0.5f);
    ticks(20);
    writeSilence();
    view.tick();
    // Silence reads -140 dB before the floor: the level falls 0.18 of the way there.
    EXPECT_NEAR(view.levelOfBin(100), -0.18f * 140.0f, 0.5f);
}

TEST_F(ScopeViewTest, IdlesWhileTheOutputIsSilent)
{
    writeSilence();
    ticks(80);
    EXPECT_TRUE(view.isSilent());
    const int settled = view.getLiveRepaintCount();
    ticks(10);
    EXPECT_EQ(view.getLiveRepaintCount(), settled);

    // The next sound repaints at once, and silence is drawn once more before the view rests.
    writeSine(0.5f, 50);
    view.tick();
    EXPECT_EQ(view.getLiveRepaintCount(), settled + 1);
    writeSilence();
    ticks(80);
    const int after = view.getLiveRepaintCount();
    ticks(5);
    EXPECT_EQ(view.getLiveRepaintCount(), after);
}

TEST_F(ScopeViewTest, ReadsTheSampleRateFromTheDisplayState)
{
    const std::pair<float, float> cases[] = {
        {0.0f, 48000.0f}, {-1.0f, 48000.0f}, {44100.0f, 44100.0f}, {96000.0f, 96000.0f}};
    for (const auto& [published, used] : cases)
    {
        processor.display.sampleRate.store(published);
        EXPECT_FLOAT_EQ(view.sampleRate(), used);
    }
    processor.setPlayConfigDetails(0, 2, 96000.0, 256);
    processor.prepareToPlay(96000.0, 256);
    EXPECT_FLOAT_EQ(view.sampleRate(), 96000.0f);
}

TEST_F(ScopeViewTest, DrawsTheCurveOverTheGrid)
{
    // At 48 kHz bin 100 is 1172 Hz; x(f) = 16 + 568 log2(f / 40) / log2(400).
    writeSine(1.0f, 100);
    ticks(30);
    const auto image = viewtest::render(view);
    const float hz = 100.0f * 48000.0f / 4096.0f;
    const int x = juce::roundToInt(16.0f + 568.0f * std::log2(hz / 40.0f) / std::log2(400.0f));
    const int x2 =
        juce::roundToInt(16.0f + 568.0f * std::log2(4000.0f / 40.0f) / std::log2(400.0f));
    // Under the peak the fill reaches the top of the plot; at 4 kHz it stays near the bottom.
    EXPECT_LT(viewtest::brightness(image, {x - 1, 34, 3, 20}),
              viewtest::brightness(image, {x2 - 1, 34, 3, 20}) - 15.0);
}

TEST(ScopeViewSize, PaintsAtZeroSize)
{
    MorvaneProcessor processor;
    ScopeView view(processor);
    view.setSize(0, 0);
    view.tick();
    juce::Image image(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(image);
    view.paintGrid(g);
    view.paintLive(g);
}
