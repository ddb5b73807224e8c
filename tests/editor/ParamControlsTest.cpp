/*
 * Tests ParamKnob and ParamBox, controls bound to host parameters. It checks mouse drags,
 * double-click resets, wheel steps, right-click menus and box toggles. GestureSpy counts begin and
 * end gestures and the value changes made inside them, while BusSpy records the LCD and help text.
 * plain and setPlain convert between the parameter's normalised value and its plain range, so
 * cases are written in plain units. An unknown parameter id must leave a control blank and
 * unresponsive.
 */
#include "EditorTestSupport.h"
#include "HelpBus.h"
#include "MorvaneProcessor.h"
#include "Palette.h"
#include "ParamBox.h"
#include "ParamKnob.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qarv::zoxt::ui;

namespace
{
// Records the host gestures of one parameter as a host would see them.
struct GestureSpy : juce::AudioProcessorParameter::Listener
{
    explicit GestureSpy(juce::AudioProcessorParameter* p) : parameter(p)
    {
        // Registers on creation and unregisters in the destructor, so each spy must not outlive
        // its parameter.
        parameter->addListener(this);
    }
    ~GestureSpy() override { parameter->removeListener(this); }

    // Counts only changes made while a gesture is open, so changes outside any gesture are not
    // counted.
    void parameterValueChanged(int, float) override { changesInGesture += depth > 0 ? 1 : 0; }
    void parameterGestureChanged(int, bool starting) override
    {
        if (starting)
        {
            ++begins;
            // maxDepth records the deepest nesting seen; a value above 1 would mean a gesture was
            // begun inside another.
            maxDepth = std::max(maxDepth, ++depth);
        }
        else
        {
            ++ends;
            --depth;
        }
    }

    juce::AudioProcessorParameter* parameter;
    int begins = 0, ends = 0, depth = 0, maxDepth = 0, changesInGesture = 0;
};

// Collects what the controls send to the LCD and the status line.
struct BusSpy
{
    BusSpy()
    {
        // Overwrites the shared help bus hooks; the destructor clears them, so no lambda outlives
        // the fixture.
        helpBus().lcd = [this](const juce::String& name, const juce::String& value) {
            lcd = name + "=" + value;
        };
        helpBus().help = [this](const juce::String& text) { help = text; };
    }
    ~BusSpy()
    {
        helpBus().lcd = nullptr;
        helpBus().help = nullptr;
    }
    juce::String lcd, help;
};

const juce::ModifierKeys popup(juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);

class ParamControlsTest : public ::testing::Test
{
protected:
    float plain(const char* id)
    {
        auto* p = processor.parameters.getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }

