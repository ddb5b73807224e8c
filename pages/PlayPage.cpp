/*
 * The Play page puts a filtered preset browser on the left, the algorithm graph, the scope and
 * eight operator cards in the middle, and the formant sequence view, sequence choice and
 * performance knobs on the right. visible holds the library indices that pass the category and
 * search filter. The list box reads it through getNumRows() and paintListBoxItem(), and filter()
 * rebuilds it whenever the library, the category or the search text may have changed. Saving goes
 * through one modal dialog at a time, guarded by SafePointers because the host can close the
 * editor while a dialog is open. tick() samples the operator levels and repaints only the cards
 * whose meters moved.
 */
#include "PlayPage.h"
#include "FieldFormatters.h"
#include "FseqView.h"
#include "LayoutGrid.h"
#include "MorvaneProcessor.h"
#include "NameLists.h"
#include "Palette.h"
#include "ParamBox.h"
#include "ParamKnob.h"
#include "PresetLibrary.h"
#include "SequenceChoice.h"

#include <cmath>

namespace qarv::zoxt::ui
{

// The first entry shows every preset and the last shows every non-factory one; the others must
// equal an entry's category exactly.
const char* const PlayPage::categoryTexts[numCategories] = {"All", "Vo", "Pd", "Ld",  "Ky",
                                                            "Bs",  "Fx", "Sq", "User"};

namespace
{
struct KnobSpec
{
    const char* id;
    const char* label;
};

// The knobs are laid out in this order, four per row, below the sequence controls.
constexpr KnobSpec knobSpecs[PlayPage::numKnobs] = {
    {"vn_balance", "V/N"},  {"formant", "Formant"},       {"fm", "FM"},
    {"cutoff", "Cutoff"},   {"resonance", "Resonance"},   {"attack", "Attack"},
    {"release", "Release"}, {"fseq_speed", "Fseq speed"},
};

// A level change smaller than this does not repaint a meter.
constexpr float meterThreshold = 0.003f;
// The timer period, in milliseconds, that the constructor starts.
constexpr int meterTimerMs = 100;

// The share of a meter bar a level fills: 60 dB, from 0.001 (empty) to 1.0 (full).
float meterFill(float level)
{
    // The fill is log10(level) / 3 + 1: 0.001 gives 0, 0.1 gives 0.667 and 1.0 gives 1. The
    // 0.000001 floor keeps log10 away from zero, and anything under 0.001 clamps to empty.
    return juce::jlimit(0.0f, 1.0f, std::log10(juce::jmax(level, 0.000001f)) * 0.33333334f + 1.0f);
}
} // namespace

PlayPage::PlayPage(MorvaneProcessor& p) : Page(p), algoView(p, true), scope(p)
{
    addAndMakeVisible(algoView);
    // Here a click on an operator only highlights it in the graph.
    algoView.onSelectOperator = [](int) {};
    addAndMakeVisible(scope);

    presetList.setModel(this);
    addAndMakeVisible(presetList);
    presetList.setRowHeight(26);
    // A fully transparent colour, so the list draws no outline.
    presetList.setColour(juce::ListBox::outlineColourId, juce::Colour(0x00000000));

    addAndMakeVisible(searchBox);
    searchBox.setTextToShowWhenEmpty("Search presets", palette::dimText);
    searchBox.setJustification(juce::Justification::centredLeft);
    searchBox.onTextChange = [this] { filter(); };

    addAndMakeVisible(saveButton);
    addAndMakeVisible(previousButton);
    addAndMakeVisible(nextButton);
    saveButton.onClick = [this] { save(); };
    previousButton.onClick = [this] { step(-1); };
    nextButton.onClick = [this] { step(+1); };

    for (const auto* text : categoryTexts)
    {
        auto* button = add<juce::TextButton>(text);
        // Clicks do not toggle; the handler sets every category button's state itself, so only the
        // clicked one ends up on.
        button->setClickingTogglesState(false);
        button->setToggleState(juce::String(text) == "All", juce::dontSendNotification);
        button->onClick = [this, button] {
            category = button->getButtonText();
            for (auto* other : categoryButtons)
                other->setToggleState(other->getButtonText() == category,
                                      juce::dontSendNotification);
            filter();
        };
        categoryButtons.push_back(button);
    }

    sequenceView = add<FseqView>(processor);
    for (const auto& spec : knobSpecs)
        knobs.push_back(add<ParamKnob>(processor, spec.id, spec.label, juce::String()));
    sequenceBox = add<ParamBox>(processor, "fseq", "Formant Sequence", juce::String());
    sequenceSelector = add<juce::ComboBox>();
    sequenceSelector->onChange = [this] { chooseSequence(); };

    // This fills the list before the first paint, and the timer keeps the meters moving from then
    // on.
    filter();
    startTimer(meterTimerMs);
}

PlayPage::~PlayPage()
{
    stopTimer();
    // An open dialog uses the editor's look and feel and calls back into this page: it goes
    // with the page. (Its callback finds no page either way.)
    if (auto* open = dialog.getComponent())
        delete open;
    // The list box must not call back into a page that is being destroyed.
    presetList.setModel(nullptr);
}

void PlayPage::refresh()
{
    Page::refresh();
    algoView.refresh();
    sequenceView->refresh();
    // Besides repainting, refresh() re-reads the sequence choices and rebuilds the filtered preset
    // list.
    listSequenceChoices(*sequenceSelector, processor);
    filter();
}

void PlayPage::filter()
{
    visible.clear();
    const auto search = searchBox.getText().trim();
    {
        const juce::ScopedLock hold(processor.stateLock);
        for (size_t i = 0; i < processor.library.size(); ++i)
        {
            const auto& entry = processor.library[i];
            // An entry passes when its category fits (User takes non-factory entries, All takes
            // everything, anything else needs an exact match) and when the trimmed search text, if
            // there is any, appears in its name or category, ignoring case.
            const bool categoryOk = (category == "User" && !entry.isFactory) || category == "All"
                                    || category == entry.category;
            const bool searchOk = search.isEmpty() || entry.name.containsIgnoreCase(search)
                                  || entry.category.containsIgnoreCase(search);
            if (categoryOk && searchOk)
                visible.push_back(static_cast<int>(i));
        }
    }

    presetList.updateContent();
    // The current program's row is selected without scrolling to it; if the filter hides that
    // program, no row is selected.
    const int current = processor.getCurrentProgram();
    const auto found = std::find(visible.begin(), visible.end(), current);
    if (found != visible.end())
        presetList.selectRow(static_cast<int>(found - visible.begin()), true, true);
    else
        presetList.deselectAllRows();
    presetList.repaint();
}

void PlayPage::step(int delta)
{
    if (visible.empty())
        return;
    const int n = static_cast<int>(visible.size());
    const int current = processor.getCurrentProgram();
    const auto found = std::find(visible.begin(), visible.end(), current);
    int position = 0;
    if (found != visible.end())
        position = (((static_cast<int>(found - visible.begin()) + delta) % n) + n) % n;
    processor.loadPreset(visible[static_cast<size_t>(position)]);
}

void PlayPage::showDialog(std::unique_ptr<juce::AlertWindow> window,
                          std::function<void(PlayPage&, juce::AlertWindow&, int)> onResult)
{
    // One dialog at a time. The one whose answer led here has already left its modal state
    // and is deleted by the framework once its callback returns.
    if (auto* open = dialog.getComponent(); open != nullptr && open->isCurrentlyModal(false))
        delete open;
    // The dialog is a window of its own: it takes the editor's look explicitly.
    window->setLookAndFeel(&getLookAndFeel());
    // dialog tracks the window for the next call and for the destructor; the final true in
    // enterModalState has the window deleted once it is dismissed.
    dialog = window.get();
    juce::Component::SafePointer<PlayPage> page(this);
    juce::Component::SafePointer<juce::AlertWindow> box(window.get());
    // The host may close the editor while the dialog is open: the answer then finds no page.
    window.release()->enterModalState(
        true, juce::ModalCallbackFunction::create([page, box, onResult](int result) {
            // Each SafePointer becomes null once its component is gone, so a late answer does
            // nothing.
            if (page == nullptr || box == nullptr)
                return;
            onResult(*page, *box, result);
        }),
        true);
}

void PlayPage::save()
{
    auto window = std::make_unique<juce::AlertWindow>(
        "Save preset", "Name of the new user preset:", juce::MessageBoxIconType::NoIcon, this);
    // The name box starts out with the current preset name.
    window->addTextEditor("name", processor.presetName.get(), juce::String());
    window->addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    showDialog(std::move(window), [](PlayPage& page, juce::AlertWindow& box, int result) {
        // Result 1 comes from Save or Return; Cancel, Escape or a blank name only re-filter the
        // list.
        const auto name = result == 1 && box.getTextEditor("name") != nullptr
                              ? box.getTextEditorContents("name").trim()
                              : juce::String();
        if (name.isNotEmpty())
            page.saveAs(name);
        else
            page.filter();
    });
}

void PlayPage::saveAs(const juce::String& name)
{
    // Two names can share one file; the library hands out a file of its own to a name it does
    // not hold, so an existing target is this name's own preset (or no preset at all).
    const auto target = userPresetFile(userPresetFolder(), name);
    // A fresh name is written at once; an existing file asks first.
    if (!target.existsAsFile())
    {
        writePreset(name);
        return;
    }
    auto window = std::make_unique<juce::AlertWindow>(
        "Replace preset",
        "A user preset is already saved as \"" + target.getFileName() + "\". Replace it?",
        juce::MessageBoxIconType::QuestionIcon, this);
    window->addButton("Replace", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // name is captured by value, since the dialog answers after this call has returned.
    showDialog(std::move(window), [name](PlayPage& page, juce::AlertWindow&, int result) {
        if (result == 1)
            page.writePreset(name);
        else
            page.filter();
    });
}

bool PlayPage::writePreset(const juce::String& name)
{
    const bool written = processor.saveUserPreset(name);
    // A failed save is reported on the status line, and the list is re-filtered either way.
    if (!written)
        processor.setStatus("Not saved: " + name + " (the user preset folder cannot be written)");
    filter();
    return written;
}

void PlayPage::chooseSequence()
{
    applySequenceChoice(*sequenceSelector, processor);
}

int PlayPage::getNumRows()
{
    return static_cast<int>(visible.size());
}

void PlayPage::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The row is checked against visible, and its index is checked again against the library under
    // the lock, so a stale row draws nothing.
    if (row < 0 || row >= static_cast<int>(visible.size()))
        return;
    const int index = visible[static_cast<size_t>(row)];
    juce::String name, entryCategory;
    {
        const juce::ScopedLock hold(processor.stateLock);
        if (index >= static_cast<int>(processor.library.size()))
            return;
        name = processor.library[static_cast<size_t>(index)].name;
        entryCategory = processor.library[static_cast<size_t>(index)].category;
    }

    if (selected)
    {
        g.setColour(juce::Colour(0x8c3a5fd0));
        g.fillRoundedRectangle(0.0f, 1.0f, static_cast<float>(width),
                               static_cast<float>(height - 2), 4.0f);
    }
    g.setColour(palette::label);
    g.setFont(juce::Font(11.5f, juce::Font::plain));
    // The number shows index + 1 padded to three digits: index 6 draws 007.
    g.drawText(juce::String(index + 1).paddedLeft('0', 3), 6, 0, 30, height,
               juce::Justification::centredLeft, true);
    g.setColour(selected ? palette::textOnHighlight : palette::text);
    g.setFont(juce::Font(14.0f, juce::Font::plain));
    // The name fills the space between the number column and the 48-unit category column at the
    // right.
    g.drawText(name, 40, 0, width - 90, height, juce::Justification::centredLeft, true);
    g.setColour(palette::dimText);
    g.setFont(juce::Font(11.5f, juce::Font::plain));
    g.drawText(entryCategory, width - 48, 0, 42, height, juce::Justification::centredRight, true);
}

void PlayPage::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    // Clicking a row loads that library preset directly.
    if (row >= 0 && row < static_cast<int>(visible.size()))
        processor.loadPreset(visible[static_cast<size_t>(row)]);
}

