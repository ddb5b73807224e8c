/*
 * Tests the algorithm editor without a window. The tests cover the grid layout of each algorithm
 * and how it fits an area, the title and feedback texts, the meter's scale, the picker's hit
 * testing and pick callback, and the view's clicks, meters and drawing against a reset processor.
 * Algorithm and operator indices are 0-based, while the failure messages print them from 1.
 */
#include "AlgoDrawing.h"
#include "AlgoLayout.h"
#include "AlgoPicker.h"
#include "AlgoView.h"
#include "EditorTestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qarv::zoxt::ui;

namespace
{
// One expected layout: the cell of each operator, indexed from 0, plus the row count and how many
// columns wide the grid is.
struct LayoutCase
{
    int algorithm;
    std::vector<juce::Point<float>> cells; // (column, row) of operators 1..8
    int rows;
    float columns;
};
} // namespace

TEST(AlgoLayoutTest, PlacesCarriersModulatorsAndPushesTiesRight)
{
    const LayoutCase cases[] = {
        // Eight carriers side by side on one row.
        {0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}, 1, 8.0f},
        // 1 -> 2 -> 3 -> 4 stacked over carrier 4 in column 0, carriers 5..8 beside it.
        {1, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}}, 4, 5.0f},
        // 1 and 2 both want 3's column: sorted by index, 2 is pushed right.
        {2, {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}, 3, 5.0f},
        // 4 and 5 both want carrier 6's column 2: 5 goes to 3, which pushes 7 (wanting 3) to 4.
        {14, {{0, 2}, {1, 2}, {2, 0}, {2, 1}, {3, 1}, {2, 2}, {4, 1}, {3, 2}}, 3, 5.0f},
        // 1 modulates 2, 3 and 4: it sits over the mean of their columns.
        {6, {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}, 2, 7.0f},
        // One chain of all eight: a single column, eight rows.
        {65, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}}, 8, 1.0f},
    };
    for (const auto& c : cases)
    {
        const auto layout = layoutAlgorithm(c.algorithm);
        EXPECT_EQ(layout.rows, c.rows) << "algorithm " << c.algorithm + 1;
        EXPECT_FLOAT_EQ(layout.columns, c.columns) << "algorithm " << c.algorithm + 1;
        for (int n = 0; n < 8; ++n)
            EXPECT_EQ(layout.cell[n], c.cells[static_cast<size_t>(n)])
                << "algorithm " << c.algorithm + 1 << " operator " << n + 1;
    }
}

// Indices below 0 read as the first algorithm and indices above 87 as the last; only the row
// counts are compared.
TEST(AlgoLayoutTest, ClampsAlgorithmIndices)
{
    EXPECT_EQ(layoutAlgorithm(-5).rows, layoutAlgorithm(0).rows);
    EXPECT_EQ(layoutAlgorithm(500).rows, layoutAlgorithm(87).rows);
}

TEST(AlgoLayoutTest, FitsTheGridIntoItsAreaWithAtLeastFourColumnsOfWidth)
{
    // A single column still shares the width by four; the grid is centred.
    const auto chain = fitAlgorithmLayout({10.0f, 20.0f, 400.0f, 800.0f}, 65, false);
    // A 400-wide area over one column is still divided by four, giving 100 per cell, with boxes
    // 0.66 of that.
    EXPECT_FLOAT_EQ(chain.cellWidth, 100.0f);
    EXPECT_FLOAT_EQ(chain.boxWidth, 66.0f);
    EXPECT_FLOAT_EQ(chain.cellHeight, 96.0f); // 800 / 8 rows, capped
    EXPECT_FLOAT_EQ(chain.boxHeight, 50.0f);
    EXPECT_FLOAT_EQ(chain.centre[0].x, 210.0f);
    // The top row's centre is the area's middle (20 + 400), less half the grid's eight rows of 96,
    // plus half a row.
    EXPECT_FLOAT_EQ(chain.centre[0].y, 20.0f + 400.0f - 4.0f * 96.0f + 48.0f);
    EXPECT_FLOAT_EQ(chain.busY, 20.0f + 400.0f + 4.0f * 96.0f - 8.0f);

    // Eight carriers in a small picker cell.
    const auto flat = fitAlgorithmLayout({0.0f, 0.0f, 70.0f, 40.0f}, 0, true);
    // Eight columns exceed four, so the 70 width is shared by eight.
    EXPECT_FLOAT_EQ(flat.cellWidth, 70.0f / 8.0f);
    EXPECT_FLOAT_EQ(flat.boxWidth, 0.66f * 70.0f / 8.0f);
    EXPECT_FLOAT_EQ(flat.boxHeight, 14.0f);
    EXPECT_FLOAT_EQ(flat.busY, 38.0f);
    for (int n = 0; n < 8; ++n)
        EXPECT_FLOAT_EQ(flat.centre[n].x, (static_cast<float>(n) + 0.5f) * 70.0f / 8.0f);
}

