/*
 * Exercises FseqView, which draws the frame sequence held in the processor's currentFseq and edits
 * the loop parameters fseq_loop, fseq_lp_start and fseq_lp_end with the mouse. The fixture fills
 * the processor with a 100-frame sequence and sizes the view. Its helpers turn frame numbers into
 * x positions through the view's own xOfFrame, so the tests follow the view's geometry rather than
 * fixed pixels. Parameters are written with setPlain before each action and read back as plain
 * values, while the view's getters expose drag mode, hover frame, playhead and the loop range it
 * shows.
 */
#include "EditorTestSupport.h"
#include "FseqView.h"
#include "ProcessorTestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qarv::zoxt;
using namespace qarv::zoxt::ui;

namespace
{
// Builds a sequence whose values differ per frame and per track. Pitch is 100 + i and voiced track
// k sits at 300 × (k + 1) + i Hz, so track 0 of frame 5 is at 305 Hz. Levels fall with k (voiced
// 120 down to 64, unvoiced 100 down to 58), which makes track 0 the loudest.
Fseq sequenceOf(int frames, int loopStart, int loopEnd)
{
    Fseq fseq;
    fseq.name = "Test Vowels";
    fseq.loopStart = loopStart;
    fseq.loopEnd = loopEnd;
    for (int i = 0; i < frames; ++i)
    {
        FseqFrame frame;
        frame.pitch = 100.0f + static_cast<float>(i);
        for (int k = 0; k < 8; ++k)
        {
            frame.voicedFreq[k] = 300.0f * static_cast<float>(k + 1) + static_cast<float>(i);
            frame.voicedLevel[k] = static_cast<uint8_t>(120 - 8 * k);
            frame.unvoicedFreq[k] = 2000.0f + 500.0f * static_cast<float>(k);
            frame.unvoicedLevel[k] = static_cast<uint8_t>(100 - 6 * k);
        }
        fseq.frames.push_back(frame);
    }
    return fseq;
}

class FseqViewTest : public ::testing::Test
{
protected:
    // 1028 px wide: a 1000 px plot, 100 frames about 10.1 px apart.
    FseqViewTest()
    {
        viewtest::resetProcessor(processor);
        // The sequence's own loop, 10 to 60, is what the view shows while fseq_loop is 0; see the
        // loop-range test.
        processor.currentFseq = sequenceOf(100, 10, 60);
        view.setSize(1028, 300);
    }

    float xOf(int frame) const { return view.xOfFrame(static_cast<float>(frame)); }

    // y 100 lies inside the plot; only x picks the frame.
    void press(int frame) { view.mouseDown(editortest::mouseAt(view, {xOf(frame), 100.0f})); }

    void dragTo(int from, int to)
    {
        // The second point is the press position, so the drag is measured from the frame pressed.
        view.mouseDrag(editortest::mouseAt(view, {xOf(to), 100.0f}, {xOf(from), 100.0f}));
    }

    // Plain parameter values are cut to int so they compare with the whole frame numbers in the
    // tables.
    int param(const char* id) { return static_cast<int>(morvane_test::plainValue(processor, id)); }

    MorvaneProcessor processor;
    FseqView view{processor};
};
} // namespace

TEST_F(FseqViewTest, LoopDragsWriteTheLoopParameters)
{
    const struct
    {
        int loopMode, lpStart, lpEnd; // parameters before the press
        int pressAt, dragTo;
        int mode, start, end; // afterwards
        // As the table pairs them with the edges moved, 0 means the start edge is held, 1 the end
        // edge and 2 a new loop.
        int dragMode;
        const char* what;
    } cases[] = {
        // The first press on "From Fseq" switches to "Round" with the sequence's loop; the edge
        // is judged by the parameters of before the copy (0 and 0), so this press sets a loop.
        {0, 0, 0, 30, 40, 2, 30, 40, 2, "first press sets a new loop"},
        {0, 0, 0, 0, 5, 2, 5, 60, 0, "first press grabs the start edge of the old values"},
        {0, 0, 0, 30, 30, 2, 30, 30, 2, "a click sets an empty loop"},
        {2, 20, 50, 20, 35, 2, 35, 50, 0, "start edge"},
        {2, 20, 50, 50, 70, 2, 20, 70, 1, "end edge"},
        {1, 20, 50, 20, 35, 1, 35, 50, 0, "One-way keeps its mode"},
        {2, 20, 50, 20, 80, 2, 49, 50, 0, "start stops one frame before the end"},
        {2, 20, 50, 50, 5, 2, 20, 21, 1, "end stops one frame after the start"},
        {2, 20, 20, 20, 30, 2, 19, 20, 0, "both edges near: the start wins"},
        {2, 20, 21, 21, 30, 2, 20, 30, 1, "one frame (10 px) away: the end edge"},
        {2, 20, 50, 80, 60, 2, 60, 80, 2, "a new loop dragged leftwards"},
    };
    // Traced cases: with a loop of 20 to 50, dragging the start to 80 stops it at 49, one frame
    // before the end. Pressing at 80 and dragging to 60 makes a new loop stored in order, 60 to
    // 80. With both edges at 20, the start is taken and clamped to 19 even though the drag went
    // right.
    for (const auto& c : cases)
    {
        morvane_test::setPlain(processor, "fseq_loop", static_cast<float>(c.loopMode));
        morvane_test::setPlain(processor, "fseq_lp_start", static_cast<float>(c.lpStart));
        morvane_test::setPlain(processor, "fseq_lp_end", static_cast<float>(c.lpEnd));
        press(c.pressAt);
        dragTo(c.pressAt, c.dragTo);
        EXPECT_EQ(view.getDragMode(), c.dragMode) << c.what;
        EXPECT_EQ(param("fseq_loop"), c.mode) << c.what;
        EXPECT_EQ(param("fseq_lp_start"), c.start) << c.what;
        EXPECT_EQ(param("fseq_lp_end"), c.end) << c.what;
    }
}

