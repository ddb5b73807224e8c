#pragma once

#include "Page.h"

#include <vector>

namespace qarv::zoxt::ui
{

// The part's performance settings: its levels, envelope, filter, LFO and pitch envelope
// offsets, voice mode and controllers, as host-parameter knobs and boxes in six cards over
// three columns. The controls follow their parameters by themselves. Message thread only.
class PerformPage : public Page
{
public:
    struct PerformSection
    {
        juce::String title;
        std::vector<juce::Component*> items;
        juce::Rectangle<int> area;
    };

    explicit PerformPage(MorvaneProcessor& processor);

    void paint(juce::Graphics& g) override;
    void resized() override;

    const std::vector<PerformSection>& getSections() const { return sections; }

private:
    void layoutSection(PerformSection& section, juce::Rectangle<int> area);

    std::vector<PerformSection> sections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PerformPage)
};

} // namespace qarv::zoxt::ui
