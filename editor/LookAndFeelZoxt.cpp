/*
 * Maps the palette onto the stock colour ids of popup menus, text buttons, combo boxes, text
 * editors, list boxes, scroll bars, tooltips and alert windows. Buttons are drawn as flat rounded
 * boxes. drawButtonBackground takes its fill from buttonFill and adds a one-pixel outline. The
 * font overrides fix the sizes of button, menu and combo text.
 */
#include "LookAndFeelZoxt.h"
#include "Palette.h"

namespace qarv::zoxt::ui
{

LookAndFeelZoxt::LookAndFeelZoxt()
{
    using juce::Colour;
    setColour(juce::PopupMenu::backgroundColourId, palette::control);
    setColour(juce::PopupMenu::textColourId, palette::text);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, palette::highlight);
    setColour(juce::PopupMenu::highlightedTextColourId, palette::textOnHighlight);
    setColour(juce::PopupMenu::headerTextColourId, palette::label);
    setColour(juce::TextButton::buttonColourId, palette::control);
    setColour(juce::TextButton::buttonOnColourId, palette::highlight);
    setColour(juce::TextButton::textColourOffId, palette::text);
    setColour(juce::TextButton::textColourOnId, palette::textOnHighlight);
    setColour(juce::ComboBox::backgroundColourId, palette::control);
    setColour(juce::ComboBox::outlineColourId, palette::rule);
    setColour(juce::ComboBox::textColourId, palette::text);
    setColour(juce::ComboBox::arrowColourId, palette::label);
    setColour(juce::TextEditor::backgroundColourId, palette::fieldBox);
    setColour(juce::TextEditor::outlineColourId, palette::rule);
    setColour(juce::TextEditor::focusedOutlineColourId, palette::highlight);
    setColour(juce::TextEditor::textColourId, palette::text);
    // List boxes get no fill of their own, so whatever lies behind them shows through.
    setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::ScrollBar::thumbColourId, palette::rule);
    setColour(juce::TooltipWindow::backgroundColourId, palette::control);
    setColour(juce::TooltipWindow::textColourId, palette::text);
    setColour(juce::TooltipWindow::outlineColourId, palette::rule);
    setColour(juce::AlertWindow::backgroundColourId, palette::card);
    setColour(juce::AlertWindow::textColourId, palette::text);
    setColour(juce::AlertWindow::outlineColourId, palette::rule);
}

juce::Colour LookAndFeelZoxt::buttonFill(juce::Colour base, bool toggled, juce::Colour onColour,
                                         bool highlighted, bool down)
{
    // A toggled button starts from its on colour. Hover then brightens it and pressing darkens it,
    // and both apply when the mouse is down over a hovered button.
    auto fill = toggled ? onColour : base;
    if (highlighted)
        fill = fill.brighter(0.08f);
    if (down)
        fill = fill.darker(0.15f);
    return fill;
}

void LookAndFeelZoxt::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                           const juce::Colour& background, bool highlighted,
                                           bool down)
{
    const bool toggled = button.getToggleState();
    // The on colour is looked up on the button itself, so a button that sets its own
    // buttonOnColourId keeps it; the colour set in the constructor is the fallback.
    const auto fill = buttonFill(background, toggled,
                                 button.findColour(juce::TextButton::buttonOnColourId),
                                 highlighted, down);
    // The box is inset by half a pixel and shrunk by one so the one-pixel outline falls on pixel
    // centres inside the button. Sizes below one pixel clamp to 0.
    const juce::Rectangle<float> box(0.5f, 0.5f,
                                     juce::jmax(static_cast<float>(button.getWidth()) - 1.0f, 0.0f),
                                     juce::jmax(static_cast<float>(button.getHeight()) - 1.0f, 0.0f));
    constexpr float corner = 5.0f;
    g.setColour(fill);
    g.fillRoundedRectangle(box, corner);
    // A toggled button is outlined in a lighter shade of its own fill so it reads as lit; other
    // buttons get the plain rule colour.
    g.setColour(toggled ? fill.brighter(0.25f) : palette::rule);
    g.drawRoundedRectangle(box, corner, 1.0f);
}

// Example: a 20-pixel button gets a 10-point font, and any button 28 pixels or taller gets 14.
juce::Font LookAndFeelZoxt::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // Half the button height reads well on small buttons; 14 caps the tabs.
    return juce::Font(juce::jmin(static_cast<float>(buttonHeight) * 0.5f, 14.0f),
                      juce::Font::bold);
}

juce::Font LookAndFeelZoxt::getPopupMenuFont()
{
    return juce::Font(14.0f, juce::Font::plain);
}

juce::Font LookAndFeelZoxt::getComboBoxFont(juce::ComboBox&)
{
    return juce::Font(13.5f, juce::Font::plain);
}

} // namespace qarv::zoxt::ui
