#include "ManualPage.h"

#include <gtest/gtest.h>

#include <map>

using namespace qarv::manual;

namespace
{
// Colours chosen to be told apart in a rendered page.
const Theme testTheme{juce::Colour(0xff000000), juce::Colour(0xff202020), juce::Colour(0xffffffff),
                      juce::Colour(0xff808080), juce::Colour(0xff00ff00), juce::Colour(0xffff0000)};

juce::Image solid(int w, int h)
{
    juce::Image image(juce::Image::RGB, w, h, true);
    image.clear(image.getBounds(), juce::Colours::blue);
    return image;
}

struct PageFixture : ::testing::Test
{
    std::map<juce::String, juce::Image> pictures{{"wide.jpg", solid(1600, 900)},
                                                 {"narrow.jpg", solid(400, 300)}};
    int loads = 0;
    Page page{testTheme, [this](const juce::String& name) {
                  ++loads;
                  const auto found = pictures.find(name);
                  return found != pictures.end() ? found->second : juce::Image();
              }};

    void show(const juce::String& markdown, int width)
    {
        page.blocks = parseMarkdown(markdown);
        page.layout(width);
    }

    juce::Image render()
    {
        juce::Image image(juce::Image::RGB, page.getWidth(), page.getHeight(), true);
        juce::Graphics g(image);
        page.paint(g);
        return image;
    }
};

// Rows of the image in which some pixel has exactly this colour.
std::vector<int> rowsWith(const juce::Image& image, juce::Colour colour)
{
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getARGB() == colour.getARGB())
            {
                rows.push_back(y);
                break;
            }
    return rows;
}
} // namespace

TEST_F(PageFixture, ColumnIsAtMost760AndLeavesTheMargins)
{
    const std::vector<std::pair<int, float>> cases = {{872, 760.0f}, {2000, 760.0f}, {500, 428.0f}, {100, 28.0f}};
    for (const auto& [width, column] : cases)
        EXPECT_FLOAT_EQ(Page::columnWidth(width), column) << width;
}

TEST_F(PageFixture, ContentHeightAddsTheGapsAndMargins)
{
    show("One paragraph of text that fits a line.", 900);
    const float h = page.blockHeight(page.blocks[0], 760.0f);
    EXPECT_GT(h, 10.0f);
    EXPECT_EQ(page.contentHeight, static_cast<int>(36.0f + h + 16.0f) + 36);
    EXPECT_EQ(page.getHeight(), page.contentHeight);
    EXPECT_EQ(page.getWidth(), 900);
    ASSERT_EQ(page.blockY.size(), 1u);
    EXPECT_FLOAT_EQ(page.blockY[0], 36.0f);

    // Each kind of block is followed by its own gap.
    show("# T\n## C\n### S\n- b\n1. n\npara\n> q\n| a |\n![x](img/narrow.jpg)", 900);
    const float gaps[] = {18, 12, 6, 6, 6, 16, 16, 16, 16};
    for (size_t i = 0; i + 1 < page.blocks.size(); ++i)
        EXPECT_FLOAT_EQ(page.blockY[i + 1] - page.blockY[i],
                        page.blockHeight(page.blocks[i], 760.0f) + gaps[i])
            << i;

    // A page of no width is left as it was.
    const int before = page.contentHeight;
    EXPECT_EQ(page.layout(0), 0);
    EXPECT_EQ(page.contentHeight, before);
}

TEST_F(PageFixture, PicturesAreNeverEnlargedAndMissingOnesTakeNoRoom)
{
    show("![Wide](img/wide.jpg)\n![Narrow](img/narrow.jpg)\n![Gone](img/gone.jpg)\n![No target\nend", 900);
    const auto caption = Page::captionLayout("Wide", testTheme.textDim, 760.0f).getHeight();
    EXPECT_FLOAT_EQ(page.blockHeight(page.blocks[0], 760.0f), 427.5f + 10.0f + caption);
    EXPECT_FLOAT_EQ(page.blockHeight(page.blocks[1], 760.0f), 300.0f + 10.0f + caption);
    EXPECT_FLOAT_EQ(page.blockHeight(page.blocks[2], 760.0f), 0.0f);
    EXPECT_FLOAT_EQ(page.blockHeight(page.blocks[3], 760.0f), 0.0f);
    // Only the gap of a missing picture remains.
    EXPECT_FLOAT_EQ(page.blockY[3] - page.blockY[2], 16.0f);

    // The wide picture fills the column, the narrow one keeps its 400 px.
    const auto image = render();
    const auto blue = juce::Colours::blue.getARGB();
    const int wideRow = static_cast<int>(page.blockY[0]) + 100;
    const int narrowRow = static_cast<int>(page.blockY[1]) + 100;
    EXPECT_EQ(image.getPixelAt(36 + 750, wideRow).getARGB(), blue);
    EXPECT_EQ(image.getPixelAt(36 + 390, narrowRow).getARGB(), blue);
    EXPECT_NE(image.getPixelAt(36 + 420, narrowRow).getARGB(), blue);

    // A picture right after a table, whose row lines are drawn half transparent, is still
    // drawn at full strength.
    page.theme.rule = juce::Colour(0x22ffffff);
    show("| a | b |\n| c | d |\n![Narrow](img/narrow.jpg)", 900);
    EXPECT_EQ(render().getPixelAt(100, static_cast<int>(page.blockY[1]) + 100).getARGB(), blue);
}

