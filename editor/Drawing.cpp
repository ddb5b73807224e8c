/*
 * Shared painting helpers: the LCD panel background, text in the 5 x 7 dot font taken from
 * dotMatrixGlyph, and rounded cards. drawCard returns its content area through cardContentArea, so
 * a layout can ask for the same area without drawing.
 */
#include "Drawing.h"
#include "DotMatrixFont.h"
#include "Palette.h"

namespace qarv::zoxt::ui
{

void drawLcdPanel(juce::Graphics& g, juce::Rectangle<float> area, float inset)
{
    g.setColour(palette::lcdBody);
    g.fillRoundedRectangle(area, 4.0f);

    // The inset is capped at half of each side, so a small area never yields a negative size.
    auto inner = area.reduced(juce::jmin(inset, area.getWidth() * 0.5f),
                              juce::jmin(inset, area.getHeight() * 0.5f));
    // The final true makes the gradient radial, from the centre out to the top-left corner, so it
    // reaches the edge colour at the corners.
    g.setGradientFill(juce::ColourGradient(palette::lcdGlowCentre, inner.getCentre(),
                                           palette::lcdGlowEdge, inner.getTopLeft(), true));
    g.fillRoundedRectangle(inner, 2.0f);

    // Pulled in half a pixel so the 1-pixel dark outline lies on whole pixels inside the glow.
    const auto edge = inner.reduced(juce::jmin(0.5f, inner.getWidth() * 0.5f),
                                    juce::jmin(0.5f, inner.getHeight() * 0.5f));
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(46)));
    g.drawRoundedRectangle(edge, 2.0f, 1.0f);
}

void drawDotMatrixText(juce::Graphics& g, const juce::String& text, float x, float y, float pitch,
                       juce::Colour colour, bool showOffDots, int maxChars)
{
    // The dot is a little smaller than its pitch so neighbouring dots stay apart.
    const float dot = 0.84f * pitch;
    const auto offColour = colour.withAlpha(static_cast<juce::uint8>(18));
    auto chars = text.getCharPointer();
    // Stops at maxChars or at the end of the text, whichever comes first; getAndAdvance reads one
    // whole code point at a time.
    for (int i = 0; i < maxChars && !chars.isEmpty(); ++i)
    {
        const auto& glyph = dotMatrixGlyph(chars.getAndAdvance());
        for (int column = 0; column < 5; ++column)
        {
            for (int row = 0; row < 7; ++row)
            {
                const bool lit = (glyph[static_cast<size_t>(column)] >> row) & 1;
                if (!lit && !showOffDots)
                    continue;
                g.setColour(lit ? colour : offColour);
                // Cells sit 6 pitches apart, five dot columns and one gap. Example: pitch 2,
                // character 2, column 3 lands at x + 30.
                g.fillRect(x + static_cast<float>(6 * i + column) * pitch,
                           y + static_cast<float>(row) * pitch, dot, dot);
            }
        }
    }
}

juce::Rectangle<int> cardContentArea(juce::Rectangle<int> area, bool titled)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (titled)
        return {x + 10, y + 34, juce::jmax(w - 20, 0), juce::jmax(juce::jmax(h - 28, 0) - 12, 0)};
    return {x + 10, y + 10, juce::jmax(w - 20, 0), juce::jmax(h - 20, 0)};
}

juce::Rectangle<int> drawCard(juce::Graphics& g, juce::Rectangle<int> area,
                              const juce::String& title)
{
    const auto box = area.toFloat();
    g.setColour(palette::card);
    g.fillRoundedRectangle(box, 6.0f);
    g.setColour(palette::rule);
    // The outline is inset half a pixel and shrunk by one so the 1-pixel stroke falls inside the
    // card; jmax keeps it non-negative.
    g.drawRoundedRectangle(box.getX() + 0.5f, box.getY() + 0.5f,
                           juce::jmax(box.getWidth() - 1.0f, 0.0f),
                           juce::jmax(box.getHeight() - 1.0f, 0.0f), 6.0f, 1.0f);
    if (title.isEmpty())
        return cardContentArea(area, false);

    g.setColour(palette::label);
    g.setFont(juce::Font(12.5f, juce::Font::bold));
    // The final true ends a title too long for its row with an ellipsis.
    g.drawText(title, area.getX() + 12, area.getY() + 6, area.getWidth() - 24, 18,
               juce::Justification::centredLeft, true);
    return cardContentArea(area, true);
}

} // namespace qarv::zoxt::ui
