/*
 * Checks the skin from three sides: the loaded `skin()` object (pictures, sprite sheets, tilt and
 * layout counts), the pure helpers `spriteCell`, `toPanel` and `drawSprite`, and the resource
 * files read straight from the source tree. `loadSkinFrom` takes a JSON string and an image lookup
 * by name, so the default tests feed it empty or partial input without touching disk. The picture
 * tests also inspect pixels, to show that every filmstrip cell holds a whole knob and that the
 * frames turn the way the layout expects.
 */
#include "EditorTestSupport.h"
#include "Skin.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qarv::zoxt::ui;

namespace
{
// Resolves a name against the `resources` folder under `MORVANE_SOURCE_DIR`, so these tests read
// the files on disk rather than going through `skin()`.
juce::File resource(const char* name)
{
    return juce::File(MORVANE_SOURCE_DIR).getChildFile("resources").getChildFile(name);
}

juce::Image readResource(const char* name)
{
    // JUCE returns an invalid `Image` for a missing or unreadable file; the `isValid` assertions
    // below turn that into a clear failure.
    return juce::ImageFileFormat::loadFrom(resource(name));
}
} // namespace

TEST(Skin, LoadsTheEmbeddedPicturesAndGeometry)
{
    const auto& s = skin();
    ASSERT_TRUE(s.background.isValid());
    EXPECT_EQ(s.background.getWidth(), 3861);
    EXPECT_EQ(s.background.getHeight(), 357);
    EXPECT_EQ(s.width, 3861);
    EXPECT_EQ(s.height, 357);
    EXPECT_FLOAT_EQ(s.pxmm, 8.0f);
    // These are the cosine and sine of the -7 degree `theta` that the layout file carries (checked
    // in the last test): cos 7° ≈ 0.99255 and sin(-7°) ≈ -0.12187.
    EXPECT_NEAR(s.cosT, 0.992546151641322, 1e-7);
    EXPECT_NEAR(s.sinT, -0.12186934340514748, 1e-7);

    struct Expect
    {
        const SkinSprite* sprite;
        int width, height, size, frames, cols;
        float anchorX, anchorY;
    };
    // Each knob sheet holds 128 frames in 16 columns of square cells: 16 × 208 = 3328 by 8 × 208 =
    // 1664 for the big knob, and 16 × 120 = 1920 by 960 for the small one.
    const Expect sprites[] = {
        {&s.knobBig, 3328, 1664, 208, 128, 16, 104.0f, 96.05963f},
        {&s.knobSmall, 1920, 960, 120, 128, 16, 60.0f, 55.23578f},
        // 86 px pictures described as 86.5: the anchor follows the picture.
        {&s.buttonGreyUp, 86, 86, 87, 1, 1, 43.0f, 50.89441f},
        {&s.buttonGreyDown, 86, 86, 87, 1, 1, 43.0f, 50.89441f},
        {&s.buttonBlackUp, 99, 99, 99, 1, 1, 49.5f, 57.44037f},
        {&s.buttonBlackDown, 99, 99, 99, 1, 1, 49.5f, 57.44037f},
        {&s.ledOn, 72, 72, 72, 1, 1, 36.0f, 39.97018f},
    };
    for (const auto& e : sprites)
    {
        ASSERT_TRUE(e.sprite->image.isValid());
        EXPECT_EQ(e.sprite->image.getWidth(), e.width);
        EXPECT_EQ(e.sprite->image.getHeight(), e.height);
        EXPECT_EQ(e.sprite->size, e.size);
        EXPECT_EQ(e.sprite->frames, e.frames);
        EXPECT_EQ(e.sprite->cols, e.cols);
        EXPECT_NEAR(e.sprite->anchorX, e.anchorX, 1e-3);
        EXPECT_NEAR(e.sprite->anchorY, e.anchorY, 1e-3);
    }
    EXPECT_EQ(s.layout.getProperty("knobs", {}).size(), 5);
    EXPECT_EQ(s.layout.getProperty("buttons", {}).size(), 16);
    EXPECT_EQ(s.layout.getProperty("lcdLabels", {}).size(), 10);
}

TEST(Skin, MapsMillimetresToPanelUnits)
{
    const auto p = skin().toPanel(61.8f, 20.4f);
    EXPECT_NEAR(p.x, 247.2f, 0.01f);
    EXPECT_NEAR(p.y, 80.99f, 0.01f);
}

TEST(Skin, SpriteCellsWrapBothWays)
{
    SkinSprite sheet;
    sheet.frames = 128;
    // Frames wrap modulo `frames` in both directions. For example, 130 gives 2, -1 gives 127, -129
    // gives 127 and -256 gives 0. A single-frame sprite always maps to cell 0.
    const std::pair<int, int> cells[] = {{0, 0}, {53, 53}, {127, 127}, {128, 0}, {130, 2},
                                         {-1, 127}, {-129, 127}, {-256, 0}};
    for (const auto& [frame, cell] : cells)
        EXPECT_EQ(spriteCell(sheet, frame), cell) << frame;
    sheet.frames = 1;
    EXPECT_EQ(spriteCell(sheet, 5), 0);
}

