#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The manual's text format: the small part of Markdown that the manual uses, turned into a flat
// list of blocks with styled runs of text. No links, italics, nesting, code blocks or HTML; a
// line that matches no rule is paragraph text, so anything unsupported shows as it was typed.
namespace qarv::manual
{

// One run of text with one style; never empty.
struct MarkdownSpan
{
    juce::String text;
    bool bold = false;
    bool code = false;
};

struct MarkdownBlock
{
    enum Type
    {
        Heading1 = 0,
        Heading2 = 1,
        Heading3 = 2,
        Paragraph = 3,
        Bullet = 4,
        Numbered = 5,
        Image = 6,
        Table = 7,
        Quote = 8
    };

    int type = Paragraph;
    // Headings, paragraphs, list items and quotes; empty for images and tables.
    std::vector<MarkdownSpan> spans;
    // The item number of a numbered item, else 0.
    int number = 0;
    // Image blocks: the picture's file name (the link target after its last "/").
    juce::String image;
    // Image blocks: the alternative text, shown as the caption.
    juce::String alt;
    // Table blocks: trimmed cell texts, still holding their inline markers.
    std::vector<std::vector<juce::String>> rows;
};

// The styling inside one line: "**" toggles bold, a backtick toggles code (inside code only the
// backtick is special). Unmatched markers style the rest of the line.
std::vector<MarkdownSpan> parseInline(const juce::String& line);

// The block structure of a whole document. Lines end at LF, CR LF or a lone CR.
std::vector<MarkdownBlock> parseMarkdown(const juce::String& text);

// The plain characters of a list of spans, without styling.
juce::String plainText(const std::vector<MarkdownSpan>& spans);

} // namespace qarv::manual
