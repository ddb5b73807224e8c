/*
 * Lays out and paints the manual's parsed markdown blocks as one tall opaque page, in a single
 * column that starts at the margin. layout measures each block at the column width, records its
 * top and height, and sizes the component to the total. paint reuses those records to skip blocks
 * outside the clip, then draws each kind of block its own way. Measuring and drawing share the
 * same text-layout helpers, fonts and indents, so a change to how a block is drawn must be matched
 * in blockHeight, or blocks will overlap or leave gaps.
 */
#include "ManualPage.h"

namespace qarv::manual
{
namespace
{
constexpr float bulletIndent = 22.0f;
constexpr float numberIndent = 28.0f;
constexpr float quoteIndent = 28.0f;
constexpr float quotePadding = 10.0f;
constexpr float cellPadding = 8.0f;
constexpr float cellFontSize = 14.0f;
constexpr float captionFontSize = 13.0f;
constexpr int longestCountedCell = 60; // characters; longer cells do not widen their column
// Body rows are drawn at this alpha out of 255, a little dimmer than the header.
constexpr juce::uint8 bodyRowAlpha = 235;

bool isHeading(int type)
{
    return type == MarkdownBlock::Heading1 || type == MarkdownBlock::Heading2 ||
           type == MarkdownBlock::Heading3;
}

// A header cell is made bold span by span, so measuring and drawing a header row wrap the same
// way.
MarkdownBlock cellBlock(const juce::String& cell, bool header)
{
    MarkdownBlock block;
    block.spans = parseInline(cell);
    if (header)
        for (auto& span : block.spans)
            span.bold = true;
    return block;
}
} // namespace

Page::Page(Theme t, std::function<juce::Image(const juce::String&)> loader)
    : theme(t), loadImage(std::move(loader))
{
    setOpaque(true);
}

Page::~Page() = default;

float Page::fontSizeFor(const MarkdownBlock& block)
{
    switch (block.type)
    {
    case MarkdownBlock::Heading1: return 34.0f;
    case MarkdownBlock::Heading2: return 25.0f;
    case MarkdownBlock::Heading3: return 18.0f;
    default: return 16.0f;
    }
}

// List items and level-three headings keep a small gap so consecutive items read together; tables,
// pictures, quotes and paragraphs get 16.
float Page::gapAfter(const MarkdownBlock& block)
{
    switch (block.type)
    {
    case MarkdownBlock::Heading1: return 18.0f;
    case MarkdownBlock::Heading2: return 12.0f;
    case MarkdownBlock::Heading3:
    case MarkdownBlock::Bullet:
    case MarkdownBlock::Numbered: return 6.0f;
    default: return 16.0f;
    }
}

// Width less a margin on each side, capped at maxColumnWidth. On a very narrow page it can drop
// below zero; textLayout clamps the width it measures with to at least 1.
float Page::columnWidth(int pageWidth)
{
    return juce::jmin(static_cast<float>(pageWidth) - 2.0f * margin, maxColumnWidth);
}

// Code spans use the monospaced font at 92% of the size in the accent colour, whatever colour is
// passed. Other spans are bold when marked or when the block is a heading. Line spacing is 2 for
// headings and 45% of the size otherwise, for example 7.2 at 16.
juce::TextLayout Page::textLayout(const MarkdownBlock& block, float size, juce::Colour colour,
                                  float width) const
{
    const bool heading = isHeading(block.type);
    juce::AttributedString text;
    text.setJustification(juce::Justification::topLeft);
    text.setWordWrap(juce::AttributedString::byWord);
    for (const auto& span : block.spans)
    {
        if (span.code)
            text.append(span.text,
                        juce::Font(juce::Font::getDefaultMonospacedFontName(), size * 0.92f,
                                   juce::Font::plain),
                        theme.accent);
        else
            text.append(span.text,
                        juce::Font(size, span.bold || heading ? juce::Font::bold : juce::Font::plain),
                        colour);
    }
    text.setLineSpacing(heading ? 2.0f : size * 0.45f);
    juce::TextLayout layout;
    // A column squeezed to nothing still measures, one word to a line.
    layout.createLayout(text, juce::jmax(width, 1.0f));
    return layout;
}

juce::TextLayout Page::captionLayout(const juce::String& caption, juce::Colour colour, float width)
{
    juce::AttributedString text;
    text.setJustification(juce::Justification::topLeft);
    text.setWordWrap(juce::AttributedString::byWord);
    text.append(caption, juce::Font(captionFontSize), colour);
    text.setLineSpacing(3.0f);
    juce::TextLayout layout;
    layout.createLayout(text, juce::jmax(width, 1.0f));
    return layout;
}

// Each column's share is proportional to its longest cell, counted in characters and capped at 60,
// with a floor of 1 so an empty column still gets some width. For example, longest cells of 10 and
// 30 characters in a 400-wide table give 100 and 300.
std::vector<float> Page::columnWidths(const MarkdownBlock& table, float width)
{
    size_t count = 0;
    for (const auto& row : table.rows)
        count = juce::jmax(count, row.size());
    std::vector<float> columns(count, 1.0f);
    for (const auto& row : table.rows)
        for (size_t j = 0; j < row.size(); ++j)
            columns[j] = juce::jmax(columns[j],
                                    static_cast<float>(juce::jmin(row[j].length(), longestCountedCell)));
    float sum = 0.0f;
    for (auto c : columns)
        sum += c;
    for (auto& c : columns)
        c = width * c / sum;
    return columns;
}

// A row is as tall as its tallest cell, measured at the column width less padding on both sides,
// plus 7 above and 7 below; drawTable makes the same call.
float Page::rowHeight(const std::vector<juce::String>& row, const std::vector<float>& widths,
                      bool header) const
{
    float tallest = 0.0f;
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i)
        tallest = juce::jmax(tallest, textLayout(cellBlock(row[i], header), cellFontSize,
                                                 theme.text, widths[i] - 2.0f * cellPadding)
                                          .getHeight());
    return tallest + 2.0f * 7.0f;
}

