/*
 * Tests for the voice page, which shows four voice fields, an editable name, an algorithm picker
 * and two operator tables. The tables have 8 rows each, 11 voiced columns and 9 unvoiced columns.
 * All numeric fields live in one flat list, which the fixture indexes by table start, operator and
 * column, and each field writes straight into the processor's edit voice. The tests check field
 * order and texts, name editing and focus, clicks on operator number cells, the picker box's life
 * cycle and which cells are cursor stops. Values flashed to the LCD through the help bus are kept
 * in flashed so a test can tell whether a flash happened.
 */
#include "EditorTestSupport.h"
#include "HelpBus.h"
#include "MessagePump.h"
#include "MorvaneProcessor.h"
#include "VoicePage.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

using namespace qarv::zoxt::ui;

namespace
{
// page is constructed from processor, so processor must be declared first.
class VoicePageTest : public ::testing::Test
{
protected:
    // The fixture starts from a default-constructed voice, and the help bus hook is cleared in the
    // destructor because it captures this.
    VoicePageTest()
    {
        processor.setVoice(qarv::zoxt::VoiceData{});
        page.setBounds(0, 0, 1600, 720);
        helpBus().lcd = [this](const juce::String& name, const juce::String& value) {
            flashed.emplace(name, value);
        };
    }
    ~VoicePageTest() override { helpBus().lcd = nullptr; }

    NumField& field(int index) { return *page.getFields()[static_cast<size_t>(index)]; }
    // The field of operator op's table row, column column.
    NumField& voicedCell(int op, int column)
    {
        // The flat index is the table's start plus op times the column count plus the column, so
        // operator 1, column 2 of the voiced table is field 4 + 11 + 2 = 17.
        return field(page.getVoicedStart() + op * VoicePage::numVoicedColumns + column);
    }
    NumField& unvoicedCell(int op, int column)
    {
        return field(page.getUnvoicedStart() + op * VoicePage::numUnvoicedColumns + column);
    }

    MorvaneProcessor processor;
    VoicePage page{processor};
    std::optional<std::pair<juce::String, juce::String>> flashed;
};
} // namespace

TEST_F(VoicePageTest, TheFieldListHoldsVoiceFieldsThenBothTables)
{
    // The four voice fields come first. The voiced table then takes 8 × 11 = 88 fields, starting
    // unvoiced at 4 + 88 = 92. The unvoiced table adds 8 × 9 = 72, for a total of 92 + 72 = 164.
    EXPECT_EQ(page.getVoicedStart(), 4);
    EXPECT_EQ(page.getUnvoicedStart(), 92);
    ASSERT_EQ(page.getFields().size(), 164u);
    const char* const voiceNames[] = {"Algorithm", "Feedback", "Note shift", "Category"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(field(i).getField().name, voiceNames[i]);
        EXPECT_FALSE(field(i).isCompact());
    }
    // Each row names its operator's own fields: editing row 6 edits operator 6 only.
    EXPECT_EQ(voicedCell(5, 8).getField().name, "Level");
    voicedCell(5, 8).setValue(42);
    EXPECT_EQ(processor.editVoice.ops[5].level, 42);
    EXPECT_EQ(unvoicedCell(2, 1).getField().name, "Coarse");
    unvoicedCell(2, 1).setValue(20);
    EXPECT_EQ(processor.editVoice.nops[2].coarse, 20);
    // Operator 2's neighbour must keep its own value, proving the row is bound to its own operator
    // and not shared.
    EXPECT_NE(processor.editVoice.nops[1].coarse, 20);
    EXPECT_TRUE(voicedCell(0, 0).isCompact());
}

TEST_F(VoicePageTest, VoiceFieldTexts)
{
    // Each case gives the field index, the value set and the expected text. The algorithm adds one
    // and is clamped at 88, so 99 shows as 88. Note shift shows an explicit plus sign. Category 0
    // shows dashes.
    const std::tuple<int, int, const char*> cases[] = {
        {0, 0, "1"}, {0, 87, "88"}, {0, 99, "88"}, // the algorithm shows 1-based, clamped
        {1, 7, "7"}, {2, 5, "+5"},  {2, -24, "-24"}, {3, 22, "Sq"}, {3, 0, "--"},
    };
    for (const auto& [index, value, text] : cases)
    {
        field(index).setValue(value);
        EXPECT_EQ(field(index).valueText(), text) << index << " " << value;
    }
}