TEST(AlgoViewTexts, NameTheAlgorithmAndItsFeedbackPath)
{
    const struct
    {
        int algorithm, feedback;
        const char* title;
        const char* fb;
    } cases[] = {
        {0, 7, "ALG 01", "FB OP1 7"},  // operator 1 feeds itself back
        {3, 5, "ALG 04", "FB --"},     // no feedback
        {11, 3, "ALG 12", "FB 3-5 3"}, // destination first, then source
        {87, 0, "ALG 88", nullptr},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(AlgoView::algorithmText(c.algorithm), c.title);
        // With a null text, only the title is checked for the last algorithm.
        if (c.fb != nullptr)
        {
            EXPECT_EQ(AlgoView::feedbackText(c.algorithm, c.feedback), c.fb);
        }
    }
}

TEST(AlgoViewMeter, UsesASixtyDecibelScale)
{
    // Full scale spans 60 dB: 0.01 is −40 dB, 20 above the floor, a third of the meter, and 0.1 is
    // two thirds. Levels of 1 and above fill the meter; 0.002, negatives and NaN show nothing.
    const std::pair<float, float> cases[] = {
        {0.0f, 0.0f},        {0.002f, 0.0f}, {-1.0f, 0.0f}, {0.01f, 1.0f / 3.0f},
        {0.1f, 2.0f / 3.0f}, {1.0f, 1.0f},   {3.0f, 1.0f},  {std::nanf(""), 0.0f}};
    for (const auto& [level, share] : cases)
        EXPECT_NEAR(AlgoView::meterShare(level), share, 1e-5f) << level;
}

TEST(AlgoPickerTest, HitsTheCellsOfItsGridUpToTheCorners)
{
    // The cases imply cells of 86 by 70 in 11 columns and 8 rows: (86, 70) is column 1, row 1, so
    // cell 12, and (945.9, 559.9) is cell 87. Points on or past the right or bottom edge, or below
    // 0, give −1.
    const std::pair<juce::Point<float>, int> cases[] = {
        {{0.0f, 0.0f}, 0},    {{85.9f, 69.9f}, 0},    {{86.0f, 70.0f}, 12},  {{945.9f, 0.0f}, 10},
        {{0.0f, 559.9f}, 77}, {{945.9f, 559.9f}, 87}, {{946.0f, 10.0f}, -1}, {{10.0f, 560.0f}, -1},
        {{-0.5f, 10.0f}, -1}, {{10.0f, -0.5f}, -1},
    };
    for (const auto& [point, cell] : cases)
        EXPECT_EQ(AlgoPicker::cellAt(point), cell) << point.toString();
}

TEST(AlgoPickerTest, ReportsThePickedAlgorithmAndTracksTheHover)
{
    AlgoPicker picker(4);
    EXPECT_EQ(picker.getWidth(), 946);
    EXPECT_EQ(picker.getHeight(), 560);
    int picked = -1;
    picker.onPick = [&picked](int a) { picked = a; };
    // This point is column 3, row 2, so cell 2 × 11 + 3 = 25; the hover follows the move, and the
    // pick comes on release.
    picker.mouseMove(editortest::mouseAt(picker, {3.0f * 86.0f + 10.0f, 2.0f * 70.0f + 10.0f}));
    EXPECT_EQ(picker.getHover(), 25);
    picker.mouseUp(editortest::mouseAt(picker, {3.0f * 86.0f + 10.0f, 2.0f * 70.0f + 10.0f}));
    EXPECT_EQ(picked, 25);
    picked = -1;
    // A release outside the grid reports no pick.
    picker.mouseUp(editortest::mouseAt(picker, {950.0f, 10.0f}));
    EXPECT_EQ(picked, -1);
}

namespace
{
class AlgoViewTest : public ::testing::Test
{
protected:
    // Resetting the processor gives each test the same edited voice; the size gives the geometry
    // an area to lay its boxes in.
    AlgoViewTest()
    {
        viewtest::resetProcessor(processor);
        view.setSize(640, 400);
    }

    juce::Point<float> centreOf(int op) const { return view.geometry().centre[op]; }