TEST_F(FseqViewTest, TheLoopShownIsTheSequencesOwnUntilThePartTakesItOver)
{
    morvane_test::setPlain(processor, "fseq_loop", 0.0f);
    morvane_test::setPlain(processor, "fseq_lp_start", 3.0f);
    morvane_test::setPlain(processor, "fseq_lp_end", 7.0f);
    // While the mode is 0, the shown range ignores the loop parameters (3 and 7) and reports the
    // sequence's 10 to 60; a nonzero mode switches to the parameters.
    EXPECT_EQ(view.loopRange(), (FseqView::LoopRange{0, 10, 60}));
    morvane_test::setPlain(processor, "fseq_loop", 1.0f);
    EXPECT_EQ(view.loopRange(), (FseqView::LoopRange{1, 3, 7}));
}

TEST_F(FseqViewTest, AnEmptySequenceIgnoresTheMouse)
{
    // With no frames, press, drag and move must leave every loop parameter at its reset value and
    // set no hover frame.
    processor.currentFseq = Fseq{};
    morvane_test::setPlain(processor, "fseq_loop", 0.0f);
    press(0);
    dragTo(0, 50);
    view.mouseMove(editortest::mouseAt(view, {300.0f, 50.0f}));
    EXPECT_EQ(param("fseq_loop"), 0);
    EXPECT_EQ(param("fseq_lp_start"), 0);
    EXPECT_EQ(param("fseq_lp_end"), 0);
    EXPECT_EQ(view.getHoverFrame(), -1);
}

TEST(FseqViewGeometry, DecimatesToAboutOneFramePerColumn)
{
    MorvaneProcessor processor;
    viewtest::resetProcessor(processor);
    FseqView view(processor);
    // The plot is the width less 28 px. The table matches a step of frames divided by plot width,
    // rounded down and at least 1: 512 over 172 px is about 2.98, giving 2, and 512 over 72 px is
    // about 7.1, giving 7. A plot of zero or negative width yields the whole frame count, so only
    // frame 0 is drawn.
    const struct
    {
        int frames, width, step;
    } cases[] = {
        {512, 600, 1}, // plot 572 px: every frame
        {512, 200, 2}, // plot 172 px: every second frame
        {512, 100, 7}, // plot 72 px
        {100, 1028, 1}, {1, 200, 1},
        {0, 200, 1},    {512, 28, 512}, // no plot at all: only the first frame
        {512, 0, 512},
    };
    for (const auto& c : cases)
    {
        // The loop plays no part in decimation.
        processor.currentFseq = sequenceOf(c.frames, 0, 0);
        view.setSize(c.width, 200);
        EXPECT_EQ(view.decimationStep(), c.step) << c.frames << " frames, " << c.width << " px";
    }
}

TEST(FseqViewGeometry, FramesUnderTheMouseAreRoundedAndClamped)
{
    MorvaneProcessor processor;
    viewtest::resetProcessor(processor);
    FseqView view(processor);
    processor.currentFseq = sequenceOf(11, 0, 0);
    view.setSize(128, 200); // 100 px plot, a frame every 10 px
    // The plot starts at x 14 with frames 10 px apart, so the frame is (x − 14) / 10 rounded. 18.9
    // gives 0.49 and frame 0, and 19.5 gives 0.55 and frame 1. x values of 200 and −50 are clamped
    // to frames 10 and 0.
    const std::pair<float, int> cases[] = {{14.0f, 0},   {18.9f, 0},   {19.5f, 1}, {64.0f, 5},
                                           {114.0f, 10}, {200.0f, 10}, {-50.0f, 0}};
    for (const auto& [x, frame] : cases)
        EXPECT_EQ(view.frameAtX(x), frame) << x;

    // Collapsed plots and single frames have nothing to divide by.
    view.setSize(20, 200);
    // A 20 px wide view leaves no plot, yet any x still gives frame 0.
    EXPECT_EQ(view.frameAtX(60.0f), 0);
    processor.currentFseq = sequenceOf(1, 0, 0);
    view.setSize(128, 200);
    EXPECT_EQ(view.frameAtX(60.0f), 0);
    // A single frame sits at the plot's left edge instead of being spread over it.
    EXPECT_FLOAT_EQ(view.xOfFrame(0.0f), 14.0f);
}

