/*
 * Tests OperatorPage: choosing one of eight operators, switching between its voiced and unvoiced
 * records, laying out fields under captions, and copying and pasting an operator. The fixture
 * gives the page a 1600×720 size so layout yields real rectangles. It stores the last LCD flash in
 * an optional, which lets a test tell "never flashed" from an empty flash. Changing the side takes
 * a later rebuild before the field list matches it.
 */
#include "HelpBus.h"
#include "MessagePump.h"
#include "MorvaneProcessor.h"
#include "OperatorPage.h"

#include <gtest/gtest.h>

#include <optional>

using namespace qarv::zoxt::ui;

namespace
{
class OperatorPageTest : public ::testing::Test
{
protected:
    OperatorPageTest()
    {
        page.setBounds(0, 0, 1600, 720);
        helpBus().lcd = [this](const juce::String& name, const juce::String& value) {
            // emplace replaces any earlier flash, so only the most recent one is kept.
            flashed.emplace(name, value);
        };
    }
    ~OperatorPageTest() override { helpBus().lcd = nullptr; }

    MorvaneProcessor processor;
    OperatorPage page{processor};
    std::optional<std::pair<juce::String, juce::String>> flashed;
};
} // namespace

TEST_F(OperatorPageTest, SelectionIsClampedAndMarksItsButton)
{
    // Requests outside 0..7 clamp to the nearest end, and exactly one operator button is toggled
    // on, matching the spectrum's operator.
    const std::pair<int, int> cases[] = {{9, 7}, {-1, 0}, {3, 3}, {7, 7}, {1000000, 7}};
    for (const auto& [asked, selected] : cases)
    {
        page.selectOperator(asked);
        EXPECT_EQ(page.getSelectedOperator(), selected) << asked;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(page.getOperatorButton(i).getToggleState(), i == selected);
        EXPECT_EQ(page.getSpectrum().getOperatorIndex(), selected);
    }
}

TEST_F(OperatorPageTest, EachSideHasItsFieldsAndGroups)
{
    page.selectOperator(2);
    page.getUnvoicedButton().triggerClick();
    // The button's click is delivered through the message loop, so messages must be pumped before
    // the side has changed.
    morvane_test::pumpPendingMessages();
    ASSERT_TRUE(page.isUnvoiced());
    EXPECT_EQ(page.getFields().size(), 19u);
    // On the unvoiced side all 19 fields belong to one group, so the split equals the count and
    // there is no oscillator caption.
    EXPECT_EQ(page.getSplit(), 19);
    EXPECT_TRUE(page.getOscillatorCaptionArea().isEmpty());
    EXPECT_TRUE(page.getUnvoicedButton().getToggleState());
    EXPECT_FALSE(page.getVoicedButton().getToggleState());
    EXPECT_TRUE(page.getSpectrum().isUnvoiced());
    // The fields are operator 3's: editing one edits nops[2].
    page.getFields()[0]->setValue(2);
    EXPECT_EQ(processor.editVoice.nops[2].mode, 2);

    page.setUnvoiced(false);
    // setUnvoiced alone does not rebuild; without rebuild the field list would still be the
    // unvoiced one.
    page.rebuild();
    EXPECT_EQ(page.getFields().size(), 28u);
    EXPECT_EQ(page.getSplit(), 13);
    EXPECT_EQ(page.getFields()[13]->getField().name, "Level");
    // Two captioned groups: oscillator fields, a gap, the level caption, the level fields.
    const auto osc = page.getOscillatorCaptionArea();
    const auto level = page.getLevelCaptionArea();
    EXPECT_EQ(osc.getHeight(), 18);
    EXPECT_EQ(page.getFields()[0]->getY(), osc.getBottom());
    // Field 12 ends in the fifth row: 4 rows of 50 px plus its 40 px height below the caption.
    EXPECT_EQ(page.getFields()[12]->getBounds().getBottom(), osc.getBottom() + 4 * 50 + 40);
    // The level caption starts one gap of 10 px after five rows of 50 px.
    EXPECT_EQ(level.getY(), osc.getBottom() + 5 * 50 + 10);
    EXPECT_EQ(page.getFields()[13]->getY(), level.getBottom());
    for (const auto& field : page.getFields())
        EXPECT_TRUE(page.getFieldArea().contains(field->getBounds())) << field->getField().name;
}

