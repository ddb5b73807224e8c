/*
 * Checks the rack panel view, which places its knobs, buttons, LEDs and LCD in panel units scaled
 * by the component width. The fixture's at() maps layout points to pixels with the same scale k =
 * 2 × width / 3861, so one test point works at every width. The tests cover knob picture cells,
 * controls read from the skin, hit radii in millimetres, LCD placement, help texts, data-knob
 * detents, parameter gestures, button firing, power, LCD flash timing on a display clock the test
 * moves, and pixel checks of pressed caps, LEDs, the page lamp and the LCD arrows.
 */
#include "DisplayClock.h"
#include "EditorTestSupport.h"
#include "HelpBus.h"
#include "MorvaneProcessor.h"
#include "Palette.h"
#include "RackView.h"
#include "Skin.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace qarv::zoxt::ui;

namespace
{
class RackViewTest : public ::testing::Test
{
protected:
    // 148 keeps the panel's proportion at 1600 wide: 1600 × 357 / 3861 ≈ 147.9.
    RackViewTest() { rack.setSize(1600, 148); }

    // The component-pixel centre of a layout point at the current width.
    juce::Point<float> at(float xMm, float yMm) const
    {
        // At width 1600, k = 3200 / 3861 ≈ 0.829 pixels per panel unit.
        return rack.panelUnits(xMm, yMm) * (2.0f * static_cast<float>(rack.getWidth()) / 3861.0f);
    }

    const RackView::PanelKnob& knob(const char* id) const
    {
        for (const auto& k : rack.getKnobs())
            if (k.id == id)
                return k;
        // Throws so that a missing id fails the test instead of returning a reference to nothing.
        throw std::runtime_error("no knob");
    }

    void drag(juce::Point<float> from, float dy)
    {
        rack.mouseDown(editortest::mouseAt(rack, from));
        // A single drag step dy pixels straight down from the press, with the press position kept
        // as the mouse-down point.
        rack.mouseDrag(editortest::mouseAt(rack, from.translated(0.0f, dy), from));
    }

    // Ends whatever flash the LCD shows, as its time running out and the next tick would.
    void endFlash()
    {
        // Advances the clock by the 1600 ms a flash lasts, then runs the tick that restores the
        // lines.
        displayClock::advance(1600);
        rack.timerCallback();
    }

    MorvaneProcessor processor;
    RackView rack{processor};
};
} // namespace

TEST(RackViewCells, KnobValuesPickCellsAroundTheCentreOfTravel)
{
    // Values from the centre upwards map onto cells 0 to 53, values from 0 up to the centre onto
    // 75 to 127: 0.75 lands halfway at 27, 0.25 halfway at 101, and 0.49, just short of the
    // centre, at the last cell, 127.
    const std::pair<float, int> cells[] = {{0.5f, 0}, {1.0f, 53}, {0.0f, 75}, {0.75f, 27},
                                           {0.25f, 101}, {0.49f, 127}};
    for (const auto& [value, cell] : cells)
        EXPECT_EQ(RackView::knobCell(value), cell) << value;
}

TEST_F(RackViewTest, ReadsItsControlsFromTheSkin)
{
    EXPECT_EQ(rack.getKnobs().size(), 5u);
    EXPECT_EQ(rack.getButtons().size(), 16u);
    EXPECT_TRUE(knob("k1").big);
    EXPECT_FALSE(knob("volume").big);
    EXPECT_EQ(knob("k4").param, "fm");
}