void PlayPage::tick()
{
    // Card i shows the voiced meter i and the unvoiced meter 8 + i; only a card whose meters
    // moved is repainted.
    for (size_t k = 0; k < meters.size(); ++k)
    {
        const float x = processor.display.opLevels[k].load();
        // A stored value stays put until its level moves by more than meterThreshold, so drift
        // below that never repaints.
        if (std::abs(x - meters[k]) > meterThreshold)
        {
            meters[k] = x;
            repaint(cardAreas[k % cardAreas.size()]);
        }
    }
}

void PlayPage::paint(juce::Graphics& g)
{
    drawSectionCaption(g, {{leftArea, "Presets"}, {middleArea, {}}, {rightArea, "Perform"}});

    // The eight voiced records are copied under the lock, so the drawing below runs without
    // holding it.
    std::array<VoicedOp, 8> ops;
    {
        const juce::ScopedLock hold(processor.stateLock);
        std::copy(std::begin(processor.editVoice.ops), std::end(processor.editVoice.ops),
                  ops.begin());
    }
    for (size_t i = 0; i < ops.size(); ++i)
    {
        const auto& op = ops[i];
        const auto card = cardAreas[i].toFloat();
        const float x = card.getX(), y = card.getY(), w = card.getWidth(), h = card.getHeight();
        // An operator counts as active when it has level or follows the formant sequence; an
        // inactive card is drawn at half alpha with dim text.
        const bool active = op.level > 0 || op.fseq;

        g.setColour(palette::control.withAlpha(static_cast<juce::uint8>(active ? 255 : 128)));
        g.fillRoundedRectangle(card, 5.0f);
        g.setColour(palette::rule);
        g.drawRoundedRectangle(x + 0.5f, y + 0.5f, juce::jmax(w - 1.0f, 0.0f),
                               juce::jmax(h - 1.0f, 0.0f), 5.0f, 1.0f);

        g.setColour(active ? palette::text : palette::dimText);
        g.setFont(juce::Font(13.0f, juce::Font::bold));
        // The & 7 mask keeps the index within 0..7.
        g.drawText(juce::String(static_cast<int>(i) + 1) + "  " + formNames()[op.form & 7],
                   juce::Rectangle<float>(x + 8.0f, y + 4.0f, juce::jmax(w - 16.0f, 0.0f), 18.0f)
                       .toNearestInt(),
                   juce::Justification::centredLeft, true);

        g.setColour(active ? palette::accent : palette::dimText);
        g.setFont(juce::Font(12.0f, juce::Font::plain));
        // When the operator follows the sequence, the second line shows its 1-based sequence track
        // in place of the frequency.
        const auto second =
            op.fseq ? "Fseq Tr" + juce::String(op.fseqTrack + 1) : operatorFrequencyText(op);
        g.drawText(second,
                   juce::Rectangle<float>(x + 8.0f, y + 24.0f, juce::jmax(w - 16.0f, 0.0f), 16.0f),
                   juce::Justification::centredLeft, true);

        // Two 4-tall bars sit at the card's foot: the voiced level at h - 18 in accent, and the
        // unvoiced level of the same operator at h - 10 in label colour.
        const float fv = meterFill(meters[i]);
        const float fu = meterFill(meters[8 + i]);
        const float barWidth = w - 16.0f;
        g.setColour(palette::background);
        g.fillRect(x + 8.0f, y + h - 18.0f, barWidth, 4.0f);
        g.setColour(palette::accent);
        g.fillRect(x + 8.0f, y + h - 18.0f, barWidth * fv, 4.0f);
        g.setColour(palette::background);
        g.fillRect(x + 8.0f, y + h - 10.0f, barWidth, 4.0f);
        g.setColour(palette::label);
        g.fillRect(x + 8.0f, y + h - 10.0f, barWidth * fu, 4.0f);
    }
}

