#pragma once

#include "EgView.h"
#include "Page.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace qarv::zoxt::ui
{

// The voice-wide settings that belong to no single operator: the pitch envelope, both LFOs, the
// voice filter with its envelope, the Formant and FM knob matrices (five slots each) and the
// carrier level correction of the eight voiced operators. The two envelopes are edited as
// graphs. The field list is built once. Message thread only.
class CommonPage : public Page
{
public:
    // Where each group of the field list ends (exclusive).
    static constexpr int pitchEnd = 3;
    static constexpr int lfo1End = 11;
    static constexpr int lfo2End = 16;
    static constexpr int filterEnd = 27;
    static constexpr int knobsEnd = 67;
    static constexpr int carrierEnd = 75;

    explicit CommonPage(MorvaneProcessor& processor);

    void refresh() override;

    // The fields with indices in [start, end), for the grid layout.
    std::vector<juce::Component*> fieldRange(int start, int end) const;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // For the tests.
    EgView& getPitchEgView() { return pitchEgView; }
    EgView& getFilterEgView() { return filterEgView; }
    juce::Rectangle<int> getKnobsArea() const { return knobsArea; }
    // The names drawn over compact cells, for the tests: text and where it goes.
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> getCellHeaders() const;

private:
    // Lays out one knob matrix (caption, then five slot rows) from the top of r, consuming it.
    void layoutKnobMatrix(juce::Rectangle<int>& r, int first, juce::Rectangle<int>& captionArea,
                          std::array<juce::Rectangle<int>, 5>& slotCells);

    EgView pitchEgView;
    EgView filterEgView;
    juce::Rectangle<int> pitchArea, lfoArea, filterArea, knobsArea;
    juce::Rectangle<int> lfo2CaptionArea, formantCaptionArea, fmCaptionArea, carrierCaptionArea;
    std::array<juce::Rectangle<int>, 5> formantSlotCells;
    std::array<juce::Rectangle<int>, 5> fmSlotCells;
    // Names drawn over compact cells: the matrix columns and the carrier operators.
    struct Header
    {
        juce::String text;
        juce::Rectangle<int> area;
    };
    std::vector<Header> columnHeaders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CommonPage)
};

// A carrier level correction: "0 dB", else minus 1.5 dB a step without the unit ("-1.5").
juce::String carrierCorrectionText(int value, const VoiceData& voice);

} // namespace qarv::zoxt::ui