    MorvaneProcessor processor;
    AlgoView view{processor, true};
};
} // namespace

TEST_F(AlgoViewTest, ClickOnABoxSelectsItsOperator)
{
    processor.editVoice.algorithm = 14;
    int reported = -1;
    view.onSelectOperator = [&reported](int op) { reported = op; };
    // A point three right and two up from the box centre still lies inside the box.
    view.mouseDown(editortest::mouseAt(view, centreOf(4).translated(3.0f, -2.0f)));
    EXPECT_EQ(reported, 4);
    EXPECT_EQ(view.selectedOperator, 4);

    reported = -1;
    // A click on no box reports nothing and keeps the earlier selection.
    view.mouseDown(editortest::mouseAt(view, {5.0f, 5.0f}));
    EXPECT_EQ(reported, -1);
    EXPECT_EQ(view.selectedOperator, 4);
}

TEST_F(AlgoViewTest, MetersFollowThePublishedLevelsAndIgnoreTinyMoves)
{
    processor.display.opLevels[2].store(0.5f);
    processor.display.opLevels[9].store(0.9f); // an unvoiced level: not shown here
    view.tick();
    EXPECT_FLOAT_EQ(view.getShownLevel(2), 0.5f);
    EXPECT_FLOAT_EQ(view.getShownLevel(1), 0.0f);

    // A move of 0.002 leaves the shown level as it was, while a move of 0.01 is taken.
    processor.display.opLevels[2].store(0.502f);
    view.tick();
    EXPECT_FLOAT_EQ(view.getShownLevel(2), 0.5f);
    processor.display.opLevels[2].store(0.51f);
    view.tick();
    EXPECT_FLOAT_EQ(view.getShownLevel(2), 0.51f);
}

TEST_F(AlgoViewTest, DrawsAMeterInsideTheBoxOfASoundingOperator)
{
    processor.editVoice.algorithm = 0;
    view.selectedOperator = 0;
    const auto geo = view.geometry();
    // The meter strip of operator 3, at its left edge inside the box.
    const juce::Rectangle<int> strip(
        juce::roundToInt(geo.centre[2].x - geo.boxWidth * 0.5f + 3.0f),
        juce::roundToInt(geo.centre[2].y + geo.boxHeight * 0.5f - 12.0f), 2, 8);
    const double quiet = viewtest::brightness(viewtest::render(view), strip);
    processor.display.opLevels[2].store(1.0f);
    view.tick();
    const double loud = viewtest::brightness(viewtest::render(view), strip);
    // A full level must darken the strip by more than 30 brightness steps compared with silence.
    EXPECT_LT(loud, quiet - 30.0);
}

TEST_F(AlgoViewTest, FadesSilentOperatorsThatDoNotFollowTheSequence)
{
    processor.editVoice.algorithm = 0;
    view.selectedOperator = -1;
    processor.editVoice.ops[1].level = 0;
    processor.editVoice.ops[2].level = 0;
    // A zero level with the sequence flag set must draw like a sounding operator.
    processor.editVoice.ops[2].fseq = true;
    processor.editVoice.ops[3].level = 80;
    const auto image = viewtest::render(view);
    const auto geo = view.geometry();
    // The box number is drawn in ink; a faded operator's number is lighter.
    const auto numberArea = [&geo](int op) {
        return juce::Rectangle<float>(geo.boxWidth, 0.6f * geo.boxHeight)
            .withCentre({geo.centre[op].x, geo.centre[op].y - 0.2f * geo.boxHeight})
            .toNearestInt();
    };
    const double silent = viewtest::brightness(image, numberArea(1));
    const double following = viewtest::brightness(image, numberArea(2));
    const double sounding = viewtest::brightness(image, numberArea(3));
    // The silent operator's number must be more than 3 lighter than the sounding one's, and the
    // following one's within 1 of it.
    EXPECT_GT(silent, sounding + 3.0);
    EXPECT_NEAR(following, sounding, 1.0);
}

TEST(AlgoViewSize, DrawsAtZeroSizeWithoutFault)
{
    MorvaneProcessor processor;
    AlgoView view(processor, true);
    // At zero size the geometry must stay finite, and ticking, clicking and painting must run; no
    // drawn result is checked.
    view.setSize(0, 0);
    const auto geo = view.geometry();
    for (const auto& c : geo.centre)
        EXPECT_TRUE(viewtest::isFinite(c));
    view.tick();
    view.mouseDown(editortest::mouseAt(view, {0.0f, 0.0f}));
    juce::Image image(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(image);
    view.paintGrid(g);
    view.paintLive(g);
}
