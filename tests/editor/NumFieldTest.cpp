/*
 * Tests how a NumField shows, clamps and edits one integer of the edit voice, and checks that the
 * resulting edit reaches the audio output. A fixture places fields on a Page bound to a
 * MorvaneProcessor and drives them with synthetic mouse, wheel and double-click events. The tests
 * then read back the stored voice value, the processor's edited flag and what reached the help
 * bus. The fixture hooks the help bus in its constructor and unhooks it, and closes any open
 * menus, in its destructor, so no lambda capturing a dead fixture is left behind. Most cases use
 * testField, so a single VoiceData member carries every field's value.
 */
#include "CommonFields.h"
#include "EditorTestSupport.h"
#include "HelpBus.h"
#include "MessagePump.h"
#include "MorvaneProcessor.h"
#include "NumField.h"
#include "OperatorFields.h"
#include "Page.h"
#include "ProcessorTestSupport.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qarv::zoxt;
using namespace qarv::zoxt::ui;

namespace
{
// Left button for drags and clicks, right button for context menus; the tests add Shift or Alt on
// top with withFlags.
const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys popup(juce::ModifierKeys::rightButtonModifier);

// Takes the vector by value so the matching field can be moved out; throws when no field has that
// name, so a renamed field fails the test loudly instead of yielding an empty one.
VField byName(std::vector<VField> fields, const char* name)
{
    for (auto& f : fields)
        if (f.name == name)
            return std::move(f);
    throw std::runtime_error(std::string("no field ") + name);
}

// A plain number field on the voice's LFO 1 delay with any range and names.
VField testField(int lo, int hi, int names = 0)
{
    VField f;
    f.name = "Test";
    f.minValue = lo;
    f.maxValue = hi;
    // Every field made here reads and writes lfo1Delay, so fields created in the same test share
    // one stored value.
    f.get = [](const VoiceData& v) { return static_cast<int>(v.lfo1Delay); };
    f.set = [](VoiceData& v, int value) { v.lfo1Delay = value; };
    // Names are "n0".."n{names-1}"; with range 2..4 and three names, value 2 shows as n0 and 4 as
    // n2.
    for (int i = 0; i < names; ++i)
        f.names.add("n" + juce::String(i));
    return f;
}

class NumFieldTest : public ::testing::Test
{
protected:
    NumFieldTest()
    {
        // Counts every flash as well as keeping the last "name=value", so a test can tell a
        // repeated identical flash from no flash at all.
        helpBus().lcd = [this](const juce::String& name, const juce::String& value) {
            ++flashes;
            lcd = name + "=" + value;
        };
        helpBus().help = [this](const juce::String& text) { help = text; };
    }
    ~NumFieldTest() override
    {
        helpBus().lcd = nullptr;
        helpBus().help = nullptr;
        // A menu left open by one test would otherwise still be showing when the next test calls
        // closeMenus.
        editortest::closeMenus();
    }

    NumField& make(VField f, bool compact = false)
    {
        auto* field = page.addField(std::move(f), compact);
        // A 90×40 size keeps the event point (20, 30) inside the field and fixes the inline editor
        // bounds the tests expect.
        field->setSize(90, 40);
        return *field;
    }

    // Sends a press and a single drag event with no release; a negative dy moves upward, which
    // raises the value.
    void drag(NumField& f, float dy, juce::ModifierKeys mods = left)
    {
        const juce::Point<float> from{20, 30};
        f.mouseDown(editortest::mouseAt(f, from, from, 1, mods));
        f.mouseDrag(editortest::mouseAt(f, from.translated(0, dy), from, 1, mods));
    }

    void wheel(NumField& f, float deltaY, bool reversed = false)
    {
        f.mouseWheelMove(editortest::mouseAt(f, {20, 30}), editortest::wheelTurn(deltaY, reversed));
    }

    VoiceData& voice() { return processor.editVoice; }

    MorvaneProcessor processor;
    Page page{processor};
    int flashes = 0;
    juce::String lcd, help;
};
} // namespace

// Checks the order in which valueText picks a display: a format function wins, then names, then a
// plain number with a "+" for positive values in a range that goes below zero.
TEST_F(NumFieldTest, ValueTextPrefersFormatThenNamesThenSignedNumber)
{
    auto& bipolar = make(testField(-7, 7));
    auto& named = make(testField(2, 4, 3));
    auto& formatted = make(withFormat(testField(-7, 7), [](int v, const VoiceData&) {
        return "f" + juce::String(v);
    }));
    struct Case
    {
        NumField& field;
        int stored;
        const char* text;
    };
    // Stored values outside 2..4 are clamped before a name is picked: -50 shows n0 and 99 shows
    // n2.
    const Case cases[] = {
        {bipolar, 3, "+3"},   {bipolar, 0, "0"},    {bipolar, -3, "-3"},
        {named, 3, "n1"},     {named, -50, "n0"},   {named, 99, "n2"}, // out of range: clamped
        {formatted, 3, "f3"},
    };
    for (const auto& c : cases)
    {
        voice().lfo1Delay = c.stored;
        EXPECT_EQ(c.field.valueText(), c.text) << c.stored;
    }
    // A unipolar field shows no sign.
    voice().lfo1Delay = 5;
    EXPECT_EQ(make(testField(0, 9)).valueText(), "5");
}

