/*
 * Renders the front-panel pictures into JUCE images: a sheet of rotated knob frames, the button
 * and LED sprites, and the full background. All geometry comes from the panel layout, and round
 * parts are squashed vertically by the camera's cosine. The background is drawn in millimetres
 * through one scale transform (x by pxmm, y by pxmm times cosT). Its last pass, and the sprites,
 * are drawn directly in pixels using the same mapping, so each sprite lands exactly on the part
 * painted beneath it. paintBackground takes the released button images that paintButton produced
 * and stamps them onto the panel, so those must be painted first. The output is the same on every
 * run because the metal texture uses a fixed random seed.
 */
#include "SkinPainter.h"

#include <cmath>

namespace skingen
{
namespace
{
// Float pi, used for every angle computed in this file.
constexpr float pi = juce::MathConstants<float>::pi;

// Picture pixels per millimetre and the camera's vertical foreshortening; every round part is
// drawn as an ellipse squashed by cosT, and the side of a raised part shows below its top by
// its height times the tilt's sine.
constexpr float pxmm = 8.0f;
// Read from the layout during static initialisation; panelLayout builds its data on first call, so
// the order of initialisation across files does not matter here. With the stored values cosT is
// about 0.9925.
const float cosT = static_cast<float>(panelLayout().cosT);
// The stored tilt sine is negative, so the absolute value is taken; it is used as a positive drop
// of about 0.1219 per unit of height.
const float sinT = std::abs(static_cast<float>(panelLayout().sinT));

using juce::Colour;

// Turns a centre and two radii into the bounding box that JUCE's ellipse calls take.
juce::Rectangle<float> ellipseAt(float cx, float cy, float rx, float ry)
{
    return {cx - rx, cy - ry, 2.0f * rx, 2.0f * ry};
}

// Asks for the condensed DejaVu Sans style at the given height. If that typeface is not installed,
// it falls back to the default font, bold or plain, squeezed to 86% width to come close to the
// condensed look. Callers draw under the millimetre transform, so heightMm really is in
// millimetres there.
juce::Font legendFont(float heightMm, bool bold = true)
{
    juce::Font font("DejaVu Sans", bold ? "Condensed Bold" : "Condensed", heightMm);
    if (font.getTypefaceName() != "DejaVu Sans")
        font = juce::Font(heightMm, bold ? juce::Font::bold : juce::Font::plain)
                   .withHorizontalScale(0.86f);
    return font;
}

// The gradient is circular and reaches radius along x; its first and last stops also set its two
// end colours. stops needs at least one entry. Because area is usually squashed by cosT, the
// vertical edge of the ellipse falls a little short of the outer stop.
void fillRadial(juce::Graphics& g, juce::Rectangle<float> area, juce::Point<float> centre,
                float radius, std::initializer_list<std::pair<double, Colour>> stops)
{
    juce::ColourGradient gradient(stops.begin()->second, centre, (stops.end() - 1)->second,
                                  centre.translated(radius, 0.0f), true);
    for (const auto& [position, colour] : stops)
        gradient.addColour(position, colour);
    g.setGradientFill(gradient);
    g.fillEllipse(area);
}

//==============================================================================================
// Knobs

void paintKnob(juce::Graphics& g, float ax, float ay, float baseDrop, float r, float turns,
               bool big)
{
    // Vertical radius of the top face, foreshortened by the tilt.
    const float ry = r * cosT;
    // turns is a fraction of a full turn, measured clockwise from straight up: 0 points up and
    // 0.25 points right, as the pointer helper below shows.
    const float angle = turns * 2.0f * pi;

    // Soft contact shadow on the panel, a little below the knob's foot.
    fillRadial(g, ellipseAt(ax, ay + baseDrop + 0.22f * r, 1.34f * r, 1.34f * ry),
               {ax, ay + baseDrop + 0.22f * r}, 1.34f * r,
               {{0.0, Colour(0xa0000000)}, {0.62, Colour(0x80000000)}, {1.0, Colour(0x00000000)}});

    // The skirt: a cylinder from the foot up to the top face.
    juce::Path side;
    // The ellipse at the foot plus the rectangle from the top's centre line down to the foot make
    // the cylinder's outline. The top face, drawn later, covers the upper half.
    side.addEllipse(ellipseAt(ax, ay + baseDrop, r, ry));
    side.addRectangle(ax - r, ay, 2.0f * r, baseDrop);
    // A horizontal gradient across the knob's width, dark at both edges and brightest at 28%, so
    // the left side of the wall catches the light.
    juce::ColourGradient wall(Colour(0xff060708), ax - r, 0.0f, Colour(0xff060708), ax + r, 0.0f,
                              false);
    wall.addColour(0.28, Colour(0xff34383d));
    wall.addColour(0.5, Colour(0xff1d2023));
    wall.addColour(0.8, Colour(0xff101113));
    g.setGradientFill(wall);
    g.fillPath(side);

    // Knurled grip: ridges on the front half turn with the knob, so every cell differs.
    {
        // Restores the clip once the ridges are done, so that later parts are not clipped to the
        // skirt.
        const juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(side);
        const int ridges = big ? 48 : 36;
        for (int k = 0; k < ridges; ++k)
        {
            // Each ridge's angle includes the knob's rotation, so the ridges shift from one frame
            // to the next.
            const float phi = angle + 2.0f * pi * static_cast<float>(k) / static_cast<float>(ridges);
            const float facing = std::cos(phi);
            // Only ridges facing the camera are drawn; those with a cosine of 0.05 or less would
            // be behind the knob.
            if (facing <= 0.05f)
                continue;
            const float x = ax + r * std::sin(phi);
            // Each ridge starts on the front edge of the top ellipse and runs down to the foot.
            const float y = ay + ry * facing;
            // Ridges facing straight at the viewer come out darker and wider: alpha 0.55 and width
            // 1.7 px when facing is 1.
            g.setColour(Colour(0xff000000).withAlpha(0.55f * facing));
            g.drawLine(x, y - 1.0f, x, y + baseDrop, 1.1f + 0.6f * facing);
            g.setColour(Colour(0xffffffff).withAlpha(0.07f * facing));
            g.drawLine(x + 1.2f, y - 1.0f, x + 1.2f, y + baseDrop, 0.8f);
        }
    }

    // Bevelled rim of the top face, lit from the upper left.
    const auto rim = ellipseAt(ax, ay, 0.985f * r, 0.985f * ry);
    // A diagonal gradient lit from the upper left, drawn just inside the full radius so that the
    // skirt's edge shows around it.
    g.setGradientFill(juce::ColourGradient(Colour(0xff5d636b), ax - 0.6f * r, ay - ry,
                                           Colour(0xff121315), ax + 0.5f * r, ay + ry, false));
    g.fillEllipse(rim);

    // The top face: a satin dark cap with a few machined rings.
    const float face = 0.86f;
    // The gradient centre is shifted up and to the left, which puts the cap's highlight there.
    // Face 0.86 leaves a 14% band of rim visible.
    fillRadial(g, ellipseAt(ax, ay, face * r, face * ry), {ax - 0.32f * r, ay - 0.42f * ry},
               1.35f * r,
               {{0.0, Colour(0xff454a51)}, {0.55, Colour(0xff26292d)}, {1.0, Colour(0xff141517)}});
    for (float ring : {0.34f, 0.52f, 0.7f})
    {
        // Almost transparent white rings suggest machining without changing the tone.
        g.setColour(Colour(0x0effffff));
        g.drawEllipse(ellipseAt(ax, ay, ring * r, ring * ry), 1.0f);
    }
    g.setColour(Colour(0x50000000));
    g.drawEllipse(ellipseAt(ax, ay, face * r, face * ry), 1.2f);

    // Specular arc on the upper-left rim.
    {
        juce::Path arc;
        // JUCE arc angles run clockwise from 12 o'clock. This arc goes from about 135 degrees left
        // of top to about 26 degrees left of top, along the upper-left rim.
        arc.addCentredArc(ax, ay, 0.93f * r, 0.93f * ry, 0.0f, -2.35f, -0.45f, true);
        g.setColour(Colour(0x55ffffff));
        g.strokePath(arc, juce::PathStrokeType(big ? 2.2f : 1.6f, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
    }

    // Pointer line from near the centre to the rim, with a faint shadow to lift it off the cap.
    const auto at = [&](float radius, float dx = 0.0f, float dy = 0.0f) {
        // Maps a fraction of the radius along the pointer's direction to a point, foreshortened
        // vertically like the face. dx and dy offset it for the shadow.
        return juce::Point<float>(ax + dx + radius * r * std::sin(angle),
                                  ay + dy - radius * ry * std::cos(angle));
    };
    // The pointer is 8.5% of the diameter wide on big knobs and 11% on small ones. For a 15 mm
    // knob r is 60 px, which gives 10.2 px.
    const float width = (big ? 0.085f : 0.11f) * 2.0f * r;
    g.setColour(Colour(0x70000000));
    // The shadow is offset 0.8 px right and 1.2 px down and is 1 px wider. It is drawn first so
    // the pointer covers all of it except one edge.
    g.drawLine(juce::Line<float>(at(0.3f, 0.8f, 1.2f), at(0.8f, 0.8f, 1.2f)), width + 1.0f);
    juce::Path pointer;
    // The pointer runs from 30% to 80% of the radius, leaving the centre and the rim clear.
    pointer.startNewSubPath(at(0.3f));
    pointer.lineTo(at(0.8f));
    g.setColour(Colour(0xfff3f1e7));
    g.strokePath(pointer, juce::PathStrokeType(width, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
}

//==============================================================================================
// Buttons and LEDs

void paintButtonAt(juce::Graphics& g, float ax, float ay, float r, bool grey, bool down)
{
    // Radii are in pixels; the caller converts from millimetres.
    const float ry = r * cosT;
    // The collar extends 0.9 mm past the cap. A 4.8 mm grey cap has r = 19.2 px, so its collar
    // radius is 26.4 px.
    const float collar = r + 0.9f * pxmm;
    // travel is in pixels: a pressed cap is drawn 0.9 px lower.
    const float travel = down ? 0.9f : 0.0f;            // the cap sinks when pressed
    // The visible side is 1.3 mm of height times the tilt sine when released, about 1.27 px, and
    // only 0.5 mm when pressed.
    const float sideDrop = (down ? 0.5f : 1.3f) * pxmm * sinT;

    // The collar: the dark opening in the panel the cap sits in. Identical released and
    // pressed, so a pressed picture covers the released one drawn on the panel exactly.
    g.setColour(Colour(0xff060707));
    // Offset 0.5 px down, so more of the opening shows below the cap than above it.
    g.fillEllipse(ellipseAt(ax, ay + 0.5f, collar, collar * cosT));
    g.setGradientFill(juce::ColourGradient(Colour(0xff000000), ax, ay - collar * cosT,
                                           Colour(0xff2a2d31), ax, ay + collar * cosT, false));
    // A ring inset 0.8 px: black at the top, lighter at the bottom, like a hole lit from above.
    g.drawEllipse(ellipseAt(ax, ay + 0.5f, collar - 0.8f, (collar - 0.8f) * cosT), 1.4f);

    // Shadow of the cap inside the collar.
    fillRadial(g, ellipseAt(ax, ay + 1.6f, r + 3.0f, (r + 3.0f) * cosT), {ax, ay + 1.6f}, r + 3.0f,
               {{0.0, Colour(0xc0000000)}, {0.8, Colour(0x90000000)}, {1.0, Colour(0x00000000)}});

    // Everything from here moves with the cap; the collar and the shadow above do not.
    const float cy = ay + travel;
    const Colour sideColour = grey ? Colour(0xff5e6266) : Colour(0xff0b0c0d);
    g.setColour(sideColour);
    // The side silhouette is built like the knob skirt, but filled with one flat colour.
    g.fillEllipse(ellipseAt(ax, cy + sideDrop, r, ry));
    g.fillRect(ax - r, cy, 2.0f * r, sideDrop);

    // Pressed caps use darker colours in both finishes.
    Colour light, dark;
    if (grey)
    {
        light = down ? Colour(0xffa2a6aa) : Colour(0xffd3d6d8);
        dark = down ? Colour(0xff6d7175) : Colour(0xff8c9095);
    }
    else
    {
        light = down ? Colour(0xff25282c) : Colour(0xff41464c);
        dark = down ? Colour(0xff0c0d0e) : Colour(0xff15171a);
    }
    // A pressed cap is lit the other way round: it reads as pushed in.
    const auto from = down ? juce::Point<float>(ax + 0.5f * r, cy + 0.7f * ry)
                           : juce::Point<float>(ax - 0.5f * r, cy - 0.7f * ry);
    const auto to = down ? juce::Point<float>(ax - 0.6f * r, cy - 0.8f * ry)
                         : juce::Point<float>(ax + 0.6f * r, cy + 0.8f * ry);
    g.setGradientFill(juce::ColourGradient(light, from, dark, to, false));
    g.fillEllipse(ellipseAt(ax, cy, r, ry));

    // Rim: a highlight on the lit side, a dark edge all round.
    g.setColour(Colour(0x66000000));
    g.drawEllipse(ellipseAt(ax, cy, r - 0.5f, ry - 0.5f), 1.0f);
    juce::Path arc;
    // Released, the highlight runs from -2.2 to -0.5 rad (upper left). Pressed, it runs from 1.9
    // to 2.9 rad (lower right), matching the reversed gradient.
    arc.addCentredArc(ax, cy, r - 1.3f, ry - 1.3f, 0.0f, down ? 1.9f : -2.2f, down ? 2.9f : -0.5f,
                      true);
    // Grey caps get a stronger highlight than black ones.
    g.setColour(Colour(grey ? 0x90ffffff : 0x50ffffff));
    g.strokePath(arc, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved,
                                           juce::PathStrokeType::rounded));
}

void paintLedLens(juce::Graphics& g, float ax, float ay, float r, bool lit)
{
    // Bezel ring, the same in both states.
    g.setGradientFill(juce::ColourGradient(Colour(0xff6a7078), ax - r, ay - r * cosT,
                                           Colour(0xff111214), ax + r, ay + r * cosT, false));
    // The bezel extends 2.4 px past the lens. It is filled before the lens, which covers its
    // middle.
    g.fillEllipse(ellipseAt(ax, ay, r + 2.4f, (r + 2.4f) * cosT));
    // Lit lenses have a pale core that fades to deep red; unlit ones stay dark red. Both gradient
    // centres are shifted up and left.
    if (lit)
        fillRadial(g, ellipseAt(ax, ay, r, r * cosT), {ax - 0.15f * r, ay - 0.2f * r}, r,
                   {{0.0, Colour(0xffffe4c8)}, {0.35, Colour(0xffff7a46)},
                    {0.8, Colour(0xffe2381a)}, {1.0, Colour(0xffa8200e)}});
    else
        fillRadial(g, ellipseAt(ax, ay, r, r * cosT), {ax - 0.2f * r, ay - 0.25f * r}, r,
                   {{0.0, Colour(0xff6b2418)}, {0.6, Colour(0xff3a0f09)},
                    {1.0, Colour(0xff1e0604)}});
    g.setColour(Colour(lit ? 0xccffffff : 0x66ffffff));
    // A small specular spot at the upper left, brighter when lit.
    g.fillEllipse(ellipseAt(ax - 0.35f * r, ay - 0.4f * r * cosT, 0.22f * r, 0.16f * r));
}

//==============================================================================================
// Background helpers, all in millimetres (the panel transform maps them to pixels)

struct Printer
{
    // Drawing goes to whatever transform the context holds; paintBackground sets the millimetre
    // scale before creating the Printer.
    juce::Graphics& g;

    // Text is vertically centred on cy in a box two heights tall. width, 40 mm by default, only
    // limits how far a string can run.
    void text(const juce::String& s, float cx, float cy, float heightMm, Colour colour,
              bool bold = true, juce::Justification just = juce::Justification::centred,
              float width = 40.0f)
    {
        g.setColour(colour);
        g.setFont(legendFont(heightMm, bold));
        // Places the box so that cx is its centre, left edge or right edge. For example,
        // centredRight with width 10 puts the box's right edge at cx.
        float x = cx - width / 2.0f;
        if (just.testFlags(juce::Justification::left))
            x = cx;
        else if (just.testFlags(juce::Justification::right))
            x = cx - width;
        g.drawText(s, juce::Rectangle<float>(x, cy - heightMm, width, 2.0f * heightMm), just,
                   false);
    }

    void screw(float cx, float cy, float radius, float turn)
    {
        // A soft shadow offset down and right, then a head lit diagonally, then a thin outline,
        // then the cross slots.
        fillRadial(g, ellipseAt(cx + 0.15f, cy + 0.35f, radius + 0.35f, radius + 0.35f),
                   {cx + 0.15f, cy + 0.35f}, radius + 0.35f,
                   {{0.0, Colour(0xa0000000)}, {0.8, Colour(0x80000000)}, {1.0, Colour(0x00000000)}});
        g.setGradientFill(juce::ColourGradient(Colour(0xffb5bbc2), cx - radius, cy - radius,
                                               Colour(0xff3b4046), cx + radius, cy + radius,
                                               false));
        g.fillEllipse(ellipseAt(cx, cy, radius, radius));
        g.setColour(Colour(0xff202326));
        g.drawEllipse(ellipseAt(cx, cy, radius, radius), 0.12f);
        // Two slots at turn and at turn plus 90 degrees. Each has a faint highlight shifted
        // slightly down and right.
        for (int k = 0; k < 2; ++k)
        {
            const float a = turn + static_cast<float>(k) * pi / 2.0f;
            const float dx = std::cos(a) * radius * 0.62f, dy = std::sin(a) * radius * 0.62f;
            g.setColour(Colour(0xff16181b));
            g.drawLine(cx - dx, cy - dy, cx + dx, cy + dy, radius * 0.26f);
            g.setColour(Colour(0x40ffffff));
            g.drawLine(cx - dx + 0.08f, cy - dy + 0.1f, cx + dx + 0.08f, cy + dy + 0.1f, 0.06f);
        }
    }

    void ticks(float cx, float cy, float inner, float outer, int count, float thick)
    {
        // The knobs turn 150 degrees either side of straight up.
        for (int k = 0; k < count; ++k)
        {
            // Ticks are spread evenly from -150 to +150 degrees. With 11 ticks the step is 30
            // degrees.
            const float a = (-150.0f + 300.0f * static_cast<float>(k) / static_cast<float>(count - 1)) *
                            pi / 180.0f;
            // Major ticks are the two ends and the middle: for 11 ticks, k = 0, 5 and 10, at -150,
            // 0 and +150 degrees.
            const bool major = k == 0 || k == count - 1 || k == count / 2;
            // Major ticks reach 0.35 mm further out, are drawn 1.4 times thicker and in a lighter
            // colour.
            const float outerR = major ? outer + 0.35f : outer;
            g.setColour(Colour(major ? 0xffd9dcdf : 0xff9ba1a8));
            g.drawLine(cx + inner * std::sin(a), cy - inner * std::cos(a), cx + outerR * std::sin(a),
                       cy - outerR * std::cos(a), major ? thick * 1.4f : thick);
        }
    }

    void well(float cx, float cy, float radius)
    {
        // A shallow recessed ring the knob stands in.
        g.setGradientFill(juce::ColourGradient(Colour(0xff0b0c0e), cx, cy - radius,
                                               Colour(0xff30343a), cx, cy + radius, false));
        // The outer ring's gradient runs dark at the top and lighter at the bottom. The inner fill
        // is inset 0.35 mm, leaving only a thin lit ring.
        g.fillEllipse(ellipseAt(cx, cy, radius, radius));
        g.setColour(Colour(0xff15171a));
        g.fillEllipse(ellipseAt(cx, cy, radius - 0.35f, radius - 0.35f));
    }
};

// Covers only the panel's height; anything below panelBottomPx keeps the fill drawn earlier.
void brushedMetal(juce::Graphics& g, int width, int height, float panelBottomPx)
{
    juce::ColourGradient base(Colour(0xff30343a), 0.0f, 0.0f, Colour(0xff1b1e21), 0.0f,
                              panelBottomPx, false);
    base.addColour(0.45, Colour(0xff262a2e));
    g.setGradientFill(base);
    g.fillRect(0.0f, 0.0f, static_cast<float>(width), panelBottomPx);

    // Fixed seed: the picture must come out the same on every run.
    juce::Random random(0x4d6f7276);
    // Every pixel row gets one random line of white or black at up to 5% alpha, which gives the
    // horizontal brushing.
    for (int y = 0; y < static_cast<int>(panelBottomPx); ++y)
    {
        const float v = random.nextFloat() * 2.0f - 1.0f;
        g.setColour((v > 0 ? Colour(0xffffffff) : Colour(0xff000000)).withAlpha(std::abs(v) * 0.05f));
        g.fillRect(0, y, width, 1);
    }
    // Then 1400 streaks, 40 to 460 px long at 3.5% alpha, snapped to whole rows. All of them draw
    // from one random sequence, so adding or reordering draws changes every later streak.
    for (int k = 0; k < 1400; ++k)
    {
        const float x = random.nextFloat() * static_cast<float>(width);
        const float y = random.nextFloat() * panelBottomPx;
        const float length = 40.0f + random.nextFloat() * 420.0f;
        const bool bright = random.nextBool();
        g.setColour((bright ? Colour(0xffffffff) : Colour(0xff000000)).withAlpha(0.035f));
        g.fillRect(x, std::floor(y), length, 1.0f);
    }
}
} // namespace

//==============================================================================================

juce::Image paintKnobSheet(const SpriteGeometry& geometry, float diameterMm, bool big)
{
    // Cells are square, size px on a side, and rows round up. 128 frames in 16 columns gives 8
    // rows, so the big sheet is 3328 by 1664 px.
    const int size = static_cast<int>(geometry.size);
    const int cols = geometry.cols;
    const int rows = (geometry.frames + cols - 1) / cols;
    // The image is ARGB and cleared, so everything outside the knob stays transparent.
    juce::Image sheet(juce::Image::ARGB, size * cols, size * rows, true);
    juce::Graphics g(sheet);

    const float ax = static_cast<float>(geometry.anchorX);
    const float ay = static_cast<float>(geometry.anchorY);
    // The anchor is the top face's centre; the knob's foot is at the cell's centre, which
    // fixes how tall the skirt looks.
    const float baseDrop = static_cast<float>(geometry.size) * 0.5f - ay;
    // Knob radius in pixels: 15 mm gives 60 px and 9 mm gives 36 px.
    const float r = diameterMm * 0.5f * pxmm;
    for (int cell = 0; cell < geometry.frames; ++cell)
    {
        // Saving state per cell keeps each cell's clip and translation from building up over the
        // next cells.
        const juce::Graphics::ScopedSaveState saved(g);
        const float ox = static_cast<float>(size * (cell % cols));
        const float oy = static_cast<float>(size * (cell / cols));
        // The clip keeps the soft shadow from spilling into neighbouring cells.
        g.reduceClipRegion(juce::Rectangle<float>(ox, oy, static_cast<float>(size),
                                                  static_cast<float>(size)).toNearestInt());
        g.addTransform(juce::AffineTransform::translation(ox, oy));
        // Frame n is n/frames of a full turn, so cell 0 points straight up and each frame is
        // 360/128, about 2.8 degrees, further clockwise.
        paintKnob(g, ax, ay, baseDrop, r,
                  static_cast<float>(cell) / static_cast<float>(geometry.frames), big);
    }
    return sheet;
}

juce::Image paintButton(const SpriteGeometry& geometry, int pixels, float diameterMm, bool grey,
                        bool down)
{
    juce::Image image(juce::Image::ARGB, pixels, pixels, true);
    juce::Graphics g(image);
    // The picture may be a little smaller than the frame it is described as; its anchor
    // scales with it, exactly as the editor rescales it.
    const float scale = static_cast<float>(pixels) / static_cast<float>(geometry.w);
    // The cap radius converts the diameter to pixels: 4.8 mm gives 19.2 px.
    paintButtonAt(g, static_cast<float>(geometry.anchorX) * scale,
                  static_cast<float>(geometry.anchorY) * scale, diameterMm * 0.5f * pxmm, grey,
                  down);
    return image;
}

juce::Image paintLedOn(const SpriteGeometry& geometry)
{
    // The picture is square, with the side taken from the described width: 72 px for the LED.
    const int size = static_cast<int>(geometry.w);
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    const float ax = static_cast<float>(geometry.anchorX);
    const float ay = static_cast<float>(geometry.anchorY);
    // A glow that fills the picture less 1 px, a radius of 35 px, squashed by cosT.
    fillRadial(g, ellipseAt(ax, ay, 0.5f * static_cast<float>(size) - 1.0f,
                            (0.5f * static_cast<float>(size) - 1.0f) * cosT),
               {ax, ay}, 0.5f * static_cast<float>(size) - 1.0f,
               {{0.0, Colour(0xb0ff6a3a)}, {0.4, Colour(0x50ff4a20)}, {1.0, Colour(0x00ff3010)}});
    // A lens radius of 1.7 mm (13.6 px), half the LED's 3.4 mm diameter in the layout. It matches
    // the unlit lens that paintBackground draws, so the lit sprite covers it.
    paintLedLens(g, ax, ay, 1.7f * pxmm, true);
    return image;
}

juce::Image paintBackground(const PanelLayout& l, const juce::Image& greyUp,
                            const juce::Image& blackUp)
{
    // RGB with no alpha, since it is saved as an opaque JPEG.
    juce::Image image(juce::Image::RGB, l.width, l.height, true);
    juce::Graphics g(image);
    // Below the panel the picture stays this dark colour.
    g.fillAll(Colour(0xff070809));

    // The 44 mm panel height, foreshortened: 44 times 8 times 0.9925 is about 349.4 px of the 357
    // px picture.
    const float panelBottom = 44.0f * pxmm * cosT;
    brushedMetal(g, l.width, l.height, panelBottom);

    const juce::Colour legend(0xffd7dadd), dataLegend(0xffb4cd4c), faint(0xff8b929a);
    {
        const juce::Graphics::ScopedSaveState saved(g);
        // Coordinates are in millimetres until this state is restored. The shared scale keeps
        // every circle squashed by cosT, just like the pixel-space sprites.
        g.addTransform(juce::AffineTransform::scale(pxmm, pxmm * cosT));
        Printer p{g};

        // Rack ears: a satin band at each end, split from the face by a pressed groove.
        for (float x0 : {0.0f, 465.0f})
        {
            // Ear bands are 17.6 mm wide at 0 and at 465; 465 plus 17.6 reaches the 482.6 mm right
            // edge.
            g.setColour(Colour(0x18ffffff));
            g.fillRect(x0, 0.0f, 17.6f, 44.0f);
            // The groove lies on each ear's inner edge: 17.6 on the left ear and 465 on the right.
            const float groove = x0 == 0.0f ? 17.6f : 465.0f;
            g.setColour(Colour(0xff0d0e10));
            g.fillRect(groove - 0.12f, 0.0f, 0.24f, 44.0f);
            g.setColour(Colour(0x30ffffff));
            g.fillRect(groove + 0.12f, 0.0f, 0.12f, 44.0f);
        }
        // Top and bottom edges of the folded sheet.
        g.setColour(Colour(0x50ffffff));
        g.fillRect(0.0f, 0.0f, 482.6f, 0.25f);
        g.setColour(Colour(0x60000000));
        g.fillRect(0.0f, 43.6f, 482.6f, 0.4f);

        // Slotted rack holes with their screws.
        for (const auto& s : l.screws)
        {
            // Screws on the ears get a slotted hole and a larger head; the rest are small face
            // screws. With the stored layout, x = 8.9 and 473.7 are on the ears, while 31.4, 453.2
            // and 272.7 are on the face.
            const bool rackEar = s.x < 17.6f || s.x > 465.0f;
            if (rackEar)
            {
                g.setColour(Colour(0xff050506));
                g.fillRoundedRectangle(s.x - 4.2f, s.y - 1.95f, 8.4f, 3.9f, 1.95f);
                g.setColour(Colour(0x28ffffff));
                g.drawRoundedRectangle(s.x - 4.2f, s.y - 1.95f + 0.1f, 8.4f, 3.9f, 1.95f, 0.12f);
                // The slot angle comes from the screw's position, so the screws look turned
                // differently from each other but identical on every run.
                p.screw(s.x, s.y, 2.6f, 0.35f + s.y * 0.07f);
            }
            else
            {
                p.screw(s.x, s.y, 1.45f, 0.9f + s.x * 0.013f);
            }
        }

        // Brand and model line.
        g.setColour(legend);
        // The brand is drawn directly with extra letter spacing, not through the Printer.
        g.setFont(legendFont(5.2f).withExtraKerningFactor(0.16f));
        g.drawText("MORVANE", juce::Rectangle<float>(36.8f, 4.4f, 48.0f, 5.6f),
                   juce::Justification::centredLeft, false);
        p.text("FORMANT SYNTHESIZER", 37.0f, 40.2f, 1.9f, faint, true,
               juce::Justification::centredLeft, 48.0f);

        // Phones jack: a chrome nut round a dark socket.
        const float jx = l.jack.x, jy = l.jack.y, jr = l.jackD * 0.5f;
        fillRadial(g, ellipseAt(jx + 0.2f, jy + 0.5f, jr + 0.5f, jr + 0.5f), {jx + 0.2f, jy + 0.5f},
                   jr + 0.5f, {{0.0, Colour(0xa0000000)}, {0.85, Colour(0x90000000)},
                               {1.0, Colour(0x00000000)}});
        g.setGradientFill(juce::ColourGradient(Colour(0xffd0d5da), jx - jr, jy - jr,
                                               Colour(0xff40454b), jx + jr, jy + jr, false));
        g.fillEllipse(ellipseAt(jx, jy, jr, jr));
        g.setGradientFill(juce::ColourGradient(Colour(0xff3b4046), jx - jr, jy - jr,
                                               Colour(0xffb9bfc6), jx + jr, jy + jr, false));
        g.fillEllipse(ellipseAt(jx, jy, jr * 0.72f, jr * 0.72f));
        g.setGradientFill(juce::ColourGradient(Colour(0xff000000), jx, jy - 1.8f,
                                               Colour(0xff1e2023), jx, jy + 1.8f, false));
        g.fillEllipse(ellipseAt(jx, jy, 1.9f, 1.9f));
        p.text("PHONES", jx, 28.6f, 2.1f, legend);

        // Knob wells, scales and legends.
        static const char* performNames[] = {"ATTACK", "RELEASE", "FORMANT", "FM"};
        static const char* dataNames[] = {"PART/OP", "PAGE", "CURSOR", "VALUE"};
        for (const auto& k : l.knobs)
        {
            const bool big = juce::String(k.kind) == "big";
            const float radius = k.d * 0.5f;
            // The well reaches 1.6 mm past a big knob and 1.0 mm past a small one; the tick rings
            // lie just outside it.
            p.well(k.x, k.y, radius + (big ? 1.6f : 1.0f));
            p.ticks(k.x, k.y, radius + (big ? 2.3f : 1.5f), radius + (big ? 3.2f : 2.2f),
                    big ? 11 : 11, big ? 0.28f : 0.22f);
            if (big)
            {
                // The digits at the end of a big knob's id pick its legends: "k3" gives index 2,
                // FORMANT above and CURSOR below. Big knob ids must end in 1 to 4 to fit the
                // four-entry arrays.
                const int n = juce::String(k.id).getTrailingIntValue() - 1;
                p.text(performNames[n], k.x, 7.7f, 2.1f, legend);
                p.text(dataNames[n], k.x, 35.5f, 2.1f, dataLegend);
            }
            else
            {
                // Only non-big knobs get these legends, which in the layout means the volume knob
                // alone.
                p.text("VOLUME", k.x, 29.3f, 2.1f, legend);
                p.text("MIN", k.x - 6.1f, 26.2f, 1.4f, faint);
                p.text("MAX", k.x + 6.1f, 26.2f, 1.4f, faint);
            }
        }

        // Display window: a black bezel with the backlit glass. The glass sits a touch higher
        // in the picture than its nominal place because it lies behind the bezel.
        const auto& o = l.lcd;
        g.setColour(Colour(0x60ffffff));
        g.drawRoundedRectangle(o.x0 - 0.2f, o.y0 - 0.15f, o.x1 - o.x0 + 0.4f, o.y1 - o.y0 + 0.45f,
                               1.3f, 0.2f);
        g.setGradientFill(juce::ColourGradient(Colour(0xff0c0d0f), 0.0f, o.y0, Colour(0xff050506),
                                               0.0f, o.y1, false));
        g.fillRoundedRectangle(o.x0, o.y0, o.x1 - o.x0, o.y1 - o.y0, 1.2f);
        const auto& gl = l.glass;
        // l.sinT keeps its negative sign, so the glass moves up by 1.4 times 0.1219 / 0.9925,
        // about 0.17 mm. In the picture that is about 1.36 px once the y scale is applied.
        const float glassTop = gl.y0 + 1.4f * static_cast<float>(l.sinT) / cosT;
        const juce::Rectangle<float> glass(gl.x0, glassTop, gl.x1 - gl.x0, gl.y1 - gl.y0);
        // A radial glow from the glass's centre out to its top-left corner.
        juce::ColourGradient glow(Colour(0xffb8d246), glass.getCentre(), Colour(0xff8ea82a),
                                  glass.getTopLeft(), true);
        glow.addColour(0.6, Colour(0xffa9c43c));
        g.setGradientFill(glow);
        g.fillRect(glass);
        // A 1.6 mm band of shadow along the top edge of the glass, where the bezel overhangs it.
        g.setGradientFill(juce::ColourGradient(Colour(0x50000000), 0.0f, glass.getY(),
                                               Colour(0x00000000), 0.0f, glass.getY() + 1.6f,
                                               false));
        g.fillRect(glass.withHeight(1.6f));
        g.setColour(Colour(0x30000000));
        g.drawRect(glass, 0.15f);
        for (const auto& t : l.lcdLabels)
            p.text(t.text, t.x, 34.15f, 1.55f, legend);

        // Button legends and page lamps.
        const auto legendAbove = [&](const Control& b, const juce::String& s) {
            // The legend is centred on the button, 1.35 mm above its top edge.
            p.text(s, b.x, b.y - b.d * 0.5f - 1.35f, 1.85f, legend);
        };
        for (const auto& b : l.buttons)
        {
            const juce::String id(b.id);
            if (juce::String(b.kind) == "grey")
            {
                // Grey buttons are labelled with their id in capitals; "perform" becomes PERFORM.
                legendAbove(b, id.toUpperCase());
                // The socket of the page lamp, left of the button.
                const float lx = b.x - b.d * 0.5f - 1.6f;
                g.setColour(Colour(0xff0a0b0c));
                g.fillEllipse(ellipseAt(lx, b.y, 0.95f, 0.95f));
                g.setColour(Colour(0xff2d3a14));
                g.fillEllipse(ellipseAt(lx, b.y, 0.7f, 0.7f));
            }
            else if (id == "mute")
                legendAbove(b, "MUTE/SOLO");
            else if (id == "enter" || id == "exit")
                legendAbove(b, id.toUpperCase());
        }
        const auto pairLegend = [&](float y, float d, const juce::String& s) {
            // These x values repeat the layout's two right-hand button columns. The word is
            // centred between them at 247.6 mm, with - and + over each column, so they must change
            // together with the layout.
            const float x = (242.8f + 252.4f) * 0.5f, ty = y - d * 0.5f - 1.35f;
            p.text(s, x, ty, 1.85f, legend);
            p.text("-", 242.8f, ty, 2.2f, legend);
            p.text("+", 252.4f, ty, 2.2f, legend);
        };
        // The part, cur and val buttons get no legend in the loop above; these lines label each
        // pair instead.
        pairLegend(13.6f, 6.4f, "PART");
        pairLegend(23.4f, 6.4f, "CURSOR");
        pairLegend(33.5f, 6.4f, "VALUE");

        // Knob mode: two LEDs and the small switch between them.
        const auto& top = l.leds[0];
        // The code expects leds[0] to be the upper lamp and leds[1] the lower one, and the layout
        // must hold at least two.
        const auto& bottom = l.leds[1];
        p.text("PERFORM", top.x, top.y - 3.35f, 1.85f, legend);
        p.text("DATA", bottom.x, bottom.y + 3.45f, 1.85f, dataLegend);
        // The hidden knob_mode control has no sprite, so it is painted here as a small round
        // switch with MODE right-aligned to its left.
        for (const auto& b : l.buttons)
            if (juce::String(b.kind) == "hidden")
            {
                g.setColour(Colour(0xff060707));
                g.fillEllipse(ellipseAt(b.x, b.y + 0.05f, b.d * 0.5f + 0.55f, b.d * 0.5f + 0.55f));
                g.setGradientFill(juce::ColourGradient(Colour(0xff4a4f55), b.x - 1.5f, b.y - 1.5f,
                                                       Colour(0xff131416), b.x + 1.5f, b.y + 1.5f,
                                                       false));
                g.fillEllipse(ellipseAt(b.x, b.y, b.d * 0.5f, b.d * 0.5f));
                p.text("MODE", b.x - b.d * 0.5f - 1.2f, b.y, 1.6f, faint, true,
                       juce::Justification::centredRight, 10.0f);
            }

        // Power: a rocker in a black frame.
        const auto& pw = l.power;
        const juce::Rectangle<float> frame(pw.x0, pw.y0, pw.x1 - pw.x0, pw.y1 - pw.y0);
        g.setColour(Colour(0x70000000));
        g.fillRoundedRectangle(frame.translated(0.25f, 0.5f), 1.6f);
        g.setGradientFill(juce::ColourGradient(Colour(0xff2b2e32), frame.getX(), frame.getY(),
                                               Colour(0xff0c0d0e), frame.getRight(),
                                               frame.getBottom(), false));
        g.fillRoundedRectangle(frame, 1.6f);
        // The rocker is inset 2.2 mm at the sides and 2 mm at top and bottom, then split in half.
        // The lighter upper half carries a line and the lower half a circle.
        const auto rocker = frame.reduced(2.2f, 2.0f);
        g.setColour(Colour(0xff050506));
        g.fillRoundedRectangle(rocker.expanded(0.4f), 1.0f);
        const auto upper = rocker.withHeight(rocker.getHeight() * 0.5f);
        const auto lower = rocker.withTrimmedTop(rocker.getHeight() * 0.5f);
        g.setGradientFill(juce::ColourGradient(Colour(0xff3c4046), 0.0f, upper.getY(),
                                               Colour(0xff23262a), 0.0f, upper.getBottom(), false));
        g.fillRoundedRectangle(upper, 0.8f);
        g.setGradientFill(juce::ColourGradient(Colour(0xff141517), 0.0f, lower.getY(),
                                               Colour(0xff1c1e21), 0.0f, lower.getBottom(), false));
        g.fillRoundedRectangle(lower, 0.8f);
        g.setColour(Colour(0x40ffffff));
        g.fillRect(upper.getX() + 0.6f, upper.getY() + 0.3f, upper.getWidth() - 1.2f, 0.18f);
        g.setColour(legend);
        g.drawLine(upper.getCentreX(), upper.getCentreY() - 2.0f, upper.getCentreX(),
                   upper.getCentreY() + 2.0f, 0.55f);
        g.drawEllipse(ellipseAt(lower.getCentreX(), lower.getCentreY(), 1.9f, 1.9f), 0.5f);
        p.text("POWER", frame.getCentreX(), pw.y1 + 3.0f, 2.1f, legend);

        // Thin printed rules that group the controls.
        g.setColour(Colour(0x34ffffff));
        // Vertical rules from 9 to 36 mm that separate the control groups.
        for (float x : {84.0f, 197.0f, 264.0f, 280.0f, 412.0f, 444.5f})
            g.fillRect(x, 9.0f, 0.14f, 27.0f);
    }

    // Released buttons and unlit LEDs go on last, in pixels, exactly where the sprites land.
    // Images are drawn with the context's opacity, which the last legend colour set.
    g.setOpacity(1.0f);
    // Only grey and black buttons are stamped; hidden ones were painted in millimetre space above.
    for (const auto& b : l.buttons)
    {
        const juce::String kind(b.kind);
        if (kind == "grey" || kind == "black")
        {
            const auto& sprite = kind == "grey" ? greyUp : blackUp;
            const auto& geometry = kind == "grey" ? l.buttonGrey : l.buttonBlack;
            // The same scale that paintButton applies to the anchor, so the stamp and the sprite
            // have the same offset.
            const float scale = static_cast<float>(sprite.getWidth()) / static_cast<float>(geometry.w);
            // Millimetres convert to pixels with pxmm and pxmm times cosT, then the scaled anchor
            // is subtracted. Play at (208, 13.6) mm is at about (1664, 108.0) px, giving a corner
            // at about (1621.0, 65.0).
            g.drawImageTransformed(
                sprite, juce::AffineTransform::translation(
                            b.x * pxmm - static_cast<float>(geometry.anchorX) * scale,
                            b.y * pxmm * cosT - static_cast<float>(geometry.anchorY) * scale));
        }
    }
    // Unlit lenses go at each LED's centre in pixels, with the same radius as the lit sprite's
    // lens.
    for (const auto& e : l.leds)
        paintLedLens(g, e.x * pxmm, e.y * pxmm * cosT, 1.7f * pxmm, false);
    return image;
}

} // namespace skingen