TEST_F(RackViewTest, HitTestsUseMillimetreRadiiAtEveryWidth)
{
    for (int width : {800, 1600, 2240})
    {
        // The height keeps the panel's proportion; mmToPx is four times k, about 3.32 pixels per
        // millimetre at 1600.
        rack.setSize(width, juce::roundToInt(width * 357.0f / 3861.0f));
        const auto mmToPx = 8.0f * static_cast<float>(width) / 3861.0f;

        // Big knobs answer within 8.5 mm, the small one within 5.5 mm.
        const auto k2 = at(335.9f, 21.5f);
        // Each pair of probes straddles a radius: 8.3 mm hits and 8.8 mm misses for the 8.5 mm of
        // k2; 5.3 hits and 5.8 misses for the volume knob's 5.5.
        ASSERT_NE(rack.knobAt(k2.translated(8.3f * mmToPx, 0.0f)), nullptr) << width;
        EXPECT_EQ(rack.knobAt(k2.translated(8.3f * mmToPx, 0.0f))->id, "k2");
        EXPECT_EQ(rack.knobAt(k2.translated(8.8f * mmToPx, 0.0f)), nullptr) << width;
        const auto volume = at(61.8f, 20.4f);
        EXPECT_NE(rack.knobAt(volume.translated(-5.3f * mmToPx, 0.0f)), nullptr) << width;
        EXPECT_EQ(rack.knobAt(volume.translated(-5.8f * mmToPx, 0.0f)), nullptr) << width;

        // Buttons: max(d/2 + 0.8, 3.2) mm, so the small grey ones answer within 3.2 mm.
        const auto play = at(208.0f, 13.6f);
        ASSERT_NE(rack.buttonAt(play.translated(-3.1f * mmToPx, 0.0f)), nullptr) << width;
        EXPECT_EQ(rack.buttonAt(play.translated(-3.1f * mmToPx, 0.0f))->id, "play");
        EXPECT_EQ(rack.buttonAt(play.translated(-3.4f * mmToPx, 0.0f)), nullptr) << width;
        const auto mute = at(232.9f, 13.6f);
        // The mute button is 6.4 mm across, giving 3.2 + 0.8 = 4.0 mm, so 3.9 mm still hits.
        EXPECT_NE(rack.buttonAt(mute.translated(3.9f * mmToPx, 0.0f)), nullptr) << width;

        EXPECT_TRUE(rack.powerSwitchAt(at(428.0f, 18.0f)));
        EXPECT_FALSE(rack.powerSwitchAt(at(416.0f, 18.0f)));

        // screenToPanel undoes the panel mapping.
        const auto back = rack.screenToPanel(at(364.9f, 21.5f));
        EXPECT_NEAR(back.x, 364.9f, 0.01f);
        EXPECT_NEAR(back.y, 21.5f, 0.01f);
    }
}

TEST_F(RackViewTest, LcdGlassLiesWhereThePictureShowsIt)
{
    const auto glass = rack.lcdBounds();
    const float k = 2.0f * 1600.0f / 3861.0f;
    // The expected glass is its panel position in millimetres, times 4 for panel units, times k
    // for pixels.
    EXPECT_NEAR(glass.getX(), 90.0f * 4.0f * k, 0.01f);
    EXPECT_NEAR(glass.getY(), (10.4f * 0.992546f + 1.4f * -0.121869f) * 4.0f * k, 0.01f);
    EXPECT_NEAR(glass.getWidth(), 86.0f * 4.0f * k, 0.01f);
    EXPECT_NEAR(glass.getHeight(), 22.6f * 0.992546f * 4.0f * k, 0.01f);
}

TEST_F(RackViewTest, HelpTextsFollowTheMouse)
{
    juce::String shown = "unset";
    // The handler refers to a local, so it is cleared at the end; leaving the view sends an empty
    // text.
    helpBus().help = [&](const juce::String& text) { shown = text; };
    rack.mouseMove(editortest::mouseAt(rack, at(307.0f, 21.5f)));
    EXPECT_EQ(shown, "Knob: attack (drag; double-click resets)");
    rack.mouseMove(editortest::mouseAt(rack, at(252.4f, 33.5f)));
    EXPECT_EQ(shown, "VALUE -/+: change the field under the cursor");
    rack.mouseMove(editortest::mouseAt(rack, at(428.0f, 18.0f)));
    EXPECT_EQ(shown, "Power: mutes the output and resets all voices");
    rack.dataMode = true;
    // In data mode the same knob k2 gives the data-knob help.
    rack.mouseMove(editortest::mouseAt(rack, at(364.9f, 21.5f)));
    EXPECT_EQ(shown, "Data knob: cursor");
    rack.mouseExit(editortest::mouseAt(rack, {0.0f, 0.0f}));
    EXPECT_EQ(shown, "");
    helpBus().help = nullptr;
}