TEST_F(FseqViewTest, FollowsThePlayheadInStepsAboveAThirdOfAFrame)
{
    // Before any tick nothing is shown, which is marked by −1.
    EXPECT_FLOAT_EQ(view.getShownPlayhead(), -1.0f);
    // Each tick reads fseqPosition, and the shown value moves only when the new position is more
    // than a third of a frame away. 10.25 and 9.75 are 0.25 from 10 and keep 10, while 10.5 is
    // taken, and −1 clears the playhead.
    const std::pair<float, float> steps[] = {
        {10.0f, 10.0f}, {10.25f, 10.0f}, {9.75f, 10.0f}, {10.5f, 10.5f}, {-1.0f, -1.0f}};
    for (const auto& [position, shown] : steps)
    {
        processor.display.fseqPosition.store(position);
        view.tick();
        EXPECT_FLOAT_EQ(view.getShownPlayhead(), shown) << position;
    }
}

TEST_F(FseqViewTest, HoverPicksTheFrameAndExitClearsIt)
{
    // 2 px past frame 42 is under half the 10.1 px spacing, so rounding still picks 42.
    view.mouseMove(editortest::mouseAt(view, {xOf(42) + 2.0f, 50.0f}));
    EXPECT_EQ(view.getHoverFrame(), 42);
    view.mouseExit(editortest::mouseAt(view, {xOf(42), 50.0f}));
    EXPECT_EQ(view.getHoverFrame(), -1);
}

TEST_F(FseqViewTest, DrawsTracksLoopAndPlayhead)
{
    morvane_test::setPlain(processor, "fseq_loop", 2.0f);
    morvane_test::setPlain(processor, "fseq_lp_start", 20.0f);
    morvane_test::setPlain(processor, "fseq_lp_end", 80.0f);
    processor.display.fseqPosition.store(50.0f);
    // The tick takes the playhead position of 50 before painting.
    view.tick();
    const auto image = viewtest::render(view);
    // The formant band is 300 - 40 - 60 = 200 px high from y 30; the pitch strip below it.
    const float band = view.formantHeight();
    const auto bandY = [band](float hz) {
        // This is a log scale with 80 Hz at the band's bottom and 80 × 150 = 12000 Hz at its top.
        // For 305 Hz, log2(3.81) / log2(150) ≈ 0.267, so y ≈ 30 + 200 − 53.4 ≈ 177.
        return 30.0f + band - std::log2(hz / 80.0f) / std::log2(150.0f) * band;
    };
    // The loudest voiced track (F1, ~300 Hz + frame) is a thick dark line at frame 5.
    const int y1 = juce::roundToInt(bandY(305.0f));
    // A 2 by 3 px patch centred on that y at frame 5 must be dark.
    EXPECT_LT(viewtest::brightness(image, {juce::roundToInt(xOf(5)), y1 - 1, 2, 3}), 90.0);
    // The playhead is a 2 px ink bar; the loop edges are lines, the region shaded.
    EXPECT_LT(viewtest::brightness(image, {juce::roundToInt(xOf(50)) - 1, 200, 2, 10}), 80.0);
    const juce::Rectangle<int> spot(juce::roundToInt(xOf(30)), 215, 4, 4);
    const double inside = viewtest::brightness(image, spot);
    // Moving the start to 70 leaves frame 30 outside the loop. The next render reads the parameter
    // without a tick, and the now unshaded spot must be at least 8 brighter.
    morvane_test::setPlain(processor, "fseq_lp_start", 70.0f);
    const double outside = viewtest::brightness(viewtest::render(view), spot);
    EXPECT_LT(inside, outside - 8.0);
}

TEST(FseqViewSize, EmptyAndCollapsedViewsPaintWithoutFault)
{
    MorvaneProcessor processor;
    viewtest::resetProcessor(processor);
    FseqView view(processor);
    for (const int frames : {0, 1, 5})
    {
        // A loop end of 3 is kept even for sequences with fewer frames.
        processor.currentFseq = sequenceOf(frames, 0, 3);
        processor.display.fseqPosition.store(frames > 0 ? 0.0f : -1.0f);
        for (const auto& size :
             {juce::Point<int>(0, 0), juce::Point<int>(20, 10), juce::Point<int>(300, 120)})
        {
            // Sizes run from nothing to a usable plot. Each case must keep xOfFrame finite and let
            // painting into a fixed 300 by 120 image, plus a press, go through without fault.
            view.setSize(size.x, size.y);
            view.tick();
            EXPECT_TRUE(std::isfinite(view.xOfFrame(1.0f)));
            juce::Image image(juce::Image::ARGB, 300, 120, true);
            juce::Graphics g(image);
            view.paintGrid(g);
            view.paintLive(g);
            view.mouseDown(editortest::mouseAt(view, {5.0f, 5.0f}));
        }
    }
}
