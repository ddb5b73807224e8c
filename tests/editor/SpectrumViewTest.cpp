#include "SpectrumView.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qarv::zoxt;
using namespace qarv::zoxt::ui;

namespace
{
class SpectrumViewTest : public ::testing::Test
{
protected:
    SpectrumViewTest()
    {
        viewtest::resetProcessor(processor);
        view.setSize(500, 240);
    }

    VoicedOp& op(int i) { return processor.editVoice.ops[i]; }

    float strongestHarmonicOtherThan(int k) const
    {
        float level = -1000.0f;
        const auto& levels = view.getHarmonicLevels();
        for (int h = 1; h < SpectrumView::numHarmonics; ++h)
            if (h != k)
                level = std::max(level, levels[static_cast<size_t>(h)]);
        return level;
    }

    MorvaneProcessor processor;
    SpectrumView view{processor};
};
} // namespace

TEST_F(SpectrumViewTest, ASineOperatorShowsOneHarmonicAtFullScale)
{
    // Ratio 1 at A3, and in fixed mode 440 Hz (coarse 16 is 440 Hz) whatever the ratio says.
    const struct
    {
        bool fixed;
        int coarse;
        int harmonic;
    } cases[] = {{false, 1, 1}, {false, 3, 3}, {true, 16, 2}};
    for (const auto& c : cases)
    {
        op(2).form = GrainOperator::sine;
        op(2).fixed = c.fixed;
        op(2).coarse = c.coarse;
        op(2).fine = 0;
        view.setOperator(2, false);
        view.recompute();
        const auto& levels = view.getHarmonicLevels();
        ASSERT_EQ(levels.size(), 60u);
        EXPECT_NEAR(levels[static_cast<size_t>(c.harmonic)], 0.0f, 1.0f) << c.coarse;
        EXPECT_LT(strongestHarmonicOtherThan(c.harmonic), -40.0f) << c.coarse;
    }
}

TEST_F(SpectrumViewTest, AnAllHarmonicsOperatorSpreadsOverManyHarmonics)
{
    op(0).form = GrainOperator::all1;
    op(0).skirt = 7;
    view.setOperator(0, false);
    view.recompute();
    const auto& levels = view.getHarmonicLevels();
    int audible = 0;
    for (int k = 1; k <= 10; ++k)
        audible += levels[static_cast<size_t>(k)] > -40.0f ? 1 : 0;
    EXPECT_GE(audible, 4);
    EXPECT_GT(levels[1], levels[40]);
}

TEST_F(SpectrumViewTest, SilentResultsReadTheirFloors)
{
    // A fixed carrier far below 1 Hz leaves the sine at its zero crossing.
    op(0).form = GrainOperator::sine;
    op(0).fixed = true;
    op(0).coarse = -1000;
    view.setOperator(0, false);
    view.recompute();
    for (int k = 1; k < SpectrumView::numHarmonics; ++k)
        EXPECT_NEAR(view.getHarmonicLevels()[static_cast<size_t>(k)], -180.0f, 0.01f) << k;

    // A noise band at (next to) 0 Hz is ring-modulated by a sine that never leaves zero.
    processor.editVoice.nops[1].mode = 0;
    processor.editVoice.nops[1].coarse = -1000;
    view.setOperator(1, true);
    view.recompute();
    const auto& noise = view.getNoiseLevels();
    ASSERT_EQ(noise.size(), 4096u);
    for (const float level : noise)
        EXPECT_NEAR(level, -120.0f, 0.01f);
}

TEST_F(SpectrumViewTest, ANoiseBandPeaksAtItsCentre)
{
    // linkFO follows the note: the band sits at 220 Hz. Bin width 48000 / 8192 Hz.
    auto& u = processor.editVoice.nops[4];
    u.mode = 1;
    u.bandwidth = 5;
    u.resonance = 7; // adds a tone at the centre
    view.setOperator(4, true);
    view.recompute();
    const auto& levels = view.getNoiseLevels();
    const auto peak = std::max_element(levels.begin() + 1, levels.end()) - levels.begin();
    const float peakHz = static_cast<float>(peak) * 48000.0f / 8192.0f;
    EXPECT_NEAR(peakHz, 220.0f, 12.0f);
    // The tone fills one bin of the three averaged around it.
    EXPECT_GT(levels[static_cast<size_t>(peak)], -5.0f);
    EXPECT_LE(levels[static_cast<size_t>(peak)], 0.01f);
    EXPECT_LT(levels[static_cast<size_t>(5000 * 8192 / 48000)], -30.0f);
}

TEST_F(SpectrumViewTest, RecomputesOnlyWhenMarkedDirty)
{
    op(0).form = GrainOperator::sine;
    view.setOperator(0, false);
    viewtest::render(view);
    EXPECT_FALSE(view.isDirty());
    EXPECT_NEAR(view.getHarmonicLevels()[1], 0.0f, 1.0f);

    // A voice change alone is not seen until the page marks the view dirty.
    op(0).coarse = 2;
    viewtest::render(view);
    EXPECT_NEAR(view.getHarmonicLevels()[1], 0.0f, 1.0f);
    view.markDirty();
    viewtest::render(view);
    EXPECT_NEAR(view.getHarmonicLevels()[2], 0.0f, 1.0f);
    EXPECT_LT(view.getHarmonicLevels()[1], -40.0f);

    // Switching sides computes the other kind of spectrum; the first stays as it was.
    view.setOperator(0, true);
    viewtest::render(view);
    EXPECT_EQ(view.getNoiseLevels().size(), 4096u);
    EXPECT_NEAR(view.getHarmonicLevels()[2], 0.0f, 1.0f);
}

TEST_F(SpectrumViewTest, DrawsBarsUpToTwelveKilohertz)
{
    op(0).form = GrainOperator::sine;
    op(0).coarse = 1;
    view.setOperator(0, false);
    const auto image = viewtest::render(view);
    // Plot: x(f) = 16 + 468 log2(f / 50) / log2(240), top 30, height 184.
    const auto xOf = [](float hz) {
        return 16.0f + 468.0f * std::log2(hz / 50.0f) / std::log2(240.0f);
    };
    const int x220 = juce::roundToInt(xOf(220.0f));
    const int x440 = juce::roundToInt(xOf(440.0f));
    EXPECT_LT(viewtest::brightness(image, {x220, 60, 1, 100}), 80.0);
    EXPECT_GT(viewtest::brightness(image, {x440, 60, 1, 100}), 120.0);
}

TEST(SpectrumViewSize, PaintsAtZeroSize)
{
    MorvaneProcessor processor;
    SpectrumView view(processor);
    view.setSize(0, 0);
    juce::Image image(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(image);
    view.paint(g);
    EXPECT_FALSE(view.isDirty());
}
