/*
 * Edits one operator of the edit voice. rebuild() swaps in the field boxes of the selected
 * operator and side, points the spectrum and both envelope views at that operator, and lays the
 * fields out again. The field grid depends on split, the boundary between the oscillator group and
 * the level group, and on fieldArea, which resized() sets; layoutFields() therefore runs after
 * both. Copy and Paste touch processor.editVoice only while holding processor.stateLock, and a
 * paste is then published to the processor.
 */
#include "OperatorPage.h"
#include "EgModel.h"
#include "HelpBus.h"
#include "MorvaneProcessor.h"
#include "OperatorFields.h"
#include "Palette.h"

namespace qarv::zoxt::ui
{
namespace
{
// Field rows are 50 apart and 40 tall, which leaves 10 between rows; a group caption takes 18.
constexpr int fieldRowPitch = 50;
constexpr int fieldHeight = 40;
constexpr int captionHeight = 18;
} // namespace

// The envelope views start on voiced operator 0, matching the initial selection; the closing
// rebuild() fills the fields.
OperatorPage::OperatorPage(MorvaneProcessor& p)
    : Page(p), spectrum(p), ampEgView(p, ampEgModel(0, false)), freqEgView(p, freqEgModel(0, false))
{
    spectrum.setOperator(0, false);
    addAndMakeVisible(spectrum);
    addAndMakeVisible(ampEgView);
    addAndMakeVisible(freqEgView);

    // Button n (1..8) selects operator n - 1.
    for (int n = 1; n <= 8; ++n)
    {
        auto* button = add<juce::TextButton>(juce::String(n));
        button->onClick = [this, n] { selectOperator(n - 1); };
        operatorButtons.push_back(button);
    }
    voicedButton = add<juce::TextButton>("Voiced");
    unvoicedButton = add<juce::TextButton>("Unvoiced");
    // Switching side keeps the selected operator.
    voicedButton->onClick = [this] {
        unvoiced = false;
        rebuild();
    };
    unvoicedButton->onClick = [this] {
        unvoiced = true;
        rebuild();
    };
    copyButton = add<juce::TextButton>("Copy");
    pasteButton = add<juce::TextButton>("Paste");
    copyButton->onClick = [this] { copyOperator(); };
    pasteButton->onClick = [this] { pasteOperator(); };

    rebuild();
}

void OperatorPage::selectOperator(int op)
{
    selectedOperator = juce::jlimit(0, 7, op);
    rebuild();
}

void OperatorPage::refresh()
{
    Page::refresh();
    spectrum.markDirty();
    ampEgView.repaint();
    freqEgView.repaint();
}

void OperatorPage::rebuild()
{
    clearFields();
    if (unvoiced)
    {
        for (auto& field : unvoicedFields(selectedOperator))
            addField(std::move(field), false);
        // The unvoiced side has a single group, so split covers every field.
        split = static_cast<int>(getFields().size());
    }
    else
    {
        for (auto& field : voicedOscFields(selectedOperator))
            addField(std::move(field), false);
        // split is the number of oscillator fields, and so the index where the level group begins.
        split = static_cast<int>(getFields().size());
        for (auto& field : voicedLevelFields(selectedOperator))
            addField(std::move(field), false);
    }

    // Toggle states are set without notification, so no onClick fires from here.
    for (int i = 0; i < 8; ++i)
        operatorButtons[static_cast<size_t>(i)]->setToggleState(i == selectedOperator,
                                                                juce::dontSendNotification);
    voicedButton->setToggleState(!unvoiced, juce::dontSendNotification);
    unvoicedButton->setToggleState(unvoiced, juce::dontSendNotification);

    spectrum.setOperator(selectedOperator, unvoiced);
    spectrum.markDirty();
    // The views get models for the new operator and side, replacing the ones the constructor built
    // for voiced operator 0.
    ampEgView.setModel(ampEgModel(selectedOperator, unvoiced));
    freqEgView.setModel(freqEgModel(selectedOperator, unvoiced));

    layoutFields();
    repaint();
}

void OperatorPage::copyOperator()
{
    {
        // Both records are copied whichever side is shown, so a later paste works on either side.
        const juce::ScopedLock hold(processor.stateLock);
        voicedClip = processor.editVoice.ops[selectedOperator];
        unvoicedClip = processor.editVoice.nops[selectedOperator];
    }
    clipped = true;
    if (auto& bus = helpBus(); bus.lcd)
        bus.lcd("Copied", "OP" + juce::String(selectedOperator + 1));
}

void OperatorPage::pasteOperator()
{
    if (!clipped)
        return;
    {
        const juce::ScopedLock hold(processor.stateLock);
        if (unvoiced)
            processor.editVoice.nops[selectedOperator] = unvoicedClip;
        else
            processor.editVoice.ops[selectedOperator] = voicedClip;
    }
    // Publishing happens after the scope above has released stateLock.
    processor.publishEditVoice();
    if (auto& bus = helpBus(); bus.lcd)
        bus.lcd("Pasted", "OP" + juce::String(selectedOperator + 1));
}

void OperatorPage::layoutGroup(size_t first, size_t end, int x, int top, int cellWidth)
{
    const auto& fields = getFields();
    for (size_t i = first; i < end && i < fields.size(); ++i)
    {
        // Fields fill a 3-column grid row by row: k = 4 lands in column 1, row 1, at x + cellWidth
        // + 10 and top + 50.
        const int k = static_cast<int>(i - first);
        fields[i]->setBounds(x + (k % 3) * (cellWidth + 10), top + (k / 3) * fieldRowPitch,
                             cellWidth, fieldHeight);
    }
}

void OperatorPage::layoutFields()
{
    // The captions are cleared first, so paint() draws none when fieldArea is empty or the
    // unvoiced side is shown.
    oscillatorCaptionArea = {};
    levelCaptionArea = {};
    if (fieldArea.isEmpty())
        return;
    auto inner = sectionInnerArea(fieldArea);
    // Three cells share the width with two 10-unit gaps: an inner width of 530 gives cells of 170.
    const int cw = (inner.getWidth() - 20) / 3;
    const auto count = getFields().size();
    const auto splitAt = static_cast<size_t>(split);

    if (unvoiced)
    {
        layoutGroup(0, count, inner.getX(), inner.getY(), cw);
        return;
    }

    oscillatorCaptionArea = inner.removeFromTop(captionHeight);
    // Rows are rounded up: split = 13 gives (13 + 2) / 3 = 5 rows, which take 250 units.
    const int oscillatorRows = (split + 2) / 3;
    const auto oscillatorGroup = inner.removeFromTop(oscillatorRows * fieldRowPitch);
    layoutGroup(0, splitAt, inner.getX(), oscillatorGroup.getY(), cw);
    inner.removeFromTop(10);
    levelCaptionArea = inner.removeFromTop(captionHeight);
    // The level group starts right below its caption, 10 units past the oscillator rows.
    layoutGroup(splitAt, count, inner.getX(), inner.getY(), cw);
}

void OperatorPage::paint(juce::Graphics& g)
{
    drawSectionCaption(g, {{fieldArea, (unvoiced ? "Unvoiced operator " : "Voiced operator ")
                                           + juce::String(selectedOperator + 1)}});
    if (unvoiced)
        return;
    g.setColour(palette::label);
    g.setFont(juce::Font(12.0f, juce::Font::bold));
    g.drawText("Oscillator and shape", oscillatorCaptionArea, juce::Justification::centredLeft,
               true);
    g.drawText("Level, scaling and sensitivity", levelCaptionArea, juce::Justification::centredLeft,
               true);
}

void OperatorPage::resized()
{
    // The top bar is 34 tall: eight 40-wide operator buttons 4 apart, then the side buttons, with
    // Paste at the right edge and Copy to its left.
    auto area = getLocalBounds().reduced(12);
    auto top = area.removeFromTop(34);
    for (auto* button : operatorButtons)
    {
        button->setBounds(top.removeFromLeft(40));
        top.removeFromLeft(4);
    }
    top.removeFromLeft(16);
    voicedButton->setBounds(top.removeFromLeft(90));
    top.removeFromLeft(4);
    unvoicedButton->setBounds(top.removeFromLeft(90));
    pasteButton->setBounds(top.removeFromRight(70));
    top.removeFromRight(6);
    copyButton->setBounds(top.removeFromRight(70));

    area.removeFromTop(10);
    // The fields get a fixed 560-wide column, and the rest holds the spectrum and the envelopes.
    fieldArea = area.removeFromLeft(560);
    area.removeFromLeft(12);
    auto column = area;
    // Each share is taken from what is left: with 500 units the spectrum gets 200, the amplitude
    // envelope 60% of 290 = 174, and the frequency envelope the last 106.
    spectrum.setBounds(column.removeFromTop(column.getHeight() * 40 / 100));
    column.removeFromTop(10);
    ampEgView.setBounds(column.removeFromTop(column.getHeight() * 60 / 100));
    column.removeFromTop(10);
    freqEgView.setBounds(column);

    // The field grid depends on fieldArea, which was just set.
    layoutFields();
}

} // namespace qarv::zoxt::ui
