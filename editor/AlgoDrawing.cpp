/*
 * Paints one algorithm from its table row on top of the fitted layout's centres and box sizes. Row
 * bytes 0 to 7 hold a bit per modulator for each target, byte 8 marks the carriers, and bytes 9
 * and 10 are the feedback source and destination as signed values. Wires, carrier drops, the bus
 * and the feedback loop are stroked first and the boxes last, so a box's fill covers any line that
 * runs behind it.
 */
#include "AlgoDrawing.h"
#include "AlgoLayout.h"
#include "Algorithms.h"
#include "NameLists.h"
#include "Palette.h"

#include <algorithm>

namespace qarv::zoxt::ui
{

namespace
{
constexpr int numOps = 8;

// Mitered joins keep the wires' right-angle corners square, and butt caps end each line exactly at
// its end point, so a wire stops at a box edge instead of running into the box.
juce::PathStrokeType inkStroke(float width)
{
    return juce::PathStrokeType(width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}
} // namespace

void drawAlgorithm(juce::Graphics& g, juce::Rectangle<float> area, int algorithm,
                   int highlightOperator, const VoiceData* voice, bool compact)
{
    // Clamped so an out-of-range index still reads a valid row of the table.
    const int a = std::clamp(algorithm, 0, numAlgorithms - 1);
    const uint8_t* row = algorithmTable[a];
    const auto geo = fitAlgorithmLayout(area, a, compact);
    const float bw = geo.boxWidth, bh = geo.boxHeight;
    const float lw = compact ? 1.0f : 1.6f;
    const auto& c = geo.centre;
    g.setColour(palette::lcdInk);

    // Modulator bottom -> half way down -> across -> target top.
    for (int i = 0; i < numOps; ++i)
    {
        for (int j = 0; j < numOps; ++j)
        {
            if (!((row[i] >> j) & 1))
                continue;
            // Example with boxes 20 high: a modulator centred at y 20 over a target at y 80 gives
            // from 30 and to 70, with the horizontal run at 50, halfway between the two boxes.
            const float from = c[j].y + bh * 0.5f, to = c[i].y - bh * 0.5f;
            const float middle = (from + to) * 0.5f;
            juce::Path wire;
            wire.startNewSubPath(c[j].x, from);
            wire.lineTo(c[j].x, middle);
            wire.lineTo(c[i].x, middle);
            wire.lineTo(c[i].x, to);
            g.strokePath(wire, inkStroke(lw));
        }
    }

    float busLeft = 0.0f, busRight = 0.0f;
    bool anyCarrier = false;
    for (int n = 0; n < numOps; ++n)
    {
        if (!((row[8] >> n) & 1))
            continue;
        g.drawLine(c[n].x, c[n].y + bh * 0.5f, c[n].x, geo.busY, lw);
        // The first carrier sets both ends and later ones only widen them, so the bus spans the
        // leftmost to the rightmost carrier.
        busLeft = anyCarrier ? std::min(busLeft, c[n].x) : c[n].x;
        busRight = anyCarrier ? std::max(busRight, c[n].x) : c[n].x;
        anyCarrier = true;
    }
    if (anyCarrier)
        g.drawLine(busLeft, geo.busY, busRight, geo.busY, lw);

    // Read as signed bytes, so a negative value means no feedback loop; the range check below also
    // skips any value past the last operator.
    const int source = static_cast<int8_t>(row[9]);
    const int destination = static_cast<int8_t>(row[10]);
    if (source >= 0 && source < numOps && destination >= 0 && destination < numOps)
    {
        // Out of the source's right side, round the right of both boxes, into the top of the
        // destination.
        const float loopX =
            std::max(c[destination].x, c[source].x) + bw * 0.5f + (compact ? 3.0f : 9.0f);
        const float rise = compact ? 3.0f : 8.0f;
        const float top = c[destination].y - bh * 0.5f;
        juce::Path loop;
        loop.startNewSubPath(c[source].x + bw * 0.5f, c[source].y);
        loop.lineTo(loopX, c[source].y);
        loop.lineTo(loopX, top - rise);
        loop.lineTo(c[destination].x, top - rise);
        loop.lineTo(c[destination].x, top);
        g.strokePath(loop, inkStroke(lw));
    }

    const auto& names = formNames();
    for (int n = 0; n < numOps; ++n)
    {
        const juce::Rectangle<float> box(c[n].x - bw * 0.5f, c[n].y - bh * 0.5f, bw, bh);
        // With a voice, an operator is drawn at full strength only with a non-zero level or its
        // fseq flag set; the others get a faded outline and label.
        const bool active = voice == nullptr || voice->ops[n].level > 0 || voice->ops[n].fseq;
        const bool highlighted = n == highlightOperator;
        g.setColour(highlighted ? palette::lcdInk : palette::lcdGlowCentre);
        g.fillRect(box);
        g.setColour(palette::lcdInk.withAlpha(static_cast<juce::uint8>(active ? 255 : 89)));
        g.drawRect(box, lw);

        g.setColour(highlighted
                        ? palette::lcdGlowCentre
                        : palette::lcdInk.withAlpha(static_cast<juce::uint8>(active ? 255 : 115)));
        if (compact)
        {
            g.setFont(juce::Font(9.0f, juce::Font::bold));
            g.drawText(juce::String(n + 1), box, juce::Justification::centred, false);
            continue;
        }
        g.setFont(juce::Font(15.0f, juce::Font::bold));
        g.drawText(juce::String(n + 1), box.withHeight(0.6f * bh), juce::Justification::centred,
                   false);
        if (voice != nullptr)
        {
            g.setFont(juce::Font(11.0f));
            // The form is masked to its low three bits before it indexes the names.
            g.drawText(names[voice->ops[n].form & 7],
                       juce::Rectangle<float>(box.getX(), box.getY() + 0.52f * bh, bw, 0.48f * bh),
                       juce::Justification::centred, false);
        }
    }
}

} // namespace qarv::zoxt::ui
