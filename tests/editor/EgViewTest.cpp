/*
 * Tests the envelope model builders and the envelope view that edits the processor's edit voice.
 * The builders are checked for title, segment count, polarity, sustain segment and whether the
 * start point can move. The view tests cover dragging, hovering, hit testing and degenerate sizes.
 * The fixture view is 332 x 230, which gives a 300 x 188 plot, so drag distances map to known
 * steps: 94 px is half the plot height and 75 px is one segment of a four-segment model. Each drag
 * is a synthesised down, drag and up starting on a point's own position. Results are read from the
 * edit voice and from the processor's edited flag.
 */
#include "EditorTestSupport.h"
#include "EgModel.h"
#include "EgView.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qarv::zoxt;
using namespace qarv::zoxt::ui;

TEST(EgModelTest, BuildersDescribeTheirEnvelopes)
{
    const struct
    {
        EgModel model;
        const char* title;
        int segments;
        bool bipolar;
        int sustain;
        bool movableStart;
    } cases[] = {
        {ampEgModel(2, false), "VOICED EG", 4, false, 2, true},
        {ampEgModel(2, true), "UNVOICED EG", 4, false, 2, true},
        {freqEgModel(5, false), "FREQ EG", 2, true, -1, true},
        {pitchEgModel(), "PITCH EG", 4, true, 2, true},
        {filterEgModel(), "FILTER EG", 4, true, 2, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.model.title, c.title);
        EXPECT_EQ(c.model.segments, c.segments) << c.title;
        EXPECT_EQ(c.model.bipolar, c.bipolar) << c.title;
        EXPECT_EQ(c.model.sustainSegment, c.sustain) << c.title;
        EXPECT_EQ(c.model.setStart != nullptr, c.movableStart) << c.title;
    }
}

namespace
{
class EgViewTest : public ::testing::Test
{
protected:
    // 332 x 230: a plot of 300 x 188 px starting at (16, 30).
    EgViewTest()
    {
        viewtest::resetProcessor(processor);
        view.setSize(332, 230);
    }

    VoiceData& voice() { return processor.editVoice; }

    // Presses on point k and drags by (dx, dy) pixels.
    void drag(int k, float dx, float dy)
    {
        // The point's position is taken before the press, and both the drag and the up events
        // report it as the down position.
        const auto from = view.points()[static_cast<size_t>(k)];
        view.mouseDown(editortest::mouseAt(view, from));
        view.mouseDrag(editortest::mouseAt(view, from.translated(dx, dy), from));
        view.mouseUp(editortest::mouseAt(view, from.translated(dx, dy), from));
    }

    MorvaneProcessor processor;
    // Starts on voiced operator 0; the tests that need another model swap it in with setModel.
    EgView view{processor, ampEgModel(0, false)};
};
} // namespace

