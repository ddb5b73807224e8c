#pragma once

#include "ManualTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qarv::manual
{

// One line of the contents column: a chapter (top level) or a section heading of the page.
struct ContentsEntry
{
    juce::String title;
    size_t blockIndex = 0;
    bool topLevel = false;
};

// The entries of the contents column, listed from the top and as tall as they need, so that
// the column can scroll them when the view is shorter. It only draws: clicks and wheel turns
// pass through to the view, which knows where an entry leads. Message thread only.
class ContentsList : public juce::Component
{
public:
    static constexpr int width = 230;

    explicit ContentsList(Theme theme);
    ~ContentsList() override;

    // Replaces the entries, lays them out and sizes the list to hold them all; the first entry
    // becomes the current one.
    void setEntries(std::vector<ContentsEntry> entries);
    // The entry drawn as the current one. Only a change repaints.
    void setCurrent(size_t entry);
    size_t getCurrent() const { return current; }
    // The entry whose row holds a point of the list, or -1.
    int entryAt(juce::Point<int> point) const;

    const std::vector<ContentsEntry>& getEntries() const { return entries; }
    // The clickable row of each entry, in the list's coordinates.
    const std::vector<juce::Rectangle<int>>& getRows() const { return rows; }

    void paint(juce::Graphics& g) override;

private:
    Theme theme;
    std::vector<ContentsEntry> entries;
    std::vector<juce::Rectangle<int>> rows;
    size_t current = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ContentsList)
};

} // namespace qarv::manual
