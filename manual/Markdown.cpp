/*
 * Turns the manual's text into blocks one line at a time. splitLines breaks the text into lines,
 * and parseMarkdown trims each line and takes the first rule it matches. Each rule except plain
 * text first flushes the paragraph being gathered, so plain lines in a row, joined by single
 * spaces, make one paragraph until a blank line or another kind of line ends it. Headings, quotes
 * and list items get their styled spans from parseInline. A table takes every following line that
 * starts with '|'.
 */
#include "Markdown.h"

#include <climits>

namespace qarv::manual
{
namespace
{
constexpr juce::juce_wchar backtick = 0x60;

juce::StringArray splitLines(const juce::String& text)
{
    juce::StringArray lines;
    juce::String current;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        // After a CR, a following LF is skipped, so "a\r\nb" gives two lines, not three; an empty
        // line between breaks stays in the list and ends a paragraph.
        const auto c = p.getAndAdvance();
        if (c == '\n' || c == '\r')
        {
            lines.add(current);
            current.clear();
            if (c == '\r' && *p == '\n')
                ++p;
        }
        else
        {
            current += juce::String::charToString(c);
        }
    }
    // A last line without a line break still counts; a text ending in one adds no empty line.
    if (current.isNotEmpty())
        lines.add(current);
    return lines;
}

bool isDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// "12. Step": digits, a '.', a space. "1.5 mm" and "3.Step" are text.
bool isNumberedItem(const juce::String& line)
{
    // The first character must be a digit and the text before the first '.' only digits, so "v1.
    // x" and "1.5 mm" fail here and become paragraph text.
    if (line.length() < 3 || !isDigit(line[0]))
        return false;
    const int dot = line.indexOfChar('.');
    if (dot < 0 || !line.substring(0, dot).containsOnly("0123456789"))
        return false;
    return line[dot + 1] == ' ';
}

// The leading digits as a number, held at the largest int rather than overflowing.
int leadingNumber(const juce::String& line)
{
    long long value = 0;
    for (auto p = line.getCharPointer(); isDigit(*p); ++p)
        value = juce::jmin(value * 10 + (*p - '0'), static_cast<long long>(INT_MAX));
    return static_cast<int>(value);
}

bool isTableSeparator(const juce::String& line)
{
    // Drops the divider under a header such as "|---|:--:|"; a row holding only bars and spaces,
    // like "| |", is dropped as well.
    return line.containsOnly("|-: ");
}

std::vector<juce::String> tableCells(juce::String row)
{
    // The caller guarantees the leading '|'; the trailing one is optional, so "| a | b |" and "| a
    // | b" both give the cells "a" and "b".
    row = row.substring(1);
    if (row.endsWithChar('|'))
        row = row.dropLastCharacters(1);
    std::vector<juce::String> cells;
    int start = 0;
    for (;;)
    {
        const int bar = row.indexOfChar(start, '|');
        cells.push_back(row.substring(start, bar < 0 ? row.length() : bar).trim());
        if (bar < 0)
            break;
        start = bar + 1;
    }
    return cells;
}

MarkdownBlock textBlock(int type, const juce::String& text)
{
    MarkdownBlock block;
    block.type = type;
    block.spans = parseInline(text);
    return block;
}

MarkdownBlock imageBlock(const juce::String& line)
{
    MarkdownBlock block;
    block.type = MarkdownBlock::Image;
    // Skips "![". The alt text runs to "](", and the target runs from there to the first ')'.
    // Example: "![Panel](img/panel.png)" gives alt "Panel" and image "panel.png". Without "](",
    // the whole rest, including any ']', becomes the alt text and the target is empty.
    const auto rest = line.substring(2);
    const int link = rest.indexOf("](");
    block.alt = link < 0 ? rest : rest.substring(0, link);
    auto target = link < 0 ? juce::String() : rest.substring(link + 2);
    const int close = target.indexOfChar(')');
    if (close >= 0)
        target = target.substring(0, close);
    block.image = target.fromLastOccurrenceOf("/", false, false);
    return block;
}
} // namespace

