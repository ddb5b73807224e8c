/*
 * Positions components in a row-major grid of equal-width cells. Example: an area 300 wide with 3
 * columns and gap 10 gives cells (300 - 20) / 3 = 93 wide. Item 4 then lands in column 1, row 1,
 * at x + 103 and y + rowHeight + gap.
 */
#include "LayoutGrid.h"

namespace qarv::zoxt::ui
{

void layoutGrid(juce::Rectangle<int> area, const std::vector<juce::Component*>& items,
                int columns, int rowHeight, int gap)
{
    if (items.empty())
        return;
    columns = juce::jmax(columns, 1);
    const int cellWidth = (area.getWidth() - gap * (columns - 1)) / columns;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (items[i] == nullptr)
            continue;
        const int index = static_cast<int>(i);
        items[i]->setBounds(area.getX() + (cellWidth + gap) * (index % columns),
                            area.getY() + (rowHeight + gap) * (index / columns),
                            juce::jmax(cellWidth, 0), juce::jmax(rowHeight, 0));
    }
}

} // namespace qarv::zoxt::ui