TEST_F(NumFieldTest, SetValueClampsPublishesAndFlashesOnlyOnChange)
{
    auto& f = make(testField(1, 8));
    voice().lfo1Delay = 4;
    // Clears the flag first, so the assertions below see only what these calls did.
    processor.edited = false;

    // Setting the value already stored neither marks the voice edited nor flashes the LCD.
    f.setValue(4);
    EXPECT_FALSE(processor.edited);
    EXPECT_EQ(flashes, 0);

    f.setValue(50);
    EXPECT_EQ(voice().lfo1Delay, 8);
    EXPECT_TRUE(processor.edited);
    EXPECT_EQ(lcd, "Test=8");
    // From 8, a step of -100 clamps to 1 (the second flash); the following step(-1) leaves 1
    // unchanged, so the flash count stays at 2.
    f.step(-100);
    EXPECT_EQ(voice().lfo1Delay, 1);
    f.step(-1);
    EXPECT_EQ(flashes, 2);
}

TEST_F(NumFieldTest, DragWheelAndTheirScales)
{
    struct DragCase
    {
        int lo, hi, start;
        float dy;
        bool shift;
        int expected;
    };
    // Worked: 0..99 gives 300 / 99 ≈ 3.03 px a unit, so 30 px is 9.9 units, rounded to 10; 0..1023
    // would be 0.29 px, raised to 1.5, so 30 px is 20 units; 0..7 gives about 42.9 px, so 300 px
    // is 7 units.
    const DragCase drags[] = {
        {0, 99, 50, -30.0f, false, 60},   // about 3 px a unit (300 / 99)
        {0, 99, 50, 30.0f, false, 40},
        {0, 1023, 500, -30.0f, false, 520}, // never below 1.5 px a unit
        {0, 1023, 500, -30.0f, true, 503},  // Shift: 10 px a unit
        {0, 7, 3, -300.0f, false, 7},       // clamped
        {5, 5, 5, -100.0f, false, 5},       // a single-value range
    };
    for (const auto& c : drags)
    {
        SCOPED_TRACE(std::to_string(c.hi) + " " + std::to_string(c.dy));
        auto& f = make(testField(c.lo, c.hi));
        voice().lfo1Delay = c.start;
        drag(f, c.dy, c.shift ? left.withFlags(juce::ModifierKeys::shiftModifier) : left);
        EXPECT_EQ(voice().lfo1Delay, c.expected);
    }
    // A zero span yields 300 px a unit rather than a division by zero, which is why the 5..5 case
    // above still works.
    EXPECT_FLOAT_EQ(NumField::pixelsPerUnit(0, 0, false), 300.0f);
    // Even the full int span gives the 1.5 px floor and no overflow.
    EXPECT_FLOAT_EQ(NumField::pixelsPerUnit(-2147483647 - 1, 2147483647, false), 1.5f);

    // Eight units of wheel delta are one step; fractions carry over between events.
    auto& f = make(testField(0, 99));
    voice().lfo1Delay = 10;
    // 0.125 × 8 = 1 whole step: 10 becomes 11.
    wheel(f, 0.125f);
    EXPECT_EQ(voice().lfo1Delay, 11);
    // Each 0.05 adds 0.4 of a step: the carry goes 0.4, then 0.8, then 1.2, which takes a step and
    // leaves 0.2 carried.
    const int afterEach[] = {11, 11, 12};
    for (int expected : afterEach)
    {
        wheel(f, 0.05f);
        EXPECT_EQ(voice().lfo1Delay, expected);
    }
    // Reversed: 0.2 carried - 2 = -1.8, one step down and -0.8 carried.
    wheel(f, 0.25f, true);
    EXPECT_EQ(voice().lfo1Delay, 11);
    // -0.05 × 8 = -0.4; added to the carried -0.8 that makes -1.2, so one step down to 10 with
    // -0.2 carried.
    wheel(f, -0.05f);
    EXPECT_EQ(voice().lfo1Delay, 10);
}

