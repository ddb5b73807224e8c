/*
 * Builds and lays out the Common page. The constructor appends the CommonFields groups in a fixed
 * order (pitch envelope, LFO 1, LFO 2, filter, five Formant slots, five FM slots, eight carrier
 * corrections), and resized addresses them only by the index bounds declared in the header.
 * resized splits the page into four sections, places the fields with layoutGrid and records the
 * caption rectangles and column headers that paint draws, so paint relies on a prior resized.
 * refresh repaints the two envelope graphs along with the fields.
 */
#include "CommonPage.h"
#include "CommonFields.h"
#include "EgModel.h"
#include "LayoutGrid.h"
#include "MorvaneProcessor.h"
#include "Palette.h"

namespace qarv::zoxt::ui
{
namespace
{
// A compact row of the knob matrices and the carrier grid is 26 px high; each matrix row keeps an
// 18-px strip on its left for the slot number, and each carrier row gets a 14-px label line above
// it.
constexpr int slotRowHeight = 26;
constexpr int slotNumberWidth = 18;
constexpr int carrierLabelHeight = 14;
// Headers for a knob slot's four fields, in the order knobSlotFields returns them; index 0 is
// never drawn.
const char* const slotColumnNames[4] = {"Dest", "V/N", "Op", "Depth"};

// n runs 1..8 and selects carrierAtt[n - 1]; the field is built by hand because its target is an
// array element.
VField carrierField(int n)
{
    VField f;
    f.name = "Op" + juce::String(n);
    f.minValue = 0;
    f.maxValue = 15;
    f.get = [n](const VoiceData& v) { return static_cast<int>(v.carrierAtt[n - 1]); };
    f.set = [n](VoiceData& v, int value) { v.carrierAtt[n - 1] = value; };
    f.format = carrierCorrectionText;
    f.help = "carrier level correction: lowers an operator when it is a carrier";
    return f;
}
} // namespace

// The value counts 1.5-dB steps, printed with one decimal: 3 gives "-4.5", the top value 15 gives
// "-22.5".
juce::String carrierCorrectionText(int value, const VoiceData&)
{
    if (value == 0)
        return "0 dB";
    return "-" + juce::String(value * 1.5, 1);
}

CommonPage::CommonPage(MorvaneProcessor& p)
    : Page(p), pitchEgView(p, pitchEgModel()), filterEgView(p, filterEgModel())
{
    addAndMakeVisible(pitchEgView);
    addAndMakeVisible(filterEgView);

    const auto addAll = [this](std::vector<VField> group, bool compact) {
        for (auto& field : group)
            addField(std::move(field), compact);
    };
    addAll(pitchEgFields(), false);
    addAll(lfo1Fields(), false);
    addAll(lfo2Fields(), false);
    addAll(filterFields(), false);
    for (int s = 0; s < 5; ++s)
        addAll(knobSlotFields(false, s), true);
    for (int s = 0; s < 5; ++s)
        addAll(knobSlotFields(true, s), true);
    for (int n = 1; n <= 8; ++n)
        addField(carrierField(n), true);
    // 75 = 3 + 8 + 5 + 11 + 2 x 5 x 4 + 8. resized indexes by these bounds, so any change to a
    // group's size must also move the constants in the header.
    jassert(static_cast<int>(getFields().size()) == carrierEnd);
}

void CommonPage::refresh()
{
    // The graphs are separate components that read the voice, so they need their own repaint after
    // the fields update.
    Page::refresh();
    pitchEgView.repaint();
    filterEgView.repaint();
}

std::vector<juce::Component*> CommonPage::fieldRange(int start, int end) const
{
    std::vector<juce::Component*> range;
    const auto& fields = getFields();
    // A start below 0 is raised to 0 and an end beyond the list is cut at its size, so an
    // out-of-range request gives fewer components or an empty vector instead of a bad index.
    for (int i = juce::jmax(start, 0); i < end && i < static_cast<int>(fields.size()); ++i)
        range.push_back(fields[static_cast<size_t>(i)].get());
    return range;
}

std::vector<std::pair<juce::String, juce::Rectangle<int>>> CommonPage::getCellHeaders() const
{
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> headers;
    // Empty until the first resized, which rebuilds columnHeaders.
    for (const auto& header : columnHeaders)
        headers.emplace_back(header.text, header.area);
    return headers;
}

void CommonPage::paint(juce::Graphics& g)
{
    drawSectionCaption(g, {{pitchArea, "Pitch envelope"},
                           {lfoArea, "LFO 1 and LFO 2"},
                           {filterArea, "Filter (switch it on in Perform)"},
                           {knobsArea, "Formant and FM knobs"}});

    g.setColour(palette::label);
    g.setFont(juce::Font(12.0f, juce::Font::bold));
    g.drawText("LFO 2", lfo2CaptionArea, juce::Justification::centredLeft, true);
    g.drawText("Formant knob", formantCaptionArea, juce::Justification::centredLeft, true);
    g.drawText("FM knob", fmCaptionArea, juce::Justification::centredLeft, true);
    g.drawText("Carrier level correction", carrierCaptionArea, juce::Justification::centredLeft,
               true);

    g.setColour(palette::dimText);
    g.setFont(juce::Font(11.0f, juce::Font::plain));
    for (const auto& header : columnHeaders)
        g.drawText(header.text, header.area, juce::Justification::centred, false);
    // The slot numbers 1..5 go into the left strips recorded by layoutKnobMatrix.
    for (int s = 0; s < 5; ++s)
    {
        g.drawText(juce::String(s + 1), formantSlotCells[static_cast<size_t>(s)],
                   juce::Justification::centred, false);
        g.drawText(juce::String(s + 1), fmSlotCells[static_cast<size_t>(s)],
                   juce::Justification::centred, false);
    }
}

void CommonPage::layoutKnobMatrix(juce::Rectangle<int>& r, int first,
                                  juce::Rectangle<int>& captionArea,
                                  std::array<juce::Rectangle<int>, 5>& slotCells)
{
    // Consumes 18 + 5 x (26 + 4) + 8 = 176 px from r, so the FM matrix laid out next starts just
    // below the Formant one.
    captionArea = r.removeFromTop(18);
    for (int s = 0; s < 5; ++s)
    {
        auto row = r.removeFromTop(slotRowHeight);
        r.removeFromTop(4);
        slotCells[static_cast<size_t>(s)] = {
            row.getX(), row.getY(), juce::jmin(row.getWidth(), slotNumberWidth), row.getHeight()};
        // Slot s holds fields first + 4s to first + 4s + 3; for the Formant matrix (first 27) slot
        // 1 is 31..34.
        const auto cells = fieldRange(first + 4 * s, first + 4 * s + 4);
        layoutGrid(row.withTrimmedLeft(slotNumberWidth), cells, 4, row.getHeight(), 4);
        // The compact cells carry no captions: V/N, Op and Depth are named in the caption row
        // above them. Dest needs no name (its values say "off", "level", ...), which leaves the
        // caption's own text room on the left.
        if (s == 0)
            for (size_t c = 1; c < cells.size(); ++c)
            {
                const auto cell = cells[c]->getBounds();
                columnHeaders.push_back(
                    {slotColumnNames[c],
                     {cell.getX(), captionArea.getY(), cell.getWidth(), captionArea.getHeight()}});
            }
    }
    r.removeFromTop(8);
}

void CommonPage::resized()
{
    // The code below only appends headers, so without this each resize would add duplicates.
    columnHeaders.clear();
    auto area = getLocalBounds().reduced(12);
    const int width = area.getWidth();
    // E.g. 1000 px inside the margin: 360 for pitch and LFOs, a 12-px gap, 314 for the filter
    // (half of the remaining 628), another gap, and 302 for the knobs.
    auto leftColumn = area.removeFromLeft(width * 36 / 100);
    area.removeFromLeft(12);
    filterArea = area.removeFromLeft(area.getWidth() * 50 / 100);
    area.removeFromLeft(12);
    knobsArea = area;
    pitchArea = leftColumn.removeFromTop(leftColumn.getHeight() * 46 / 100);
    leftColumn.removeFromTop(12);
    lfoArea = leftColumn;

    auto pitch = sectionInnerArea(pitchArea);
    layoutGrid(pitch.removeFromBottom(40), fieldRange(0, pitchEnd), 3, 40, 10);
    pitch.removeFromBottom(8);
    pitchEgView.setBounds(pitch);

    auto lfo = sectionInnerArea(lfoArea);
    // LFO 1's eight fields fill the top 96 px; LFO 2's five go below its caption in whatever
    // remains.
    layoutGrid(lfo.removeFromTop(96), fieldRange(pitchEnd, lfo1End), 4, 40, 8);
    lfo.removeFromTop(6);
    lfo2CaptionArea = lfo.removeFromTop(18);
    layoutGrid(lfo, fieldRange(lfo1End, lfo2End), 4, 40, 8);

    auto filter = sectionInnerArea(filterArea);
    layoutGrid(filter.removeFromTop(150), fieldRange(lfo2End, filterEnd), 4, 40, 10);
    filter.removeFromTop(6);
    filterEgView.setBounds(filter);

    auto knobs = sectionInnerArea(knobsArea);
    layoutKnobMatrix(knobs, filterEnd, formantCaptionArea, formantSlotCells);
    // filterEnd + 20 because the Formant matrix's five slots of four fields come first.
    layoutKnobMatrix(knobs, filterEnd + 20, fmCaptionArea, fmSlotCells);
    carrierCaptionArea = knobs.removeFromTop(18);
    // The compact carrier cells carry no captions: each row gets a line naming its operators.
    const auto carriers = fieldRange(knobsEnd, carrierEnd);
    for (int row = 0; row < 2; ++row)
    {
        const auto labels = knobs.removeFromTop(carrierLabelHeight);
        const auto cells = knobs.removeFromTop(slotRowHeight);
        knobs.removeFromTop(4);
        // Row 0 takes carriers 0..3 (Op1..Op4) and row 1 takes 4..7; this needs all eight carrier
        // fields, which the constructor's assertion checks.
        const auto first = carriers.begin() + 4 * row;
        const auto rowCells = std::vector<juce::Component*>(first, first + 4);
        layoutGrid(cells, rowCells, 4, slotRowHeight, 4);
        for (int c = 0; c < 4; ++c)
        {
            const auto cell = rowCells[static_cast<size_t>(c)]->getBounds();
            columnHeaders.push_back(
                {"Op" + juce::String(4 * row + c + 1),
                 {cell.getX(), labels.getY(), cell.getWidth(), labels.getHeight()}});
        }
    }
}

} // namespace qarv::zoxt::ui
