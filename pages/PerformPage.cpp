/*
 * Builds the Perform page from a static table. Each SectionSpec becomes one card, and each Control
 * becomes a ParamKnob or a ParamBox bound to its parameter id; all are created in table order and
 * owned by the page. resized() carves three columns and hands each card its rectangle, finding
 * cards in sections by their SectionIndex value, so the table and the enum must keep the same
 * order. layoutSection() then places a card's boxes above its knobs.
 */
#include "PerformPage.h"
#include "LayoutGrid.h"
#include "ParamBox.h"
#include "ParamKnob.h"

namespace qarv::zoxt::ui
{

namespace
{
constexpr int margin = 12;
// The two upper cards of the left and middle columns keep this height when there is room.
constexpr int upperCardHeight = 246;

// knob picks a ParamKnob over a ParamBox; id names the parameter; help may be empty.
struct Control
{
    bool knob;
    const char* id;
    const char* label;
    const char* help;
};

struct SectionSpec
{
    const char* title;
    std::vector<Control> controls;
};

const std::vector<SectionSpec>& sectionSpecs()
{
    static const std::vector<SectionSpec> specs{
        {"Part",
         {{true, "volume", "Volume", ""},
          {true, "pan", "Pan", ""},
          {true, "vn_balance", "V/N balance", "voiced against unvoiced operators"},
          {true, "note_shift", "Note shift", ""},
          {true, "detune", "Detune", ""}}},
        {"Envelope offsets",
         {{true, "attack", "Attack", "added to every operator's T1"},
          {true, "decay", "Decay", "added to T2 and T3"},
          {true, "release", "Release", "added to T4"},
          {true, "formant", "Formant", "the voice's Formant knob matrix"},
          {true, "fm", "FM", "the voice's FM knob matrix"}}},
        {"Filter and LFO offsets",
         {{true, "cutoff", "Cutoff", ""},
          {true, "resonance", "Resonance", ""},
          {true, "feg_depth", "Filter EG", ""},
          {true, "lfo1_rate", "LFO1 rate", ""},
          {true, "lfo1_pmd", "LFO1 pitch", ""},
          {true, "lfo1_delay", "LFO1 delay", ""},
          {true, "lfo2_rate", "LFO2 rate", ""},
          {true, "lfo2_depth", "LFO2 depth", ""}}},
        {"Pitch EG offsets",
         {{true, "peg_init", "Initial", ""},
          {true, "peg_attack", "Attack time", ""},
          {true, "peg_rel_level", "Release level", ""},
          {true, "peg_rel_time", "Release time", ""}}},
        {"Voice",
         {{false, "filter", "Filter", ""},
          {false, "mono", "Mono/Poly", ""},
          {false, "voices", "Voices", ""},
          {false, "porta", "Portamento", ""},
          {false, "porta_mode", "Porta mode", ""},
          {true, "porta_time", "Porta time", ""},
          {false, "bend_up", "Bend up", ""},
          {false, "bend_down", "Bend down", ""}}},
        {"Velocity and controllers",
         {{true, "vel_depth", "Vel depth", ""},
          {true, "vel_offset", "Vel offset", ""},
          {false, "mw_dest", "Mod wheel", ""},
          {true, "mw_depth", "MW depth", ""},
          {false, "at_dest", "Aftertouch", ""},
          {true, "at_depth", "AT depth", ""}}},
    };
    return specs;
}

// These are positions in sectionSpecs(), and so in sections; reordering the table means reordering
// this enum too.
enum SectionIndex
{
    partSection,
    envelopeSection,
    filterSection,
    pitchSection,
    voiceSection,
    velocitySection
};
} // namespace

PerformPage::PerformPage(MorvaneProcessor& p) : Page(p)
{
    for (const auto& spec : sectionSpecs())
    {
        PerformSection section;
        section.title = spec.title;
        for (const auto& control : spec.controls)
        {
            if (control.knob)
                section.items.push_back(add<ParamKnob>(p, control.id, control.label, control.help));
            else
                section.items.push_back(add<ParamBox>(p, control.id, control.label, control.help));
        }
        sections.push_back(std::move(section));
    }
}

void PerformPage::paint(juce::Graphics& g)
{
    std::vector<PageSection> cards;
    for (const auto& section : sections)
        cards.push_back({section.area, section.title});
    drawSectionCaption(g, cards);
}

void PerformPage::resized()
{
    auto area = getLocalBounds().reduced(margin);
    // Three equal columns with two margins between them: a width of 1000 leaves 976 inside, so
    // each column is (976 - 24) / 3 = 317.
    const int column = (area.getWidth() - 2 * margin) / 3;

    // Left column: Part, then Envelope offsets, each capped at upperCardHeight or at what is left,
    // then Pitch EG offsets in the rest.
    auto left = area.removeFromLeft(juce::jmin(area.getWidth(), column));
    area.removeFromLeft(margin);
    const auto part = left.removeFromTop(juce::jmin(left.getHeight(), upperCardHeight));
    left.removeFromTop(margin);
    const auto envelope = left.removeFromTop(juce::jmin(left.getHeight(), upperCardHeight));
    left.removeFromTop(margin);
    const auto pitch = left;

    auto middle = area.removeFromLeft(juce::jmin(area.getWidth(), column));
    area.removeFromLeft(margin);
    // The middle column lines up with the left: Filter and LFO matches Part's height, and Velocity
    // runs from Envelope's top to the bottom.
    const auto filter = middle.withHeight(part.getHeight());
    const auto velocity = middle.withTop(envelope.getY());

    layoutSection(sections[partSection], part);
    layoutSection(sections[envelopeSection], envelope);
    layoutSection(sections[filterSection], filter);
    layoutSection(sections[pitchSection], pitch);
    // Voice takes whatever is left at the right, including the rounding remainder of the column
    // width.
    layoutSection(sections[voiceSection], area);
    layoutSection(sections[velocitySection], velocity);
}

void PerformPage::layoutSection(PerformSection& section, juce::Rectangle<int> area)
{
    section.area = area;
    auto inside = sectionInnerArea(area);

    std::vector<juce::Component*> knobs, boxes;
    for (auto* item : section.items)
        (dynamic_cast<ParamKnob*>(item) != nullptr ? knobs : boxes).push_back(item);

    if (!boxes.empty())
    {
        // Boxes go above the knobs, two per row for one or two boxes and four otherwise: Voice's
        // seven boxes make 2 rows, Velocity's two make 1.
        const int columns = boxes.size() < 3 ? 2 : 4;
        layoutGrid(inside, boxes, columns, 40, 8);
        const int rows = (static_cast<int>(boxes.size()) + columns - 1) / columns;
        // Each box row takes 48 (40 tall plus the 8 gap), and 6 more separate the boxes from the
        // knobs; a card without boxes gives all of inside to its knobs.
        inside.removeFromTop(rows * 48);
        inside.removeFromTop(6);
    }
    layoutGrid(inside, knobs, 4, 92, 6);
}

} // namespace qarv::zoxt::ui