TEST_F(PageFixture, TableColumnsShareTheWidthByLongestCell)
{
    const juce::String longCell = juce::String::repeatedString("x", 90);
    show("| abcde | " + longCell + " |\n| a | b |", 900);
    const auto widths = Page::columnWidths(page.blocks[0], 760.0f);
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_FLOAT_EQ(widths[0], 760.0f * 5.0f / 65.0f);
    EXPECT_FLOAT_EQ(widths[1], 760.0f * 60.0f / 65.0f);

    // A short row leaves its last columns empty; empty columns count as one character.
    show("| a | b | c |\n| only |\n| | |", 900);
    const auto three = Page::columnWidths(page.blocks[0], 300.0f);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_FLOAT_EQ(three[0], 300.0f * 4.0f / 6.0f);
    EXPECT_FLOAT_EQ(three[2], 300.0f * 1.0f / 6.0f);

    // The table is as high as its rows, the first measured bold.
    const auto& table = page.blocks[0];
    float sum = 0.0f;
    for (size_t r = 0; r < table.rows.size(); ++r)
        sum += page.rowHeight(table.rows[r], Page::columnWidths(table, 760.0f), r == 0);
    EXPECT_FLOAT_EQ(page.blockHeight(table, 760.0f), sum);
    EXPECT_GT(page.rowHeight({"x"}, {100.0f}, false), 14.0f);
    // A table with no rows takes no room.
    show("|---|", 900);
    EXPECT_FLOAT_EQ(page.blockHeight(page.blocks[0], 760.0f), 0.0f);
}

TEST_F(PageFixture, ChapterRuleStaysClearOfTheBlockAbove)
{
    // A bullet (gap 6) right above a chapter heading: the rule must lie below the bullet's text
    // and above the heading's text.
    show("- a bullet item with text\n## Chapter\nBody.", 900);
    const auto image = render();
    const auto ruleRows = rowsWith(image, testTheme.rule);
    ASSERT_FALSE(ruleRows.empty());
    const float bulletBottom = page.blockY[0] + page.blockHeight(page.blocks[0], 760.0f);
    for (int row : ruleRows)
    {
        EXPECT_GE(row, static_cast<int>(bulletBottom)) << "rule strikes the bullet";
        EXPECT_LT(row, static_cast<int>(page.blockY[1] + Page::chapterRuleRoom));
    }
    // No white text pixel of the heading lies above its rule.
    const int rule = ruleRows.front();
    for (int y = static_cast<int>(page.blockY[1]); y < rule; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_NE(image.getPixelAt(x, y).getARGB(), testTheme.text.getARGB()) << x << "," << y;

    // At the very top of a document the rule lies inside the page, below the top margin.
    show("## First", 900);
    const auto top = rowsWith(render(), testTheme.rule);
    ASSERT_FALSE(top.empty());
    EXPECT_GE(top.front(), 36);
}

TEST_F(PageFixture, PaintDrawsOnlyBlocksInTheClip)
{
    juce::String doc;
    for (int i = 0; i < 40; ++i)
        doc << "![Pic " << i << "](img/narrow.jpg)\n";
    show(doc, 900);
    ASSERT_GT(page.getHeight(), 10000);
    loads = 0;
    juce::Image image(juce::Image::RGB, 900, 400, true);
    juce::Graphics g(image);
    g.reduceClipRegion(0, 0, 900, 400);
    page.paint(g);
    // Two or three pictures intersect the first 400 px; the others are not even looked up.
    EXPECT_GT(loads, 0);
    EXPECT_LE(loads, 3);
}