TEST(Skin, MissingPartsKeepTheirDefaults)
{
    // The lookup returns no picture for any name, so every field keeps its default. The default
    // `cosT` of 0.9925 is rounded, unlike the 0.992546 the loaded skin carries.
    const auto none = [](const juce::String&) { return juce::Image(); };
    const auto empty = loadSkinFrom({}, none);
    EXPECT_EQ(empty.width, 3861);
    EXPECT_EQ(empty.height, 357);
    EXPECT_FLOAT_EQ(empty.cosT, 0.9925f);
    EXPECT_TRUE(empty.layout.isVoid());
    EXPECT_FALSE(empty.knobBig.image.isValid());

    // A sprite without anchors is anchored at its centre; a partial background keeps the rest.
    const auto partial = loadSkinFrom(
        R"({"background": {"pxmm": 4.0}, "sprites": {"led_on": {"size": 40}}})",
        [](const juce::String& name) {
            // The lookup is asked for `led_on_png`, built from the sprite key. Only that name gets
            // a 40 px picture, so with no anchors or frame count the LED is anchored at 20, 20 and
            // has one frame.
            return name == "led_on_png" ? juce::Image(juce::Image::ARGB, 40, 40, true)
                                        : juce::Image();
        });
    EXPECT_FLOAT_EQ(partial.pxmm, 4.0f);
    EXPECT_EQ(partial.width, 3861);
    EXPECT_FLOAT_EQ(partial.ledOn.anchorX, 20.0f);
    EXPECT_FLOAT_EQ(partial.ledOn.anchorY, 20.0f);
    EXPECT_EQ(partial.ledOn.frames, 1);
}

TEST(Skin, DrawSpriteDrawsOnlyTheChosenCellAroundItsAnchor)
{
    // A 2 x 2 sheet of 4 px cells, each a different solid colour.
    SkinSprite sheet;
    // Cell n sits at column n % 2 and row n / 2. For example, cell 3 (yellow) fills pixels 4..7 on
    // both axes.
    sheet.image = juce::Image(juce::Image::ARGB, 8, 8, true);
    const juce::Colour colours[] = {juce::Colours::red, juce::Colours::lime, juce::Colours::blue,
                                    juce::Colours::yellow};
    {
        juce::Graphics g(sheet.image);
        for (int cell = 0; cell < 4; ++cell)
        {
            g.setColour(colours[cell]);
            g.fillRect(4 * (cell % 2), 4 * (cell / 2), 4, 4);
        }
    }
    sheet.size = 4;
    sheet.frames = 4;
    sheet.cols = 2;
    sheet.anchorX = 2.0f;
    sheet.anchorY = 2.0f;

    // Frames -1 and 6 wrap to cells 3 and 2. The 4 px sprite spans target pixels 2..5 around the
    // anchor at (4, 4), so (3, 3) and (4, 4) lie inside and (1, 1) and (6, 6) lie outside.
    for (int frame : {0, 1, 2, 3, -1, 6})
    {
        juce::Image target(juce::Image::ARGB, 8, 8, true);
        juce::Graphics g(target);
        g.addTransform(juce::AffineTransform::scale(2.0f)); // sprites are twice panel units
        drawSprite(g, sheet, {2.0f, 2.0f}, frame);
        const auto expected = colours[spriteCell(sheet, frame)];
        // Centred on (4, 4) in target pixels, 4 pixels wide; nothing outside.
        EXPECT_EQ(target.getPixelAt(3, 3).getARGB(), expected.getARGB()) << frame;
        EXPECT_EQ(target.getPixelAt(4, 4).getARGB(), expected.getARGB()) << frame;
        EXPECT_EQ(target.getPixelAt(1, 1).getAlpha(), 0) << frame;
        EXPECT_EQ(target.getPixelAt(6, 6).getAlpha(), 0) << frame;
    }
}