void PlayPage::resized()
{
    auto area = getLocalBounds().reduced(12);
    // A fixed 360-wide presets column and a 420-wide perform column, 12 apart; the middle gets the
    // rest.
    leftArea = area.removeFromLeft(360);
    area.removeFromLeft(12);
    rightArea = area.removeFromRight(420);
    area.removeFromRight(12);
    middleArea = area;

    auto left = sectionInnerArea(leftArea);
    searchBox.setBounds(left.removeFromTop(28));
    left.removeFromTop(8);
    // Nine category buttons in five columns fill two rows of the 54-unit band.
    layoutGrid(left.removeFromTop(54),
               std::vector<juce::Component*>(categoryButtons.begin(), categoryButtons.end()), 5, 23,
               4);
    left.removeFromTop(6);
    // Previous and Next are 44 wide, Save takes the rest of the bottom row, and the list fills
    // what remains above it.
    auto buttons = left.removeFromBottom(32);
    previousButton.setBounds(buttons.removeFromLeft(44));
    buttons.removeFromLeft(6);
    nextButton.setBounds(buttons.removeFromLeft(44));
    buttons.removeFromLeft(6);
    saveButton.setBounds(buttons);
    left.removeFromBottom(8);
    presetList.setBounds(left);

    auto middle = middleArea;
    auto cards = middle.removeFromBottom(74);
    middle.removeFromBottom(10);
    // The algorithm graph takes 54% of the space above the cards, and the scope takes the rest.
    algoView.setBounds(middle.removeFromTop(middle.getHeight() * 54 / 100));
    middle.removeFromTop(10);
    scope.setBounds(middle);
    // Eight cards with seven 8-unit gaps: a 600-wide band gives (600 - 56) / 8 = 68 per card.
    const int cw = (cards.getWidth() - 56) / 8;
    for (int i = 0; i < 8; ++i)
        cardAreas[static_cast<size_t>(i)] = {cards.getX() + i * (cw + 8), cards.getY(), cw,
                                             cards.getHeight()};

    auto right = sectionInnerArea(rightArea);
    sequenceView->setBounds(right.removeFromTop(240));
    right.removeFromTop(8);
    auto row = right.removeFromTop(44);
    sequenceBox->setBounds(row.removeFromLeft(150));
    row.removeFromLeft(8);
    // The selector loses the top 16 of the 44-unit row, which leaves it 28 tall beside the box.
    row.removeFromTop(16);
    sequenceSelector->setBounds(row);
    right.removeFromTop(12);
    // The knobs fill the remaining area, four per row.
    layoutGrid(right, std::vector<juce::Component*>(knobs.begin(), knobs.end()), 4, 92, 6);
}

} // namespace qarv::zoxt::ui
