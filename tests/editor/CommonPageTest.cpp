#include "CommonPage.h"
#include "MorvaneProcessor.h"

#include <gtest/gtest.h>

using namespace qarv::zoxt::ui;

namespace
{
class CommonPageTest : public ::testing::Test
{
protected:
    CommonPageTest()
    {
        processor.setVoice(qarv::zoxt::VoiceData{});
        page.setBounds(0, 0, 1600, 720);
    }

    NumField& field(int index) { return *page.getFields()[static_cast<size_t>(index)]; }

    MorvaneProcessor processor;
    CommonPage page{processor};
};
} // namespace

TEST(CarrierCorrectionText, ZeroIsDecibelsOthersOneDecimal)
{
    const qarv::zoxt::VoiceData voice;
    const std::pair<int, const char*> cases[] = {
        {0, "0 dB"}, {1, "-1.5"}, {2, "-3.0"}, {10, "-15.0"}, {15, "-22.5"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(carrierCorrectionText(value, voice), text) << value;
}

TEST_F(CommonPageTest, FieldsComeInCursorOrder)
{
    ASSERT_EQ(page.getFields().size(), 75u);
    // Index -> name, at the start and end of each group.
    const std::pair<int, const char*> cases[] = {
        {0, "Range"}, {2, "Time scale"},    {3, "Wave"},  {10, "Filter depth"},
        {11, "Wave"}, {15, "Filter depth"}, {16, "Type"}, {26, "EG time scale"},
        {27, "Dest"}, {30, "Depth"},        {47, "Dest"}, {66, "Depth"},
        {67, "Op1"},  {74, "Op8"},
    };
    for (const auto& [index, name] : cases)
        EXPECT_EQ(field(index).getField().name, name) << index;
    for (int i = 27; i < 75; ++i)
        EXPECT_TRUE(field(i).isCompact()) << i;
    EXPECT_FALSE(field(26).isCompact());

    // The second matrix is the FM knob's, the carrier cells the voice's carrierAtt.
    field(47).setValue(2);
    EXPECT_EQ(processor.editVoice.fmKnob[0].dest, 2);
    field(74).setValue(15);
    EXPECT_EQ(processor.editVoice.carrierAtt[7], 15);
    EXPECT_EQ(field(74).valueText(), "-22.5");
}

TEST_F(CommonPageTest, SlotsThatAreOffAreSkippedByTheCursor)
{
    // The default voice has every slot off: only the Dest cells of the matrices are stops.
    auto stops = page.cursorFields();
    EXPECT_EQ(stops.size(), 27u + 10u + 8u);
    EXPECT_EQ(field(28).valueText(), "V"); // the value is still there, the box shows "--"
    EXPECT_FALSE(field(28).isUsed());

    processor.editVoice.formantKnob[2].dest = 3;
    stops = page.cursorFields();
    EXPECT_EQ(stops.size(), 27u + 10u + 8u + 3u);
    EXPECT_TRUE(field(27 + 8 + 1).isUsed());
}

TEST_F(CommonPageTest, LaysOutFourSectionsWithTheMatricesStacked)
{
    // The Formant slots, then the FM slots, then the carrier cells, top to bottom.
    const int formantTop = field(27).getY();
    const int fmTop = field(47).getY();
    const int carrierTop = field(67).getY();
    EXPECT_EQ(field(27 + 4).getY(), formantTop + 30);
    EXPECT_EQ(fmTop, formantTop + 5 * 30 + 8 + 18);
    EXPECT_GT(carrierTop, field(66).getBounds().getBottom());
    EXPECT_EQ(field(71).getY(), carrierTop + 26 + 4 + 14);
    for (int i = 27; i < 75; ++i)
        EXPECT_TRUE(page.getKnobsArea().contains(field(i).getBounds())) << i;
    // Each matrix cell is a quarter of the row less the slot number and the gaps.
    const int rowWidth = page.getKnobsArea().getWidth() - 20;
    EXPECT_EQ(field(27).getWidth(), (rowWidth - 18 - 12) / 4);
    // The compact cells are named above them: V/N, Op, Depth twice, then Op1 .. Op8.
    const auto headers = page.getCellHeaders();
    ASSERT_EQ(headers.size(), 3u + 3u + 8u);
    EXPECT_EQ(headers[0].first, "V/N");
    EXPECT_EQ(headers[0].second.getX(), field(28).getX());
    EXPECT_EQ(headers[6].first, "Op1");
    EXPECT_EQ(headers[6].second.getBottom(), field(67).getY());
    EXPECT_EQ(page.getPitchEgView().getBounds().getBottom() + 8, field(0).getY());
    EXPECT_EQ(page.getFilterEgView().getBounds().getY(),
              field(26).getBounds().getBottom() + 10 + 6);
}

TEST_F(CommonPageTest, AShortKnobsSectionOverlapsNothingAboveIt)
{
    page.setBounds(0, 0, 1600, 200);
    for (int i = 27; i < 75; ++i)
        EXPECT_GE(field(i).getY(), page.getKnobsArea().getY() + 34) << i;
}
