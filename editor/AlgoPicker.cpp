/*
 * Shows every algorithm in compact form, one fixed-size cell each. cellAt maps a mouse position to
 * a cell index. That index drives the hover frame and, on release, the onPick callback.
 */
#include "AlgoPicker.h"
#include "AlgoDrawing.h"
#include "Algorithms.h"
#include "Drawing.h"
#include "Palette.h"

namespace qarv::zoxt::ui
{

namespace
{
constexpr int rows = 8;
} // namespace

AlgoPicker::AlgoPicker(int currentAlgorithm) : current(currentAlgorithm)
{
    // 11 columns by 8 rows of cells give 946 by 560 pixels.
    setSize(columns * cellWidth, rows * cellHeight);
}

int AlgoPicker::cellAt(juce::Point<float> position)
{
    // Negative coordinates are rejected before the int cast, because truncation would turn -0.5
    // into 0 and count a point just outside the component as row or column 0.
    if (position.x < 0.0f || position.y < 0.0f)
        return -1;
    const int column = static_cast<int>(position.x) / cellWidth;
    const int row = static_cast<int>(position.y) / cellHeight;
    if (column >= columns || row >= rows)
        return -1;
    // Example: (200, 150) is column 2, row 2, so algorithm 24.
    return row * columns + column;
}

void AlgoPicker::paint(juce::Graphics& g)
{
    g.fillAll(palette::background);
    for (int i = 0; i < numAlgorithms; ++i)
    {
        const float x = static_cast<float>((i % columns) * cellWidth);
        const float y = static_cast<float>((i / columns) * cellHeight);
        drawLcdPanel(g, {x + 3.0f, y + 3.0f, 80.0f, 64.0f}, 1.5f);
        if (i == current || i == hover)
        {
            // When a cell is both current and hovered, the solid current frame wins over the 40%
            // hover frame.
            g.setColour(i == current ? palette::lcdInk
                                     : palette::lcdInk.withAlpha(static_cast<juce::uint8>(102)));
            g.drawRect(juce::Rectangle<float>(x + 5.0f, y + 5.0f, 76.0f, 60.0f), 2.0f);
        }
        drawAlgorithm(g, {x + 8.0f, y + 17.0f, 70.0f, 40.0f}, i, -1, nullptr, true);
        g.setColour(palette::lcdInk);
        g.setFont(juce::Font(9.5f, juce::Font::bold));
        g.drawText(juce::String(i + 1), juce::Rectangle<float>(x + 7.0f, y + 5.0f, 72.0f, 60.0f),
                   juce::Justification::topLeft, false);
    }
}

void AlgoPicker::mouseMove(const juce::MouseEvent& e)
{
    const int cell = cellAt(e.position);
    if (cell != hover)
    {
        hover = cell;
        repaint();
    }
}

void AlgoPicker::mouseUp(const juce::MouseEvent& e)
{
    const int cell = cellAt(e.position);
    // A release outside every cell, as after a drag off the grid, picks nothing.
    if (cell >= 0 && onPick)
        onPick(cell);
}

} // namespace qarv::zoxt::ui
