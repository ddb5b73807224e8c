/*
 * Builds the front-panel skin from an embedded layout text and pictures, and draws sprite cells
 * from it. loadSkinFrom takes a picture lookup, so the same parsing runs on the embedded resources
 * or on supplied data. It reads the background geometry, keeps the layout object as it is, and
 * hands each sprite entry with its picture to parseSprite. Any value missing from the text keeps
 * the default set in Skin or SkinSprite. skin() builds the shared instance on its first call, and
 * drawSprite later maps a frame number to a cell and draws it at half the picture's resolution.
 */
#include "Skin.h"

#include <cmath>

#if __has_include("FactoryResources.h")
#include "FactoryResources.h"
// Defined only when the generated resource header exists. Without it, embedded text is empty and
// images are null, so the skin keeps its defaults.
#define MORVANE_HAS_FACTORY_RESOURCES 1
#endif

namespace qarv::zoxt::ui
{
namespace
{
float floatOr(const juce::var& object, const char* key, float fallback)
{
    const auto& value = object.getProperty(key, {});
    // A missing key gives the fallback, and so does a container that is not an object, so lookups
    // inside a missing section also fall through. A present value is read as a double and then
    // narrowed to float.
    return value.isVoid() ? fallback : static_cast<float>(static_cast<double>(value));
}

int intOr(const juce::var& object, const char* key, int fallback)
{
    const auto& value = object.getProperty(key, {});
    return value.isVoid() ? fallback : static_cast<int>(value);
}

juce::String embeddedText(const char* name)
{
#ifdef MORVANE_HAS_FACTORY_RESOURCES
    int size = 0;
    // Only a non-null resource with a positive size is decoded as UTF-8. Otherwise the empty
    // string tells loadSkinFrom to skip parsing.
    if (const char* data = FactoryResources::getNamedResource(name, size); data && size > 0)
        return juce::String::fromUTF8(data, size);
#else
    juce::ignoreUnused(name);
#endif
    return {};
}
} // namespace

juce::Point<float> Skin::toPanel(float xMm, float yMm) const
{
    // Panel units are half a picture pixel. With pxmm 8, a point 10 mm right of x0 lands 40 units
    // right, and vertical distances shrink further by cosT.
    return {(xMm - x0) * pxmm * 0.5f, (yMm - y0) * cosT * pxmm * 0.5f};
}

const Skin& skin()
{
    // A function-local static is initialised once, on the first call, and the same object is
    // returned afterwards.
    static const Skin shared = loadSkin();
    return shared;
}

juce::Image loadSkinImage(const juce::String& resourceName)
{
#ifdef MORVANE_HAS_FACTORY_RESOURCES
    int size = 0;
    if (const char* data = FactoryResources::getNamedResource(resourceName.toRawUTF8(), size);
        data && size > 0)
        return juce::ImageCache::getFromMemory(data, size);
#else
    juce::ignoreUnused(resourceName);
#endif
    return {};
}

Skin loadSkin()
{
    return loadSkinFrom(embeddedText("ui_json"), loadSkinImage);
}

Skin loadSkinFrom(const juce::String& uiJson,
                  const std::function<juce::Image(const juce::String&)>& imageByName)
{
    Skin s;
    // The background is looked up before the text check, so it loads even without a layout.
    s.background = imageByName("bg_jpg");
    if (uiJson.isEmpty())
        return s;

    // Text that fails to parse yields a void var, and every lookup below then falls back to its
    // default.
    const auto root = juce::JSON::parse(uiJson);
    const auto& bg = root.getProperty("background", {});
    s.x0 = floatOr(bg, "x0", s.x0);
    s.y0 = floatOr(bg, "y0", s.y0);
    s.cosT = floatOr(bg, "cosT", s.cosT);
    s.sinT = floatOr(bg, "sinT", s.sinT);
    s.pxmm = floatOr(bg, "pxmm", s.pxmm);
    s.width = intOr(bg, "width", s.width);
    s.height = intOr(bg, "height", s.height);
    s.layout = root.getProperty("layout", {});

    const auto& sprites = root.getProperty("sprites", {});
    const auto& knobs = sprites.getProperty("knobs", {});
    const auto& buttons = sprites.getProperty("buttons", {});
    parseSprite(s.knobBig, knobs.getProperty("big", {}), imageByName("knob_big_png"));
    parseSprite(s.knobSmall, knobs.getProperty("small", {}), imageByName("knob_small_png"));
    parseSprite(s.buttonGreyUp, buttons.getProperty("btn_grey_up", {}),
                imageByName("btn_grey_up_png"));
    parseSprite(s.buttonGreyDown, buttons.getProperty("btn_grey_down", {}),
                imageByName("btn_grey_down_png"));
    parseSprite(s.buttonBlackUp, buttons.getProperty("btn_black_up", {}),
                imageByName("btn_black_up_png"));
    parseSprite(s.buttonBlackDown, buttons.getProperty("btn_black_down", {}),
                imageByName("btn_black_down_png"));
    parseSprite(s.ledOn, sprites.getProperty("led_on", {}), imageByName("led_on_png"));
    return s;
}

void parseSprite(SkinSprite& sprite, const juce::var& json, juce::Image image)
{
    sprite.image = image;
    const int imageWidth = image.isValid() ? image.getWidth() : 0;
    // size falls back to the picture's width, and w and h fall back to size. A sheet without an
    // entry is therefore one square cell the width of its picture, anchored at its centre.
    sprite.size = static_cast<int>(std::lround(floatOr(json, "size",
                                                       static_cast<float>(imageWidth))));
    sprite.frames = intOr(json, "frames", 1);
    sprite.cols = intOr(json, "cols", 1);
    const float w = floatOr(json, "w", static_cast<float>(sprite.size));
    const float h = floatOr(json, "h", static_cast<float>(sprite.size));
    sprite.anchorX = floatOr(json, "anchorX", w / 2.0f);
    sprite.anchorY = floatOr(json, "anchorY", h / 2.0f);

    // A single picture may be stored at a slightly different size than the frame it
    // describes; its anchor follows the picture.
    if (sprite.frames <= 1 && image.isValid())
    {
        // For example, an entry with w 100 and a 200-pixel-wide picture doubles anchorX from 50 to
        // 100. jmax keeps a zero w or h from causing a division by zero.
        sprite.anchorX *= static_cast<float>(image.getWidth()) / juce::jmax(w, 1.0f);
        sprite.anchorY *= static_cast<float>(image.getHeight()) / juce::jmax(h, 1.0f);
    }
}

int spriteCell(const SkinSprite& sprite, int frame)
{
    if (sprite.frames < 2)
        return 0;
    // The double modulo wraps negative frames too: with 10 frames, frame -3 gives cell 7 and frame
    // 23 gives cell 3.
    return ((frame % sprite.frames) + sprite.frames) % sprite.frames;
}

void drawSprite(juce::Graphics& g, const SkinSprite& sprite, juce::Point<float> centre,
                int frame)
{
    if (!sprite.image.isValid())
        return;

    // Saving the state restores the caller's opacity after it is forced to 1 here.
    const juce::Graphics::ScopedSaveState saved(g);
    g.setOpacity(1.0f);
    // Scaling by half draws the double-resolution picture in panel units. The translation then
    // moves the halved anchor onto centre.
    const auto transform = juce::AffineTransform::scale(0.5f).translated(
        centre.x - 0.5f * sprite.anchorX, centre.y - 0.5f * sprite.anchorY);

    if (sprite.frames < 2)
    {
        g.drawImageTransformed(sprite.image, transform);
        return;
    }

    const int cell = spriteCell(sprite, frame);
    // cols is kept at 1 or more for the division. With 8 columns, cell 10 sits in column 2, row 1,
    // at picture offset (2 × size, size).
    const int cols = juce::jmax(sprite.cols, 1);
    const int column = cell % cols, row = cell / cols;
    // An empty clip or a zero cell size draws nothing and skips making the sub-image.
    if (g.isClipEmpty() || sprite.size <= 0)
        return;
    // A sub-image shares the sheet's pixels, so only the one cell is drawn, edges included.
    g.drawImageTransformed(sprite.image.getClippedImage(
                               {sprite.size * column, sprite.size * row, sprite.size, sprite.size}),
                           transform);
}

} // namespace qarv::zoxt::ui
