#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qarv::zoxt::ui
{

// All 88 algorithms in small form, 11 to a row; a click picks one. Shown in a call-out box.
class AlgoPicker : public juce::Component
{
public:
    static constexpr int cellWidth = 86;
    static constexpr int cellHeight = 70;
    static constexpr int columns = 11;

    explicit AlgoPicker(int currentAlgorithm);

    // Called with the picked algorithm 0..87.
    std::function<void(int)> onPick;

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // The algorithm whose cell holds position, or -1.
    static int cellAt(juce::Point<float> position);
    int getHover() const { return hover; }

private:
    int current;
    int hover = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AlgoPicker)
};

} // namespace qarv::zoxt::ui