    void setPlain(const char* id, float value)
    {
        auto* p = processor.parameters.getParameter(id);
        // setValueNotifyingHost notifies listeners, so tests set the start value before creating a
        // spy to keep setup out of its counts.
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    template <typename Control>
    void drag(Control& c, juce::Point<float> from, juce::Point<float> to,
              juce::ModifierKeys mods = left)
    {
        // Includes the release, so a control that opens a gesture on press can close it here.
        c.mouseDown(editortest::mouseAt(c, from, from, 1, mods));
        c.mouseDrag(editortest::mouseAt(c, to, from, 1, mods));
        c.mouseUp(editortest::mouseAt(c, to, from, 1, mods));
    }

    // The clicks of a double-click as the framework delivers them.
    template <typename Control>
    void doubleClick(Control& c, juce::Point<float> at)
    {
        // Click counts go 1 then 2, and mouseDoubleClick comes between the second press and
        // release, as in the framework's own order.
        c.mouseDown(editortest::mouseAt(c, at, at, 1));
        c.mouseUp(editortest::mouseAt(c, at, at, 1));
        c.mouseDown(editortest::mouseAt(c, at, at, 2));
        c.mouseDoubleClick(editortest::mouseAt(c, at, at, 2));
        c.mouseUp(editortest::mouseAt(c, at, at, 2));
    }

    template <typename Control>
    void wheel(Control& c, float deltaY, bool reversed = false)
    {
        c.mouseWheelMove(editortest::mouseAt(c, {10.0f, 10.0f}),
                         editortest::wheelTurn(deltaY, reversed));
    }

    MorvaneProcessor processor;
    BusSpy bus;
};
} // namespace

TEST_F(ParamControlsTest, KnobDragMovesTheParameterInsideOneGestureAndFlashes)
{
    ParamKnob knob(processor, "porta_time", "Time", "glide time");
    knob.setSize(80, 100);
    GestureSpy spy(knob.getParameter());
    setPlain("porta_time", 40.0f);

    // 240 px up sweep the whole range: 60 px add a quarter of 127.
    drag(knob, {40, 40}, {40, -20});
    // Worked: 60 px up is a quarter of 127, 31.75, rounded to 32; 40 + 32 = 72, all inside a
    // single gesture.
    EXPECT_EQ(plain("porta_time"), 72.0f);
    EXPECT_EQ(spy.begins, 1);
    EXPECT_EQ(spy.ends, 1);
    EXPECT_GT(spy.changesInGesture, 0);
    EXPECT_EQ(bus.lcd, "Time=" + knob.getParameter()->getCurrentValueAsText());

    // Shift: five times finer; right is half as fast as up; past the end it clamps.
    drag(knob, {40, 40}, {40, -20}, left.withFlags(juce::ModifierKeys::shiftModifier));
    // With Shift the full sweep is 1200 px, so 60 px adds round(6.35) = 6.
    EXPECT_EQ(plain("porta_time"), 72.0f + std::round(127.0f * 60.0f / 1200.0f));
    setPlain("porta_time", 40.0f);
    drag(knob, {40, 40}, {160, 40});
    // 120 px to the right counts as 60 px up, so it adds 32 again.
    EXPECT_EQ(plain("porta_time"), 40.0f + std::round(127.0f / 4.0f));
    drag(knob, {40, 40}, {40, -2000});
    EXPECT_EQ(plain("porta_time"), 127.0f);
    EXPECT_EQ(spy.begins, spy.ends);
}

TEST_F(ParamControlsTest, DoubleClickResetsWithBalancedGesturesOnKnobAndBox)
{
    ParamKnob knob(processor, "porta_time", "Time", "");
    ParamBox box(processor, "vel_depth", "Depth", "");
    for (juce::Component* c : {static_cast<juce::Component*>(&knob), static_cast<juce::Component*>(&box)})
        c->setSize(80, 100);
    GestureSpy knobSpy(knob.getParameter());
    GestureSpy boxSpy(box.getParameter());
    setPlain("porta_time", 100.0f);
    setPlain("vel_depth", 3.0f);

    // Each reset returns the parameter to its default: 40 for porta_time and 64 for vel_depth.
    doubleClick(knob, {40, 40});
    doubleClick(box, {40, 40});
    EXPECT_EQ(plain("porta_time"), 40.0f);
    EXPECT_EQ(plain("vel_depth"), 64.0f);
    for (const GestureSpy* spy : {&knobSpy, &boxSpy})
    {
        EXPECT_EQ(spy->begins, spy->ends);
        EXPECT_EQ(spy->depth, 0);
        // Balanced begins and ends with a depth of at most 1 show that the reset's gesture does
        // not nest inside the click's.
        EXPECT_EQ(spy->maxDepth, 1); // never a gesture inside a gesture
    }
}

TEST_F(ParamControlsTest, KnobRightClickOpensTheResetMenuAndNoGesture)
{
    ParamKnob knob(processor, "porta_time", "Time", "");
    knob.setSize(80, 100);
    GestureSpy spy(knob.getParameter());
    // A right-button press and drag opens the menu but starts no gesture and changes no value.
    knob.mouseDown(editortest::mouseAt(knob, {40, 40}, {40, 40}, 1, popup));
    knob.mouseDrag(editortest::mouseAt(knob, {40, 0}, {40, 40}, 1, popup));
    knob.mouseUp(editortest::mouseAt(knob, {40, 0}, {40, 40}, 1, popup));
    EXPECT_TRUE(editortest::closeMenus());
    EXPECT_EQ(spy.begins, 0);
    EXPECT_EQ(spy.ends, 0);
    EXPECT_EQ(plain("porta_time"), 40.0f);
}

TEST_F(ParamControlsTest, WheelStepsOfKnobAndBox)
{
    ParamKnob knob(processor, "porta_time", "Time", "");
    ParamKnob pan(processor, "pan", "Pan", "");
    ParamBox box(processor, "vel_depth", "Depth", "");
    ParamBox toggle(processor, "fseq", "Fseq", "");
    struct Case
    {
        std::function<void()> turn;
        const char* id;
        float from;
        float to;
    };
    const Case cases[] = {
        // 128 steps: exactly one step a notch.
        {[&] { wheel(knob, 0.2f); }, "porta_time", 40.0f, 41.0f},
        {[&] { wheel(knob, -0.2f); }, "porta_time", 40.0f, 39.0f},
        {[&] { wheel(knob, 0.2f, true); }, "porta_time", 40.0f, 39.0f},
        // A purely horizontal event steps down.
        {[&] { wheel(knob, 0.0f); }, "porta_time", 40.0f, 39.0f},
        // A continuous parameter moves by 0.01 of its range.
        {[&] { wheel(pan, 0.5f); }, "pan", 0.0f, 0.02f},
        {[&] { wheel(box, 0.5f); }, "vel_depth", 64.0f, 65.0f},
        {[&] { wheel(box, 0.0f); }, "vel_depth", 64.0f, 63.0f},
        // The box ignores isReversed.
        {[&] { wheel(box, 0.5f, true); }, "vel_depth", 64.0f, 65.0f},
        {[&] { wheel(toggle, 0.5f); }, "fseq", 0.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        setPlain(c.id, c.from);
        // Created after setPlain, so only the wheel's own gesture is counted.
        GestureSpy spy(processor.parameters.getParameter(c.id));
        c.turn();
        EXPECT_NEAR(plain(c.id), c.to, 1e-4);
        // Each wheel event is wrapped in exactly one gesture.
        EXPECT_EQ(spy.begins, 1);
        EXPECT_EQ(spy.ends, 1);
    }
}

TEST_F(ParamControlsTest, BoxTogglesChoosesAndDrags)
{
    ParamBox toggle(processor, "fseq", "Formant Sequence", "");
    ParamBox menu(processor, "fseq_loop", "Loop", "");
    ParamBox number(processor, "vel_depth", "Depth", "velocity depth");
    for (auto* c : {&toggle, &menu, &number})
        c->setSize(120, 40);
    setPlain("fseq", 0.0f);
    setPlain("fseq_loop", 0.0f);
    setPlain("vel_depth", 64.0f);

    // Any button toggles a two-choice parameter; a double-click's clicks toggle twice.
    toggle.mouseDown(editortest::mouseAt(toggle, {10, 30}));
    EXPECT_EQ(plain("fseq"), 1.0f);
    EXPECT_EQ(bus.lcd, "Formant Sequence=" + toggle.getParameter()->getCurrentValueAsText());
    toggle.mouseDown(editortest::mouseAt(toggle, {10, 30}, {10, 30}, 1, popup));
    EXPECT_EQ(plain("fseq"), 0.0f);
    // The double-click delivers two presses, so the toggle flips twice and ends where it began.
    doubleClick(toggle, {10, 30});
    EXPECT_EQ(plain("fseq"), 0.0f);

    // Other choices open a menu and change nothing yet.
    menu.mouseDown(editortest::mouseAt(menu, {10, 30}));
    EXPECT_TRUE(editortest::closeMenus());
    EXPECT_EQ(plain("fseq_loop"), 0.0f);

    // Numbers drag: 4 px a step up, 16 with Shift; horizontal movement does nothing.
    GestureSpy spy(number.getParameter());
    // 20 px up at 4 px a step is 5 steps: 64 becomes 69.
    drag(number, {10, 30}, {10, 10});
    EXPECT_EQ(plain("vel_depth"), 69.0f);
    // 32 px down with Shift, at 16 px a step, is 2 steps: 69 becomes 67.
    drag(number, {10, 30}, {10, 62}, left.withFlags(juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(plain("vel_depth"), 67.0f);
    drag(number, {10, 30}, {200, 30});
    EXPECT_EQ(plain("vel_depth"), 67.0f);
    // The horizontal drag changed nothing but still opened and closed a gesture, so the count is
    // 3.
    EXPECT_EQ(spy.begins, 3);
    EXPECT_EQ(spy.ends, 3);

    number.mouseEnter(editortest::mouseAt(number, {10, 30}));
    EXPECT_EQ(bus.help, "Depth: velocity depth");
    number.mouseExit(editortest::mouseAt(number, {10, 30}));
    // Leaving the control clears the status line.
    EXPECT_EQ(bus.help, "");
}

TEST_F(ParamControlsTest, KnobHelpTextAndBipolarArc)
{
    ParamKnob pan(processor, "pan", "Pan", "stereo position");
    pan.setSize(80, 100);
    pan.mouseEnter(editortest::mouseAt(pan, {40, 40}));
    EXPECT_EQ(bus.help, "Pan: stereo position  (drag; double-click resets)");
    ParamKnob bare(processor, "pan", "Pan", "");
    bare.mouseEnter(editortest::mouseAt(bare, {40, 40}));
    EXPECT_EQ(bus.help, "Pan  (drag; double-click resets)");

    // A bipolar knob grows its value arc from the top: at the centre there is none.
    auto accentPixels = [&] {
        const auto image = pan.createComponentSnapshot(pan.getLocalBounds(), true, 1.0f);
        int count = 0;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 80; ++x)
                count += image.getPixelAt(x, y).getARGB() == palette::accent.getARGB() ? 1 : 0;
        return count;
    };
    setPlain("pan", 0.0f);
    EXPECT_EQ(accentPixels(), 0);
    setPlain("pan", 0.5f);
    EXPECT_GT(accentPixels(), 10);
}

TEST_F(ParamControlsTest, UnknownIdIsBlankAndInert)
{
    ParamKnob knob(processor, "no_such_id", "Ghost", "");
    ParamBox box(processor, "no_such_id", "Ghost", "");
    // A control given an unknown id holds a null parameter; below, it paints nothing, ignores
    // every input and sends nothing to the bus.
    EXPECT_EQ(knob.getParameter(), nullptr);
    EXPECT_EQ(box.getParameter(), nullptr);
    for (juce::Component* c : {static_cast<juce::Component*>(&knob), static_cast<juce::Component*>(&box)})
    {
        c->setSize(80, 100);
        const auto image = c->createComponentSnapshot(c->getLocalBounds(), true, 1.0f);
        bool blank = true;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 80; ++x)
                blank = blank && image.getPixelAt(x, y).getAlpha() == 0;
        EXPECT_TRUE(blank);
        c->mouseEnter(editortest::mouseAt(*c, {10, 10}));
        drag(*c, {10, 10}, {10, -100});
        c->mouseDoubleClick(editortest::mouseAt(*c, {10, 10}));
        wheel(*c, 1.0f);
    }
    EXPECT_EQ(bus.help, "");
    EXPECT_EQ(bus.lcd, "");
}
