/*
 * Tests the dot-matrix text painter, the card and LCD panel painters and the look-and-feel by
 * rendering into ARGB images and sampling single pixels. A glyph is five column bytes, and bit n
 * of a column lights row n of that column. DotPicture draws text at 4 pixels per dot in cells 6
 * dots wide, so the pixel for any cell, column and row can be computed. The card test checks the
 * content rectangle drawCard returns, and the look-and-feel tests compare colours looked up by id
 * and button fonts against fixed values.
 */
#include "DotMatrixFont.h"
#include "Drawing.h"
#include "EditorTestSupport.h"
#include "LookAndFeelZoxt.h"
#include "Palette.h"

#include <gtest/gtest.h>

#include <set>

using namespace qarv::zoxt::ui;

TEST(DotMatrixFont, GlyphRowsMatchTheCharacterRom)
{
    // Each entry pairs a character with the five column bytes expected for it, compared as a
    // whole.
    const std::pair<char, DotGlyph> rows[] = {
        {' ', {0x00, 0x00, 0x00, 0x00, 0x00}}, {'-', {0x08, 0x08, 0x08, 0x08, 0x08}},
        {'0', {0x3e, 0x51, 0x49, 0x45, 0x3e}}, {'?', {0x02, 0x01, 0x51, 0x09, 0x06}},
        {'A', {0x7e, 0x11, 0x11, 0x11, 0x7e}}, {'P', {0x7f, 0x09, 0x09, 0x09, 0x06}},
        {'a', {0x20, 0x54, 0x54, 0x54, 0x78}}, {'#', {0x14, 0x7f, 0x14, 0x7f, 0x14}},
    };
    for (const auto& [c, glyph] : rows)
        EXPECT_EQ(dotMatrixGlyph(static_cast<juce::juce_wchar>(c)), glyph) << "character " << c;
}

TEST(DotMatrixFont, EveryPrintableCharacterHasItsOwnSevenRowGlyph)
{
    std::set<DotGlyph> seen;
    // Codes 33 to 126 are the 94 printable ASCII characters other than space, so a set of 94
    // distinct glyphs shows that no two share one.
    for (juce::juce_wchar c = 33; c <= 126; ++c)
    {
        const auto& glyph = dotMatrixGlyph(c);
        bool anyDot = false;
        for (auto column : glyph)
        {
            EXPECT_EQ(column & 0x80, 0) << "bit 7 is never drawn, character " << int(c);
            anyDot = anyDot || column != 0;
        }
        EXPECT_TRUE(anyDot) << "character " << int(c);
        seen.insert(glyph);
    }
    EXPECT_EQ(seen.size(), 94u) << "two printable characters share a glyph";
    // Outside that range, a tab maps to the space glyph, while a non-ASCII character and DEL (127)
    // fall back to the '?' glyph.
    EXPECT_EQ(dotMatrixGlyph('\t'), dotMatrixGlyph(' '));
    EXPECT_EQ(dotMatrixGlyph(0xe9), dotMatrixGlyph('?')); // e acute
    EXPECT_EQ(dotMatrixGlyph(127), dotMatrixGlyph('?'));
}

namespace
{
// Renders text at pitch 4 on black and tells whether the dot (cell, column, row) is lit.
struct DotPicture
{
    // The image is 32 cells of 6 dots wide and 7 dots high, so more characters fit than the 24 the
    // tests allow; maxChars is what stops the drawing.
    explicit DotPicture(const juce::String& text, int maxChars, bool offDots = false)
        : image(juce::Image::ARGB, 6 * 4 * 32, 7 * 4, true)
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        drawDotMatrixText(g, text, 0.0f, 0.0f, 4.0f, juce::Colours::white, offDots, maxChars);
    }

