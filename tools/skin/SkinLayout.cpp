/*
 * Holds the single panel description that both the painter and ui.json are built from, and
 * converts it to JSON. panelLayout fills a PanelLayout once, on first use, with controls,
 * rectangles, screws, labels and sprite geometry, all literal values. layoutJson walks that
 * structure into three groups. Photograph geometry goes under background, millimetre layout under
 * layout, and sprite frame geometry under sprites. Millimetre values are rounded to one decimal
 * through mm, while photograph and sprite numbers go out at full precision.
 */
#include "SkinLayout.h"

namespace skingen
{

const PanelLayout& panelLayout()
{
    // A function-local static built by an immediately invoked lambda. The first call builds it
    // (thread-safe under C++11) and every later call returns the same object.
    static const PanelLayout layout = [] {
        PanelLayout l;
        // Each knob lists id, centre x and y, and diameter in mm, then its sprite kind and its
        // parameter name.
        l.knobs = {{"volume", 61.8f, 20.4f, 9.0f, "small", "volume"},
                   {"k1", 307.0f, 21.5f, 15.0f, "big", "attack"},
                   {"k2", 335.9f, 21.5f, 15.0f, "big", "release"},
                   {"k3", 364.9f, 21.5f, 15.0f, "big", "formant"},
                   {"k4", 393.8f, 21.5f, 15.0f, "big", "fm"}};
        // Buttons leave param empty. knob_mode has kind "hidden", so it gets no sprite, and the
        // background paints it as a small switch.
        l.buttons = {{"play", 208.0f, 13.6f, 4.8f, "grey", ""},
                     {"util", 208.0f, 23.4f, 4.8f, "grey", ""},
                     {"search", 208.0f, 33.5f, 4.8f, "grey", ""},
                     {"perform", 217.7f, 13.6f, 4.8f, "grey", ""},
                     {"effect", 217.7f, 23.4f, 4.8f, "grey", ""},
                     {"voice", 217.7f, 33.5f, 4.8f, "grey", ""},
                     {"mute", 232.9f, 13.6f, 6.4f, "black", ""},
                     {"enter", 232.9f, 23.4f, 6.4f, "black", ""},
                     {"exit", 232.9f, 33.5f, 6.4f, "black", ""},
                     {"part_dn", 242.8f, 13.6f, 6.4f, "black", ""},
                     {"part_up", 252.4f, 13.6f, 6.4f, "black", ""},
                     {"cur_dn", 242.8f, 23.4f, 6.4f, "black", ""},
                     {"cur_up", 252.4f, 23.4f, 6.4f, "black", ""},
                     {"val_dn", 242.8f, 33.5f, 6.4f, "black", ""},
                     {"val_up", 252.4f, 33.5f, 6.4f, "black", ""},
                     {"knob_mode", 287.2f, 21.3f, 4.0f, "hidden", ""}};
        // The LEDs' kind and param are empty strings, and layoutJson writes only their id,
        // position and diameter.
        l.leds = {{"led_top", 287.2f, 11.7f, 3.4f, "", ""}, {"led_bot", 287.2f, 30.9f, 3.4f, "", ""}};
        // Rects are corner pairs, x0,y0 to x1,y1 in mm, not an origin and a size.
        l.lcd = {87.4f, 8.2f, 178.6f, 35.1f};
        l.glass = {90.0f, 10.4f, 176.0f, 33.0f};
        l.power = {418.2f, 7.0f, 438.5f, 29.3f};
        l.jack = {43.6f, 20.6f};
        l.jackD = 9.4f;
        l.screws = {{8.9f, 4.7f},   {8.9f, 38.0f},   {473.7f, 4.7f}, {473.7f, 38.0f},
                    {31.4f, 4.9f},  {31.4f, 38.4f},  {453.2f, 4.9f}, {453.2f, 38.4f},
                    {272.7f, 4.9f}, {272.7f, 38.4f}};
        l.lcdLabels = {{"PART", 94.6f}, {"MIDI", 106.4f}, {"BANK/PGM#", 120.2f},
                       {"VOL", 132.2f}, {"FLT", 138.5f},  {"PAN", 144.8f},
                       {"REV", 151.3f}, {"VAR", 158.0f},  {"INS", 164.1f},
                       {"KEY", 171.3f}};
        // The fields are width, height, cell size, anchorX, anchorY, frames and columns. The big
        // sheet has 128 frames in 16 columns of 208 px cells. Its anchor lies about 7.94 px above
        // the cell centre, which the painter uses as the height of the skirt.
        l.knobBig = {208.0, 208.0, 208.0, 104.0, 96.05963078686942, 128, 16};
        l.knobSmall = {120.0, 120.0, 120.0, 60.0, 55.23577847212165, 128, 16};
        // Buttons and the LED have 0 frames, so each is a single picture. The painter scales their
        // anchors to the actual picture width; for the grey button that is 86 / 86.5.
        l.buttonGrey = {86.5, 86.5, 86.5, 43.25, 51.19036921313057, 0, 0};
        l.buttonBlack = {99.0, 99.0, 99.0, 49.5, 57.44036921313057, 0, 0};
        l.ledOn = {72.0, 72.0, 72.0, 36.0, 39.97018460656529, 0, 0};
        return l;
    }();
    return layout;
}

namespace
{
// Millimetre values keep one decimal as designed; the sprite anchors keep full precision.
juce::var mm(float v)
{
    // Widening to double before rounding. For example, 335.9f is stored as about 335.899994; times
    // 10 it rounds to 3359, which gives back 335.9.
    return juce::var(std::round(static_cast<double>(v) * 10.0) / 10.0);
}

// Doubles are passed through unchanged for the sprite and anchor values.
juce::var exact(double v)
{
    return juce::var(v);
}

// Builds a JSON object from key and value pairs in the order given; a repeated key would overwrite
// the earlier value. The returned var holds a reference count on the new object.
juce::var object(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty(key, value);
    return juce::var(o);
}

juce::var sprite(const SpriteGeometry& s)
{
    // Sheets write size as an integer cell size, while single pictures keep it as a double.
    auto v = object({{"w", exact(s.w)},
                      {"h", exact(s.h)},
                      {"size", s.frames > 0 ? juce::var(static_cast<int>(s.size)) : exact(s.size)},
                      {"anchorX", exact(s.anchorX)},
                      {"anchorY", exact(s.anchorY)}});
    // frames and cols appear only for sheets, so a single picture has neither key.
    if (s.frames > 0)
    {
        v.getDynamicObject()->setProperty("frames", s.frames);
        v.getDynamicObject()->setProperty("cols", s.cols);
    }
    return v;
}
} // namespace

juce::String layoutJson(const PanelLayout& l)
{
    // Each array follows its vector's order, so entries appear in ui.json in the same order as in
    // the layout.
    juce::Array<juce::var> knobs, buttons, leds, screws, labels;
    for (const auto& k : l.knobs)
        knobs.add(object({{"id", k.id}, {"x", mm(k.x)}, {"y", mm(k.y)}, {"d", mm(k.d)},
                          {"kind", k.kind}, {"param", k.param}}));
    for (const auto& b : l.buttons)
        buttons.add(object({{"id", b.id}, {"x", mm(b.x)}, {"y", mm(b.y)}, {"d", mm(b.d)},
                            {"kind", b.kind}}));
    for (const auto& e : l.leds)
        leds.add(object({{"id", e.id}, {"x", mm(e.x)}, {"y", mm(e.y)}, {"d", mm(e.d)}}));
    for (const auto& s : l.screws)
        screws.add(object({{"x", mm(s.x)}, {"y", mm(s.y)}}));
    for (const auto& t : l.lcdLabels)
        labels.add(object({{"text", t.text}, {"x", mm(t.x)}}));

    // A Rect becomes an object with its four corner coordinates, each rounded to 0.1 mm.
    const auto rect = [](const Rect& r) {
        return object({{"x0", mm(r.x0)}, {"y0", mm(r.y0)}, {"x1", mm(r.x1)}, {"y1", mm(r.y1)}});
    };
    auto lcd = rect(l.lcd);
    // The glass is nested inside the lcd object, not listed on its own.
    lcd.getDynamicObject()->setProperty("glass", rect(l.glass));

    // The pressed and released button pictures share one geometry each, because they are painted
    // at the same size and anchor.
    const auto root = object(
        {{"background",
          object({{"width", l.width},
                  {"height", l.height},
                  {"pxmm", static_cast<double>(l.pxmm)},
                  {"x0", static_cast<double>(l.x0)},
                  {"y0", static_cast<double>(l.y0)},
                  {"theta", static_cast<double>(l.theta)},
                  {"cosT", l.cosT},
                  {"sinT", l.sinT}})},
         {"layout", object({{"size", juce::Array<juce::var>{482.6, 44.0}},
                            {"knobs", knobs},
                            {"buttons", buttons},
                            {"leds", leds},
                            {"lcd", lcd},
                            {"jack", object({{"x", mm(l.jack.x)}, {"y", mm(l.jack.y)},
                                             {"d", mm(l.jackD)}})},
                            {"power", rect(l.power)},
                            {"screws", screws},
                            {"lcdLabels", labels}})},
         {"sprites", object({{"knobs", object({{"big", sprite(l.knobBig)},
                                               {"small", sprite(l.knobSmall)}})},
                             {"buttons", object({{"btn_grey_up", sprite(l.buttonGrey)},
                                                 {"btn_grey_down", sprite(l.buttonGrey)},
                                                 {"btn_black_up", sprite(l.buttonBlack)},
                                                 {"btn_black_down", sprite(l.buttonBlack)}})},
                             {"led_on", sprite(l.ledOn)}})}});
    // Written across several lines with up to 15 decimal places, so the anchors survive, and
    // ending with a newline.
    return juce::JSON::toString(root, false, 15) + "\n";
}

} // namespace skingen
