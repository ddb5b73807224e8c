#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The panel as designed, in millimetres on the 482.6 x 44 mm front (x to the right, y down).
// The generator draws the pictures from it and writes it out as ui.json, so the pictures and
// the layout the editor reads can never disagree.
namespace skingen
{

struct Control
{
    const char* id;
    float x, y, d;
    const char* kind;
    const char* param; // knobs only
};

struct Point
{
    float x, y;
};

struct Label
{
    const char* text;
    float x;
};

struct Rect
{
    float x0, y0, x1, y1;
};

struct SpriteGeometry
{
    double w, h, size, anchorX, anchorY;
    int frames, cols; // 0: a single picture
};

struct PanelLayout
{
    // Photograph geometry: 8 px per mm, the camera tilted by -7 degrees.
    int width = 3861, height = 357;
    float pxmm = 8.0f, x0 = 0.0f, y0 = 0.0f, theta = -7.0f;
    double cosT = 0.992546151641322, sinT = -0.12186934340514748;

    std::vector<Control> knobs, buttons, leds;
    Rect lcd, glass, power;
    Point jack;
    float jackD;
    std::vector<Point> screws;
    std::vector<Label> lcdLabels;

    SpriteGeometry knobBig, knobSmall, buttonGrey, buttonBlack, ledOn;
};

const PanelLayout& panelLayout();

// ui.json as the editor reads it.
juce::String layoutJson(const PanelLayout& layout);

} // namespace skingen
