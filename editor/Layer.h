#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qarv::zoxt::ui
{

// A paint-only child: it lets every click through to what lies beneath it, and a cached layer
// keeps its picture until it is repainted, so static parts of a view cost nothing per frame.
struct Layer : juce::Component
{
    explicit Layer(bool cached = false);

    void paint(juce::Graphics& g) override;

    std::function<void(juce::Graphics&)> painter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Layer)
};

} // namespace qarv::zoxt::ui