TEST_F(NumFieldTest, FewNamesOpenAMenuManyNamesDrag)
{
    // Twenty-four names still get a menu; twenty-five make the field draggable, so the limit lies
    // between the two.
    auto& few = make(testField(0, 23, 24));
    auto& many = make(testField(0, 24, 25));
    voice().lfo1Delay = 10;

    drag(few, -200.0f); // a left click opens the menu; the drag does nothing
    EXPECT_TRUE(editortest::closeMenus());
    EXPECT_EQ(voice().lfo1Delay, 10);
    // With Alt held, a field that has names neither opens its menu nor drags.
    drag(few, -200.0f, left.withFlags(juce::ModifierKeys::altModifier)); // no menu, no drag
    EXPECT_FALSE(editortest::closeMenus());
    EXPECT_EQ(voice().lfo1Delay, 10);

    // 36 px at 12 px a unit is 3 units: 10 becomes 13.
    drag(many, -36.0f); // 12 px a unit
    EXPECT_FALSE(editortest::closeMenus());
    EXPECT_EQ(voice().lfo1Delay, 13);
    many.mouseDown(editortest::mouseAt(many, {20, 30}, {20, 30}, 1, popup));
    EXPECT_TRUE(editortest::closeMenus());

    // A field without names offers its reset on a right click.
    auto& plain = make(testField(0, 99));
    plain.mouseDown(editortest::mouseAt(plain, {20, 30}, {20, 30}, 1, popup));
    EXPECT_TRUE(editortest::closeMenus());
}

TEST_F(NumFieldTest, InlineEditorEntersClampedNumbersAndGoesAwaySafely)
{
    // The parser reads an optional sign and leading digits, ignores trailing text, and gives 0
    // when there are no digits; an overflowing number saturates at the int limits.
    const std::pair<const char*, int> entries[] = {
        {"12abc", 12}, {"  -5", -5}, {"+7", 7}, {"abc", 0}, {"", 0},
        {"99999999999999", 2147483647}, {"-99999999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : entries)
        EXPECT_EQ(NumField::parseEntry(text), value) << text;

    auto& f = make(testField(1, 8));
    voice().lfo1Delay = 3;
    f.mouseDoubleClick(editortest::mouseAt(f, {20, 30}));
    auto* editor = f.getInlineEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getText(), "3");
    // A normal field's editor covers the lower 25 px of its 40 px height; a compact field's editor
    // covers the whole field.
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 15, 90, 25));
    editor->setText("0", false); // parses to 0, clamped to the field's 1
    editor->onReturnKey();
    EXPECT_EQ(voice().lfo1Delay, 1);
    // Removed by a posted call, not from inside its own callback; focus loss on the way out
    // changes nothing.
    EXPECT_EQ(f.getInlineEditor(), editor);
    morvane_test::pumpMessagesUntil([&] { return f.getInlineEditor() == nullptr; });
    EXPECT_EQ(f.getInlineEditor(), nullptr);

    // Escape leaves the value alone; a field deleted before the removal runs is left alone.
    f.mouseDoubleClick(editortest::mouseAt(f, {20, 30}));
    f.getInlineEditor()->setText("6", false);
    f.getInlineEditor()->onEscapeKey();
    EXPECT_EQ(voice().lfo1Delay, 1);
    auto& compact = make(testField(1, 8), true);
    compact.mouseDoubleClick(editortest::mouseAt(compact, {20, 20}));
    EXPECT_EQ(compact.getInlineEditor()->getBounds(), compact.getLocalBounds());
    compact.getInlineEditor()->onEscapeKey();
    {
        Page doomed(processor);
        auto* temporary = doomed.addField(testField(1, 8), false);
        temporary->setSize(90, 40);
        temporary->mouseDoubleClick(editortest::mouseAt(*temporary, {20, 30}));
        temporary->getInlineEditor()->onReturnKey();
    }
    morvane_test::pumpPendingMessages();
    EXPECT_EQ(compact.getInlineEditor(), nullptr);

    // Fields with names take no typed numbers.
    auto& named = make(testField(0, 2, 3));
    named.mouseDoubleClick(editortest::mouseAt(named, {20, 30}));
    // A field with names opens no inline editor on a double-click.
    EXPECT_EQ(named.getInlineEditor(), nullptr);
}

