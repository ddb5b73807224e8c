/*
 * Turns an algorithm's table row into grid cells and then into pixels. layoutAlgorithm gives each
 * operator a depth (0 for a carrier, one more than its deepest target otherwise) and lines up the
 * carriers in index order. It then places each deeper level over the mean column of its targets.
 * fitAlgorithmLayout sizes the cells and boxes for a rectangle and centres the grid in it.
 */
#include "AlgoLayout.h"
#include "Algorithms.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qarv::zoxt::ui
{

namespace
{
constexpr int numOps = 8;
constexpr int carrierByte = 8;
// Every chain in the table is shorter than this, so as many relaxation passes settle it.
constexpr int depthPasses = 8;
// Fewer columns than this still share the width by it, so boxes stay a sensible size.
constexpr float minColumns = 4.0f;

bool modulates(const uint8_t* row, int modulator, int target)
{
    return (row[target] >> modulator) & 1;
}
} // namespace

AlgoLayout layoutAlgorithm(int algorithm)
{
    const uint8_t* row = algorithmTable[std::clamp(algorithm, 0, numAlgorithms - 1)];

    // Depth = distance from the output along the modulation paths.
    int depth[numOps] = {};
    // Each pass carries depths at least one more link along a chain. Example: operator 3 modulates
    // 2, which modulates carrier 1, giving depths 2, 1 and 0.
    for (int pass = 0; pass < depthPasses; ++pass)
    {
        for (int n = numOps - 1; n >= 0; --n)
        {
            int d = 0;
            for (int k = 0; k < numOps; ++k)
                if (modulates(row, n, k))
                    d = std::max(d, depth[k] + 1);
            depth[n] = d;
        }
    }
    const int deepest = *std::max_element(depth, depth + numOps);

    float column[numOps] = {};
    int nextCarrierColumn = 0;
    for (int n = 0; n < numOps; ++n)
        if ((row[carrierByte] >> n) & 1)
            column[n] = static_cast<float>(nextCarrierColumn++);

    // Every target of a level-L operator has a smaller depth, so its column is already final when
    // level L is placed.
    for (int level = 1; level <= deepest; ++level)
    {
        std::vector<std::pair<float, int>> wanted;
        for (int j = 0; j < numOps; ++j)
        {
            if (depth[j] != level)
                continue;
            float sum = 0.0f;
            int targets = 0;
            for (int k = 0; k < numOps; ++k)
            {
                if (modulates(row, j, k))
                {
                    sum += column[k];
                    ++targets;
                }
            }
            wanted.emplace_back(targets > 0 ? sum / static_cast<float>(targets) : 0.0f, j);
        }
        // Sorted by wanted column, with ties broken by operator index; each operator then takes at
        // least one more than its left neighbour. Example: wanted columns 0, 0 and 1 become 0, 1
        // and 2.
        std::sort(wanted.begin(), wanted.end());
        for (size_t i = 0; i < wanted.size(); ++i)
        {
            float c = wanted[i].first;
            if (i > 0)
                c = std::max(c, column[wanted[i - 1].second] + 1.0f);
            column[wanted[i].second] = c;
        }
    }

    // Means can be fractional and pushes move operators right, so every column is shifted to put
    // the leftmost operator in column 0.
    const float leftmost = *std::min_element(column, column + numOps);
    AlgoLayout layout;
    layout.rows = deepest + 1;
    layout.columns = 0.0f;
    for (int n = 0; n < numOps; ++n)
    {
        const float c = column[n] - leftmost;
        // Rows count down from the deepest modulator: the deepest lands in row 0 and the carriers
        // on the bottom row.
        layout.cell[n] = {c, static_cast<float>(deepest - depth[n])};
        layout.columns = std::max(layout.columns, c + 1.0f);
    }
    return layout;
}

AlgoGeometry fitAlgorithmLayout(juce::Rectangle<float> area, int algorithm, bool compact)
{
    const auto layout = layoutAlgorithm(algorithm);
    const float w = area.getWidth(), h = area.getHeight();
    const float rows = static_cast<float>(layout.rows);
    // Example: width 700 with 3 columns divides by 4 to give 175; the full-size branch caps the
    // cell at 120 and the box at 79.2, and x0 then centres the 360-pixel grid.
    const float c = w / std::max(layout.columns, minColumns);

    AlgoGeometry geometry;
    if (compact)
    {
        geometry.cellWidth = c;
        geometry.boxWidth = std::min(0.66f * c, 30.0f);
        geometry.cellHeight = h / rows;
        geometry.boxHeight = std::min(0.56f * geometry.cellHeight, 14.0f);
    }
    else
    {
        geometry.cellWidth = std::min(c, 120.0f);
        geometry.boxWidth = std::min(0.66f * geometry.cellWidth, 84.0f);
        geometry.cellHeight = std::min(h / rows, 96.0f);
        geometry.boxHeight = std::min(0.56f * geometry.cellHeight, 50.0f);
    }

    const float x0 = area.getX() + w * 0.5f - geometry.cellWidth * layout.columns * 0.5f;
    const float y0 = area.getY() + h * 0.5f - geometry.cellHeight * rows * 0.5f;
    for (int n = 0; n < numOps; ++n)
        geometry.centre[n] = {x0 + (layout.cell[n].x + 0.5f) * geometry.cellWidth,
                              y0 + (layout.cell[n].y + 0.5f) * geometry.cellHeight};
    // The bus lies 2 or 8 pixels above the bottom edge of the grid's last row.
    geometry.busY = y0 + geometry.cellHeight * rows - (compact ? 2.0f : 8.0f);
    return geometry;
}

} // namespace qarv::zoxt::ui
