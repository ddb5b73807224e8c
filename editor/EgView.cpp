/*
 * Draws one envelope of the edit voice as a line of break points and turns mouse drags on those
 * points into time and level edits. points() reads the voice through the model's getter callbacks,
 * under the processor's stateLock. It places each segment by its time and inserts a fixed sustain
 * zone after the sustain point; paint, hitTest and the readout all work from that list. mouseDown
 * records the grabbed point's time and level, and mouseDrag turns the total drag distance into
 * step offsets. commitDrag applies those offsets, clamped to range, and publishes the voice only
 * when a value really changed. dragPoint and hoverPoint decide which point is highlighted and read
 * out, with a drag taking precedence.
 */
#include "EgView.h"
#include "Drawing.h"
#include "HelpBus.h"
#include "MorvaneProcessor.h"
#include "Palette.h"

#include <cmath>

namespace qarv::zoxt::ui
{

namespace
{
// A segment of time 0 still takes 0.08 of a segment unit, time 99 a full unit.
constexpr float timeUnitPerStep = 0.009292929f; // 0.92 / 99
constexpr float shortestSegment = 0.08f;
// Maps unipolar levels 0..99 onto 0..1 of the plot height, so level 99 reaches the top edge.
constexpr float unipolarLevelScale = 0.01010101f; // 1 / 99
// A drag across one segment unit changes the time by 59.4 steps: most of the 0..99 range.
constexpr float timeStepsPerUnit = 59.4f;
// Dot size passed to drawDotMatrixText for both the title and the readout.
constexpr float readoutPitch = 1.6f;
// Assumed width of one readout character (9.6 px), used to right-align the readout against the
// panel's right edge.
constexpr float readoutCharWidth = 6.0f * readoutPitch;

// The range commitDrag clamps levels to: -50..50 for a bipolar envelope, 0..99 otherwise.
int levelLow(const EgModel& m)
{
    return m.bipolar ? -50 : 0;
}

int levelHigh(const EgModel& m)
{
    return m.bipolar ? 50 : 99;
}
} // namespace

// The component also repaints on mouse enter, exit, press and release, on top of the explicit
// repaints in the handlers.
EgView::EgView(MorvaneProcessor& p, EgModel m) : processor(&p), model(std::move(m))
{
    setRepaintsOnMouseActivity(true);
}

void EgView::setModel(EgModel newModel)
{
    model = std::move(newModel);
    repaint();
}

float EgView::plotWidth() const
{
    // A 16 px margin on each side (plotLeft on the left), floored at 0 for a narrow view.
    return static_cast<float>(juce::jmax(getWidth() - 32, 0));
}

float EgView::plotHeight() const
{
    // Each subtraction is floored at 0, so a short view gives a plot of 0 rather than a negative
    // one; a height of 120 gives 120 - 24 - 18 = 78.
    return static_cast<float>(juce::jmax(juce::jmax(getHeight() - 24, 0) - 18, 0));
}

float EgView::sustainZone() const
{
    // Only an envelope with a sustain segment (sustainSegment >= 0) reserves the zone; a 300 px
    // plot then reserves 42 px.
    return model.sustainSegment >= 0 ? sustainZoneShare * plotWidth() : 0.0f;
}

float EgView::levelToY(int level) const
{
    // Bipolar levels -50..50 map to 0..1 with level 0 at the middle; for example, level 25 gives
    // share 0.75, and with h = 78 that is y = 30 + 78 - 58.5 = 49.5.
    const float share = model.bipolar ? static_cast<float>(level) * 0.01f + 0.5f
                                      : static_cast<float>(level) * unipolarLevelScale;
    const float h = plotHeight();
    return plotTop + h - h * share;
}

std::vector<juce::Point<float>> EgView::points() const
{
    std::vector<juce::Point<float>> result;
    // The whole list is built under one hold of stateLock, so every point comes from the same
    // state of editVoice.
    const juce::ScopedLock hold(processor->stateLock);
    const auto& voice = processor->editVoice;
    const int segments = juce::jmax(model.segments, 0);
    const float zone = sustainZone();
    // An envelope without segments has only its start point: no unit to divide into.
    const float unit = segments > 0 ? (plotWidth() - zone) / static_cast<float>(segments) : 0.0f;
    // A model without a start getter draws its first point at level 0.
    result.emplace_back(plotLeft, levelToY(model.getStart ? model.getStart(voice) : 0));
    float x = plotLeft;
    for (int i = 0; i < segments; ++i)
    {
        const int time = model.getTime ? model.getTime(voice, i) : 0;
        // Each segment takes between 0.08 and 1.0 of a unit; with unit = 40 px, time 50 gives
        // (0.4646 + 0.08) × 40 ≈ 21.8 px, and time 99 gives the full 40 px.
        x += (static_cast<float>(time) * timeUnitPerStep + shortestSegment) * unit;
        // The segment after the sustained one starts a zone later, leaving the gap that paint
        // fills with the held level. Because the zone is taken out of the width that units share,
        // a curve whose times are all 99 ends exactly at plotLeft + plotWidth when such a segment
        // exists.
        if (i == model.sustainSegment + 1)
            x += zone;
        result.emplace_back(x, levelToY(model.getLevel ? model.getLevel(voice, i) : 0));
    }
    return result;
}

// Points of zero-time segments lie only 0.08 unit apart, often within the pick radius, so scanning
// from the end decides which one a press takes.
int EgView::hitTest(juce::Point<float> position) const
{
    const auto pts = points();
    for (int i = static_cast<int>(pts.size()) - 1; i >= 0; --i)
        if (pts[static_cast<size_t>(i)].getDistanceFrom(position) < pickRadius)
            return i;
    return -1;
}

int EgView::activePoint() const
{
    // The grabbed point stays highlighted and read out even while the mouse passes over other
    // points.
    return dragPoint >= 0 ? dragPoint : hoverPoint;
}

juce::String EgView::readoutText() const
{
    const int k = activePoint();
    // Rejects an index past the last point of the current model, such as a hover left from a model
    // with more segments.
    if (k < 0 || k > model.segments)
        return {};
    const juce::ScopedLock hold(processor->stateLock);
    const auto& voice = processor->editVoice;
    // Point k is the end of segment k - 1 and is labelled with k; point 2, for example, reads like
    // "T2 37  L2 80" from segment 1.
    if (k > 0)
    {
        const int time = model.getTime ? model.getTime(voice, k - 1) : 0;
        const int level = model.getLevel ? model.getLevel(voice, k - 1) : 0;
        return "T" + juce::String(k) + " " + juce::String(time) + "  L" + juce::String(k) + " "
               + juce::String(level);
    }
    // Only the pitch envelope has a level of its own before the first segment (L0); the others
    // start from the level they end on.
    const bool ownStartLevel = model.bipolar && model.segments == 4 && model.setStart != nullptr;
    return juce::String("L") + (ownStartLevel ? "0" : "4") + " "
           + juce::String(model.getStart ? model.getStart(voice) : 0);
}

void EgView::paint(juce::Graphics& g)
{
    // Paint order: panel, bipolar zero line, sustain shading, curve, point squares, then the title
    // and the readout on top.
    drawLcdPanel(g, getLocalBounds().toFloat(), 3.0f);
    const float w = plotWidth(), h = plotHeight();
    const float zone = sustainZone();
    const auto pts = points();

    if (model.bipolar && w > 0.0f)
    {
        g.setColour(palette::lcdInk.withAlpha(static_cast<juce::uint8>(46)));
        // The y of level 0 is truncated to a whole pixel so the 1 px line lands on one pixel row.
        g.fillRect(plotLeft, static_cast<float>(static_cast<int>(levelToY(0))), w, 1.0f);
    }

    const int sustainPoint = model.sustainSegment + 1;
    // The bounds check keeps a sustainSegment at or beyond the model's last segment from indexing
    // past pts.
    if (model.sustainSegment >= 0 && sustainPoint < static_cast<int>(pts.size()))
    {
        g.setColour(palette::lcdInk.withAlpha(static_cast<juce::uint8>(20)));
        // The shading starts at the sustain point and spans the zone that points() inserted after
        // it.
        g.fillRect(pts[static_cast<size_t>(sustainPoint)].x, plotTop, zone, h);
    }

    juce::Path curve;
    // pts is never empty, since points() always adds the start point.
    curve.startNewSubPath(pts.front());
    for (size_t i = 1; i < pts.size(); ++i)
    {
        // The held level runs across the sustain zone before the release segment starts.
        if (model.sustainSegment >= 0 && static_cast<int>(i) == sustainPoint + 1)
        {
            // Runs flat at the sustain point's level to the end of the zone; the following lineTo
            // then draws the release segment.
            const auto held = pts[static_cast<size_t>(sustainPoint)];
            curve.lineTo(held.x + zone, held.y);
        }
        curve.lineTo(pts[i]);
    }
    g.setColour(palette::lcdInk);
    g.strokePath(curve, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered,
                                             juce::PathStrokeType::butt));