    juce::uint8 brightness(int cell, int column, int row) const
    {
        // Reads one pixel inside the dot's 4x4 square, so antialiased edges do not matter. For
        // example, cell 1, column 2, row 3 reads x = (6 + 2) * 4 + 1 = 33 and y = 3 * 4 + 1 = 13.
        // Green is enough because the text is white on black.
        return image.getPixelAt((6 * cell + column) * 4 + 1, row * 4 + 1).getGreen();
    }

    juce::Image image;
};
} // namespace

TEST(DotMatrixText, DrawsTheGlyphDotsColumnByColumn)
{
    const DotPicture picture("P#", 24);
    for (int cell = 0; cell < 2; ++cell)
    {
        const auto& glyph = dotMatrixGlyph(cell == 0 ? 'P' : '#');
        for (int column = 0; column < 5; ++column)
            for (int row = 0; row < 7; ++row)
            {
                // Bit `row` of the column byte says whether that dot should be lit; a brightness
                // above 200 counts as lit.
                const bool lit = (glyph[static_cast<size_t>(column)] >> row) & 1;
                EXPECT_EQ(picture.brightness(cell, column, row) > 200, lit)
                    << "cell " << cell << " column " << column << " row " << row;
            }
        // The gap column between characters stays dark.
        EXPECT_EQ(picture.brightness(cell, 5, 3), 0);
    }
}

TEST(DotMatrixText, StopsAtMaxCharsAndShowsUnlitDotsFaintly)
{
    // Thirty characters with a cap of 24: cell 23 is the last one drawn.
    const DotPicture cut(juce::String::repeatedString("8", 30), 24);
    EXPECT_GT(cut.brightness(23, 0, 1), 200);
    EXPECT_EQ(cut.brightness(24, 0, 1), 0) << "the 25th character must not be drawn";

    const DotPicture shortText("888", 24);
    EXPECT_GT(shortText.brightness(2, 0, 1), 200);
    EXPECT_EQ(shortText.brightness(3, 0, 1), 0);

    // With offDots set, even spaces paint their unlit dots dimly, so cell 0 shows a faint dot
    // rather than black.
    const DotPicture faint("  ", 24, true);
    const auto off = faint.brightness(0, 0, 0);
    EXPECT_GT(off, 5);  // alpha 18 of white on black
    EXPECT_LT(off, 30);
}

TEST(DrawCard, ContentAreaLeavesRoomForTheTitle)
{
    struct Case
    {
        juce::Rectangle<int> area;
        const char* title;
        juce::Rectangle<int> content;
    };
    // With a title, content is inset 10 on the left, right and bottom and 34 at the top, e.g.
    // 300x200 gives {10, 34, 280, 160}. Without a title the inset is 10 on every side. An area too
    // small for the insets yields a zero width or height, as in {20, 30, 200, 30} giving y 64 and
    // height 0.
    const Case cases[] = {
        {{0, 0, 300, 200}, "Title", {10, 34, 280, 160}},
        {{20, 30, 200, 30}, "Title", {30, 64, 180, 0}},
        {{0, 0, 300, 200}, "", {10, 10, 280, 180}},
        {{5, 5, 10, 10}, "", {15, 15, 0, 0}},
    };
    juce::Image image(juce::Image::ARGB, 400, 300, true);
    juce::Graphics g(image);
    for (const auto& c : cases)
        EXPECT_EQ(drawCard(g, c.area, c.title), c.content) << c.area.toString();
}

TEST(DrawCard, FillsWithTheCardColourInsideTheOutline)
{
    juce::Image image(juce::Image::ARGB, 200, 100, true);
    juce::Graphics g(image);
    drawCard(g, {0, 0, 200, 100}, {});
    // Pixel (100, 60) lies inside the card, and row 0 is the outline.
    EXPECT_EQ(editortest::argbAt(image, 100, 60), palette::card.getARGB());
    EXPECT_EQ(editortest::argbAt(image, 100, 0), palette::rule.getARGB());
}

