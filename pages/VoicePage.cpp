/*
 * Builds the voice page from one flat list of fields registered with the Page base, in the order
 * the layout reads them: four voice-wide fields, then eight rows of voiced and eight rows of
 * unvoiced operator fields. voicedStart and unvoicedStart mark where each table begins, so a
 * cell's field is start + row * columns + column. Name and algorithm edits write the processor's
 * edit voice under stateLock and then publish it, and refresh reads the voice back the same way.
 * The algorithm picker runs in an asynchronous call-out box that is tracked by a safe pointer, so
 * a pick made after the page is gone does nothing.
 */
#include "VoicePage.h"
#include "AlgoPicker.h"
#include "HelpBus.h"
#include "LayoutGrid.h"
#include "MorvaneProcessor.h"
#include "NameLists.h"
#include "OperatorFields.h"
#include "Palette.h"

namespace qarv::zoxt::ui
{

// Captions painted above the table columns. Index j must match voicedFieldNames[j], so the two
// arrays must keep the same order.
const char* const VoicePage::voicedHeaders[numVoicedColumns] = {
    "Form",  "Mode",   "Coarse", "Fine", "Detune", "Transp",
    "Skirt", "BW/Res", "Level",  "Fseq", "Track"};
const char* const VoicePage::unvoicedHeaders[numUnvoicedColumns] = {
    "Mode", "Freq", "Fine", "Transp", "Band", "Reso", "Skirt", "Level", "Fseq"};

namespace
{
// The entries of the operator tables that the compact rows show, in column order.
const char* const voicedFieldNames[VoicePage::numVoicedColumns] = {
    "Form",  "Mode",      "Coarse", "Fine", "Detune",    "Transpose",
    "Skirt", "BW / Reso", "Level",  "Fseq", "Fseq track"};
// Entry j fills the column headed unvoicedHeaders[j], so the "Coarse" field sits under "Freq" and
// "Bandwidth" under "Band".
const char* const unvoicedFieldNames[VoicePage::numUnvoicedColumns] = {
    "Mode", "Coarse", "Fine", "Transpose", "Bandwidth", "Resonance", "Skirt", "Level", "Fseq"};

// The table entry of that name. The names are the tables' own, so a miss is a programming
// error; it gives an inert field rather than a crash.
VField fieldNamed(const std::vector<VField>& table, const juce::String& name)
{
    // Exact, case-sensitive match. With duplicate names the first one wins.
    for (const auto& field : table)
        if (field.name == name)
            return field;
    // Asserts in debug builds. Otherwise it returns a field with range 0..0 that reads 0 and
    // ignores writes.
    jassertfalse;
    VField none;
    none.name = name;
    none.get = [](const VoiceData&) { return 0; };
    none.set = [](VoiceData&, int) {};
    return none;
}

std::vector<VField> voiceFields()
{
    // These four become field indices 0..3, which resized lays out as the voice row through
    // numVoiceFields. The algorithm is stored as 0..87 and shown as 1..88.
    return {
        withFormat(voiceField("Algorithm", &VoiceData::algorithm, 0, 87, 0,
                              "one of the 88 ways the 8 voiced operators modulate each other "
                              "(the unvoiced ones always go straight to the output)"),
                   [](int value, const VoiceData&) { return juce::String(value + 1); }),
        voiceField("Feedback", &VoiceData::feedback, 0, 7, 0,
                   "the algorithm's feedback loop, 0.5 x 2^(fb - 7) of the output back into the "
                   "phase"),
        voiceField("Note shift", &VoiceData::noteShift, -24, 24, 0, "semitones"),
        voiceField("Category", &VoiceData::category, 0, 22, 0, "", voiceCategoryNames()),
    };
}

// Pixel sizes of the operator tables: the header strip, the operator-number column, and the gaps
// between columns and between rows.
constexpr int headerHeight = 18;
constexpr int numberWidth = 30;
constexpr int columnGap = 4;
constexpr int rowGap = 3;
} // namespace

VoicePage::VoicePage(MorvaneProcessor& p) : Page(p), algoView(p, true)
{
    addAndMakeVisible(algoView);
    // A click on an operator in the graph selects it here too, so the number highlight follows.
    algoView.onSelectOperator = [this](int op) { selectOperator(op); };
    addAndMakeVisible(chooseButton);
    chooseButton.onClick = [this] { pick(); };
    addAndMakeVisible(nameEditor);
    nameEditor.setInputRestrictions(maxNameLength);
    nameEditor.setJustification(juce::Justification::centredLeft);
    // Each keystroke writes and publishes the name at once.
    nameEditor.onTextChange = [this] { writeName(); };

    // Example of the field order: with four voice fields, voicedStart is 4, and voiced operator
    // 2's Fine (column 3) is field 4 + 2 * 11 + 3 = 29.
    for (auto& field : voiceFields())
        addField(std::move(field), false);
    voicedStart = static_cast<int>(getFields().size());
    for (int op = 0; op < 8; ++op)
    {
        const auto osc = voicedOscFields(op);
        const auto level = voicedLevelFields(op);
        for (const auto* name : voicedFieldNames)
            addField(fieldNamed(juce::String(name) == "Level" ? level : osc, name), true);
    }
    unvoicedStart = static_cast<int>(getFields().size());
    for (int op = 0; op < 8; ++op)
    {
        const auto table = unvoicedFields(op);
        for (const auto* name : unvoicedFieldNames)
            addField(fieldNamed(table, name), true);
    }
}

VoicePage::~VoicePage()
{
    // The box is owned by the framework's modal machinery and goes away from the message
    // loop; until then it must not use the editor's look and feel. A pick meanwhile finds no
    // page.
    if (auto* box = pickerBox.getComponent())
    {
        box->setLookAndFeel(nullptr);
        box->dismiss();
    }
}

void VoicePage::writeName()
{
    {
        const juce::ScopedLock hold(processor.stateLock);
        // toStdString yields UTF-8, which refresh decodes with fromUTF8.
        processor.editVoice.name = nameEditor.getText().toStdString();
    }
    processor.publishEditVoice();
}

void VoicePage::refresh()
{
    // The base refresh updates the fields before the graph and the name.
    Page::refresh();
    algoView.refresh();
    // Typing is never overwritten: the stored name shows once the editor loses the focus.
    if (!nameEditor.hasKeyboardFocus(true))
    {
        juce::String name;
        {
            const juce::ScopedLock hold(processor.stateLock);
            name = juce::String::fromUTF8(processor.editVoice.name.c_str());
        }
        // Passing false sends no change message, so this never runs writeName and never publishes
        // again.
        nameEditor.setText(name, false);
    }
}

void VoicePage::selectOperator(int op)
{
    algoView.selectedOperator = op;
    // Repaint so paint draws the new operator number in the accent colour in both tables.
    repaint();
    algoView.refresh();
}

void VoicePage::mouseUp(const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    for (int i = 0; i < 8; ++i)
    {
        // Checks the voiced cell first. A click outside every number cell does nothing, and with
        // no callback set a hit still returns.
        const bool voiced = voicedCells[static_cast<size_t>(i)].contains(at);
        if (voiced || unvoicedCells[static_cast<size_t>(i)].contains(at))
        {
            if (onOpenOperator)
                onOpenOperator(i, !voiced);
            return;
        }
    }
}

void VoicePage::pick()
{
    // Only one box is open at a time: an open one is closed before a new one is launched.
    if (auto* open = pickerBox.getComponent())
        open->dismiss();
    int current = 0;
    {
        const juce::ScopedLock hold(processor.stateLock);
        // The current algorithm, read under the lock, preselects the picker.
        current = processor.editVoice.algorithm;
    }
    auto picker = std::make_unique<AlgoPicker>(current);
    // The host may close the editor while the box is open: a pick then finds no page.
    juce::Component::SafePointer<VoicePage> page(this);
    picker->onPick = [page](int algorithm) {
        if (page != nullptr)
            page->applyPickedAlgorithm(algorithm);
    };
    auto& box = juce::CallOutBox::launchAsynchronously(std::move(picker),
                                                       chooseButton.getScreenBounds(), nullptr);
    // A window of its own: it takes the editor's look explicitly.
    box.setLookAndFeel(&getLookAndFeel());
    // The safe pointer clears itself once the box is deleted, so later checks skip the dismiss.
    pickerBox = &box;
}

void VoicePage::applyPickedAlgorithm(int algorithm)
{
    {
        const juce::ScopedLock hold(processor.stateLock);
        processor.editVoice.algorithm = algorithm;
    }
    processor.publishEditVoice();
    // lcd may be empty. The stored value 0 shows as "1".
    if (auto& bus = helpBus(); bus.lcd)
        bus.lcd("Algorithm", juce::String(algorithm + 1));
    if (auto* box = pickerBox.getComponent())
        box->dismiss();
}

void VoicePage::paint(juce::Graphics& g)
{
    // The areas come from resized; before the first layout they are empty.
    drawSectionCaption(g, {{voiceArea, "Voice"},
                           {voicedArea, "Voiced operators"},
                           {unvoicedArea, "Unvoiced operators (noise formants)"}});

    g.setColour(palette::label);
    g.setFont(juce::Font(11.5f, juce::Font::plain));
    for (size_t j = 0; j < voicedColumns.size(); ++j)
        g.drawText(voicedHeaders[j], voicedColumns[j].getX(), voicedHeaderY,
                   voicedColumns[j].getWidth(), 16, juce::Justification::centred, true);
    for (size_t j = 0; j < unvoicedColumns.size(); ++j)
        g.drawText(unvoicedHeaders[j], unvoicedColumns[j].getX(), unvoicedHeaderY,
                   unvoicedColumns[j].getWidth(), 16, juce::Justification::centred, true);

    g.setFont(juce::Font(14.0f, juce::Font::bold));
    for (int i = 0; i < 8; ++i)
    {
        // The same index 0..7 is highlighted in both tables.
        g.setColour(i == algoView.selectedOperator ? palette::accent : palette::text);
        g.drawText(juce::String(i + 1), voicedCells[static_cast<size_t>(i)],
                   juce::Justification::centred, false);
        g.drawText(juce::String(i + 1), unvoicedCells[static_cast<size_t>(i)],
                   juce::Justification::centred, false);
    }
}

void VoicePage::layoutTable(juce::Rectangle<int> section, int firstField, int columns,
                            int columnMargin, int& headerY, juce::Rectangle<int>* columnAreas,
                            std::array<juce::Rectangle<int>, 8>& numberCells)
{
    const auto inner = sectionInnerArea(section, 2);
    headerY = inner.getY();
    // Eight rows share the height left after the header and seven row gaps. Example: an inner
    // height of 300 gives (300 - 18 - 21) / 8 = 32.
    const int rh = (inner.getHeight() - headerHeight - 7 * rowGap) / 8;
    // Example: a width of 700, margin 70 and 11 columns give 630 / 11 = 57, and the last column
    // ends at 30 + 10 * 61 + 57 = 697.
    const int cw = (inner.getWidth() - columnMargin) / columns;
    for (int j = 0; j < columns; ++j)
        columnAreas[j] = {inner.getX() + numberWidth + j * (cw + columnGap), headerY, cw,
                          headerHeight};
    const auto& fields = getFields();
    for (int r = 0; r < 8; ++r)
    {
        const int y = inner.getY() + headerHeight + r * (rh + rowGap);
        numberCells[static_cast<size_t>(r)] = {inner.getX(), y, numberWidth, rh};
        for (int j = 0; j < columns; ++j)
        {
            const auto index = static_cast<size_t>(firstField + r * columns + j);
            // A cell with no field behind it is skipped.
            if (index < fields.size())
                fields[index]->setBounds(columnAreas[j].getX(), y, cw, juce::jmax(rh, 0));
        }
    }
}

void VoicePage::resized()
{
    auto area = getLocalBounds().reduced(12);
    // A 520 px voice column on the left; the rest splits 52% to the voiced table and what remains,
    // less a 12 px gap, to the unvoiced table.
    voiceArea = area.removeFromLeft(520);
    area.removeFromLeft(12);
    voicedArea = area.removeFromTop(area.getHeight() * 52 / 100);
    area.removeFromTop(12);
    unvoicedArea = area;

    auto voice = sectionInnerArea(voiceArea);
    // A 40 px strip at the top holds the name editor and the choose button.
    auto top = voice.removeFromTop(40);
    nameEditor.setBounds(top.removeFromLeft(180).withTrimmedTop(12));
    top.removeFromLeft(10);
    chooseButton.setBounds(top.removeFromRight(150).withTrimmedTop(10));
    voice.removeFromTop(8);
    const auto& fields = getFields();
    std::vector<juce::Component*> voiceRow;
    // Only the first numVoiceFields fields form the voice row.
    for (int i = 0; i < numVoiceFields && i < static_cast<int>(fields.size()); ++i)
        voiceRow.push_back(fields[static_cast<size_t>(i)].get());
    layoutGrid(voice.removeFromBottom(40), voiceRow, 4, 40, 8);
    voice.removeFromBottom(10);
    // The algorithm graph takes whatever height is left.
    algoView.setBounds(voice);

    // Each margin equals numberWidth + (columns - 1) * columnGap (30 + 10 * 4 = 70 and 30 + 8 * 4
    // = 62), so the columns fill the width.
    layoutTable(voicedArea, voicedStart, numVoicedColumns, 70, voicedHeaderY, voicedColumns.data(),
                voicedCells);
    layoutTable(unvoicedArea, unvoicedStart, numUnvoicedColumns, 62, unvoicedHeaderY,
                unvoicedColumns.data(), unvoicedCells);
}

} // namespace qarv::zoxt::ui