std::vector<MarkdownSpan> parseInline(const juce::String& line)
{
    std::vector<MarkdownSpan> spans;
    juce::String pending;
    bool bold = false;
    bool code = false;
    const auto flush = [&] {
        if (pending.isNotEmpty())
            spans.push_back({pending, bold, code});
        pending.clear();
    };

    for (auto p = line.getCharPointer(); !p.isEmpty();)
    {
        const auto c = *p;
        // Inside code, "**" is kept as text, but a backtick inside bold still toggles code. So
        // "**b `c`**" gives "b " (bold) and "c" (bold and code).
        if (!code && c == '*' && *(p + 1) == '*')
        {
            flush();
            bold = !bold;
            p += 2;
        }
        else if (c == backtick)
        {
            flush();
            code = !code;
            ++p;
        }
        else
        {
            pending += juce::String::charToString(c);
            ++p;
        }
    }
    flush();
    return spans;
}

std::vector<MarkdownBlock> parseMarkdown(const juce::String& text)
{
    std::vector<MarkdownBlock> blocks;
    juce::String paragraph;
    const auto flush = [&] {
        const auto trimmed = paragraph.trim();
        if (trimmed.isNotEmpty())
            blocks.push_back(textBlock(MarkdownBlock::Paragraph, trimmed));
        paragraph.clear();
    };

    const auto lines = splitLines(text);
    for (int v = 0; v < lines.size(); ++v)
    {
        // Markers are matched after trimming, so indented lines still count; a marker without its
        // space, such as "#Title" or "-x", is paragraph text.
        const auto line = lines[v].trim();
        if (line.isEmpty())
        {
            flush();
        }
        else if (line.startsWith("### "))
        {
            flush();
            blocks.push_back(textBlock(MarkdownBlock::Heading3, line.substring(4)));
        }
        else if (line.startsWith("## "))
        {
            flush();
            blocks.push_back(textBlock(MarkdownBlock::Heading2, line.substring(3)));
        }
        else if (line.startsWith("# "))
        {
            flush();
            blocks.push_back(textBlock(MarkdownBlock::Heading1, line.substring(2)));
        }
        else if (line.startsWith("!["))
        {
            flush();
            blocks.push_back(imageBlock(line));
        }
        else if (line.startsWith("> "))
        {
            flush();
            blocks.push_back(textBlock(MarkdownBlock::Quote, line.substring(2)));
        }
        else if (line.startsWith("- "))
        {
            flush();
            blocks.push_back(textBlock(MarkdownBlock::Bullet, line.substring(2)));
        }
        else if (isNumberedItem(line))
        {
            flush();
            // isNumberedItem made sure the first '.' is followed by a space, so this cuts right
            // after the number: "12. Step" gives the text "Step" and the number 12.
            auto block = textBlock(MarkdownBlock::Numbered, line.fromFirstOccurrenceOf(". ", false, false));
            block.number = leadingNumber(line);
            blocks.push_back(std::move(block));
        }
        else if (line.startsWithChar('|'))
        {
            flush();
            MarkdownBlock table;
            table.type = MarkdownBlock::Table;
            // Advances the outer index over every row; a blank or non-'|' line ends the table, so
            // two tables with a blank line between them stay separate blocks.
            for (; v < lines.size() && lines[v].trim().startsWithChar('|'); ++v)
            {
                const auto row = lines[v].trim();
                if (!isTableSeparator(row))
                    table.rows.push_back(tableCells(row));
            }
            --v; // the loop above stopped on the first line that is not a row
            blocks.push_back(std::move(table));
        }
        else
        {
            if (paragraph.isNotEmpty())
                paragraph += " ";
            paragraph += line;
        }
    }
    // The text's last paragraph has no blank line after it to flush it.
    flush();
    return blocks;
}

juce::String plainText(const std::vector<MarkdownSpan>& spans)
{
    juce::String text;
    for (const auto& span : spans)
        text += span.text;
    return text;
}

} // namespace qarv::manual
