#pragma once

#include "Markdown.h"
#include "ManualTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace qarv::manual
{

// The scrolling content of the manual viewer: the blocks of one document laid out in a single
// text column and painted with the viewer's theme. It is as tall as its content; the viewer's
// viewport scrolls it. Pictures come from the loader the viewer hands in. Message thread only.
class Page : public juce::Component
{
public:
    // Margins around the text column, and its widest.
    static constexpr float margin = 36.0f;
    static constexpr float maxColumnWidth = 760.0f;
    // A chapter heading keeps this much room above its text for its rule.
    static constexpr float chapterRuleRoom = 14.0f;
    // Where in that room the rule lies, from the block's top.
    static constexpr float chapterRuleOffset = 4.0f;

    Page(Theme theme, std::function<juce::Image(const juce::String&)> loadImage);
    ~Page() override;

    static float fontSizeFor(const MarkdownBlock& block);
    static float gapAfter(const MarkdownBlock& block);
    // The text column width for a page of the given width.
    static float columnWidth(int pageWidth);

    // The block's spans as one wrapped text.
    juce::TextLayout textLayout(const MarkdownBlock& block, float fontSize, juce::Colour colour,
                                float width) const;
    static juce::TextLayout captionLayout(const juce::String& text, juce::Colour colour,
                                          float width);
    // Columns share the width in proportion to their longest cell (at most 60 characters).
    static std::vector<float> columnWidths(const MarkdownBlock& table, float width);
    float rowHeight(const std::vector<juce::String>& row, const std::vector<float>& widths,
                    bool header) const;
    float blockHeight(const MarkdownBlock& block, float width) const;

    // Positions all blocks, sizes the page to (width, content height) and returns that height.
    int layout(int width);

    void paint(juce::Graphics& g) override;
    void drawTable(juce::Graphics& g, const MarkdownBlock& table, float y, float width) const;

    Theme theme;
    std::function<juce::Image(const juce::String&)> loadImage;
    std::vector<MarkdownBlock> blocks;
    std::vector<float> blockY;
    int contentHeight = 0;

private:
    juce::Image pictureOf(const MarkdownBlock& block) const;

    // Each block's height as the last layout measured it, so that a paint measures only the
    // blocks it draws.
    std::vector<float> heights;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Page)
};

} // namespace qarv::manual