    const int active = activePoint();
    for (size_t i = 0; i < pts.size(); ++i)
    {
        const bool isActive = static_cast<int>(i) == active;
        // The active point is drawn 9 px and filled with ink; the others are 6 px with a lighter
        // fill.
        const float size = isActive ? 9.0f : 6.0f;
        const auto square = juce::Rectangle<float>(size, size).withCentre(pts[i]);
        g.setColour(isActive ? palette::lcdInk : palette::lcdGlowCentre);
        g.fillRect(square);
        g.setColour(palette::lcdInk);
        g.drawRect(square, 1.5f);
    }

    drawDotMatrixText(g, model.title, 10.0f, 8.0f, readoutPitch, palette::lcdInk, false, 1000);
    const auto readout = readoutText();
    if (readout.isNotEmpty())
        drawDotMatrixText(g, readout,
                          static_cast<float>(getWidth()) - 10.0f
                              - readoutCharWidth * static_cast<float>(readout.length()),
                          8.0f, readoutPitch, palette::lcdInk, false, 1000);
}

void EgView::mouseMove(const juce::MouseEvent& e)
{
    const int hit = hitTest(e.position);
    // Repaints only when the hovered point changes, not on every move.
    if (hit != hoverPoint)
    {
        hoverPoint = hit;
        repaint();
    }
}

