#pragma once

#include "AlgoView.h"
#include "Page.h"
#include "ScopeView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace qarv::zoxt::ui
{

class FseqView;
class ParamBox;
class ParamKnob;

// The first page: browse, load and save presets (search, category filter, the program list,
// previous and next), watch the voice (live algorithm, output spectrum, one card with level
// meters per voiced operator) and reach the controls a player changes most (the sequence, its
// on/off switch and eight part knobs). The page is the model of its own preset list. Message
// thread only.
class PlayPage : public Page, public juce::ListBoxModel, private juce::Timer
{
public:
    static constexpr int numCategories = 9;
    static constexpr int numKnobs = 8;

    explicit PlayPage(MorvaneProcessor& processor);
    ~PlayPage() override;

    void refresh() override;

    // Rebuilds the visible rows from the search text and the category, and marks the current
    // program's row.
    void filter();
    // Loads the previous (-1) or next (+1) visible program, wrapping at both ends.
    void step(int delta);
    // Opens the save dialog.
    void save();
    // The save dialog's answer: asks before an existing preset file is replaced, then saves.
    void saveAs(const juce::String& name);
    // Writes the current sound as a user preset; a failure shows in the status line and leaves
    // the current program, name and edited mark alone. The list is filtered again either way.
    bool writePreset(const juce::String& name);
    // The sequence selector's change action.
    void chooseSequence();

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height,
                          bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // One meter step, as the timer runs it.
    void tick();

    // For the tests and the editor.
    const std::vector<int>& getVisibleRows() const { return visible; }
    const juce::String& getCategory() const { return category; }
    juce::TextEditor& getSearchBox() { return searchBox; }
    juce::ListBox& getPresetList() { return presetList; }
    juce::TextButton& getCategoryButton(int i) { return *categoryButtons[static_cast<size_t>(i)]; }
    juce::TextButton& getSaveButton() { return saveButton; }
    juce::TextButton& getPreviousButton() { return previousButton; }
    juce::TextButton& getNextButton() { return nextButton; }
    juce::ComboBox& getSequenceSelector() { return *sequenceSelector; }
    ParamBox& getSequenceBox() { return *sequenceBox; }
    ParamKnob& getKnob(int i) { return *knobs[static_cast<size_t>(i)]; }
    FseqView& getSequenceView() { return *sequenceView; }
    AlgoView& getAlgoView() { return algoView; }
    ScopeView& getScope() { return scope; }
    juce::Rectangle<int> getCardArea(int i) const { return cardAreas[static_cast<size_t>(i)]; }
    float getMeter(int k) const { return meters[static_cast<size_t>(k)]; }
    // The dialog box while it is open, else null.
    juce::AlertWindow* getOpenDialog() const { return dialog.getComponent(); }

    // The category texts of the filter buttons, in button order.
    static const char* const categoryTexts[numCategories];

private:
    void timerCallback() override { tick(); }
    void showDialog(std::unique_ptr<juce::AlertWindow> window,
                    std::function<void(PlayPage&, juce::AlertWindow&, int)> onResult);

    AlgoView algoView;
    ScopeView scope;
    juce::ListBox presetList;
    juce::TextEditor searchBox;
    juce::TextButton saveButton{"Save as..."};
    juce::TextButton previousButton{"<"};
    juce::TextButton nextButton{">"};
    std::vector<juce::TextButton*> categoryButtons;
    std::vector<ParamKnob*> knobs;
    FseqView* sequenceView = nullptr;
    ParamBox* sequenceBox = nullptr;
    juce::ComboBox* sequenceSelector = nullptr;
    juce::Rectangle<int> leftArea, middleArea, rightArea;
    std::array<juce::Rectangle<int>, 8> cardAreas;
    std::array<float, 16> meters{};
    juce::String category = "All";
    std::vector<int> visible;
    // The save dialog or the replace question while one is open; closed with the page.
    juce::Component::SafePointer<juce::AlertWindow> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PlayPage)
};

} // namespace qarv::zoxt::ui