TEST_F(RackViewTest, DataKnobsReportDetentsPerTenPixels)
{
    rack.dataMode = true;
    std::vector<std::pair<int, int>> calls;
    rack.onDataKnob = [&](int knobIndex, int delta) { calls.emplace_back(knobIndex, delta); };
    const auto k2 = at(335.9f, 21.5f);
    drag(k2, -35.0f);
    rack.mouseDrag(editortest::mouseAt(rack, k2.translated(0.0f, -40.0f), k2));
    rack.mouseDrag(editortest::mouseAt(rack, k2.translated(0.0f, 12.0f), k2));
    rack.mouseUp(editortest::mouseAt(rack, k2.translated(0.0f, 12.0f), k2));
    // A detent per whole 10 pixels upwards, counted from the press: -35 px gives 3, -40 px gives 4
    // (one more), and +12 px gives -1 (five fewer). Knob index 1 is k2.
    const std::vector<std::pair<int, int>> expected = {{1, 3}, {1, 1}, {1, -5}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(rack.getPhase(1), -1);
}

TEST_F(RackViewTest, PerformKnobsDragTheirParameterWithBalancedGestures)
{
    auto* attack = processor.parameters.getParameter("attack");
    ASSERT_NE(attack, nullptr);

    // depth counts open gestures; maxDepth records whether any gesture ever began inside another.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override {}
        void parameterGestureChanged(int, bool starting) override
        {
            depth += starting ? 1 : -1;
            maxDepth = std::max(maxDepth, depth);
        }
        int depth = 0, maxDepth = 0;
    } gestures;
    attack->addListener(&gestures);

    attack->setValueNotifyingHost(0.5f);
    const auto k1 = at(307.0f, 21.5f);
    drag(k1, -22.0f); // 220 px for the whole travel
    // 22 of 220 pixels adds 0.1, so 0.5 becomes 0.6; the gesture opened by the press stays open
    // until the release.
    EXPECT_NEAR(attack->getValue(), 0.6f, 0.01f);
    EXPECT_EQ(gestures.depth, 1);
    rack.mouseUp(editortest::mouseAt(rack, k1.translated(0.0f, -22.0f), k1));
    EXPECT_EQ(gestures.depth, 0);
    EXPECT_TRUE(rack.shownLine2().startsWith("ATTACK")) << rack.shownLine2();

    // Double-click: down, up, down, double-click, up. The reset happens inside the second
    // press's gesture, never in a nested one.
    rack.mouseDown(editortest::mouseAt(rack, k1));
    rack.mouseUp(editortest::mouseAt(rack, k1));
    rack.mouseDown(editortest::mouseAt(rack, k1, k1, 2));
    rack.mouseDoubleClick(editortest::mouseAt(rack, k1, k1, 2));
    // The double-click resets to the default while the second press's gesture is open, so depth
    // never exceeds 1.
    EXPECT_FLOAT_EQ(attack->getValue(), attack->getDefaultValue());
    rack.mouseUp(editortest::mouseAt(rack, k1, k1, 2));
    EXPECT_EQ(gestures.depth, 0);
    EXPECT_EQ(gestures.maxDepth, 1);
    attack->removeListener(&gestures);
}

TEST_F(RackViewTest, ButtonsFireOnReleaseAndKnobModeFlipsTheLed)
{
    juce::StringArray fired;
    rack.onButton = [&](const juce::String& id) { fired.add(id); };
    const auto play = at(208.0f, 13.6f);
    rack.mouseDown(editortest::mouseAt(rack, play));
    EXPECT_TRUE(fired.isEmpty());
    // Released far away: still fires.
    rack.mouseUp(editortest::mouseAt(rack, {5.0f, 5.0f}, play));
    const auto mode = at(287.2f, 21.3f);
    rack.mouseDown(editortest::mouseAt(rack, mode));
    rack.mouseUp(editortest::mouseAt(rack, mode));
    EXPECT_TRUE(rack.dataMode);
    EXPECT_EQ(rack.shownLine2(), "KNOBS               DATA");
    // The power switch fires on the press itself, without a release, and clears the view's powered
    // flag.
    rack.mouseDown(editortest::mouseAt(rack, at(428.0f, 18.0f)));
    EXPECT_EQ(fired, juce::StringArray({"play", "knob_mode", "power_off"}));
    EXPECT_FALSE(rack.powered);
}

TEST(RackViewPower, StartsFromTheProcessorsPowerState)
{
    MorvaneProcessor processor;
    processor.powerOn = false;
    RackView rack(processor);
    // The view copies the processor's power state when it is built.
    EXPECT_FALSE(rack.powered);
}

TEST_F(RackViewTest, FlashShowsNameAndValueInTwentyFourColumns)
{
    rack.lcdLine2 = [] { return juce::String("LINE TWO"); };
    // Lines are padded to 24 columns. A flash puts the name in capitals on the left and the value
    // on the right: 8 letters, 15 spaces and "3". With no name, only the first 10 characters of
    // the value show, after 14 spaces.
    EXPECT_EQ(rack.shownLine2(), "LINE TWO                ");
    rack.flashLcd("Operator", "3");
    EXPECT_EQ(rack.shownLine2(), "OPERATOR               3");
    rack.flashLcd({}, "a status text longer");
    EXPECT_EQ(rack.shownLine2(), "              a status t");
    ASSERT_TRUE(helpBus().lcd);
}

