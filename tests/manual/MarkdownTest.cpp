/*
 * Tests the Markdown parser at two levels: parseInline, which splits one line into text spans with
 * bold and code flags, and parseMarkdown, which turns a whole text into typed blocks such as
 * headings, list items, quotes, images and tables. Expected spans are compared through describe,
 * and block text through plainText, so a failure prints readable text. The helper only expects
 * exactly one block from its input.
 */
#include "Markdown.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace qarv::manual;

namespace
{
// Expected spans are written as text, bold flag and code flag, in the order the cases use them.
struct SpanCase
{
    const char* line;
    std::vector<MarkdownSpan> spans;
};

// Each span becomes "[text B C]", with B and C only when that flag is set; for example a bold "b"
// gives "[b B]". Comparing these strings makes a mismatch readable and needs no equality operator
// on the span type.
std::string describe(const std::vector<MarkdownSpan>& spans)
{
    std::string out;
    for (const auto& s : spans)
        out += "[" + s.text.toStdString() + (s.bold ? " B" : "") + (s.code ? " C" : "") + "]";
    return out;
}

// A wrong block count is recorded as a failure without stopping the test. A default block is
// returned when nothing was parsed, so callers never read the front of an empty vector.
MarkdownBlock only(const juce::String& text)
{
    const auto blocks = parseMarkdown(text);
    EXPECT_EQ(blocks.size(), 1u) << text;
    return blocks.empty() ? MarkdownBlock() : blocks.front();
}
} // namespace

// Markers inside backticks stay literal text. An unclosed marker still styles the rest of the
// line. A lone asterisk is plain text, and "****" leaves only empty runs, so no spans.
TEST(MarkdownInline, StylesRunsBetweenMarkers)
{
    const std::vector<SpanCase> cases = {
        {"a **b** `c`", {{"a ", false, false}, {"b", true, false}, {" ", false, false}, {"c", false, true}}},
        {"`**x**`", {{"**x**", false, true}}},
        {"**bold", {{"bold", true, false}}},
        {"a*b", {{"a*b", false, false}}},
        {"**`both`**", {{"both", true, true}}},
        {"****", {}},
        {"", {}},
        {"`open code", {{"open code", false, true}}},
        // Characters, not bytes: an accented letter next to a marker stays whole.
        {"**cañón** ×", {{juce::String::fromUTF8("cañón"), true, false}, {juce::String::fromUTF8(" ×"), false, false}}},
    };
    for (const auto& c : cases)
    {
        // The case lines are decoded from UTF-8 so that "ñ" and "ó" are single characters when the
        // parser looks for markers beside them.
        const auto spans = parseInline(juce::String::fromUTF8(c.line));
        EXPECT_EQ(describe(spans), describe(c.spans)) << c.line;
    }
}

// A heading needs one to three hashes and then a space. A bullet may be indented. A numbered item
// needs digits, a dot and a space, with text after them.
TEST(MarkdownBlocks, RecognisesEachLineKind)
{
    struct Case
    {
        const char* line;
        int type;
        const char* text; // plain text of the spans
    };
    const std::vector<Case> cases = {
        {"# Title", MarkdownBlock::Heading1, "Title"},
        {"## Chapter", MarkdownBlock::Heading2, "Chapter"},
        {"### Section", MarkdownBlock::Heading3, "Section"},
        {"#Title", MarkdownBlock::Paragraph, "#Title"},
        {"#### x", MarkdownBlock::Paragraph, "#### x"},
        {"   - item", MarkdownBlock::Bullet, "item"},
        {"-item", MarkdownBlock::Paragraph, "-item"},
        {"> said", MarkdownBlock::Quote, "said"},
        {"1. First", MarkdownBlock::Numbered, "First"},
        {"10. Tenth", MarkdownBlock::Numbered, "Tenth"},
        {"12. Step", MarkdownBlock::Numbered, "Step"},
        {"1) First", MarkdownBlock::Paragraph, "1) First"},
        {"1.5 mm", MarkdownBlock::Paragraph, "1.5 mm"},
        {"3.Step", MarkdownBlock::Paragraph, "3.Step"},
        {"1a. x", MarkdownBlock::Paragraph, "1a. x"},
        {"1.", MarkdownBlock::Paragraph, "1."},
    };
    for (const auto& c : cases)
    {
        const auto block = only(c.line);
        EXPECT_EQ(block.type, c.type) << c.line;
        EXPECT_EQ(plainText(block.spans), juce::String(c.text)) << c.line;
    }
    // A non-numbered block leaves number at 0.
    EXPECT_EQ(only("12. Step").number, 12);
    EXPECT_EQ(only("10. Tenth").number, 10);
    EXPECT_EQ(only("# Title").number, 0);
    // A number too long for an int is held at the largest one.
    EXPECT_EQ(only("99999999999999999999. x").number, INT_MAX);
}