void EgView::mouseEnter(const juce::MouseEvent&)
{
    showHelp(model.title + ": drag a point (left/right = time, up/down = level)");
}

void EgView::mouseExit(const juce::MouseEvent&)
{
    // Clearing the hover also removes the readout, and the empty string clears the help text.
    hoverPoint = -1;
    repaint();
    showHelp({});
}

void EgView::mouseDown(const juce::MouseEvent& e)
{
    // A press away from every point leaves dragPoint at -1, so the drags and the release that
    // follow do nothing to the voice.
    dragPoint = hitTest(e.position);
    if (dragPoint < 0)
        return;
    const juce::ScopedLock hold(processor->stateLock);
    const auto& voice = processor->editVoice;
    // The start point has no time of its own, so its start time is 0 and only its level can be
    // dragged.
    dragStartTime = dragPoint > 0 && model.getTime ? model.getTime(voice, dragPoint - 1) : 0;
    if (dragPoint == 0)
        dragStartLevel = model.getStart ? model.getStart(voice) : 0;
    else
        dragStartLevel = model.getLevel ? model.getLevel(voice, dragPoint - 1) : 0;
}

void EgView::mouseDrag(const juce::MouseEvent& e)
{
    if (dragPoint < 0)
        return;
    // The distances are measured from the press, so each drag event sets start value + offset
    // rather than adding to the last event's result.
    const float dy = static_cast<float>(e.getDistanceFromDragStartY());
    const float dx = static_cast<float>(e.getDistanceFromDragStartX());
    const float h = plotHeight(), w = plotWidth();
    // A plot squeezed to nothing gives no scale to drag against.
    const long dLevel = h > 0.0f ? std::lround(dy / h * (model.bipolar ? -100.0f : -99.0f)) : 0L;
    const long dTime =
        w > 0.0f ? std::lround(dx * static_cast<float>(model.segments) / w * timeStepsPerUnit) : 0L;
    commitDrag(static_cast<int>(dTime), static_cast<int>(dLevel));
    // The repaint re-reads the voice, so the points show the clamped values that were actually
    // written.
    repaint();
}

void EgView::mouseUp(const juce::MouseEvent&)
{
    // Ending the drag hands the highlight back to the hovered point.
    dragPoint = -1;
    repaint();
}

void EgView::commitDrag(int dTime, int dLevel)
{
    // Also covers a point left over from a model with more segments.
    if (dragPoint < 0 || dragPoint > model.segments)
        return;
    const int lo = levelLow(model), hi = levelHigh(model);
    bool changed = false;
    {
        const juce::ScopedLock hold(processor->stateLock);
        auto& voice = processor->editVoice;
        // A value is written only when it differs, and counts as changed only when the voice
        // really took it (the frequency envelope's last level is fixed at 0), so a drag that
        // changes nothing leaves the voice and its edited mark alone.
        const auto update = [&changed](const auto& read, const auto& write, int wanted) {
            const int before = read();
            if (before == wanted)
                return;
            write(wanted);
            // The value is read back after writing, so a setter that ignores the value leaves
            // changed false.
            changed = changed || read() != before;
        };
        // Point k edits segment k - 1; point 0 edits the start level.
        const int segment = dragPoint - 1;
        if (dragPoint > 0)
        {
            if (model.setTime && model.getTime)
                update([&] { return model.getTime(voice, segment); },
                       [&](int v) { model.setTime(voice, segment, v); },
                       juce::jlimit(0, 99, dragStartTime + dTime));
            if (model.setLevel && model.getLevel)
                update([&] { return model.getLevel(voice, segment); },
                       [&](int v) { model.setLevel(voice, segment, v); },
                       juce::jlimit(lo, hi, dragStartLevel + dLevel));
        }
        else if (model.setStart && model.getStart)
        {
            update([&] { return model.getStart(voice); }, [&](int v) { model.setStart(voice, v); },
                   juce::jlimit(lo, hi, dragStartLevel + dLevel));
        }
    }
    // publishEditVoice runs after the lock's scope has ended, and only when some value really
    // changed.
    if (changed)
        processor->publishEditVoice();
}

} // namespace qarv::zoxt::ui