namespace
{
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    // Images of different sizes never match; otherwise every pixel must be equal.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace

// The flash's time is counted on the editor's display clock, which the test moves: any start,
// one whose end lies past the counter's wrap to zero, and one whose end falls on zero itself
// (which stands for "no flash", so that one ends a millisecond later).
TEST_F(RackViewTest, AFlashShowsFor1600MsThenTheNextTickGivesTheLcdItsLinesBack)
{
    rack.setVisible(true); // so that it repaints
    rack.lcdLine1 = [] { return juce::String("P001 Init"); };
    rack.lcdLine2 = [] { return juce::String("LINE TWO"); };
    const auto lcd = [this] {
        return rack.createComponentSnapshot(rack.lcdBounds().getSmallestIntegerContainer(), true,
                                            1.0f);
    };
    const auto tickRepaintsTheLcd = [this] {
        return editortest::repaints(rack, rack.lcdBounds().getSmallestIntegerContainer(),
                                    [this] { rack.timerCallback(); });
    };

    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {1000u, 1600u}, {0xffffffffu - 800u, 1600u}, {0u - 1600u, 1601u}};
    // Each case holds the clock at its start and draws the LCD's own lines as the reference
    // picture. One millisecond before the end the flash still shows and a tick repaints nothing;
    // at the end a tick repaints once, restoring the reference picture exactly, and the next tick
    // repaints nothing. The third start, 2^32 − 1600, puts the end on 0, which is why it lasts
    // 1601 ms.
    for (const auto& [start, shownMs] : cases)
    {
        SCOPED_TRACE(start);
        displayClock::hold(start);
        rack.timerCallback();
        const auto ownLines = lcd();
        EXPECT_EQ(rack.shownLine2(), "LINE TWO                ");

        rack.flashLcd("Operator", "3");
        EXPECT_EQ(rack.shownLine2(), "OPERATOR               3");
        EXPECT_FALSE(samePixels(lcd(), ownLines)) << "the flash is drawn";
        displayClock::advance(shownMs - 1);
        EXPECT_EQ(rack.shownLine2(), "OPERATOR               3");
        EXPECT_FALSE(tickRepaintsTheLcd());

        displayClock::advance(1);
        EXPECT_EQ(rack.shownLine2(), "LINE TWO                ");
        EXPECT_TRUE(tickRepaintsTheLcd());
        EXPECT_TRUE(samePixels(lcd(), ownLines)) << "the LCD shows its own lines again";
        EXPECT_FALSE(tickRepaintsTheLcd()) << "nothing more to repaint";
    }
}

namespace
{
// Differences between two renderings: their bounding box, in pixels.
juce::Rectangle<int> changedArea(const juce::Image& a, const juce::Image& b)
{
    // Starts empty; the first changed pixel seeds a 1×1 box and later ones widen it.
    juce::Rectangle<int> area;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            // Alpha is ignored; a summed change of more than 24 in red, green and blue counts as
            // different.
            if (std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
                    std::abs(p.getBlue() - q.getBlue()) > 24)
                area = area.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                      : area.getUnion({x, y, 1, 1});
        }
    return area;
}
} // namespace

