/*
 * Shows the processor's current Formant Sequence on two stacked layers and edits its loop through
 * parameters. gridLayer paints the sequence itself (formant tracks, pitch line, title) and is
 * repainted through refresh(), which tick() calls when the frame vector's address or size changes.
 * liveLayer paints the loop region, the playhead and the hover readout. The 33 ms timer runs
 * tick(), which compares the loop and the playhead with the values last shown and repaints only
 * the strips that moved. Reads of currentFseq happen under processor.stateLock, while the mouse
 * handlers write parameters only after releasing it.
 */
#include "FseqView.h"
#include "DspMath.h"
#include "Drawing.h"
#include "HelpBus.h"
#include "MorvaneProcessor.h"
#include "Palette.h"

#include <cmath>

namespace qarv::zoxt::ui
{

namespace
{
// About 30 ticks a second.
constexpr int timerMs = 33;
constexpr float invLog2FormantSpan = 0.13833518f; // 1 / log2(12000 / 80)
constexpr float invLog2PitchSpan = 0.30103f;      // 1 / log2(600 / 60)
// Fseq levels are 0.75 dB a step below 127, as the engine plays them: log2 gain per step.
constexpr float log2GainPerLevel = 0.12457231f;
// The playhead moves in 33 ms steps; smaller movements are not worth a repaint.
constexpr float playheadTolerance = 0.3f;
// Height of the top strip that is repainted when the hover readout changes.
constexpr int readoutHeight = 24;

float levelAmplitude(int level)
{
    // Level 127 gives gain 1; level 87 is 40 steps (30 dB) lower, so fastExp2(-4.98) ≈ 0.032.
    return fastExp2(static_cast<float>(level - 127) * log2GainPerLevel);
}

// Share of an axis for log2(hz / low) * invSpan; frequencies of 0 (or garbage) sit at the bottom.
float logShare(float hz, float low, float invSpan)
{
    if (!(hz > 0.0f))
        return 0.0f;
    const float share = std::log2(hz / low) * invSpan;
    // Clamped to 0..1: 40 Hz on the formant axis, below its 80 Hz low end, gives 0, and anything
    // above the top gives 1.
    return share > 0.0f ? (share < 1.0f ? share : 1.0f) : 0.0f;
}

juce::Colour ink(float alpha)
{
    return palette::lcdInk.withAlpha(alpha);
}
} // namespace

FseqView::FseqView(MorvaneProcessor& p) : processor(p)
{
    gridLayer.painter = [this](juce::Graphics& g) { paintGrid(g); };
    liveLayer.painter = [this](juce::Graphics& g) { paintLive(g); };
    // The live layer is added second, so it lies in front of the grid layer and paints over it.
    addAndMakeVisible(gridLayer);
    addAndMakeVisible(liveLayer);
    startTimer(timerMs);
}

FseqView::~FseqView()
{
    stopTimer();
}

void FseqView::refresh()
{
    gridLayer.repaint();
    liveLayer.repaint();
}

void FseqView::resized()
{
    gridLayer.setBounds(getLocalBounds());
    liveLayer.setBounds(getLocalBounds());
}

// Takes the lock itself so geometry helpers can call it at any time; stateLock is a re-entrant
// juce::CriticalSection, so calling this under an outer hold does not deadlock.
int FseqView::frameCount() const
{
    const juce::ScopedLock hold(processor.stateLock);
    return static_cast<int>(processor.currentFseq.frames.size());
}

float FseqView::plotWidth() const
{
    // A 14 px margin on each side.
    return static_cast<float>(juce::jmax(getWidth() - 28, 0));
}

float FseqView::xOfFrame(float frame) const
{
    // The last frame sits at the right edge, and the divisor is floored at 1 so a single frame
    // sits at plotLeft; with a 300 px plot and 101 frames, frame 50 is at 14 + 150 = 164.
    return plotLeft + frame * plotWidth() / static_cast<float>(juce::jmax(frameCount() - 1, 1));
}

float FseqView::pitchStripHeight() const
{
    // 20% of the height, capped at 70 px: a 200 px view gives 40 and a 500 px view gives 70.
    return juce::jmin(0.2f * static_cast<float>(getHeight()), 70.0f);
}

float FseqView::formantHeight() const
{
    const float h = static_cast<float>(getHeight());
    // Height minus 20, minus 20 and minus the pitch strip, floored at 0 after each step; a 200 px
    // view gives 200 - 40 - 40 = 120.
    return juce::jmax(juce::jmax(juce::jmax(h - 20.0f, 0.0f) - 20.0f, 0.0f) - pitchStripHeight(),
                      0.0f);
}

float FseqView::bandY(float hz) const
{
    const float band = formantHeight();
    // 80 Hz sits at the bottom of the band, on a log axis; with a 120 px band, 1000 Hz gives a
    // share of ≈ 0.504 and y ≈ 30 + 120 - 60.5 = 89.5.
    return formantTop + band - logShare(hz, 80.0f, invLog2FormantSpan) * band;
}

float FseqView::pitchY(float hz) const
{
    // The strip starts 6 px below the formant band (formantTop 30 + band + 6) and loses 10 px of
    // its height; 60 Hz sits at its bottom.
    const float top = formantHeight() + 36.0f;
    const float height = juce::jmax(pitchStripHeight() - 10.0f, 0.0f);
    return top + height - logShare(hz, 60.0f, invLog2PitchSpan) * height;
}

int FseqView::decimationStep() const
{
    const int n = frameCount();
    const int columns = static_cast<int>(plotWidth());
    // Without a plot only the first frame can be placed (at its left edge).
    if (columns <= 0)
        return juce::jmax(n, 1);
    // Integer division: 3000 frames on 300 columns draw every 10th frame, and 200 frames draw
    // every frame.
    return juce::jmax(n / columns, 1);
}

int FseqView::frameAtX(float x) const
{
    const int n = frameCount();
    const float plotW = plotWidth();
    if (n <= 1 || plotW <= 0.0f)
        return 0;
    // The inverse of xOfFrame, rounded to the nearest frame and clamped, so a press left or right
    // of the plot picks the first or last frame.
    const long frame = std::lround((x - plotLeft) / plotW * static_cast<float>(n - 1));
    return static_cast<int>(juce::jlimit(0L, static_cast<long>(n - 1), frame));
}

float FseqView::readParam(const char* id) const
{
    const auto* value = processor.parameters.getRawParameterValue(id);
    // A parameter the processor does not have reads as 0.
    return value != nullptr ? value->load() : 0.0f;
}

FseqView::LoopRange FseqView::loopRange() const
{
    LoopRange range;
    range.mode = static_cast<int>(readParam("fseq_loop"));
    // Mode 0 plays the sequence's own loop points; the other modes use the part's loop parameters.
    if (range.mode == 0)
    {
        const juce::ScopedLock hold(processor.stateLock);
        range.start = processor.currentFseq.loopStart;
        range.end = processor.currentFseq.loopEnd;
    }
    else
    {
        range.start = static_cast<int>(readParam("fseq_lp_start"));
        range.end = static_cast<int>(readParam("fseq_lp_end"));
    }
    return range;
}

void FseqView::paintGrid(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    drawLcdPanel(g, getLocalBounds().toFloat(), 3.0f);

    // A host thread may replace the sequence in a state restore while this paints.
    const juce::ScopedLock hold(processor.stateLock);
    const auto& fseq = processor.currentFseq;
    const int n = frameCount();
    // With no frames there is nothing to scale the axes against, so only the message is drawn,
    // roughly centred.
    if (n == 0)
    {
        drawDotMatrixText(g, "NO FSEQ", 0.5f * w - 42.0f, 0.5f * h - 8.0f, 2.0f, palette::lcdInk,
                          false, 1000);
        return;
    }

    const float plotW = plotWidth();
    g.setColour(ink(0.12f));
    for (const float hz : {200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f})
        if (plotW > 0.0f)
            g.fillRect(plotLeft, static_cast<float>(static_cast<int>(bandY(hz))), plotW, 1.0f);

    const int step = decimationStep();
    const auto frameX = [this](int i) { return xOfFrame(static_cast<float>(i)); };

    // Unvoiced formants: a dot per drawn frame, darker for louder bands.
    for (int k = 7; k >= 0; --k)
    {
        // k runs from 7 down to 0, so band 0 is drawn last and lies on top.
        for (int i = 0; i < n; i += step)
        {
            const auto& frame = fseq.frames[static_cast<size_t>(i)];
            const int level = frame.unvoicedLevel[k];
            const float a = levelAmplitude(level);
            // Silent bands are skipped, either by level 0 or by an amplitude too small to show.
            if (level == 0 || a <= 0.004f)
                continue;
            // Opacity is 1.4 × amplitude, held between 0.1 and 0.6; an amplitude of 0.25 gives
            // 0.35.
            g.setColour(ink(1.4f * a < 0.1f ? 0.1f : juce::jmin(1.4f * a, 0.6f)));
            const float y = bandY(frame.unvoicedFreq[k]);
            g.fillRect(frameX(i) - 0.8f, y - 0.8f, 1.6f, 1.6f);
        }
    }

    // Voiced formants: segments whose weight and opacity follow the level at their start.
    for (int k = 7; k >= 0; --k)
    {
        // Each drawn frame is joined to the one a step before it; frames after the last multiple
        // of step below n are not drawn.
        for (int c = step; c < n; c += step)
        {
            const int p = c - step;
            const auto& from = fseq.frames[static_cast<size_t>(p)];
            const auto& to = fseq.frames[static_cast<size_t>(c)];
            const int level = from.voicedLevel[k];
            const float a = levelAmplitude(level);
            if (level == 0 || a < 0.003f)
                continue;
            g.setColour(ink(a + 0.3f < 0.25f ? 0.25f : juce::jmin(a + 0.3f, 1.0f)));
            // Line width is sqrt(a) × 3 + 1: 4 px at full level, 1.3 px at a = 0.01.
            g.drawLine(frameX(p), bandY(from.voicedFreq[k]), frameX(c), bandY(to.voicedFreq[k]),
                       std::sqrt(a) * 3.0f + 1.0f);
        }
    }

    // The same strip geometry that pitchY maps into.
    const float stripTop = formantHeight() + 36.0f;
    const float stripHeight = juce::jmax(pitchStripHeight() - 10.0f, 0.0f);
    g.setColour(ink(0.12f));
    g.drawRect(juce::Rectangle<float>(plotLeft, stripTop, plotW, stripHeight), 1.0f);

    juce::Path pitch;
    for (int i = 0; i < n; i += step)
    {
        const juce::Point<float> point(frameX(i),
                                       pitchY(fseq.frames[static_cast<size_t>(i)].pitch));
        // i starts at 0 and steps by step, so frame 0 always opens the path.
        if (i == 0)
            pitch.startNewSubPath(point);
        else
            pitch.lineTo(point);
    }
    g.setColour(palette::lcdInk);
    g.strokePath(pitch, juce::PathStrokeType(1.5f));

    const juce::String title =
        juce::String(fseq.name).toUpperCase() + "  " + juce::String(n) + " FR";
    drawDotMatrixText(g, title, 10.0f, 8.0f, 1.6f, palette::lcdInk, false, 1000);
}

void FseqView::paintLive(juce::Graphics& g)
{
    // Held to the end: the readout indexes the frames, which a host thread restoring a state
    // may replace as soon as the lock is let go.
    const juce::ScopedLock hold(processor.stateLock);
    const int n = frameCount();
    if (n == 0)
        return;
    const float formantH = formantHeight(), pitchH = pitchStripHeight();
    // Spans the formant band and the pitch strip, less 4 px.
    const float height = formantH + pitchH - 4.0f;

    const auto range = loopRange();
    // An empty or inverted range draws no region.
    if (range.end > range.start)
    {
        const float x0 = xOfFrame(static_cast<float>(range.start));
        const float x1 = xOfFrame(static_cast<float>(range.end));
        g.setColour(ink(0.1f));
        g.fillRect(x0, formantTop, x1 - x0, height);
        g.setColour(ink(0.6f));
        if (formantH + pitchH + 26.0f > formantTop)
        {
            g.fillRect(static_cast<float>(static_cast<int>(x0)), formantTop, 1.0f, height);
            g.fillRect(static_cast<float>(static_cast<int>(x1)), formantTop, 1.0f, height);
        }
    }

    // A negative playhead means nothing is playing, and none is drawn.
    if (shownPlayhead >= 0.0f)
    {
        g.setColour(palette::lcdInk);
        g.fillRect(xOfFrame(shownPlayhead) - 1.0f, formantTop, 2.0f, height);
    }

    // Bounded by n because the sequence may have been replaced by a shorter one since the hover
    // was set.
    if (hoverFrame >= 0 && hoverFrame < n)
    {
        const auto& frame = processor.currentFseq.frames[static_cast<size_t>(hoverFrame)];
        const auto hz = [](float value) { return juce::String(static_cast<int>(value)); };
        const juce::String text = "#" + juce::String(hoverFrame) + " F0 " + hz(frame.pitch)
                                  + "  F1 " + hz(frame.voicedFreq[0]) + "  F2 "
                                  + hz(frame.voicedFreq[1]);
        // Right-aligned at 9.6 px per character, 10 px from the edge.
        drawDotMatrixText(g, text,
                          static_cast<float>(getWidth()) - 10.0f
                              - static_cast<float>(text.length()) * 9.6f,
                          8.0f, 1.6f, palette::lcdInk, false, 1000);
    }
}

void FseqView::mouseEnter(const juce::MouseEvent&)
{
    showHelp("Formant Sequence: 8 voiced formants (lines), 8 unvoiced (dots), pitch below. Drag "
             "near a loop edge to move it; drag elsewhere to set a new loop.");
}

void FseqView::mouseExit(const juce::MouseEvent&)
{
    hoverFrame = -1;
    const int w = getWidth();
    // Repaints only the right two thirds of the readout strip, where the readout is drawn.
    liveLayer.repaint(w / 3, 0, juce::jmax(w - w / 3, 0), readoutHeight);
    showHelp({});
}

void FseqView::mouseMove(const juce::MouseEvent& e)
{
    if (frameCount() == 0)
        return;
    const int frame = frameAtX(e.position.x);
    // Repaints only when the frame under the mouse changes.
    if (frame == hoverFrame)
        return;
    hoverFrame = frame;
    const int w = getWidth();
    liveLayer.repaint(w / 3, 0, juce::jmax(w - w / 3, 0), readoutHeight);
}

void FseqView::mouseDown(const juce::MouseEvent& e)
{
    int n = 0, frame = 0, ownStart = 0, ownEnd = 0;
    float pixelsPerFrame = 0.0f;
    {
        // The sequence is read under the lock, but the parameters are written after it is let
        // go: a host notification must never run while the lock is held.
        const juce::ScopedLock hold(processor.stateLock);
        n = frameCount();
        if (n == 0)
            return;
        frame = frameAtX(e.position.x);
        // Pixel distance between neighbouring frames, used to compare the press with the edge grab
        // distance; the divisor is floored at 1 as in xOfFrame.
        pixelsPerFrame = plotWidth() / static_cast<float>(juce::jmax(n - 1, 1));
        ownStart = processor.currentFseq.loopStart;
        ownEnd = processor.currentFseq.loopEnd;
    }
    const float start = readParam("fseq_lp_start");
    const float end = readParam("fseq_lp_end");

    // The first press on a sequence that plays its own loop takes that loop over as the part's.
    if (static_cast<int>(readParam("fseq_loop")) == 0)
    {
        processor.setParameterPlain("fseq_loop", 2.0f);
        processor.setParameterPlain("fseq_lp_start", static_cast<float>(ownStart));
        processor.setParameterPlain("fseq_lp_end", static_cast<float>(ownEnd));
    }

    // The edges are judged by the values of before that copy; the start edge wins a tie.
    if (static_cast<float>(std::abs(frame - static_cast<int>(start))) * pixelsPerFrame
        < edgeGrabPixels)
        dragMode = 0;
    else if (static_cast<float>(std::abs(frame - static_cast<int>(end))) * pixelsPerFrame
             < edgeGrabPixels)
        dragMode = 1;
    else
        dragMode = 2;
    // The frame where the press landed; a new-loop drag (mode 2) spans from it to the current
    // frame.
    dragAnchor = frame;
}

void FseqView::mouseDrag(const juce::MouseEvent& e)
{
    int frame = 0;
    {
        const juce::ScopedLock hold(processor.stateLock);
        if (frameCount() == 0)
            return;
        frame = frameAtX(e.position.x);
    }
    if (dragMode == 0)
    {
        const int end = static_cast<int>(readParam("fseq_lp_end"));
        // The start is kept at least one frame before the end.
        processor.setParameterPlain("fseq_lp_start",
                                    static_cast<float>(juce::jmin(end - 1, frame)));
    }
    else if (dragMode == 1)
    {
        const int start = static_cast<int>(readParam("fseq_lp_start"));
        // The end is kept at least one frame after the start.
        processor.setParameterPlain("fseq_lp_end",
                                    static_cast<float>(juce::jmax(frame, start + 1)));
    }
    else
    {
        // Either drag direction works: the smaller of anchor and current frame becomes the start.
        processor.setParameterPlain("fseq_lp_start",
                                    static_cast<float>(juce::jmin(frame, dragAnchor)));
        processor.setParameterPlain("fseq_lp_end",
                                    static_cast<float>(juce::jmax(dragAnchor, frame)));
    }
}

void FseqView::repaintPlayheadStrip(float position)
{
    const int n = frameCount();
    // The 6 px strip begins 3 px left of the playhead (plotLeft 14 - 3 = 11), so it covers the 2
    // px line drawn at x - 1 with rounding to spare.
    const float x = plotWidth() * position / static_cast<float>(juce::jmax(n - 1, 1)) + 11.0f;
    liveLayer.repaint(juce::roundToInt(x), static_cast<int>(formantTop), 6,
                      juce::roundToInt(formantHeight() + pitchStripHeight() - 4.0f));
}

void FseqView::tick()
{
    const juce::ScopedLock hold(processor.stateLock);
    const auto& frames = processor.currentFseq.frames;
    const FseqFrame* first = frames.empty() ? nullptr : frames.data();
    // A replaced or resized frame vector shows up as a new data pointer or size, and only then is
    // the cached grid repainted.
    if (first != shownFrames || frames.size() != shownFrameCount)
    {
        shownFrames = first;
        shownFrameCount = frames.size();
        refresh();
    }

    const auto range = loopRange();
    // Loop changes from parameters or from the sequence repaint the whole live layer.
    if (range != shownLoop)
    {
        shownLoop = range;
        liveLayer.repaint();
    }

    const float position = processor.display.fseqPosition.load();
    if (std::abs(position - shownPlayhead) > playheadTolerance)
    {
        // Both the old and the new playhead strips are repainted, clearing the old line and
        // drawing the new one; a negative position only clears.
        if (shownPlayhead >= 0.0f)
            repaintPlayheadStrip(shownPlayhead);
        shownPlayhead = position;
        if (position >= 0.0f)
            repaintPlayheadStrip(position);
    }
}

} // namespace qarv::zoxt::ui
