#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qarv::zoxt::ui
{

// The one look and feel of the editor: the dark palette on the framework's stock widgets and
// the rounded, flat button shape the tabs and page buttons share.
class LookAndFeelZoxt : public juce::LookAndFeel_V4
{
public:
    LookAndFeelZoxt();

    void drawButtonBackground(juce::Graphics& g, juce::Button& button,
                              const juce::Colour& background, bool highlighted,
                              bool down) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;

    // The fill colour drawButtonBackground uses; kept apart so it can be checked on its own.
    static juce::Colour buttonFill(juce::Colour base, bool toggled, juce::Colour onColour,
                                   bool highlighted, bool down);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LookAndFeelZoxt)
};

} // namespace qarv::zoxt::ui