TEST_F(RackViewTest, PressedButtonsAndLitLedsLandOnTheirPlaceAtEveryWidth)
{
    for (int width : {800, 1600, 2240})
    {
        const int height = juce::roundToInt(width * 357.0f / 3861.0f);
        rack.setSize(width, height);
        const float mmToPx = 8.0f * static_cast<float>(width) / 3861.0f;
        // The knob-mode presses of the width before flashed "Knobs" on the LCD. The flash ends
        // here, by the test's clock: the pictures compared below differ only by the button,
        // however long the machine takes between them.
        endFlash();
        const auto released = rack.createComponentSnapshot(rack.getLocalBounds(), true, 1.0f);

        for (const auto& [id, x, y, d] : {std::tuple<const char*, float, float, float>{
                                              "search", 208.0f, 33.5f, 4.8f},
                                          {"val_up", 252.4f, 33.5f, 6.4f},
                                          {"mute", 232.9f, 13.6f, 6.4f}})
        {
            const auto centre = at(x, y);
            rack.mouseDown(editortest::mouseAt(rack, centre));
            const auto pressed = rack.createComponentSnapshot(rack.getLocalBounds(), true, 1.0f);
            rack.mouseUp(editortest::mouseAt(rack, centre));
            const auto area = changedArea(released, pressed);
            ASSERT_FALSE(area.isEmpty()) << id << " at " << width;
            // The cap changes, centred on the control, never wider than its collar.
            EXPECT_NEAR(area.getCentreX(), centre.x, 0.12f * d * mmToPx + 1.5f) << id << width;
            EXPECT_NEAR(area.getCentreY(), centre.y, 0.12f * d * mmToPx + 1.5f) << id << width;
            // Worked bound: mute at 1600 wide may change at most 8.4 mm × 3.32 + 2 ≈ 29.8 pixels
            // across.
            EXPECT_LE(area.getWidth(), (d + 2.0f) * mmToPx + 2.0f) << id << width;
        }

        // The knob-mode LED moves from the top LED to the bottom one.
        const auto mode = at(287.2f, 21.3f);
        const auto perform = rack.createComponentSnapshot(rack.getLocalBounds(), true, 1.0f);
        rack.mouseDown(editortest::mouseAt(rack, mode));
        rack.mouseUp(editortest::mouseAt(rack, mode));
        const auto data = rack.createComponentSnapshot(rack.getLocalBounds(), true, 1.0f);
        // Two presses switch to data mode and back, so the perform snapshot shows the top LED lit
        // and the data snapshot shows the bottom one.
        rack.mouseDown(editortest::mouseAt(rack, mode));
        rack.mouseUp(editortest::mouseAt(rack, mode));
        const auto top = at(287.2f, 11.7f), bottom = at(287.2f, 30.9f);
        const auto bottomLit = data.getPixelAt(juce::roundToInt(bottom.x), juce::roundToInt(bottom.y));
        const auto bottomDark = perform.getPixelAt(juce::roundToInt(bottom.x), juce::roundToInt(bottom.y));
        const auto topLit = perform.getPixelAt(juce::roundToInt(top.x), juce::roundToInt(top.y));
        EXPECT_GT(bottomLit.getBrightness(), bottomDark.getBrightness() + 0.2f) << width;
        EXPECT_GT(topLit.getRed(), 200) << width;
    }
}

TEST_F(RackViewTest, LampMarksTheShownPagesButton)
{
    rack.litButton = "effect";
    const auto picture = rack.createComponentSnapshot(rack.getLocalBounds(), true, 1.0f);
    const auto lamp = at(217.7f - 2.4f - 1.6f, 23.4f);
    const auto colour = picture.getPixelAt(juce::roundToInt(lamp.x), juce::roundToInt(lamp.y));
    // The lamp pixel must lie within 20 of the accent colour in red and green, and within 30 in
    // blue.
    EXPECT_NEAR(colour.getRed(), palette::accent.getRed(), 20);
    EXPECT_NEAR(colour.getGreen(), palette::accent.getGreen(), 20);
    EXPECT_NEAR(colour.getBlue(), palette::accent.getBlue(), 30);
}

TEST_F(RackViewTest, LcdDrawsTheSuppliedLinesAndGoesDarkWithThePower)
{
    rack.lcdLine1 = [] { return juce::String("P001 Init"); };
    const auto lit = rack.createComponentSnapshot(rack.getLocalBounds(), true, 2.0f);
    // The snapshot is drawn at scale 2, so the glass rectangle is doubled to match it.
    const auto glass = rack.lcdBounds() * 2.0f;
    // Lit dots of the first characters darken the upper half of the glass's left end.
    int inkPixels = 0;
    for (int y = juce::roundToInt(glass.getY()); y < juce::roundToInt(glass.getCentreY()); ++y)
        for (int x = juce::roundToInt(glass.getX()); x < juce::roundToInt(glass.getX() + 60); ++x)
            if (lit.getPixelAt(x, y).getBrightness() < 0.25f)
                ++inkPixels;
    // Over 40 pixels darker than 0.25 in the left 60 pixels of the glass's upper half show that
    // the first line's characters are drawn.
    EXPECT_GT(inkPixels, 40);

    processor.powerOn = false;
    // Both the processor's and the view's power flags are cleared before the picture is taken.
    rack.powered = false;
    const auto dark = rack.createComponentSnapshot(rack.getLocalBounds(), true, 2.0f);
    const auto c = dark.getPixelAt(juce::roundToInt(glass.getCentreX()),
                                   juce::roundToInt(glass.getCentreY()));
    EXPECT_LT(c.getBrightness(), 0.3f);
}

