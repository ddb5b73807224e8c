#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qarv::zoxt::ui
{

// Places items in equal cells of `columns` columns (at least 1), rowHeight high, gap apart,
// row by row from the top-left of area. A null item keeps its cell empty.
void layoutGrid(juce::Rectangle<int> area, const std::vector<juce::Component*>& items,
                int columns, int rowHeight, int gap);

} // namespace qarv::zoxt::ui