TEST_F(EgViewTest, EachPointEditsItsOwnValues)
{
    // Dragging one plot height up adds the whole level range; levels are clamped to the model.
    const struct
    {
        std::function<EgModel()> model;
        int point;
        float dx, dy;
        std::function<int(const VoiceData&)> read;
        int expected;
        const char* what;
    } cases[] = {
        // The amplitude envelope starts from L4: its start point edits L4.
        {[] { return ampEgModel(1, false); }, 0, 0.0f, -94.0f,
         [](const VoiceData& v) { return v.ops[1].eg.level[3]; }, 50, "voiced L4 from start"},
        {[] { return ampEgModel(1, false); }, 2, 0.0f, 94.0f,
         [](const VoiceData& v) { return v.ops[1].eg.level[1]; }, 49, "voiced L2"},
        {[] { return ampEgModel(1, false); }, 3, 75.0f, 0.0f,
         [](const VoiceData& v) { return v.ops[1].eg.time[2]; }, 20 + 59, "voiced T3"},
        {[] { return ampEgModel(3, true); }, 1, 0.0f, 94.0f,
         [](const VoiceData& v) { return v.nops[3].eg.level[0]; }, 49, "unvoiced L1"},
        {[] { return freqEgModel(0, false); }, 0, 0.0f, -47.0f,
         [](const VoiceData& v) { return v.ops[0].feg[0]; }, 25, "freq initial"},
        {[] { return freqEgModel(0, false); }, 1, 0.0f, -94.0f,
         [](const VoiceData& v) { return v.ops[0].feg[1]; }, 50, "freq attack value"},
        {[] { return freqEgModel(0, true); }, 2, 150.0f, -94.0f,
         [](const VoiceData& v) { return v.nops[0].feg[3]; }, 59, "freq decay time"},
        {[] { return pitchEgModel(); }, 0, 0.0f, 188.0f,
         [](const VoiceData& v) { return v.pegLevel[0]; }, -50, "pitch L0"},
        {[] { return pitchEgModel(); }, 4, 0.0f, -47.0f,
         [](const VoiceData& v) { return v.pegLevel[4]; }, 25, "pitch L4"},
        {[] { return filterEgModel(); }, 2, 0.0f, -47.0f,
         [](const VoiceData& v) { return v.fegLevel[1]; }, 25, "filter L2"},
    };
    for (const auto& c : cases)
    {
        // Each case starts again from a reset processor, so one case's edit cannot become the next
        // case's starting value.
        viewtest::resetProcessor(processor);
        // Held at the top (99), so the downward drags in the cases have room: half the height down
        // lands on 49.
        voice().ops[1].eg.level[1] = 99;
        voice().nops[3].eg.level[0] = 99;
        // Apart, so that every point can be grabbed on its own.
        for (auto& t : voice().pegTime)
            t = 50;
        // setModel is called again on the same view, so the view must take each new model's points
        // and ranges.
        view.setModel(c.model());
        drag(c.point, c.dx, c.dy);
        EXPECT_EQ(c.read(voice()), c.expected) << c.what;
        EXPECT_TRUE(processor.edited) << c.what;
    }
}

TEST_F(EgViewTest, FixedValuesIgnoreTheirPartOfADrag)
{
    // The filter envelope's start is fixed at 0 and reads L4 0.
    voice().fegTime[0] = 50;
    view.setModel(filterEgModel());
    // The filter model has no movable start, so this drag must leave the voice unedited.
    drag(0, 0.0f, -60.0f);
    EXPECT_FALSE(processor.edited);
    view.mouseMove(editortest::mouseAt(view, view.points()[0]));
    EXPECT_EQ(view.readoutText(), "L4 0");

    // The frequency envelope's end level is always 0: dragging its last point moves only the
    // decay time.
    voice().ops[0].feg[0] = 12;
    voice().ops[0].feg[3] = 10;
    view.setModel(freqEgModel(0, false));
    // A quarter-height move up would change the end level if it were not fixed, so the unchanged
    // feg[1] shows that only the time moved.
    drag(2, 20.0f, -80.0f);
    EXPECT_EQ(voice().ops[0].feg[3], 10 + 8); // 20 px of 150 px per segment: 7.92 steps
    EXPECT_EQ(voice().ops[0].feg[1], 0);
    EXPECT_EQ(voice().ops[0].feg[0], 12);
    view.mouseMove(editortest::mouseAt(view, view.points()[0]));
    EXPECT_EQ(view.readoutText(), "L4 12");
}

TEST_F(EgViewTest, ReadoutsNameThePointUnderTheMouse)
{
    voice().pegLevel[0] = -7;
    voice().pegLevel[2] = 13;
    voice().pegTime[1] = 44;
    view.setModel(pitchEgModel());
    // The readout labels follow the points. For example, point 2 shows pegTime[1] as T2 and
    // pegLevel[2] as L2, separated by two spaces.
    view.mouseMove(editortest::mouseAt(view, view.points()[0]));
    EXPECT_EQ(view.readoutText(), "L0 -7");
    view.mouseMove(editortest::mouseAt(view, view.points()[2]));
    EXPECT_EQ(view.readoutText(), "T2 44  L2 13");
    // Leaving the view clears the readout.
    view.mouseExit(editortest::mouseAt(view, {0.0f, 0.0f}));
    EXPECT_EQ(view.readoutText(), "");
}

