#pragma once

#include "EgView.h"
#include "Page.h"
#include "SpectrumView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qarv::zoxt::ui
{

// One operator in full: every field of the selected voiced operator (oscillator and shape, then
// level, scaling and sensitivity) or of the selected unvoiced operator, its spectrum, and its
// amplitude and frequency envelopes. Buttons pick operator 1-8 and the side; Copy and Paste
// carry an operator (both of its records) through a page-local clipboard. The fields are
// rebuilt whenever the operator or the side changes. Message thread only.
class OperatorPage : public Page
{
public:
    explicit OperatorPage(MorvaneProcessor& processor);

    // Shows operator op, clamped to 0..7, on the side already shown.
    void selectOperator(int op) override;
    void refresh() override;

    // Replaces the fields, buttons, spectrum and envelopes for the selected operator and side.
    void rebuild();
    // Copies the selected operator's voiced and unvoiced records.
    void copyOperator();
    // Writes the copied record of the shown side into the selected operator; nothing before a
    // copy.
    void pasteOperator();
    void layoutFields();

    // The side shown; takes effect at the next rebuild.
    void setUnvoiced(bool unvoicedSide) { unvoiced = unvoicedSide; }
    bool isUnvoiced() const { return unvoiced; }
    int getSelectedOperator() const { return selectedOperator; }
    bool hasClip() const { return clipped; }
    int getSplit() const { return split; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    // For the tests.
    juce::TextButton& getOperatorButton(int i) { return *operatorButtons[static_cast<size_t>(i)]; }
    juce::TextButton& getVoicedButton() { return *voicedButton; }
    juce::TextButton& getUnvoicedButton() { return *unvoicedButton; }
    juce::TextButton& getCopyButton() { return *copyButton; }
    juce::TextButton& getPasteButton() { return *pasteButton; }
    SpectrumView& getSpectrum() { return spectrum; }
    EgView& getAmpEgView() { return ampEgView; }
    EgView& getFreqEgView() { return freqEgView; }
    juce::Rectangle<int> getFieldArea() const { return fieldArea; }
    juce::Rectangle<int> getOscillatorCaptionArea() const { return oscillatorCaptionArea; }
    juce::Rectangle<int> getLevelCaptionArea() const { return levelCaptionArea; }

private:
    void layoutGroup(size_t first, size_t end, int x, int top, int cellWidth);

    SpectrumView spectrum;
    EgView ampEgView;
    EgView freqEgView;
    std::vector<juce::TextButton*> operatorButtons;
    juce::TextButton* voicedButton = nullptr;
    juce::TextButton* unvoicedButton = nullptr;
    juce::TextButton* copyButton = nullptr;
    juce::TextButton* pasteButton = nullptr;
    int selectedOperator = 0;
    bool unvoiced = false;
    bool clipped = false;
    VoicedOp voicedClip;
    UnvoicedOp unvoicedClip;
    juce::Rectangle<int> fieldArea;
    juce::Rectangle<int> oscillatorCaptionArea, levelCaptionArea;
    int split = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OperatorPage)
};

} // namespace qarv::zoxt::ui
