#include "ManualContents.h"

namespace qarv::manual
{
namespace
{
constexpr int firstRow = 64;      // the text of the first entry, from the top of the list
constexpr int topLevelPitch = 36; // a chapter keeps some air below it
constexpr int entryPitch = 28;
constexpr int rowHeight = 28;
constexpr int rowAbove = 2;     // a row starts this far above its text
constexpr int bottomMargin = 16; // below the last entry, so it does not end at the very edge
constexpr int textLeft = 18;
constexpr int textWidth = 200;
constexpr int textHeight = 26;
} // namespace

ContentsList::ContentsList(Theme t) : theme(t)
{
    setInterceptsMouseClicks(false, false);
}

ContentsList::~ContentsList() = default;

void ContentsList::setEntries(std::vector<ContentsEntry> newEntries)
{
    entries = std::move(newEntries);
    rows.assign(entries.size(), {});
    int y = firstRow;
    for (size_t k = 0; k < entries.size(); ++k)
    {
        rows[k] = {0, y - rowAbove, width, rowHeight};
        y += entries[k].topLevel ? topLevelPitch : entryPitch;
    }
    current = 0;
    setSize(getWidth(), y + bottomMargin);
    repaint();
}

void ContentsList::setCurrent(size_t entry)
{
    if (entry == current)
        return;
    const auto rowOf = [this](size_t k) {
        return k < rows.size() ? rows[k] : juce::Rectangle<int>();
    };
    repaint(rowOf(current));
    current = entry;
    repaint(rowOf(current));
}

int ContentsList::entryAt(juce::Point<int> point) const
{
    for (size_t k = 0; k < rows.size(); ++k)
        if (rows[k].contains(point))
            return static_cast<int>(k);
    return -1;
}

void ContentsList::paint(juce::Graphics& g)
{
    // The column's panel colour lies beneath: the view fills it.
    const auto clip = g.getClipBounds();
    for (size_t k = 0; k < entries.size() && k < rows.size(); ++k)
    {
        if (!rows[k].intersects(clip))
            continue;
        const auto& entry = entries[k];
        const bool isCurrent = k == current;
        g.setColour(isCurrent ? theme.accent : entry.topLevel ? theme.text : theme.textDim);
        g.setFont(juce::Font(entry.topLevel ? 16.0f : 14.0f,
                             entry.topLevel || isCurrent ? juce::Font::bold : juce::Font::plain));
        g.drawFittedText(entry.title, textLeft, rows[k].getY() + rowAbove, textWidth, textHeight,
                         juce::Justification::centredLeft, 1);
    }
}

} // namespace qarv::manual