TEST_F(NumFieldTest, FieldTheVoiceDoesNotReadShowsWhyAndIgnoresInput)
{
    auto& detune = make(byName(voicedOscFields(0), "Detune"));
    // With the operator fixed, the voice does not read Detune, so the field shows a note in its
    // help and ignores drag, wheel, double-click and menus.
    voice().ops[0].fixed = true;
    voice().ops[0].detune = 2;

    detune.mouseEnter(editortest::mouseAt(detune, {20, 30}));
    EXPECT_EQ(help, "Detune: a few cents, smaller in the upper octaves  (not read by the current "
                    "form or mode)");
    drag(detune, -100.0f);
    wheel(detune, 1.0f);
    detune.mouseDoubleClick(editortest::mouseAt(detune, {20, 30}));
    EXPECT_EQ(voice().ops[0].detune, 2);
    EXPECT_EQ(detune.getInlineEditor(), nullptr);
    EXPECT_FALSE(editortest::closeMenus());

    voice().ops[0].fixed = false;
    detune.mouseEnter(editortest::mouseAt(detune, {20, 30}));
    EXPECT_EQ(help, "Detune: a few cents, smaller in the upper octaves");
    // Once the field is read again, input works: one whole wheel step takes 2 to 3.
    wheel(detune, 0.125f);
    EXPECT_EQ(voice().ops[0].detune, 3);
}

// Ratio mode has 100 fine steps: the field edits 0..99 there and 0..127 in fixed mode, and a
// larger stored ratio value is shown as it plays until it is edited.
TEST_F(NumFieldTest, VoicedFineEditsNoMoreThan99AsARatio)
{
    auto& fine = make(byName(voicedOscFields(1), "Fine"));
    voice().ops[1].fine = 98;
    // In ratio mode 98 + 5 clamps to 99.
    fine.step(5);
    EXPECT_EQ(voice().ops[1].fine, 99);
    EXPECT_EQ(fine.valueText(), "+99 %");

    voice().ops[1].fixed = true;
    fine.step(5);
    // In fixed mode the same step reaches 104, and the limit is 127.
    EXPECT_EQ(voice().ops[1].fine, 104);
    fine.setValue(500);
    EXPECT_EQ(voice().ops[1].fine, 127);

    voice().ops[1].fixed = false;
    EXPECT_EQ(fine.valueText(), "+127 %");
    // 127 is kept and shown in ratio mode, but the first edit clamps into 0..99, so -1 gives 99
    // and not 126.
    fine.step(-1);
    EXPECT_EQ(voice().ops[1].fine, 99);
}

// The edit made on screen is the voice that plays: drag operator 1's Coarse from a ratio of 1
// to 2 and the note comes out an octave higher.
TEST_F(NumFieldTest, DraggedFieldChangesTheSoundThatPlays)
{
    auto processorUnderTest = morvane_test::preparedProcessor();
    auto& p = *processorUnderTest;
    for (auto* id : {"rev_type", "var_type"}) // a dry output, so the tones are clean
        p.parameters.getParameter(id)->setValueNotifyingHost(0.0f);
    Page onProcessor(p);
    auto* coarse = onProcessor.addField(byName(voicedOscFields(0), "Coarse"), false);
    coarse->setSize(90, 40);

    // Plays A4 (note 69) for 40 blocks, keeping channel 0; then sends all notes off and renders
    // 200 more blocks, so the second measurement starts after the first note has been released.
    auto toneLevels = [&] {
        auto midi = morvane_test::midiOf({{juce::MidiMessage::noteOn(1, 69, 0.9f), 0}});
        std::vector<float> left;
        for (int b = 0; b < 40; ++b)
        {
            auto buffer = b == 0 ? morvane_test::renderBlock(p, midi) : morvane_test::renderBlock(p);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                left.push_back(buffer.getSample(0, i));
        }
        auto off = morvane_test::midiOf({{juce::MidiMessage::allNotesOff(1), 0}});
        for (int b = 0; b < 200; ++b)
            b == 0 ? morvane_test::renderBlock(p, off) : morvane_test::renderBlock(p);
        const size_t start = 4800, count = 4800; // whole periods of both tones
        return std::make_pair(measure::toneAmplitude(left, 440.0, morvane_test::rate, start, count),
                              measure::toneAmplitude(left, 880.0, morvane_test::rate, start, count));
    };

    const auto [before440, before880] = toneLevels();
    // Before the edit the 440 Hz tone is more than ten times the 880 Hz one.
    EXPECT_GT(before440, 10.0 * before880);

    p.edited = false;
    const juce::Point<float> from{20, 30};
    coarse->mouseDown(editortest::mouseAt(*coarse, from));
    coarse->mouseDrag(editortest::mouseAt(*coarse, from.translated(0, -10), from)); // ~9.7 px a unit
    EXPECT_EQ(p.editVoice.ops[0].coarse, 2);
    EXPECT_EQ(coarse->valueText(), "x2.00");
    // The drag also marks the processor's voice as edited.
    EXPECT_TRUE(p.edited);

    const auto [after440, after880] = toneLevels();
    EXPECT_GT(after880, 10.0 * after440);
    // After the edit the octave dominates, at a level within 3 dB of the original tone.
    EXPECT_NEAR(measure::toDb(after880), measure::toDb(before440), 3.0);
}
