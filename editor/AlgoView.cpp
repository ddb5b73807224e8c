/*
 * Shows the edit voice's algorithm on two stacked layers of the same size. paintGrid draws the
 * panel, the graph and the header texts under the processor's state lock, and paintLive draws
 * meters from shownLevels. The timer's tick copies the processor's atomic operator levels into
 * shownLevels and repaints only the meters that changed. mouseDown hit-tests the same geometry to
 * select an operator.
 */
#include "AlgoView.h"
#include "AlgoDrawing.h"
#include "Algorithms.h"
#include "Drawing.h"
#include "MorvaneProcessor.h"
#include "Palette.h"

#include <cmath>
#include <optional>

namespace qarv::zoxt::ui
{

namespace
{
constexpr int timerMs = 66;
constexpr int numOps = 8;
// A meter moves only when its level changed by more than this.
constexpr float meterTolerance = 0.003f;
// At or below this level (-54 dB) no meter is drawn.
constexpr float meterFloor = 0.002f;
constexpr float meterWidth = 4.0f;
constexpr float textPitch = 2.0f;
constexpr float textCharWidth = 6.0f * textPitch;
} // namespace

AlgoView::AlgoView(MorvaneProcessor& p, bool isLive) : processor(&p), live(isLive)
{
    gridLayer.painter = [this](juce::Graphics& g) { paintGrid(g); };
    liveLayer.painter = [this](juce::Graphics& g) { paintLive(g); };
    addAndMakeVisible(gridLayer);
    addAndMakeVisible(liveLayer);
    // Only a live view polls; otherwise shownLevels stay 0 and paintLive returns at once.
    if (live)
        startTimer(timerMs);
}

AlgoView::~AlgoView()
{
    stopTimer();
    onSelectOperator = nullptr;
}

int AlgoView::algorithm() const
{
    // paintGrid already holds this lock when it calls here; JUCE's CriticalSection is re-entrant,
    // so taking it again does not block.
    const juce::ScopedLock hold(processor->stateLock);
    return juce::jlimit(0, numAlgorithms - 1, processor->editVoice.algorithm);
}

void AlgoView::refresh()
{
    gridLayer.repaint();
    liveLayer.repaint();
}

void AlgoView::resized()
{
    gridLayer.setBounds(getLocalBounds());
    liveLayer.setBounds(getLocalBounds());
}

juce::Rectangle<float> AlgoView::graphArea() const
{
    const int w = getWidth(), h = getHeight();
    // 18 pixels in on each side and 36 from the top, with each jmax keeping the size non-negative.
    // Example: 400 by 300 gives {18, 36, 364, 234}.
    return {18.0f, 36.0f, static_cast<float>(juce::jmax(w - 36, 0)),
            static_cast<float>(juce::jmax(juce::jmax(h - 60, 0) - 6, 0))};
}

AlgoGeometry AlgoView::geometry() const
{
    return fitAlgorithmLayout(graphArea(), algorithm(), false);
}

float AlgoView::meterShare(float level)
{
    // Written as a negation so that NaN is caught along with negative levels.
    if (!(level >= 0.0f))
        return 0.0f;
    const float l = juce::jmin(level, 1.0f);
    if (l <= meterFloor)
        return 0.0f;
    // Maps -60 dB to 0 and 0 dB to 1. A level of 0.01 (-40 dB) gives 1 - 2/3 = 0.33, and the floor
    // itself about 0.1.
    return juce::jlimit(0.0f, 1.0f, std::log10(l) / 3.0f + 1.0f);
}

juce::String AlgoView::algorithmText(int a)
{
    return "ALG " + juce::String(juce::jlimit(0, numAlgorithms - 1, a) + 1).paddedLeft('0', 2);
}

juce::String AlgoView::feedbackText(int a, int feedback)
{
    const uint8_t* row = algorithmTable[juce::jlimit(0, numAlgorithms - 1, a)];
    const int source = static_cast<int8_t>(row[9]);
    const int destination = static_cast<int8_t>(row[10]);
    if (source < 0)
        return "FB --";
    if (source == destination)
        return "FB OP" + juce::String(source + 1) + " " + juce::String(feedback);
    return "FB " + juce::String(destination + 1) + "-" + juce::String(source + 1) + " "
           + juce::String(feedback);
}

void AlgoView::paintGrid(juce::Graphics& g)
{
    // A host thread may replace the voice in a state restore while this paints.
    const juce::ScopedLock hold(processor->stateLock);
    const auto& voice = processor->editVoice;
    drawLcdPanel(g, getLocalBounds().toFloat(), 3.0f);
    drawAlgorithm(g, graphArea(), algorithm(), selectedOperator, &voice, false);
    drawDotMatrixText(g, algorithmText(algorithm()), 12.0f, 10.0f, textPitch, palette::lcdInk,
                      false, 1000);
    const auto fb = feedbackText(algorithm(), voice.feedback);
    // Right-aligned 12 pixels from the edge at 12 pixels per character, so an 8-character text
    // starts at width - 108.
    drawDotMatrixText(g, fb,
                      static_cast<float>(getWidth()) - 12.0f
                          - textCharWidth * static_cast<float>(fb.length()),
                      10.0f, textPitch, palette::lcdInk, false, 1000);
}

void AlgoView::paintLive(juce::Graphics& g)
{
    if (!live)
        return;
    const auto geo = geometry();
    for (int n = 0; n < numOps; ++n)
    {
        const float share = meterShare(shownLevels[n]);
        if (share <= 0.0f)
            continue;
        const float bottom = geo.centre[n].y + geo.boxHeight * 0.5f - 2.0f;
        const float height = (geo.boxHeight - 4.0f) * share;
        // The selected box is filled with ink, so its meter uses the glow colour to stay visible.
        const auto colour = n == selectedOperator ? palette::lcdGlowCentre : palette::lcdInk;
        g.setColour(colour.withAlpha(static_cast<juce::uint8>(102)));
        g.fillRect(geo.centre[n].x - geo.boxWidth * 0.5f + 2.0f, bottom - height, meterWidth,
                   height);
    }
}

void AlgoView::tick()
{
    // The graph's geometry is worked out only once a meter has moved: a tick in silence (or
    // on a page not shown) does nothing but compare the levels.
    std::optional<AlgoGeometry> geo;
    for (int n = 0; n < numOps; ++n)
    {
        const float level = processor->display.opLevels[n].load();
        // Negated so that a NaN level never counts as a change.
        if (!(std::abs(level - shownLevels[n]) > meterTolerance))
            continue;
        // The repaint region below spans the bar's full possible height, from 2 pixels under the
        // box top to 2 above its bottom, so it clears the old bar whether it grew or shrank.
        shownLevels[n] = level;
        if (!geo.has_value())
            geo = geometry();
        // The meter bar grown by a pixel on every side.
        liveLayer.repaint(juce::roundToInt(geo->centre[n].x - geo->boxWidth * 0.5f + 2.0f) - 1,
                          juce::roundToInt(geo->centre[n].y - geo->boxHeight * 0.5f + 2.0f) - 1,
                          static_cast<int>(meterWidth) + 2,
                          juce::roundToInt(geo->boxHeight - 4.0f) + 2);
    }
}

void AlgoView::mouseDown(const juce::MouseEvent& e)
{
    const auto geo = geometry();
    // A click counts within 40% of the smaller cell side from a box centre; 120 by 96 cells give
    // 38.4 pixels. The first operator in index order within reach wins, and a click elsewhere
    // changes nothing.
    const float reach = 0.4f * juce::jmin(geo.cellWidth, geo.cellHeight);
    for (int n = 0; n < numOps; ++n)
    {
        if (geo.centre[n].getDistanceFrom(e.position) < reach)
        {
            selectedOperator = n;
            if (onSelectOperator)
                onSelectOperator(n);
            // Both layers repaint: the highlight is part of the grid, and the meter colour is part
            // of the live layer.
            refresh();
            return;
        }
    }
}

} // namespace qarv::zoxt::ui