TEST_F(EgViewTest, HoldsTheSustainLevelAcrossItsZone)
{
    // Plot width 300: the zone is 42 px, each segment unit (300 - 42) / 4 = 64.5 px.
    auto& eg = voice().ops[0].eg;
    // A time of 0 still takes 0.08 of a segment unit, which is 5.16 px. A time of 99 takes a whole
    // unit of 64.5 px.
    eg.time[0] = 0;
    eg.time[1] = 99;
    eg.time[2] = 0;
    eg.time[3] = 0;
    const auto p = view.points();
    ASSERT_EQ(p.size(), 5u);
    EXPECT_FLOAT_EQ(p[1].x - p[0].x, 0.08f * 64.5f);
    EXPECT_NEAR(p[2].x - p[1].x, 64.5f, 0.01f);
    // The sustain zone's 42 px lies between points 3 and 4, added to the last segment's own 0.08
    // unit.
    EXPECT_FLOAT_EQ(p[4].x - p[3].x, 0.08f * 64.5f + 42.0f);
    // Point 3 is drawn at the sustain level, level[2].
    EXPECT_FLOAT_EQ(p[3].y, view.levelToY(eg.level[2]));
}

TEST_F(EgViewTest, TheLaterOfTwoPointsOnOneSpotIsPicked)
{
    auto& eg = voice().ops[0].eg;
    // Equal levels and a zero time put points 1 and 2 at the same height, only 0.08 * 64.5 px
    // apart.
    eg.level[0] = eg.level[1] = 60;
    eg.time[1] = 0;
    // Points 1 and 2 lie 5 px apart: both are within reach, the later one wins.
    const auto p = view.points();
    EXPECT_EQ(view.hitTest(p[1]), 2);
    // 30 px beyond the last point is out of reach, so no point is hit.
    EXPECT_EQ(view.hitTest({p[4].x + 30.0f, p[4].y}), -1);
}

TEST_F(EgViewTest, ASegmentWideDragMovesTheTimeBy59AndClamps)
{
    auto& eg = voice().ops[0].eg;
    eg.time[1] = 30;
    // One segment of drag is W / segments = 75 px.
    drag(2, 75.0f, 0.0f);
    // One segment of drag adds 59 steps: 30 + 59 = 89.
    EXPECT_EQ(eg.time[1], 89);
    drag(2, 75.0f, 0.0f);
    // 89 + 59 = 148 is clamped to 99.
    EXPECT_EQ(eg.time[1], 99);
    eg.time[1] = 30;
    drag(2, -75.0f, 0.0f);
    // 30 - 59 = -29 is clamped to 0.
    EXPECT_EQ(eg.time[1], 0);
}

TEST_F(EgViewTest, ADragThatChangesNothingPublishesNothing)
{
    int published = 0;
    processor.onVoiceChanged = [&published] { ++published; };
    voice().ops[0].eg.level[1] = 99;
    // A drag of zero pixels leaves the voice as it was.
    drag(2, 0.0f, 0.0f);
    drag(2, 0.0f, -40.0f); // already at the top
    EXPECT_EQ(published, 0);
    EXPECT_FALSE(processor.edited);
    drag(2, 0.0f, 40.0f);
    // Only the drag that changes the level publishes, and it publishes exactly once.
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(processor.edited);
    // The callback captures a local by reference, so it is cleared before that local goes out of
    // scope.
    processor.onVoiceChanged = nullptr;
}

TEST(EgViewSize, CollapsedViewsAndEmptyModelsStayFinite)
{
    MorvaneProcessor processor;
    viewtest::resetProcessor(processor);
    EgView view(processor, ampEgModel(0, false));
    // Once the plot margins are taken away, both sizes leave no room or negative room for the
    // plot, and the points must still be finite numbers.
    for (const auto& size : {juce::Point<int>(0, 0), juce::Point<int>(20, 10)})
    {
        view.setSize(size.x, size.y);
        for (const auto& p : view.points())
            EXPECT_TRUE(viewtest::isFinite(p));
        view.mouseDown(editortest::mouseAt(view, view.points()[0]));
        // These drags on collapsed views must not edit the voice either, which the check of edited
        // at the end confirms.
        view.mouseDrag(editortest::mouseAt(view, {5.0f, 5.0f}, view.points()[0]));
    }
    EgModel none;
    none.segments = 0;
    view.setModel(std::move(none));
    view.setSize(200, 100);
    // A model without segments still yields its start point.
    ASSERT_EQ(view.points().size(), 1u);
    EXPECT_TRUE(viewtest::isFinite(view.points()[0]));
    juce::Image image(juce::Image::ARGB, 200, 100, true);
    juce::Graphics g(image);
    // Painting an empty model into a real image must complete.
    view.paint(g);
    EXPECT_FALSE(processor.edited);
}
