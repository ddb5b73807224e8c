#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qarv::zoxt::ui
{

// Where the eight voiced operators of an algorithm sit in a grid: carriers side by side on the
// bottom row, each modulator one row above what it modulates, over the mean column of its
// targets and pushed right where two want the same column.
struct AlgoLayout
{
    juce::Point<float> cell[8]; // (column, row) of operators 1..8; row 0 is the top
    int rows = 1;
    float columns = 1.0f;
};

// The layout fitted into a rectangle, in pixels.
struct AlgoGeometry
{
    juce::Point<float> centre[8];
    float boxWidth = 0.0f, boxHeight = 0.0f;
    float cellWidth = 0.0f, cellHeight = 0.0f;
    float busY = 0.0f; // the output bus line under the carriers
};

// Algorithm indices outside 0..87 are clamped.
AlgoLayout layoutAlgorithm(int algorithm);
// Compact is the small form of the picker's cells.
AlgoGeometry fitAlgorithmLayout(juce::Rectangle<float> area, int algorithm, bool compact);

} // namespace qarv::zoxt::ui