TEST_F(VoicePageTest, TheNameEditorTakesTenCharactersAndPublishesAtOnce)
{
    auto& name = page.getNameEditor();
    name.setText({}, false);
    // Eleven characters are inserted, but the editor keeps only the first ten.
    name.insertTextAtCaret("Eleven char");
    EXPECT_EQ(name.getText(), "Eleven cha");
    // The name reaches the processor only after the message loop runs, so the test pumps messages
    // until it arrives.
    morvane_test::pumpMessagesUntil([&] { return processor.editVoice.name == "Eleven cha"; });
    EXPECT_EQ(processor.editVoice.name, "Eleven cha");
    EXPECT_TRUE(processor.edited);
    // A name edit marks the voice edited but flashes nothing on the LCD.
    EXPECT_FALSE(flashed.has_value());

    // A voice change from elsewhere shows in the editor when it has no focus.
    qarv::zoxt::VoiceData other;
    other.name = "Other";
    processor.setVoice(other);
    page.refresh();
    EXPECT_EQ(name.getText(), "Other");
}

TEST_F(VoicePageTest, TypingIsNotOverwrittenWhileTheEditorHasTheFocus)
{
    page.addToDesktop(0);
    page.setVisible(true);
    auto& name = page.getNameEditor();
    name.grabKeyboardFocus();
    // The display gives the window the focus when it gets to it.
    if (!morvane_test::pumpMessagesUntil([&] {
            if (!name.hasKeyboardFocus(true))
                name.grabKeyboardFocus();
            return name.hasKeyboardFocus(true);
        }))
        FAIL() << "this display gives the page no keyboard focus, so nothing can be typed";
    name.setText("Typing", false);
    qarv::zoxt::VoiceData other;
    other.name = "Elsewhere";
    processor.setVoice(other);
    page.refresh();
    // The refresh must skip the focused editor, so the typed text survives the voice change.
    EXPECT_EQ(name.getText(), "Typing");
    page.removeFromDesktop();
}

TEST_F(VoicePageTest, OperatorNumbersOpenTheOperator)
{
    // Clicking a number cell: (voiced cell or not, operator 0..7) -> what the editor is asked.
    std::optional<std::pair<int, bool>> opened;
    const auto clickAt = [&](juce::Rectangle<int> cell) {
        opened.reset();
        // The click goes to the page itself, so the cell centre is already in page coordinates.
        page.mouseUp(editortest::mouseAt(page, cell.getCentre().toFloat()));
    };
    clickAt(page.getUnvoicedNumberCell(2));
    // With no onOpenOperator callback set, a click on a number cell must do nothing and must not
    // crash.
    EXPECT_FALSE(opened.has_value()); // no callback: nothing happens

    page.onOpenOperator = [&](int op, bool unvoiced) { opened.emplace(op, unvoiced); };
    const std::tuple<bool, int> cases[] = {{false, 0}, {false, 7}, {true, 2}, {true, 7}};
    for (const auto& [unvoiced, op] : cases)
    {
        clickAt(unvoiced ? page.getUnvoicedNumberCell(op) : page.getVoicedNumberCell(op));
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(*opened, std::make_pair(op, unvoiced));
    }
    // A point 200 pixels right of the number column, near the top of the page, lies on no number
    // cell and must open nothing.
    clickAt({page.getVoicedNumberCell(0).getRight() + 200, 5, 1, 1});
    EXPECT_FALSE(opened.has_value());
}