TEST(MarkdownBlocks, ImagesTakeCaptionAndFileName)
{
    struct Case
    {
        const char* line;
        const char* alt;
        const char* image;
    };
    const std::vector<Case> cases = {
        {"![Caption](img/overview.jpg)", "Caption", "overview.jpg"},
        {"![Caption](overview.jpg)", "Caption", "overview.jpg"},
        {"![A](a/b/c.jpg) trailing", "A", "c.jpg"},
        {"![No target", "No target", ""},
        {"![Empty]()", "Empty", ""},
        {"![Open](img/open.jpg", "Open", "open.jpg"},
    };
    for (const auto& c : cases)
    {
        const auto block = only(c.line);
        EXPECT_EQ(block.type, MarkdownBlock::Image) << c.line;
        EXPECT_EQ(block.alt, juce::String(c.alt)) << c.line;
        EXPECT_EQ(block.image, juce::String(c.image)) << c.line;
        EXPECT_TRUE(block.spans.empty()) << c.line;
    }
}

TEST(MarkdownBlocks, TablesSkipSeparatorsAndKeepEmptyCells)
{
    // The separator row is dropped, so four lines give three rows. "||" yields an empty middle
    // cell, and cell text keeps its markers raw, as "**b**" shows.
    const auto table = only("| Key | Value |\n|---|:--:|\n| a | **b** |\n| c || d |");
    ASSERT_EQ(table.type, MarkdownBlock::Table);
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[0], (std::vector<juce::String>{"Key", "Value"}));
    EXPECT_EQ(table.rows[1], (std::vector<juce::String>{"a", "**b**"}));
    EXPECT_EQ(table.rows[2], (std::vector<juce::String>{"c", "", "d"}));

    // Only separators: still one table, with no rows.
    const auto empty = only("|---|---|");
    EXPECT_EQ(empty.type, MarkdownBlock::Table);
    EXPECT_TRUE(empty.rows.empty());

    // A row without the closing bar keeps its last cell.
    EXPECT_EQ(only("| a | b").rows[0], (std::vector<juce::String>{"a", "b"}));

    // The table ends at the first line that is not a row; that line is parsed as usual.
    const auto blocks = parseMarkdown("| a |\n| b |\n## Next\ntext");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].rows.size(), 2u);
    EXPECT_EQ(blocks[1].type, MarkdownBlock::Heading2);
    EXPECT_EQ(blocks[2].type, MarkdownBlock::Paragraph);
}

TEST(MarkdownBlocks, ParagraphLinesJoinUntilABlankOrABlockLine)
{
    // Lines are trimmed and joined with one space, giving "first line second line" as two spans:
    // plain "first line second " and bold "line". "- item" ends the "third" paragraph without a
    // blank line.
    const auto blocks = parseMarkdown("  first line  \nsecond **line**\n\nthird\n- item\nfourth");
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].type, MarkdownBlock::Paragraph);
    EXPECT_EQ(plainText(blocks[0].spans), "first line second line");
    EXPECT_EQ(blocks[0].spans.size(), 2u);
    EXPECT_TRUE(blocks[0].spans[1].bold);
    EXPECT_EQ(plainText(blocks[1].spans), "third");
    EXPECT_EQ(blocks[2].type, MarkdownBlock::Bullet);
    EXPECT_EQ(plainText(blocks[3].spans), "fourth");

    EXPECT_TRUE(parseMarkdown("").empty());
    EXPECT_TRUE(parseMarkdown("\n \n\t\n").empty());
}

TEST(MarkdownBlocks, AnyLineEndGivesTheSameBlocks)
{
    // The expected four blocks are a heading, a paragraph of two joined lines, a bullet and a
    // three-row table.
    const juce::String lf = "# T\npara one\npara two\n\n- a\n| x | y |\n|--|--|\n| 1 | 2 |\n";
    const auto expected = parseMarkdown(lf);
    ASSERT_EQ(expected.size(), 4u);
    for (const auto& ending : {"\r\n", "\r"})
    {
        // replace returns a new string, so each ending starts again from the same LF text.
        const auto blocks = parseMarkdown(lf.replace("\n", ending));
        ASSERT_EQ(blocks.size(), expected.size()) << ending;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            EXPECT_EQ(blocks[i].type, expected[i].type);
            EXPECT_EQ(plainText(blocks[i].spans), plainText(expected[i].spans));
            EXPECT_EQ(blocks[i].rows, expected[i].rows);
        }
    }
    // CR LF is one line end, not two: the paragraph is not split.
    EXPECT_EQ(parseMarkdown("a\r\nb").size(), 1u);
}