TEST_F(OperatorPageTest, CopyAndPasteCarryBothRecordsOfAnOperator)
{
    // Paste before any copy: nothing, and nothing on the LCD.
    const auto before = processor.editVoice.ops[0].coarse;
    page.pasteOperator();
    EXPECT_FALSE(page.hasClip());
    EXPECT_FALSE(flashed.has_value());
    EXPECT_FALSE(processor.edited);

    processor.editVoice.ops[0].coarse = 9;
    processor.editVoice.nops[0].bandwidth = 77;
    page.selectOperator(0);
    page.copyOperator();
    ASSERT_TRUE(flashed.has_value());
    EXPECT_EQ(*flashed, std::make_pair(juce::String("Copied"), juce::String("OP1")));

    // Shown side (voiced or unvoiced), target operator -> which records change.
    struct Case
    {
        bool unvoiced;
        int target;
    };
    for (const auto& c : {Case{true, 3}, Case{false, 5}})
    {
        // A full snapshot before the paste lets the test confirm that the record on the side not
        // shown is left untouched.
        const auto otherSide = processor.editVoice;
        page.setUnvoiced(c.unvoiced);
        page.selectOperator(c.target);
        page.pasteOperator();
        EXPECT_EQ(*flashed,
                  std::make_pair(juce::String("Pasted"), "OP" + juce::String(c.target + 1)));
        // An unvoiced paste writes only nops, and a voiced paste writes only ops.
        if (c.unvoiced)
        {
            EXPECT_EQ(processor.editVoice.nops[c.target].bandwidth, 77);
            EXPECT_EQ(processor.editVoice.ops[c.target].coarse, otherSide.ops[c.target].coarse);
        }
        else
        {
            EXPECT_EQ(processor.editVoice.ops[c.target].coarse, 9);
            EXPECT_EQ(processor.editVoice.nops[c.target].bandwidth,
                      otherSide.nops[c.target].bandwidth);
        }
        EXPECT_TRUE(processor.edited);
    }
    // Confirms 9 differs from the default, so the voiced case really detects a paste.
    EXPECT_NE(before, 9);
}

TEST_F(OperatorPageTest, TheViewsFollowTheOperatorAndSide)
{
    page.setUnvoiced(true);
    page.selectOperator(4);
    EXPECT_EQ(page.getAmpEgView().getModel().title, ampEgModel(4, true).title);
    processor.editVoice.nops[4].eg.level[1] = 33;
    // The view's model reads the live voice, so a direct write to nops[4] shows up without any
    // refresh.
    EXPECT_EQ(page.getAmpEgView().getModel().getLevel(processor.editVoice, 1), 33);
    page.setUnvoiced(false);
    page.rebuild();
    EXPECT_EQ(page.getAmpEgView().getModel().title, ampEgModel(4, false).title);
    EXPECT_FALSE(page.getSpectrum().isUnvoiced());
}

TEST_F(OperatorPageTest, TinyOrEmptyFieldAreasLayOutWithoutHarm)
{
    // Pages that are too short must not produce negative field widths.
    page.setBounds(0, 0, 600, 140); // the field area is 576 wide but only 84 high
    page.rebuild();
    for (const auto& field : page.getFields())
        EXPECT_GE(field->getWidth(), 0);
    page.setBounds(0, 0, 20, 20); // no field area at all: nothing is laid out
    EXPECT_TRUE(page.getFieldArea().isEmpty());
    page.rebuild();
    EXPECT_TRUE(page.getOscillatorCaptionArea().isEmpty());
}
