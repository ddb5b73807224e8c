/*
 * Builds the front panel from the skin's layout data and converts between component pixels, panel
 * units (half a picture pixel) and millimetres. It also drives the knobs, buttons, power switch
 * and LCD. The constructor reads the knobs, buttons, LEDs and LCD labels once and hooks flashLcd
 * into the help bus; the destructor ends any open gesture and clears that hook. Mouse handlers
 * hit-test in millimetres. Knobs other than data knobs set their parameter inside one change
 * gesture per drag. Big knobs in data mode send detent deltas to onDataKnob. Buttons call onButton
 * on release. A 33 ms timer polls MIDI activity, the LCD text callbacks and the knob parameters,
 * and repaints only the regions that changed.
 */
#include "RackView.h"
#include "DisplayClock.h"
#include "Drawing.h"
#include "HelpBus.h"
#include "MorvaneProcessor.h"
#include "Palette.h"
#include "Skin.h"

#include <cmath>

namespace qarv::zoxt::ui
{
namespace
{
constexpr int timerMs = 33;
constexpr juce::uint32 flashMs = 1600;
// Each LCD line is padded to 24 characters, and a flash fills exactly 14 + 10 of them.
constexpr int lcdColumns = 24;

float numberOf(const juce::var& object, const char* key)
{
    // A missing property reads as 0, so an absent coordinate places an item at 0 mm.
    return static_cast<float>(static_cast<double>(object.getProperty(key, 0.0)));
}

float distance(juce::Point<float> a, float x, float y)
{
    return a.getDistanceFrom({x, y});
}

// Hit radii in millimetres: a little more than the cap, so small buttons stay easy to press.
constexpr float bigKnobReach = 8.5f, smallKnobReach = 5.5f;
float buttonReach(const RackView::PanelButton& b)
{
    // Half the cap diameter plus 0.8 mm, never under 3.2 mm: d = 4 gives 3.2 and d = 8 gives 4.8.
    return juce::jmax(b.d / 2.0f + 0.8f, 3.2f);
}
} // namespace

RackView::RackView(MorvaneProcessor& p) : processor(p)
{
    const auto& layout = skin().layout;
    // Absent layout arrays leave their vectors empty. knobs is filled only here, so the dragKnob
    // pointers into it stay valid for the view's life.
    if (const auto* list = layout.getProperty("knobs", {}).getArray())
        for (const auto& k : *list)
            knobs.push_back({k.getProperty("id", {}).toString(), k.getProperty("param", {}).toString(),
                             numberOf(k, "x"), numberOf(k, "y"),
                             k.getProperty("kind", {}).toString() == "big"});
    if (const auto* list = layout.getProperty("buttons", {}).getArray())
        for (const auto& b : *list)
            buttons.push_back({b.getProperty("id", {}).toString(), numberOf(b, "x"),
                               numberOf(b, "y"), numberOf(b, "d"),
                               b.getProperty("kind", {}).toString()});
    if (const auto* list = layout.getProperty("leds", {}).getArray())
        for (const auto& l : *list)
            leds.push_back({numberOf(l, "x"), numberOf(l, "y")});
    if (const auto* list = layout.getProperty("lcdLabels", {}).getArray())
        for (const auto& l : *list)
            lcdLabels.push_back({l.getProperty("text", {}).toString(), numberOf(l, "x")});

    const auto glass = layout.getProperty("lcd", {}).getProperty("glass", {});
    // The glass and the power switch are kept as millimetre rectangles built from their corners
    // x0, y0, x1, y1.
    lcdRect = {numberOf(glass, "x0"), numberOf(glass, "y0"),
               numberOf(glass, "x1") - numberOf(glass, "x0"),
               numberOf(glass, "y1") - numberOf(glass, "y0")};
    const auto power = layout.getProperty("power", {});
    powerRect = {numberOf(power, "x0"), numberOf(power, "y0"),
                 numberOf(power, "x1") - numberOf(power, "x0"),
                 numberOf(power, "y1") - numberOf(power, "y0")};

    // The switch shows the processor's real state: an editor reopened while the power is off
    // must not show it on.
    powered = processor.powerOn.load();

    // The help bus then routes LCD flashes from other controls to this view; the destructor clears
    // the hook so nothing calls into a destroyed view.
    helpBus().lcd = [this](const juce::String& name, const juce::String& value) {
        flashLcd(name, value);
    };
    startTimer(timerMs);
}

RackView::~RackView()
{
    // The host must not be left with a change gesture that a missing mouse-up never closed.
    endGesture();
    helpBus().lcd = nullptr;
}

//==============================================================================================
// Geometry

float RackView::pixelsPerUnit() const
{
    // The picture is skin().width pixels, or width/2 units, wide. Shown 900 px wide, a 1200-px
    // picture gives 1.5 component pixels per unit. jmax keeps a zero skin width from dividing by
    // zero.
    return 2.0f * static_cast<float>(getWidth()) / static_cast<float>(juce::jmax(skin().width, 1));
}

juce::Point<float> RackView::panelUnits(float xMm, float yMm) const
{
    return skin().toPanel(xMm, yMm);
}

juce::Rectangle<float> RackView::lcdBounds() const
{
    const auto& s = skin();
    // (mm - origin)·pxmm gives picture pixels and ·0.5 gives units; the vertical is scaled by
    // cosT, which screenToPanel divides back out.
    const float top = ((lcdRect.getY() - s.y0) * s.cosT + 1.4f * s.sinT) * s.pxmm * 0.5f;
    const juce::Rectangle<float> glass((lcdRect.getX() - s.x0) * s.pxmm * 0.5f, top,
                                       lcdRect.getWidth() * s.pxmm * 0.5f,
                                       lcdRect.getHeight() * s.cosT * s.pxmm * 0.5f);
    const float k = pixelsPerUnit();
    return {glass.getX() * k, glass.getY() * k, glass.getWidth() * k, glass.getHeight() * k};
}

juce::Point<float> RackView::screenToPanel(juce::Point<float> p) const
{
    const auto& s = skin();
    // k is millimetres per component pixel: a 1200-px picture at pxmm 10 shown 600 px wide gives
    // 0.2 mm per pixel. A zero width is raised to 1.
    const float k = static_cast<float>(s.width) /
                    (juce::jmax(static_cast<float>(getWidth()), 1.0f) * s.pxmm);
    return {k * p.x + s.x0, k * p.y / s.cosT + s.y0};
}

juce::Rectangle<int> RackView::knobArea(const PanelKnob& knob) const
{
    const auto& s = skin();
    // A square around the knob centre used only as a repaint region, rounded outward and grown by
    // 2 px to cover antialiased edges.
    const float side = (knob.big ? 14.0f : 8.0f) * s.pxmm;
    const auto centre = panelUnits(knob.x, knob.y);
    const float k = pixelsPerUnit();
    return juce::Rectangle<float>(side * k, side * k)
        .withCentre(centre * k)
        .getSmallestIntegerContainer()
        .expanded(2);
}

int RackView::knobCell(float value)
{
    // 128 cells make one turn; the travel spans cells -53 to +53 around the centre cell 0.
    const long cell = std::lround(value * 106.66667f - 53.333336f);
    // The remainder of a negative number is negative in C++, hence the + 128 wrap. Value 0 gives
    // lround(-53.33) = -53, which is cell 75; 0.5 gives 0; 1 gives 53.
    return static_cast<int>(((cell % 128) + 128) % 128);
}

int RackView::dataIndex(const PanelKnob& knob) const
{
    // The id's last character '1' to '4' maps to 0 to 3, so an id ending in '3' gives 2; any other
    // character is clamped to 0 or 3.
    return juce::jlimit(0, 3, static_cast<int>(knob.id.getLastCharacter()) - '1');
}

//==============================================================================================
// Hit tests

const RackView::PanelKnob* RackView::knobAt(juce::Point<float> p) const
{
    // knobAt returns the first hit in layout order, whereas helpAt keeps the last one, and a
    // button or the power switch there overrides a knob.
    const auto mm = screenToPanel(p);
    for (const auto& k : knobs)
        if (distance(mm, k.x, k.y) <= (k.big ? bigKnobReach : smallKnobReach))
            return &k;
    return nullptr;
}

const RackView::PanelButton* RackView::buttonAt(juce::Point<float> p) const
{
    const auto mm = screenToPanel(p);
    for (const auto& b : buttons)
        if (distance(mm, b.x, b.y) <= buttonReach(b))
            return &b;
    return nullptr;
}

bool RackView::powerSwitchAt(juce::Point<float> p) const
{
    return powerRect.contains(screenToPanel(p));
}

juce::String RackView::helpAt(juce::Point<float> p) const
{
    // Indexed by dataIndex, which is clamped to 0..3, so the lookup stays in range.
    static const char* roles[] = {"operator", "page", "cursor", "value"};
    const auto mm = screenToPanel(p);
    juce::String help;
    for (const auto& k : knobs)
        if (distance(mm, k.x, k.y) <= (k.big ? bigKnobReach : smallKnobReach))
            help = isDataKnob(k) ? "Data knob: " + juce::String(roles[dataIndex(k)])
                                 : "Knob: " + k.param + " (drag; double-click resets)";
    for (const auto& b : buttons)
        if (distance(mm, b.x, b.y) <= buttonReach(b))
            help = buttonHelpText(b);
    if (powerRect.contains(mm))
        help = "Power: mutes the output and resets all voices";
    return help;
}

juce::String RackView::buttonHelpText(const PanelButton& button)
{
    // An id not in the table gets empty help, so mouseMove shows the normal cursor over that
    // button.
    static const std::pair<const char*, const char*> texts[] = {
        {"play", "PLAY: presets and the live view"},
        {"perform", "EDIT PERFORM: part offsets, voice mode, controllers"},
        {"effect", "EDIT EFFECT: insertion, variation, reverb and EQ"},
        {"voice", "EDIT VOICE: algorithm and operators (press again for common, then operator "
                  "detail)"},
        {"util", "UTIL: import and export FS1R sysex, polyphony, output"},
        {"search", "SEARCH: the Formant Sequence page"},
        {"mute", "MUTE/SOLO: all operators, voiced only, unvoiced only"},
        {"part_dn", "PART -/+: previous/next preset (operator on operator pages)"},
        {"part_up", "PART -/+: previous/next preset (operator on operator pages)"},
        {"cur_dn", "CURSOR -/+: move the cursor over the fields of the page"},
        {"cur_up", "CURSOR -/+: move the cursor over the fields of the page"},
        {"val_dn", "VALUE -/+: change the field under the cursor"},
        {"val_up", "VALUE -/+: change the field under the cursor"},
        {"enter", "ENTER: open the field under the cursor"},
        {"exit", "EXIT: back to PLAY"},
        {"knob_mode", "Knob mode: perform (attack, release, formant, FM) or data entry "
                      "(operator, page, cursor, value)"},
    };
    for (const auto& [id, text] : texts)
        if (button.id == id)
            return text;
    return {};
}

//==============================================================================================
// Parameters

juce::RangedAudioParameter* RackView::parameterOf(const PanelKnob& knob) const
{
    // An empty param means the knob is tied to no parameter; an unknown id also yields null from
    // the parameter tree.
    return knob.param.isEmpty() ? nullptr : processor.parameters.getParameter(knob.param);
}

float RackView::rawValue(const char* id) const
{
    const auto* value = processor.parameters.getRawParameterValue(id);
    return value != nullptr ? value->load() : 0.0f;
}

void RackView::endGesture()
{
    // Safe to call twice: the second call finds no open gesture.
    if (gestureParam != nullptr)
        gestureParam->endChangeGesture();
    gestureParam = nullptr;
}

//==============================================================================================
// Painting

juce::String RackView::shownLine1() const
{
    // The text comes from the editor's callback each time; with no callback the line is blank
    // spaces.
    return (lcdLine1 ? lcdLine1() : juce::String()).paddedRight(' ', lcdColumns);
}

juce::String RackView::shownLine2() const
{
    // flashUntil 0 means no flash; flashText is already 24 characters wide.
    if (flashUntil != 0 && !displayClock::hasReached(flashUntil))
        return flashText;
    return (lcdLine2 ? lcdLine2() : juce::String()).paddedRight(' ', lcdColumns);
}

void RackView::paint(juce::Graphics& g)
{
    const auto& s = skin();
    // Everything below is drawn in panel units; the photo fills half the picture's pixel size.
    g.addTransform(juce::AffineTransform::scale(pixelsPerUnit()));

    const juce::Rectangle<float> photo(0.0f, 0.0f, static_cast<float>(s.width) / 2.0f,
                                       static_cast<float>(s.height) / 2.0f);
    if (s.background.isValid())
        g.drawImage(s.background, photo);
    else
    {
        // Shown when the skin has no background image.
        g.setColour(juce::Colour(0xff8796a6));
        g.fillRect(photo);
    }

    for (const auto& k : knobs)
    {
        // A knob with no parameter shows 0.5, the centre cell. A data knob shows its phase: phase
        // 0 is centre, and the sine repeats about every 126 detents.
        float v = 0.5f;
        if (isDataKnob(k))
            v = (std::sin(0.05f * static_cast<float>(phase[dataIndex(k)])) + 1.0f) / 2.0f;
        else if (const auto* param = parameterOf(k))
            v = param->getValue();
        drawSprite(g, k.big ? s.knobBig : s.knobSmall, panelUnits(k.x, k.y), knobCell(v));
    }

    for (const auto& b : buttons)
    {
        // Hidden buttons are not drawn but are still hit-tested, so they can still be pressed.
        if (b.kind == "hidden")
            continue;
        if (b.id == pressedId)
            drawSprite(g, b.kind == "grey" ? s.buttonGreyDown : s.buttonBlackDown,
                       panelUnits(b.x, b.y), 0);
        if (b.id == litButton)
        {
            g.setColour(palette::accent.withAlpha(static_cast<juce::uint8>(230)));
            constexpr float lampDiameter = 6.0f;
            g.fillEllipse(juce::Rectangle<float>(lampDiameter, lampDiameter)
                              .withCentre(panelUnits(b.x - b.d / 2.0f - 1.6f, b.y)));
        }
    }

    if (!leds.empty())
    {
        // The second LED marks data mode when the layout has one; otherwise the first LED is lit
        // in both modes.
        const auto& led = dataMode && leds.size() > 1 ? leds[1] : leds[0];
        drawSprite(g, s.ledOn, panelUnits(led.x, led.y), 0);
    }

    paintLcd(g);
}

void RackView::paintLcd(juce::Graphics& g)
{
    const auto& s = skin();
    const float k = pixelsPerUnit();
    const auto bounds = lcdBounds();
    const juce::Rectangle<float> glass(bounds.getX() / k, bounds.getY() / k, bounds.getWidth() / k,
                                       bounds.getHeight() / k);
    // With the power off the glass is dark, with no text or arrows.
    if (!powered)
    {
        g.setColour(juce::Colour(0xd91a2208));
        g.fillRect(glass);
        return;
    }

    // 24 characters of 6 dot columns across the glass, less a small margin.
    const float pitch = (glass.getWidth() - 10.0f) / 144.0f;
    const float x = glass.getX() + 6.0f;
    const float y1 = glass.getY() + 0.16f * glass.getHeight();
    const float y2 = y1 + 10.0f * pitch;
    drawDotMatrixText(g, shownLine1(), x, y1, pitch, palette::lcdInk, true, lcdColumns);
    drawDotMatrixText(g, shownLine2(), x, y2, pitch, palette::lcdInk, true, lcdColumns);

    const auto lit = [this](const juce::String& label) {
        // PART and BANK/PGM# are always lit; the others follow MIDI activity or raw parameter
        // values, and unknown labels stay dim.
        if (label == "PART" || label == "BANK/PGM#")
            return true;
        if (label == "MIDI")
            return midiLit;
        if (label == "VOL")
            return rawValue("volume") > 0.01f;
        if (label == "FLT")
            return rawValue("filter") > 0.5f;
        if (label == "PAN")
            return std::abs(rawValue("pan")) > 0.01f;
        if (label == "REV")
            return rawValue("rev_type") > 0.5f;
        if (label == "VAR")
            return rawValue("var_type") > 0.5f;
        if (label == "INS")
            return rawValue("ins_type") > 0.5f;
        if (label == "KEY")
            return rawValue("mono") > 0.5f;
        return false;
    };
    // Each arrow points down near the bottom of the glass; its x is converted from mm to units as
    // in lcdBounds, and unlit arrows are drawn at alpha 18.
    const float base = glass.getBottom() - 3.2f * pitch;
    for (const auto& label : lcdLabels)
    {
        const float xl = (label.x - s.x0) * s.pxmm * 0.5f;
        juce::Path arrow;
        arrow.addTriangle(xl - 2.0f * pitch, base, xl + 2.0f * pitch, base, xl,
                          base + 2.2f * pitch);
        g.setColour(lit(label.text) ? palette::lcdInk
                                    : palette::lcdInk.withAlpha(static_cast<juce::uint8>(18)));
        g.fillPath(arrow);
    }
}

//==============================================================================================
// Mouse

void RackView::mouseMove(const juce::MouseEvent& e)
{
    const auto help = helpAt(e.position);
    // Help is sent only when it changes, not on every mouse move.
    if (help != lastHelp)
    {
        lastHelp = help;
        showHelp(help);
    }
    setMouseCursor(help.isEmpty() ? juce::MouseCursor::NormalCursor
                                  : juce::MouseCursor::PointingHandCursor);
}

void RackView::mouseExit(const juce::MouseEvent&)
{
    lastHelp.clear();
    showHelp({});
}

void RackView::mouseDown(const juce::MouseEvent& e)
{
    // A release the component never saw (the mouse was taken elsewhere) must not leave the
    // host with an open gesture.
    endGesture();

    // Knobs are tested before buttons, and buttons before the power switch.
    if (const auto* knob = knobAt(e.position))
    {
        dragKnob = knob;
        // Data knobs open no host gesture: their detents go to onDataKnob, not to a parameter.
        lastDetent = 0;
        dragStart = 0.0f;
        if (auto* param = parameterOf(*knob))
        {
            dragStart = param->getValue();
            if (!isDataKnob(*knob))
            {
                param->beginChangeGesture();
                gestureParam = param;
            }
        }
        return;
    }
    if (const auto* button = buttonAt(e.position))
    {
        pressedId = button->id;
        repaint();
        return;
    }
    if (powerSwitchAt(e.position))
    {
        // The switch flips locally and the editor learns of it through onButton as "power_on" or
        // "power_off".
        powered = !powered;
        if (onButton)
            onButton(powered ? "power_on" : "power_off");
        repaint();
    }
}

void RackView::mouseDrag(const juce::MouseEvent& e)
{
    if (dragKnob == nullptr)
        return;
    // dy is the total distance from the mouse-down, so values are set relative to dragStart.
    const int dy = juce::roundToInt(e.position.y - e.mouseDownPosition.y);

    if (isDataKnob(*dragKnob))
    {
        // One detent per 10 pixels, upwards positive.
        const int detent = static_cast<int>(-0.1f * static_cast<float>(dy));
        if (detent != lastDetent)
        {
            const int n = dataIndex(*dragKnob);
            if (onDataKnob)
                onDataKnob(n, detent - lastDetent);
            phase[n] += detent - lastDetent;
            lastDetent = detent;
            repaint();
        }
        return;
    }

    if (auto* param = parameterOf(*dragKnob))
    {
        // 220 pixels for the whole travel; Shift for fine moves.
        const float perPixel = e.mods.isShiftDown() ? 1.0f / 900.0f : 1.0f / 220.0f;
        const float value = juce::jlimit(0.0f, 1.0f, dragStart - static_cast<float>(dy) * perPixel);
        param->setValueNotifyingHost(value);
        // The name is cut to 20 characters here and to 14 by flashLcd.
        flashLcd(param->getName(20), param->getCurrentValueAsText());
        repaint();
    }
}

void RackView::mouseUp(const juce::MouseEvent&)
{
    if (dragKnob != nullptr)
        endGesture();
    dragKnob = nullptr;

    if (pressedId.isNotEmpty())
    {
        // The id is copied before clearing. The button fires on any release after a press on it,
        // wherever the mouse then is.
        const auto id = pressedId;
        pressedId.clear();
        repaint();
        if (id == "knob_mode")
        {
            // knob_mode flips dataMode before onButton runs, so the editor sees the new mode.
            dataMode = !dataMode;
            flashLcd("Knobs", dataMode ? "DATA" : "PERFORM");
        }
        if (onButton)
            onButton(id);
    }
}

void RackView::mouseDoubleClick(const juce::MouseEvent& e)
{
    const auto mm = screenToPanel(e.position);
    // Every knob within reach is reset, not only the first hit; data knobs are skipped.
    for (const auto& k : knobs)
    {
        if (distance(mm, k.x, k.y) > (k.big ? bigKnobReach : smallKnobReach) || isDataKnob(k))
            continue;
        auto* param = parameterOf(k);
        if (param == nullptr)
            continue;
        // Inside the drag gesture the second mouse-down opened, the reset belongs to it;
        // otherwise it gets a gesture of its own.
        const bool ownGesture = param != gestureParam;
        if (ownGesture)
            param->beginChangeGesture();
        param->setValueNotifyingHost(param->getDefaultValue());
        if (ownGesture)
            param->endChangeGesture();
        flashLcd(param->getName(20), param->getCurrentValueAsText());
    }
    // The drag that follows a double-click starts from the reset value.
    if (dragKnob != nullptr)
        if (const auto* param = parameterOf(*dragKnob))
            dragStart = param->getValue();
    repaint();
}

//==============================================================================================

void RackView::flashLcd(const juce::String& name, const juce::String& value)
{
    // The name is upper-cased and left-aligned in 14 columns, and the value right-aligned in 10:
    // "Cutoff" and "1.2 kHz" give "CUTOFF" + 8 spaces + "   1.2 kHz".
    const auto v = value.substring(0, 10).paddedLeft(' ', 10);
    const auto n = name.toUpperCase().substring(0, 14).paddedRight(' ', 14);
    flashText = n + v;
    flashUntil = displayClock::endAfter(flashMs);
    // Only the LCD region is repainted.
    repaint(lcdBounds().expanded(4.0f).getSmallestIntegerContainer());
}

void RackView::timerCallback()
{
    // exchange clears the flag, so each tick shows whether MIDI arrived since the last tick.
    const bool midi = processor.midiActivity.exchange(false);
    bool changed = midi != midiLit;
    midiLit = midi;

    const auto line1 = lcdLine1 ? lcdLine1() : juce::String();
    const auto line2 = lcdLine2 ? lcdLine2() : juce::String();
    // Repaints only when the callbacks' text differs from the text seen last tick.
    if (line1 != lastLine1 || line2 != lastLine2)
    {
        lastLine1 = line1;
        lastLine2 = line2;
        changed = true;
    }
    if (flashUntil != 0 && displayClock::hasReached(flashUntil))
    {
        flashUntil = 0;
        changed = true;
    }
    if (changed)
        repaint(lcdBounds().expanded(6.0f).getSmallestIntegerContainer());

    // New entries start at -1, outside 0..1, so each knob repaints on the first tick; a knob with
    // no parameter reads 0 and then never again.
    knobValues.resize(knobs.size(), -1.0f);
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto* param = parameterOf(knobs[i]);
        const float v = param != nullptr ? param->getValue() : 0.0f;
        if (std::abs(v - knobValues[i]) > 0.0001f)
        {
            knobValues[i] = v;
            repaint(knobArea(knobs[i]));
        }
    }
}

} // namespace qarv::zoxt::ui