namespace
{
// Which of the LCD's indicator arrows are drawn dark (lit) in a picture of the panel.
std::map<juce::String, bool> litArrows(RackView& rack)
{
    constexpr float scale = 2.0f;
    const auto picture = rack.createComponentSnapshot(rack.getLocalBounds(), true, scale);
    // Converting the glass back to panel units lets the arrow positions be given in the same units
    // as the panel drawing.
    const float k = 2.0f * static_cast<float>(rack.getWidth()) / 3861.0f; // pixels per unit
    const auto glass = rack.lcdBounds() / k;                               // panel units
    const float pitch = (glass.getWidth() - 10.0f) / 144.0f;
    // y is in panel units already, so it is multiplied only by k and the scale; the x positions
    // are in millimetres and also take the factor 4.
    const float y = glass.getBottom() - 3.2f * pitch + 0.7f * pitch; // inside the triangle
    const std::pair<const char*, float> labels[] = {
        {"PART", 94.6f}, {"MIDI", 106.4f}, {"BANK/PGM#", 120.2f}, {"VOL", 132.2f},
        {"FLT", 138.5f}, {"PAN", 144.8f},  {"REV", 151.3f},       {"VAR", 158.0f},
        {"INS", 164.1f}, {"KEY", 171.3f}};
    std::map<juce::String, bool> lit;
    for (const auto& [text, x] : labels)
    {
        const auto c = picture.getPixelAt(juce::roundToInt(x * 4.0f * k * scale),
                                          juce::roundToInt(y * k * scale));
        // A sampled pixel darker than 0.35 counts as a lit arrow.
        lit[text] = c.getBrightness() < 0.35f;
    }
    return lit;
}

void setRaw(MorvaneProcessor& processor, const char* id, float raw)
{
    auto* param = processor.parameters.getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    // The raw value is converted to the parameter's 0..1 range; a missing id fails the assertion,
    // which returns from this void helper.
    param->setValueNotifyingHost(param->convertTo0to1(raw));
}
} // namespace

TEST_F(RackViewTest, LcdArrowsLightFromTheParametersAndMidi)
{
    for (const char* id : {"volume", "filter", "pan", "rev_type", "var_type", "ins_type", "mono"})
        setRaw(processor, id, 0.0f);
    processor.midiActivity = false;
    // With every watched parameter at 0 and no MIDI, one tick sets the arrows to their quiet
    // state.
    rack.timerCallback();

    auto lit = litArrows(rack);
    for (const char* label : {"PART", "BANK/PGM#"})
        EXPECT_TRUE(lit[label]) << label << " is always lit";
    for (const char* label : {"MIDI", "VOL", "FLT", "PAN", "REV", "VAR", "INS", "KEY"})
        EXPECT_FALSE(lit[label]) << label;

    // Raw values: a pan just off the centre stays dark, either side beyond 0.01 lights.
    const std::tuple<const char*, float, const char*, bool> cases[] = {
        {"volume", 0.5f, "VOL", true},    {"filter", 1.0f, "FLT", true},
        {"pan", 0.005f, "PAN", false},    {"pan", -0.5f, "PAN", true},
        {"pan", 0.5f, "PAN", true},       {"rev_type", 1.0f, "REV", true},
        {"var_type", 1.0f, "VAR", true},  {"ins_type", 1.0f, "INS", true},
        {"mono", 1.0f, "KEY", true},
    };
    for (const auto& [id, raw, label, wanted] : cases)
    {
        // Each case leaves its parameter set, so later cases build on earlier ones and only the
        // named arrow is checked; a pan of 0.005 is within 0.01 of the centre and stays dark.
        setRaw(processor, id, raw);
        EXPECT_EQ(litArrows(rack)[label], wanted) << id << " = " << raw;
    }

    // MIDI activity lights its arrow once per tick and goes out on the next quiet one.
    processor.midiActivity = true;
    rack.timerCallback();
    EXPECT_TRUE(rack.isMidiLit());
    EXPECT_TRUE(litArrows(rack)["MIDI"]);
    // The tick consumes the processor's activity flag, so the following tick sees no activity and
    // turns the arrow off.
    EXPECT_FALSE(processor.midiActivity.load());
    rack.timerCallback();
    EXPECT_FALSE(litArrows(rack)["MIDI"]);
}