TEST_F(VoicePageTest, PickingAnAlgorithmSetsItAndFlashesItOneBased)
{
    // Row 41 is flashed and shown as 42, since the page shows algorithms one-based.
    page.applyPickedAlgorithm(41); // no box open: sets it, dismisses nothing
    EXPECT_EQ(processor.editVoice.algorithm, 41);
    ASSERT_TRUE(flashed.has_value());
    EXPECT_EQ(*flashed, std::make_pair(juce::String("Algorithm"), juce::String("42")));
    EXPECT_EQ(field(0).valueText(), "42");

    page.pick();
    // A SafePointer turns null when the box is deleted, which lets the test wait for the box to
    // close after the pick.
    juce::Component::SafePointer<juce::Component> box(page.getPickerBox());
    ASSERT_NE(page.getPickerBox(), nullptr);
    page.applyPickedAlgorithm(3);
    EXPECT_EQ(processor.editVoice.algorithm, 3);
    // The box closes asynchronously, so messages are pumped until it is gone.
    EXPECT_TRUE(morvane_test::pumpMessagesUntil([&] { return box == nullptr; }));

    // A box closed without a pick leaves the voice alone.
    page.pick();
    box = page.getPickerBox();
    ASSERT_NE(box.getComponent(), nullptr);
    // Dismissing the box without a pick must leave algorithm 3 in place.
    page.getPickerBox()->dismiss();
    EXPECT_TRUE(morvane_test::pumpMessagesUntil([&] { return box == nullptr; }));
    EXPECT_EQ(processor.editVoice.algorithm, 3);
}

TEST_F(VoicePageTest, CellsTheFormDoesNotReadShowDashesAndAreNoCursorStops)
{
    processor.editVoice.ops[1].form = 0; // sine: Skirt (column 6) and BW/Res (7) are unused
    processor.editVoice.ops[1].fixed = false;
    // The cursor stops are computed once, after the form is set to sine, so they reflect the
    // unused columns.
    const auto stops = page.cursorFields();
    const auto isStop = [&](NumField& f) {
        return std::find(stops.begin(), stops.end(), &f) != stops.end();
    };
    EXPECT_FALSE(voicedCell(1, 6).isUsed());
    EXPECT_FALSE(voicedCell(1, 7).isUsed());
    EXPECT_FALSE(isStop(voicedCell(1, 6)));
    EXPECT_FALSE(isStop(voicedCell(1, 7)));
    EXPECT_TRUE(isStop(voicedCell(1, 8)));

    // isUsed reads the operator live, so changing the form makes columns 6 and 7 used again
    // without a refresh.
    processor.editVoice.ops[1].form = 7;
    EXPECT_TRUE(voicedCell(1, 6).isUsed());
    EXPECT_TRUE(voicedCell(1, 7).isUsed());
}

TEST_F(VoicePageTest, LaysOutTheVoiceSectionAndTheTables)
{
    // The voice section starts with the name editor at 22 and the choose button at 372.
    EXPECT_EQ(page.getNameEditor().getBounds(), juce::Rectangle<int>(22, 58, 180, 28));
    EXPECT_EQ(page.getChooseButton().getBounds(), juce::Rectangle<int>(372, 56, 150, 30));
    EXPECT_EQ(field(0).getBounds().getBottom(), 702);
    EXPECT_EQ(page.getAlgoView().getBounds().getBottom(), 652);
    // Voiced table: 11 columns of (1024 - 70) / 11 = 86 right of the 30-wide number cells.
    EXPECT_EQ(voicedCell(0, 0).getBounds(), juce::Rectangle<int>(584, 60, 86, 36));
    // Columns step by 90 pixels, the 86-pixel cell plus a 4-pixel gap, so column 10 starts 900
    // pixels right of column 0.
    EXPECT_EQ(voicedCell(7, 10).getBounds().getX(), 584 + 10 * 90);
    // Rows step by 39 pixels, a 36-pixel cell plus a 3-pixel gap, and each row's 30-wide number
    // cell sits just left of its first column.
    EXPECT_EQ(page.getVoicedNumberCell(3), juce::Rectangle<int>(554, 60 + 3 * 39, 30, 36));
    // Unvoiced table below, 9 columns.
    EXPECT_EQ(unvoicedCell(0, 0).getBounds().getWidth(), (1024 - 62) / 9);
    EXPECT_GT(unvoicedCell(0, 0).getY(), voicedCell(7, 0).getBounds().getBottom());
    // The last unvoiced row must end by 706, inside the 720-high page.
    EXPECT_LE(unvoicedCell(7, 8).getBounds().getBottom(), 706);
}