TEST(DrawLcdPanel, GlowsInsideADarkBody)
{
    juce::Image image(juce::Image::ARGB, 200, 100, true);
    juce::Graphics g(image);
    drawLcdPanel(g, {0.0f, 0.0f, 200.0f, 100.0f}, 10.0f);
    // Near the top edge the body colour shows through; the centre is checked per channel within 3
    // of the glow colour.
    EXPECT_EQ(editortest::argbAt(image, 100, 5), palette::lcdBody.getARGB());
    const auto centre = image.getPixelAt(100, 50);
    EXPECT_NEAR(centre.getRed(), palette::lcdGlowCentre.getRed(), 3);
    EXPECT_NEAR(centre.getGreen(), palette::lcdGlowCentre.getGreen(), 3);
}

TEST(LookAndFeelZoxt, UsesThePaletteForTheStockWidgets)
{
    LookAndFeelZoxt lf;
    // Each pair is a colour id and the ARGB value findColour must return for it; the id is printed
    // in hex on failure.
    const std::pair<int, juce::uint32> colours[] = {
        {0x1000700, 0xff212b36}, {0x1000600, 0xffdbe3ea}, {0x1000900, 0xff3a5fd0},
        {0x1000800, 0xffffffff}, {0x1000601, 0xff8d9cab}, {0x1000100, 0xff212b36},
        {0x1000101, 0xff3a5fd0}, {0x1000102, 0xffdbe3ea}, {0x1000103, 0xffffffff},
        {0x1000b00, 0xff212b36}, {0x1000c00, 0xff2e3b49}, {0x1000a00, 0xffdbe3ea},
        {0x1000e00, 0xff8d9cab}, {0x1000200, 0xff0d1116}, {0x1000205, 0xff2e3b49},
        {0x1000206, 0xff3a5fd0}, {0x1000201, 0xffdbe3ea}, {0x1002800, 0x00000000},
        {0x1000400, 0xff2e3b49}, {0x1001b00, 0xff212b36}, {0x1001c00, 0xffdbe3ea},
        {0x1001c10, 0xff2e3b49}, {0x1001800, 0xff19212a}, {0x1001810, 0xffdbe3ea},
        {0x1001820, 0xff2e3b49},
    };
    for (const auto& [id, argb] : colours)
        EXPECT_EQ(lf.findColour(id).getARGB(), argb) << std::hex << id;

    juce::TextButton button;
    // For these two buttons the font height is half the button height: 28 gives 14 and 20 gives
    // 10.
    EXPECT_FLOAT_EQ(lf.getTextButtonFont(button, 28).getHeight(), 14.0f);
    EXPECT_FLOAT_EQ(lf.getTextButtonFont(button, 20).getHeight(), 10.0f);
    EXPECT_TRUE(lf.getTextButtonFont(button, 20).isBold());
    EXPECT_FLOAT_EQ(lf.getPopupMenuFont().getHeight(), 14.0f);
}

TEST(LookAndFeelZoxt, ToggledButtonsTakeTheHighlight)
{
    LookAndFeelZoxt lf;
    juce::TextButton tab("Play");
    tab.setLookAndFeel(&lf);
    tab.setSize(104, 28);
    tab.setToggleState(true, juce::dontSendNotification);
    const auto picture = tab.createComponentSnapshot(tab.getLocalBounds(), true, 1.0f);
    // Pixel (8, 14) is near the left edge at mid-height of the 104x28 button.
    EXPECT_EQ(editortest::argbAt(picture, 8, 14), palette::highlight.getARGB());
    tab.setLookAndFeel(nullptr);

    EXPECT_EQ(LookAndFeelZoxt::buttonFill(palette::control, false, palette::highlight, false, true),
              palette::control.darker(0.15f));
    EXPECT_EQ(LookAndFeelZoxt::buttonFill(palette::control, true, palette::highlight, true, false),
              palette::highlight.brighter(0.08f));
}