TEST(SkinPictures, HaveTheSizesAndCellGridsTheLayoutDescribes)
{
    // The knob sheet sizes agree with the 16 × 8 grids of 208 and 120 px cells checked in the
    // first test.
    const std::tuple<const char*, int, int> sizes[] = {
        {"bg.jpg", 3861, 357},          {"knob_big.png", 3328, 1664},
        {"knob_small.png", 1920, 960},  {"btn_grey_up.png", 86, 86},
        {"btn_grey_down.png", 86, 86},  {"btn_black_up.png", 99, 99},
        {"btn_black_down.png", 99, 99}, {"led_on.png", 72, 72},
    };
    for (const auto& [name, width, height] : sizes)
    {
        const auto image = readResource(name);
        ASSERT_TRUE(image.isValid()) << name;
        EXPECT_EQ(image.getWidth(), width) << name;
        EXPECT_EQ(image.getHeight(), height) << name;
    }

    // Every filmstrip cell holds one whole knob: opaque at the anchor, clear at the cell's
    // corners, so no cell bleeds into its neighbour.
    for (const auto& [name, size, anchorY] :
         {std::tuple<const char*, int, float>{"knob_big.png", 208, 96.06f},
          std::tuple<const char*, int, float>{"knob_small.png", 120, 55.24f}})
    {
        const auto sheet = readResource(name);
        // The anchor row is rounded, so 96.06 becomes 96 and 55.24 becomes 55. The corner probes
        // sit one pixel inside each cell so they never land in a neighbouring cell.
        for (int cell = 0; cell < 128; ++cell)
        {
            const int x = size * (cell % 16), y = size * (cell / 16);
            EXPECT_EQ(sheet.getPixelAt(x + size / 2, y + juce::roundToInt(anchorY)).getAlpha(), 255)
                << name << " cell " << cell;
            EXPECT_EQ(sheet.getPixelAt(x + 1, y + 1).getAlpha(), 0) << name << " cell " << cell;
            EXPECT_EQ(sheet.getPixelAt(x + size - 2, y + size - 2).getAlpha(), 0)
                << name << " cell " << cell;
        }
    }
}

TEST(SkinPictures, KnobCellsTurnClockwiseFromTheTop)
{
    // The pointer is the brightest thing on the cap: its direction is the mean of the bright
    // directions on a circle at 60 % of the radius.
    const auto sheet = readResource("knob_big.png");
    // The sample circle has radius 0.6 × 60 = 36 px. Its vertical axis is shortened by `cosT`, so
    // it follows the cap's 7 degree tilt.
    const float radius = 60.0f, cosT = 0.992546f;
    const auto pointerAngle = [&](int cell) {
        const int x0 = 208 * (cell % 16), y0 = 208 * (cell / 16);
        double sx = 0.0, sy = 0.0;
        for (int tenths = 0; tenths < 3600; ++tenths)
        {
            const float a = juce::degreesToRadians(static_cast<float>(tenths) / 10.0f);
            // x grows with sin and y falls with cos, so the angle counts clockwise from the top in
            // image coordinates, where y points down.
            const auto c = sheet.getPixelAt(
                x0 + juce::roundToInt(104.0f + 0.6f * radius * std::sin(a)),
                y0 + juce::roundToInt(96.06f - 0.6f * radius * cosT * std::cos(a)));
            // Adding unit vectors for the bright samples gives a circular mean. A pointer
            // straddling 0 degrees therefore averages near 0 instead of 180.
            if (c.getBrightness() > 0.8f)
            {
                sx += std::sin(a);
                sy += std::cos(a);
            }
        }
        const float degrees = juce::radiansToDegrees(static_cast<float>(std::atan2(sx, sy)));
        // Values just below zero are kept, so cell 0 can read -0.5 instead of jumping to 359.5.
        // Anything lower wraps into 0..360.
        return degrees < -1.0f ? degrees + 360.0f : degrees;
    };
    EXPECT_NEAR(pointerAngle(0), 0.0f, 3.0f);
    // The extremes mirror each other about the bottom of the dial: 360 - 149.06 = 210.94.
    EXPECT_NEAR(pointerAngle(53), 149.06f, 3.0f); // maximum
    EXPECT_NEAR(pointerAngle(75), 210.94f, 3.0f); // minimum
    EXPECT_NEAR(pointerAngle(32), 90.0f, 3.0f);
}

TEST(SkinPictures, LayoutFileCarriesTheDesignedGeometry)
{
    // Parses `ui.json` directly, so these values check the file itself and not what the loader
    // makes of it.
    const auto root = juce::JSON::parse(resource("ui.json"));
    const auto& bg = root.getProperty("background", {});
    EXPECT_EQ(static_cast<int>(bg.getProperty("width", 0)), 3861);
    EXPECT_DOUBLE_EQ(static_cast<double>(bg.getProperty("theta", 0)), -7.0);
    const auto& layout = root.getProperty("layout", {});
    const auto& k3 = layout.getProperty("knobs", {})[3];
    EXPECT_EQ(k3.getProperty("id", {}).toString(), "k3");
    EXPECT_DOUBLE_EQ(static_cast<double>(k3.getProperty("x", 0)), 364.9);
    EXPECT_EQ(k3.getProperty("param", {}).toString(), "formant");
    const auto& glass = layout.getProperty("lcd", {}).getProperty("glass", {});
    EXPECT_DOUBLE_EQ(static_cast<double>(glass.getProperty("x1", 0)), 176.0);
    EXPECT_EQ(layout.getProperty("screws", {}).size(), 10);
    EXPECT_EQ(layout.getProperty("buttons", {})[15].getProperty("kind", {}).toString(), "hidden");
    const auto& big = root.getProperty("sprites", {}).getProperty("knobs", {}).getProperty("big", {});
    // This is the same value as the big knob's `anchorY` in the first test, so the loaded sprite
    // keeps the file's anchor unchanged.
    EXPECT_DOUBLE_EQ(static_cast<double>(big.getProperty("anchorY", 0)), 96.05963078686942);
}
