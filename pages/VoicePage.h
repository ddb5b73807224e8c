#pragma once

#include "AlgoView.h"
#include "Page.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace qarv::zoxt::ui
{

// The voice as a whole at a glance: its name, algorithm, feedback, note shift and category, the
// algorithm graph, and two compact tables with the most used settings of all eight voiced and
// all eight unvoiced operators, one row per operator. A click on an operator number opens that
// operator on the Operator page. Every number is a voice field, so each edit is heard at once.
// Message thread only.
class VoicePage : public Page
{
public:
    static constexpr int numVoiceFields = 4;
    static constexpr int numVoicedColumns = 11;
    static constexpr int numUnvoicedColumns = 9;
    static constexpr int maxNameLength = 10;

    explicit VoicePage(MorvaneProcessor& processor);
    ~VoicePage() override;

    // Set by the editor: open operator op (0..7) of the voiced or unvoiced side.
    std::function<void(int op, bool unvoiced)> onOpenOperator;

    void refresh() override;
    void selectOperator(int op) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // Opens the algorithm picker in a call-out box beside the choose button.
    void pick();
    // What a pick in the picker does: sets and publishes the algorithm, flashes it, and closes
    // the box when it is still open.
    void applyPickedAlgorithm(int algorithm);

    void paint(juce::Graphics& g) override;
    void resized() override;

    // For the tests.
    AlgoView& getAlgoView() { return algoView; }
    juce::TextEditor& getNameEditor() { return nameEditor; }
    juce::TextButton& getChooseButton() { return chooseButton; }
    juce::CallOutBox* getPickerBox() const { return pickerBox.getComponent(); }
    int getVoicedStart() const { return voicedStart; }
    int getUnvoicedStart() const { return unvoicedStart; }
    juce::Rectangle<int> getVoicedNumberCell(int i) const
    {
        return voicedCells[static_cast<size_t>(i)];
    }
    juce::Rectangle<int> getUnvoicedNumberCell(int i) const
    {
        return unvoicedCells[static_cast<size_t>(i)];
    }

    static const char* const voicedHeaders[numVoicedColumns];
    static const char* const unvoicedHeaders[numUnvoicedColumns];

private:
    void writeName();
    // Lays out one operator table inside its section: headers, number cells and field cells.
    void layoutTable(juce::Rectangle<int> section, int firstField, int columns, int columnMargin,
                     int& headerY, juce::Rectangle<int>* columnAreas,
                     std::array<juce::Rectangle<int>, 8>& numberCells);

    AlgoView algoView;
    juce::TextButton chooseButton{"Choose algorithm..."};
    juce::TextEditor nameEditor;
    int voicedStart = 0;
    int unvoicedStart = 0;
    int voicedHeaderY = 0;
    int unvoicedHeaderY = 0;
    juce::Rectangle<int> voiceArea, voicedArea, unvoicedArea;
    std::array<juce::Rectangle<int>, numVoicedColumns> voicedColumns;
    std::array<juce::Rectangle<int>, numUnvoicedColumns> unvoicedColumns;
    std::array<juce::Rectangle<int>, 8> voicedCells;
    std::array<juce::Rectangle<int>, 8> unvoicedCells;
    // The picker's box while it is open; it goes with the page.
    juce::Component::SafePointer<juce::CallOutBox> pickerBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VoicePage)
};

} // namespace qarv::zoxt::ui
