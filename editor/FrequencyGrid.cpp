/*
 * Draws the frequency grid that the spectrum views share. For each of seven fixed frequencies, the
 * caller's xOf gives an x position. A 1 px vertical line then spans the plot height at that x, and
 * a label is centred just below the plot's bottom edge.
 */
#include "FrequencyGrid.h"
#include "Palette.h"

namespace qarv::zoxt::ui
{

void drawFrequencyGrid(juce::Graphics& g, const std::function<float(float)>& xOf, float top,
                       float height, juce::uint8 lineAlpha, juce::uint8 labelAlpha)
{
    static constexpr int marks[] = {100, 200, 500, 1000, 2000, 5000, 10000};
    // Labels sit in a 28 x 12 box centred under their line.
    constexpr float labelWidth = 28.0f, labelHeight = 12.0f;
    g.setFont(juce::Font(9.5f));
    for (const int hz : marks)
    {
        const float x = xOf(static_cast<float>(hz));
        // A plot of zero height still gets its labels, but no lines.
        if (height > 0.0f)
        {
            g.setColour(palette::lcdInk.withAlpha(lineAlpha));
            // The x is truncated to a whole pixel so each line lands on one pixel column.
            g.fillRect(static_cast<float>(static_cast<int>(x)), top, 1.0f, height);
        }
        // Labels from 1000 Hz up are written in whole kHz: 2000 becomes "2k" and 10000 becomes
        // "10k".
        const juce::String label = hz < 1000 ? juce::String(hz) : juce::String(hz / 1000) + "k";
        g.setColour(palette::lcdInk.withAlpha(labelAlpha));
        g.drawText(label,
                   juce::Rectangle<float>(x - labelWidth * 0.5f, top + height + 1.0f, labelWidth,
                                          labelHeight),
                   juce::Justification::centred, false);
    }
}

} // namespace qarv::zoxt::ui
