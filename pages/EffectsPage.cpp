/*
 * Draws the part's effect chain as a diagram and holds the controls for its parameters. The
 * constructor turns the static block specs into four cards, each with an optional type box and its
 * knobs, and attaches a watcher to each of the three effect type parameters so that a type change
 * repaints the diagram. resized puts the diagram above four equal card columns; paint draws the
 * cards, then the diagram, whose node positions come from nodeCentre and whose insertion,
 * variation and reverb boxes are dimmed by isNodeDimmed.
 */
#include "EffectsPage.h"
#include "Drawing.h"
#include "LayoutGrid.h"
#include "MorvaneProcessor.h"
#include "Palette.h"
#include "ParamBox.h"
#include "ParamKnob.h"

namespace qarv::zoxt::ui
{

namespace
{
constexpr int margin = 12;
constexpr int diagramHeight = 200;
// A node box is 120 x 34; arrows start and end at its sides.
constexpr int nodeHalfWidth = 60;
constexpr int nodeHalfHeight = 17;
constexpr float dotPitch = 2.0f;

struct KnobSpec
{
    const char* id;
    const char* label;
    const char* help;
};

struct BlockSpec
{
    const char* title;
    const char* typeId; // null: no type box
    std::vector<KnobSpec> knobs;
};

// Built once on first use and shared; the vector's order is the cards' order from left to right.
const std::vector<BlockSpec>& blockSpecs()
{
    static const std::vector<BlockSpec> specs{
        {"Insertion",
         "ins_type",
         {{"ins_amount", "Amount", "drive, depth or rate, by type"}, {"ins_mix", "Mix", ""}}},
        {"Variation",
         "var_type",
         {{"var_rate", "Rate", "speed, or delay time for the delays"},
          {"var_depth", "Depth", "depth, or feedback for the delays"},
          {"var_send", "Send", ""},
          {"var_to_rev", "To reverb", ""}}},
        {"Reverb", "rev_type", {{"rev_time", "Time", ""}, {"rev_send", "Send", ""}}},
        {"EQ and output",
         nullptr,
         {{"eq_low", "Low", ""}, {"eq_high", "High", ""}, {"volume", "Volume", ""}}},
    };
    return specs;
}

// Indexed by Node, so the names follow the enum order; typeIds maps node - insertion (0..2) to the
// matching type parameter.
const char* const nodeNames[EffectsPage::numNodes] = {"PART",   "INSERTION", "VARIATION",
                                                      "REVERB", "EQ",        "OUT"};
const char* const typeIds[3] = {"ins_type", "var_type", "rev_type"};
} // namespace

EffectsPage::EffectsPage(MorvaneProcessor& p) : Page(p)
{
    for (const auto& spec : blockSpecs())
    {
        EffectsBlock block;
        block.title = spec.title;
        // The EQ card has no type box: its typeBox stays null and resized skips it.
        if (spec.typeId != nullptr)
            block.typeBox = add<ParamBox>(p, spec.typeId, "Type", juce::String());
        for (const auto& knob : spec.knobs)
            block.knobs.push_back(add<ParamKnob>(p, knob.id, knob.label, knob.help));
        blocks.push_back(std::move(block));
    }

    for (size_t i = 0; i < typeParams.size(); ++i)
    {
        // An unknown id leaves the slot null, so no watcher is made for it and isNodeDimmed treats
        // that node as dimmed.
        typeParams[i] = p.parameters.getParameter(typeIds[i]);
        if (typeParams[i] == nullptr)
            continue;
        // The attachment calls back on the message thread for changes from the type boxes, the
        // host, presets and mapped controllers alike.
        typeWatchers.push_back(std::make_unique<juce::ParameterAttachment>(
            *typeParams[i], [this](float) { repaint(diagram); }, nullptr));
    }
}

EffectsPage::~EffectsPage()
{
    // Dropping the watchers first detaches their callbacks while every member of the page is still
    // alive.
    typeWatchers.clear();
}

void EffectsPage::refresh()
{
    Page::refresh();
}

bool EffectsPage::isNodeDimmed(Node node) const
{
    if (node != insertion && node != variation && node != reverb)
        return false;
    // Maps insertion, variation and reverb to 0, 1 and 2, the order of typeIds.
    const auto* parameter = typeParams[static_cast<size_t>(node - insertion)];
    if (parameter == nullptr)
        return true;
    // The type index itself: a normalised value below one half would also dim the lower half of
    // the types.
    return parameter->convertFrom0to1(parameter->getValue()) < 0.5f;
}

juce::Point<int> EffectsPage::nodeCentre(Node node) const
{
    // Fixed pixel offsets: part, insertion and the variation/reverb pair from the left edge, eq
    // and out from the right. With 120-px boxes, eq stays clear of variation and reverb only while
    // the diagram is at least 860 px wide.
    const int x0 = diagram.getX(), w = diagram.getWidth();
    const int cy = diagram.getY() + diagram.getHeight() / 2;
    switch (node)
    {
        case part: return {x0 + 90, cy};
        case insertion: return {x0 + 270, cy};
        case variation: return {x0 + 470, cy - 40};
        case reverb: return {x0 + 470, cy + 40};
        case eq: return {x0 + w - 270, cy};
        case out:
        case numNodes: break;
    }
    // out, and numNodes if passed, are placed 90 px in from the right edge.
    return {x0 + w - 90, cy};
}

void EffectsPage::resized()
{
    auto area = getLocalBounds().reduced(margin);
    // The diagram takes up to 200 px; on a shorter page it takes the whole height and leaves the
    // cards none.
    diagram = area.removeFromTop(juce::jmin(area.getHeight(), diagramHeight));
    area.removeFromTop(margin);

    // Four columns with three margins between them: 1000 px gives (1000 - 36) / 4 = 241 per card,
    // and the jmin keeps the last card inside what remains.
    const int columnWidth = (area.getWidth() - 3 * margin) / 4;
    for (auto& block : blocks)
    {
        block.area = area.removeFromLeft(juce::jmin(columnWidth, area.getWidth()));
        area.removeFromLeft(margin);

        auto inside = sectionInnerArea(block.area);
        if (block.typeBox != nullptr)
        {
            block.typeBox->setBounds(inside.removeFromTop(juce::jmin(inside.getHeight(), 40)));
            inside.removeFromTop(margin);
        }
        // Two knobs per row in 100-px rows; the ParamKnob pointers convert to the Component
        // pointers layoutGrid takes.
        layoutGrid(inside, {block.knobs.begin(), block.knobs.end()}, 2, 100, 10);
    }
}

void EffectsPage::drawArrow(juce::Graphics& g, juce::Point<float> from, juce::Point<float> to)
{
    juce::Path arrow;
    // A 1.6-px shaft with a head 9 px wide and 8 px long, its tip at to.
    arrow.addArrow({from, to}, 1.6f, 9.0f, 8.0f);
    g.fillPath(arrow);
}

void EffectsPage::paint(juce::Graphics& g)
{
    for (const auto& block : blocks)
        drawCard(g, block.area, block.title);
    paintDiagram(g);
}

void EffectsPage::paintDiagram(juce::Graphics& g)
{
    drawLcdPanel(g, diagram.toFloat(), 3.0f);

    const auto centre = [this](Node node) { return nodeCentre(node).toFloat(); };
    const auto leftEnd = [&](Node node, float dy = 0.0f) {
        return centre(node).translated(-static_cast<float>(nodeHalfWidth), dy);
    };
    const auto rightEnd = [&](Node node) {
        return centre(node).translated(static_cast<float>(nodeHalfWidth), 0.0f);
    };

    g.setColour(palette::lcdInk);
    // The arrows are drawn before the node boxes, so each box's filled rectangle covers any part
    // of an arrow inside it.
    drawArrow(g, rightEnd(part), leftEnd(insertion));
    drawArrow(g, rightEnd(insertion), leftEnd(variation));
    drawArrow(g, rightEnd(insertion), leftEnd(reverb));
    // Variation into reverb, straight down between the two boxes.
    drawArrow(g, centre(variation).translated(0.0f, 17.0f),
              centre(reverb).translated(0.0f, -17.0f));
    // The dry path.
    drawArrow(g, rightEnd(insertion), leftEnd(eq));
    // The three arrows into eq end at heights -6, 0 and +6 so that their heads do not sit on top
    // of one another.
    drawArrow(g, rightEnd(variation), leftEnd(eq, -6.0f));
    drawArrow(g, rightEnd(reverb), leftEnd(eq, 6.0f));
    drawArrow(g, rightEnd(eq), leftEnd(out));

    for (int n = 0; n < numNodes; ++n)
    {
        const auto node = static_cast<Node>(n);
        const bool dimmed = isNodeDimmed(node);
        const auto c = nodeCentre(node);
        const juce::Rectangle<float> box(static_cast<float>(c.x - nodeHalfWidth),
                                         static_cast<float>(c.y - nodeHalfHeight),
                                         2.0f * nodeHalfWidth, 2.0f * nodeHalfHeight);
        g.setColour(palette::lcdGlowCentre);
        g.fillRect(box);
        // A dimmed node keeps its box, drawing its outline at 35 % and its name at 40 % opacity.
        g.setColour(palette::lcdInk.withAlpha(dimmed ? 0.35f : 1.0f));
        g.drawRect(box, 1.6f);

        const juce::String name(nodeNames[n]);
        // Shifting left by 6 px per character centres the name if each character spans 12 px; e.g.
        // "REVERB" starts 36 px left of the centre.
        drawDotMatrixText(g, name, static_cast<float>(c.x - 6 * name.length()),
                          static_cast<float>(c.y - 7), dotPitch,
                          palette::lcdInk.withAlpha(dimmed ? 0.4f : 1.0f), false, name.length());
    }
}

} // namespace qarv::zoxt::ui