// Without a loader every picture is invalid, so image blocks then take no height and draw nothing.
juce::Image Page::pictureOf(const MarkdownBlock& block) const
{
    return loadImage != nullptr ? loadImage(block.image) : juce::Image();
}

// Each case must use the font size and width that the matching case in paint draws with. Lists
// lose their indent, quotes use size 15 plus padding above and below, and a level-two heading adds
// the room its rule lives in.
float Page::blockHeight(const MarkdownBlock& block, float width) const
{
    const float size = fontSizeFor(block);
    switch (block.type)
    {
    case MarkdownBlock::Heading2:
        return textLayout(block, size, theme.text, width).getHeight() + chapterRuleRoom;
    case MarkdownBlock::Bullet:
        return textLayout(block, size, theme.text, width - bulletIndent).getHeight();
    case MarkdownBlock::Numbered:
        return textLayout(block, size, theme.text, width - numberIndent).getHeight();
    case MarkdownBlock::Quote:
        return textLayout(block, 15.0f, theme.text, width - quoteIndent).getHeight() +
               2.0f * quotePadding;
    case MarkdownBlock::Table:
    {
        const auto widths = columnWidths(block, width);
        float height = 0.0f;
        for (size_t r = 0; r < block.rows.size(); ++r)
            height += rowHeight(block.rows[r], widths, r == 0);
        return height;
    }
    case MarkdownBlock::Image:
    {
        const auto picture = pictureOf(block);
        if (!picture.isValid())
            return 0.0f;
        // Shown at its own width unless wider than the column, keeping its aspect ratio: a
        // 1200×600 picture in an 800 column shows at 800×400.
        const float shownWidth = juce::jmin(static_cast<float>(picture.getWidth()), width);
        const float shownHeight = static_cast<float>(picture.getHeight()) * shownWidth /
                                  static_cast<float>(picture.getWidth());
        return shownHeight + 10.0f + captionLayout(block.alt, theme.textDim, width).getHeight();
    }
    default:
        return textLayout(block, size, theme.text, width).getHeight();
    }
}

// Rebuilds blockY and heights from scratch, so they stay parallel to blocks. A width of zero or
// less returns 0 and keeps the previous records and bounds. The total is the top margin, plus each
// block's height and gap, plus the bottom margin, truncated to whole pixels.
int Page::layout(int width)
{
    if (width <= 0)
        return 0;
    const float column = columnWidth(width);
    float y = margin;
    blockY.clear();
    heights.clear();
    for (const auto& block : blocks)
    {
        blockY.push_back(y);
        heights.push_back(blockHeight(block, column));
        y += heights.back() + gapAfter(block);
    }
    contentHeight = static_cast<int>(y) + static_cast<int>(margin);
    setBounds(getX(), getY(), width, contentHeight);
    return contentHeight;
}

