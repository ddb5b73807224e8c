#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qarv::zoxt::ui
{

// One sprite sheet of the front panel: square cells in rows, each drawn with its anchor point
// on the control's centre.
struct SkinSprite
{
    juce::Image image;
    int size = 0;   // cell size in picture pixels
    int frames = 1; // 1: the whole picture is one sprite
    int cols = 1;
    float anchorX = 0.0f, anchorY = 0.0f; // in picture pixels of one cell
};

// The front-panel pictures and their geometry, read once from the embedded resources.
struct Skin
{
    juce::Image background;
    SkinSprite knobBig, knobSmall, buttonGreyUp, buttonGreyDown, buttonBlackUp, buttonBlackDown,
        ledOn;
    juce::var layout;

    // Where the panel's millimetres land on the picture: the picture is taken with the camera
    // tilted by a few degrees, so it is foreshortened vertically by cosT.
    float x0 = 0.0f, y0 = 0.0f;
    float cosT = 0.9925f, sinT = -0.1219f;
    float pxmm = 8.0f;
    int width = 3861, height = 357;

    // Panel units (half a picture pixel) of a layout point in millimetres.
    juce::Point<float> toPanel(float xMm, float yMm) const;
};

// The shared skin, loaded on first use. Read-only afterwards.
const Skin& skin();

// Builds a skin from the embedded resources; missing parts keep their defaults.
Skin loadSkin();

// Builds a skin from the given layout text and image lookup (used by loadSkin and by tests).
Skin loadSkinFrom(const juce::String& uiJson,
                  const std::function<juce::Image(const juce::String&)>& imageByName);

// An embedded picture by resource identifier, or a null image.
juce::Image loadSkinImage(const juce::String& resourceName);

// Fills one sprite from its "sprites" entry and its picture.
void parseSprite(SkinSprite& sprite, const juce::var& json, juce::Image image);

// The cell of a sheet that a frame number shows (wrapped into the sheet, negatives too).
int spriteCell(const SkinSprite& sprite, int frame);

// Draws one cell with its anchor on centre, in panel units (sprites have twice their
// resolution).
void drawSprite(juce::Graphics& g, const SkinSprite& sprite, juce::Point<float> centre,
                int frame);

} // namespace qarv::zoxt::ui