void Page::paint(juce::Graphics& g)
{
    g.fillAll(theme.background);
    const auto clip = g.getClipBounds().toFloat();
    const float column = columnWidth(getWidth());
    const float x = margin;

    for (size_t i = 0; i < blocks.size() && i < blockY.size(); ++i)
    {
        const auto& block = blocks[i];
        const float y = blockY[i];
        // Blocks that lie wholly above or below the clip are skipped, so only the ones it touches
        // are laid out again.
        if (y > clip.getBottom())
            continue;
        // The heights of the last layout, unless the blocks changed since.
        const float h = heights.size() == blocks.size() ? heights[i] : blockHeight(block, column);
        if (y + h < clip.getY())
            continue;

        switch (block.type)
        {
        case MarkdownBlock::Heading2:
            // The rule lies in the room the heading keeps above its own text, so it never
            // touches the block before, whatever that block's gap.
            g.setColour(theme.rule);
            g.fillRect(x, y + chapterRuleOffset, column, 1.0f);
            textLayout(block, fontSizeFor(block), theme.text, column)
                .draw(g, {x, y + chapterRuleRoom, column, h - chapterRuleRoom});
            break;
        case MarkdownBlock::Heading1:
        case MarkdownBlock::Heading3:
        case MarkdownBlock::Paragraph:
            textLayout(block, fontSizeFor(block),
                       block.type == MarkdownBlock::Heading3 ? theme.accent : theme.text, column)
                .draw(g, {x, y, column, h});
            break;
        case MarkdownBlock::Bullet:
            g.setColour(theme.accent);
            // The dot sits 9 pixels down to meet the first line of text; the text width is clamped
            // at zero when the column is narrower than the indent.
            g.fillEllipse(40.0f, y + 9.0f, 5.0f, 5.0f);
            textLayout(block, 16.0f, theme.text, column - bulletIndent)
                .draw(g, {58.0f, y, juce::jmax(column - bulletIndent, 0.0f), h});
            break;
        case MarkdownBlock::Numbered:
            g.setColour(theme.accent);
            g.setFont(juce::Font(15.0f, juce::Font::bold));
            // The number and a dot go in a 24-wide box and are ellipsised if too wide.
            g.drawText(juce::String(block.number) + ".", juce::Rectangle<float>(x, y, 24.0f, 22.0f),
                       juce::Justification::topLeft, true);
            textLayout(block, 16.0f, theme.text, column - numberIndent)
                .draw(g, {64.0f, y, juce::jmax(column - numberIndent, 0.0f), h});
            break;
        case MarkdownBlock::Image:
        {
            const auto picture = pictureOf(block);
            if (!picture.isValid())
                break;
            const float shownWidth = juce::jmin(static_cast<float>(picture.getWidth()), column);
            const float shownHeight = static_cast<float>(picture.getHeight()) * shownWidth /
                                      static_cast<float>(picture.getWidth());
            const juce::Rectangle<float> area(x, y, shownWidth, shownHeight);
            // Pictures are drawn with the context's opacity: whatever a block before left set
            // (a half-transparent table rule) must not fade them.
            g.setOpacity(1.0f);
            g.drawImage(picture, area, juce::RectanglePlacement::stretchToFit);
            g.setColour(theme.rule);
            g.drawRect(area, 1.0f);
            captionLayout(block.alt, theme.textDim, column)
                .draw(g, {x, y + shownHeight + 6.0f, column, 40.0f});
            break;
        }
        case MarkdownBlock::Table:
            drawTable(g, block, y, column);
            break;
        case MarkdownBlock::Quote:
        {
            // The panel and accent bar span the full measured height, while the text is inset by
            // the padding above and below.
            g.setColour(theme.panel);
            g.fillRoundedRectangle(x, y, column, h, 6.0f);
            g.setColour(theme.accent);
            g.fillRect(x, y, 3.0f, h);
            const float textWidth = juce::jmax(column - quoteIndent, 0.0f);
            textLayout(block, 15.0f, theme.text, column - quoteIndent)
                .draw(g, {54.0f, y + quotePadding, juce::jmax(textWidth - 4.0f, 0.0f),
                          juce::jmax(h - 2.0f * quotePadding, 0.0f)});
            break;
        }
        default:
            break;
        }
    }
}

// Recomputes the widths and each row height exactly as blockHeight does, so the drawn table fills
// the height that layout reserved. The first row is the header, with a panel band and bold cells.
// Cell text starts 7 below its row's top, and a one-pixel rule runs along the bottom of every row.
void Page::drawTable(juce::Graphics& g, const MarkdownBlock& table, float y, float width) const
{
    const auto widths = columnWidths(table, width);
    for (size_t r = 0; r < table.rows.size(); ++r)
    {
        const auto& row = table.rows[r];
        const bool header = r == 0;
        const float rh = rowHeight(row, widths, header);
        if (header)
        {
            g.setColour(theme.panel);
            g.fillRect(margin, y, width, rh);
        }
        const auto colour = header ? theme.text : theme.text.withAlpha(bodyRowAlpha);
        float x = margin;
        // A short row leaves its last columns blank. x advances by the full column width, padding
        // included, so cells line up under the header.
        for (size_t j = 0; j < widths.size() && j < row.size(); ++j)
        {
            const float cellWidth = widths[j] - 2.0f * cellPadding;
            textLayout(cellBlock(row[j], header), cellFontSize, colour, cellWidth)
                .draw(g, {x + cellPadding, y + 7.0f, cellWidth, rh});
            x += widths[j];
        }
        y += rh;
        g.setColour(theme.rule);
        g.fillRect(margin, y - 1.0f, width, 1.0f);
    }
}

} // namespace qarv::manual
