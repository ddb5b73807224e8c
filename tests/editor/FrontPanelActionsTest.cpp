#include "MorvaneEditor.h"
#include "MorvaneProcessor.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace qarv::zoxt::ui;

namespace
{
class FrontPanelTest : public ::testing::Test
{
protected:
    FrontPanelTest()
    {
        processor.setVoice(qarv::zoxt::VoiceData{});
        // getParameter gives null for an unknown ID, hence the check.
        if (auto* fseq = processor.parameters.getParameter("fseq"))
            fseq->setValueNotifyingHost(0.0f);
        processor.soloMode.store(0);
    }

    std::vector<NumField*> stops()
    {
        return editor.getPage(editor.getCurrentPage()).cursorFields();
    }
    NumField* marked()
    {
        NumField* found = nullptr;
        // Every page is scanned, not only the current one, so a mark left behind on a page no
        // longer shown is still found.
        for (int p = 0; p < MorvaneEditor::numPages; ++p)
            for (const auto& field : editor.getPage(p).getFields())
                if (field->cursor)
                {
                    // A second marked field fails the test, but the loop goes on and returns the
                    // last one found.
                    EXPECT_EQ(found, nullptr) << "two fields marked";
                    found = field.get();
                }
        return found;
    }

    MorvaneProcessor processor;
    MorvaneEditor editor{processor};
};
} // namespace

TEST_F(FrontPanelTest, VoiceButtonCyclesVoiceCommonOperator)
{
    // Start page, presses of VOICE -> pages shown.
    const std::tuple<int, std::vector<int>> cases[] = {
        {0, {1, 3, 2, 1}}, {2, {1, 3}}, {3, {2, 1}}, {5, {1}}, {7, {1}},
    };
    for (const auto& [start, shown] : cases)
    {
        editor.setPage(start);
        for (int page : shown)
        {
            editor.handlePanelButton("voice");
            EXPECT_EQ(editor.getCurrentPage(), page) << "from " << start;
            EXPECT_EQ(editor.getRack().litButton, "voice");
        }
    }
}

TEST_F(FrontPanelTest, MuteCyclesAndLine2CarriesTheSoloSuffix)
{
    // Solo mode steps 0, 1, 2, 0, 1, so four presses from 0 flash VOICED, UNVOICED, ALL and VOICED
    // again.
    const char* const flashes[] = {"VOICED", "UNVOICED", "ALL", "VOICED"};
    for (int i = 0; i < 4; ++i)
    {
        editor.handlePanelButton("mute");
        EXPECT_EQ(processor.soloMode.load(), (i + 1) % 3);
        // For example "UNVOICED" is padded left to 10 with two spaces after "MUTE/SOLO" and its
        // five spaces.
        EXPECT_EQ(editor.getRack().shownLine2(),
                  juce::String("MUTE/SOLO").paddedRight(' ', 14)
                      + juce::String(flashes[i]).paddedLeft(' ', 10));
    }
    // Solo mode -> page -> suffix at the end of line 2.
    const std::tuple<int, int, const char*> cases[] = {
        {1, 0, " V"}, {1, 1, " V"}, {2, 2, " N"}, {2, 3, " N"}, {1, 5, " V"},
        {1, 4, ""},   {2, 6, ""},   {1, 7, ""},   {0, 0, ""},   {0, 3, ""},
    };
    for (const auto& [mode, page, suffix] : cases)
    {
        processor.soloMode.store(mode);
        editor.setPage(page);
        const auto line = editor.lcdLine2Text();
        // Only a real suffix is cut out; a line without one compares as the empty string.
        EXPECT_EQ(line.endsWith(" V") || line.endsWith(" N") ? line.getLastCharacters(2)
                                                             : juce::String(),
                  suffix)
            << "mode " << mode << " page " << page << ": " << line;
    }
}

TEST_F(FrontPanelTest, PartKeysStepProgramsOrOperatorsAndWrap)
{
    // At least two programs are needed so that a step and a wrap land on different programs.
    const int count = static_cast<int>(processor.library.size());
    ASSERT_GT(count, 1);
    // Page, current program, key -> program loaded.
    const std::tuple<int, int, const char*, int> programs[] = {
        {0, 0, "part_dn", count - 1}, {0, count - 1, "part_up", 0}, {1, 4, "part_up", 5},
        {3, 4, "part_dn", 3},         {7, 0, "part_up", 1},
    };
    for (const auto& [page, current, key, loaded] : programs)
    {
        processor.loadPreset(current);
        editor.setPage(page);
        editor.handlePanelButton(key);
        EXPECT_EQ(processor.getCurrentProgram(), loaded) << page << " " << current << " " << key;
    }

    // On the Operator page they move the operator and leave the program alone.
    processor.loadPreset(2);
    // Page 2 is the Operator page, where PART moves the operator instead of the program.
    editor.setPage(2);
    editor.getOperatorPage().selectOperator(0);
    editor.handlePanelButton("part_dn");
    // Down from the first operator wraps to index 7, shown on the LCD as "8" because operators are
    // counted from 1 there.
    EXPECT_EQ(editor.getSelectedOperator(), 7);
    EXPECT_EQ(editor.getRack().shownLine2(), juce::String("OPERATOR").paddedRight(' ', 14)
                                                 + juce::String("8").paddedLeft(' ', 10));
    editor.handlePanelButton("part_up");
    EXPECT_EQ(editor.getSelectedOperator(), 0);
    EXPECT_EQ(processor.getCurrentProgram(), 2);

    // The PART/OP knob turned down from operator 1 picks operator 8 and shows its page.
    editor.setPage(0);
    // Knob 0 is PART/OP; one step down from operator index 0 wraps to 7, like the key.
    editor.handleDataKnob(0, -1);
    EXPECT_EQ(editor.getSelectedOperator(), 7);
    EXPECT_EQ(editor.getCurrentPage(), 2);
    EXPECT_EQ(editor.getOperatorPage().getOperatorButton(7).getToggleState(), true);
}

TEST_F(FrontPanelTest, PartKeysDoNothingWithAnEmptyProgramList)
{
    // With no programs there is nothing to wrap over, and both keys leave the program at 0.
    processor.library.clear();
    editor.setPage(0);
    editor.handlePanelButton("part_up");
    editor.handlePanelButton("part_dn");
    EXPECT_EQ(processor.getCurrentProgram(), 0);
}

TEST_F(FrontPanelTest, LcdLinesForEachPage)
{
    processor.presetName.set("A preset name of thirty chars.");
    processor.edited = false;
    {
        // currentProgram is set directly, under stateLock, without loading a preset, so the name
        // and edited flag stay as set above.
        const juce::ScopedLock hold(processor.stateLock);
        processor.currentProgram = 6;
    }
    // Program index 6 shows as "P007"; after "P007 " only 19 characters of the name fit, 24 in
    // all, and the edited star makes a 25th.
    EXPECT_EQ(editor.lcdLine1Text(), "P007 A preset name of th");
    processor.edited = true;
    EXPECT_EQ(editor.lcdLine1Text(), "P007 A preset name of th*");

    auto& voice = processor.editVoice;
    voice.algorithm = 0;
    voice.feedback = 3;
    voice.ops[2].form = 7;
    voice.ops[2].fixed = true;
    voice.ops[2].coarse = 16;
    voice.ops[2].fine = 0;
    voice.nops[5].level = 77;
    qarv::zoxt::Fseq fseq;
    fseq.name = "Longsequencename";
    fseq.frames.resize(120);
    processor.setFseq(fseq, {});
    processor.display.activeVoices.store(4);

    // Algorithm 0 shows as ALG01, feedback 3 as FB3 and the four active voices as " 4V", the left
    // part padded to 19 so the line is 22 long.
    const auto voices = juce::String("ALG01 FB3").paddedRight(' ', 19) + " 4V";
    // Page, operator, unvoiced side, sequence playback on -> line 2.
    const std::tuple<int, int, bool, bool, juce::String> cases[] = {
        {0, 0, false, false, voices},
        {1, 0, false, false, voices},
        {0, 0, false, true, juce::String("ALG01 FB3 LONGSEQU").paddedRight(' ', 19) + " 4V"},
        {2, 2, false, false, "OP3 FRMT 440 HZ"},
        {2, 0, false, false, "OP1 SINE X1.00"},
        {2, 5, true, false, "OP6 NOISE  LVL 77"},
        {3, 0, false, false, "VOICE COMMON"},
        {4, 0, false, false, "FSEQ LONGSEQUEN 120"},
        {5, 0, false, false, "EDIT PERFORM"},
        {6, 0, false, false, "EDIT EFFECT"},
        {7, 0, false, false, "UTILITY"},
    };
    for (const auto& [page, op, unvoiced, playback, text] : cases)
    {
        // Set in each case, so playback from one case does not leak into the next.
        processor.parameters.getParameter("fseq")->setValueNotifyingHost(playback ? 1.0f : 0.0f);
        editor.getOperatorPage().setUnvoiced(unvoiced);
        editor.getOperatorPage().selectOperator(op);
        editor.setPage(page);
        EXPECT_EQ(editor.lcdLine2Text(), text) << page;
    }
    EXPECT_EQ(voices.length(), 22);

    // With an empty Fseq, page 4 shows dashes in place of a name and a count.
    processor.setFseq(qarv::zoxt::Fseq{}, {});
    editor.setPage(4);
    EXPECT_EQ(editor.lcdLine2Text(), "FSEQ --");
}

TEST_F(FrontPanelTest, StatusTextsFlashTheirFirstTenCharacters)
{
    processor.setStatus("Seventeen chars!!");
    // Of the 17 characters only the first 10 reach the value column, under an empty name;
    // getMessage keeps the full text.
    EXPECT_EQ(editor.getRack().shownLine2(), juce::String().paddedRight(' ', 14) + "Seventeen ");
    EXPECT_EQ(editor.getMessage(), "Seventeen chars!!");
    processor.setStatus("Short");
    // "Short" is padded left to 10, so 19 spaces in all come before it.
    EXPECT_EQ(editor.getRack().shownLine2(), juce::String().paddedRight(' ', 19) + "Short");
}

TEST_F(FrontPanelTest, CursorStopsOfTheDefaultVoice)
{
    // Page -> number of cursor stops with the default voice (operator 1 a sine at a ratio).
    const std::pair<int, size_t> cases[] = {
        {0, 0u},
        // 4 voice fields; per voiced row Form Mode Coarse Fine Detune Level Fseq (Transpose,
        // Skirt, BW/Res and the track unused); per unvoiced row all but Fseq-free ones.
        {1, 4u + 8u * 7u + 8u * 9u},
        {2, 13u - 6u + 15u - 3u},
        {3, 27u + 10u + 8u},
        {5, 0u},
    };
    // With the counts above, page 1 has 132 stops, page 2 has 19 and page 3 has 45.
    for (const auto& [page, count] : cases)
    {
        editor.setPage(page);
        EXPECT_EQ(stops().size(), count) << page;
    }

    // A page without stops ignores CURSOR, VALUE and ENTER.
    editor.setPage(0);
    editor.handlePanelButton("cur_up");
    editor.handlePanelButton("val_up");
    editor.handlePanelButton("enter");
    EXPECT_EQ(marked(), nullptr);
    // The cursor stays at 0 with no field marked after all three keys.
    EXPECT_EQ(editor.getCursorIndex(), 0);
}

TEST_F(FrontPanelTest, CursorWrapsAndValueStepsTheMarkedField)
{
    editor.setPage(3);
    const auto fields = stops();
    const int n = static_cast<int>(fields.size());
    // Cursor moves -> index reached.
    const std::pair<int, int> moves[] = {
        {+1, 1}, {-1, 0}, {-1, n - 1}, {+1, 0}, {-3 * n - 2, n - 2}, {n + 3, 1}};
    for (const auto& [delta, index] : moves)
    {
        // Knob 2 is the cursor knob.
        editor.handleDataKnob(2, delta);
        EXPECT_EQ(editor.getCursorIndex(), index) << delta;
        EXPECT_EQ(marked(), fields[static_cast<size_t>(index)]);
    }
    // Two presses of cur_dn from index 1 land on n-1, so each moves the cursor back one.
    editor.handlePanelButton("cur_dn");
    editor.handlePanelButton("cur_dn");
    ASSERT_EQ(editor.getCursorIndex(), n - 1);
    auto* last = fields.back(); // carrier Op8, 0 dB
    EXPECT_EQ(editor.getRack().shownLine2(),
              juce::String("OP8").paddedRight(' ', 14) + "      0 dB");

    // One VALUE press and a two-step turn of knob 3 raise carrierAtt from 0 to 3, shown as -4.5,
    // so each step is 1.5 dB.
    editor.handlePanelButton("val_up");
    editor.handleDataKnob(3, 2);
    EXPECT_EQ(processor.editVoice.carrierAtt[7], 3);
    EXPECT_EQ(editor.getRack().shownLine2(),
              juce::String("OP8").paddedRight(' ', 14) + "      -4.5");
    editor.handlePanelButton("val_dn");
    EXPECT_EQ(processor.editVoice.carrierAtt[7], 2);
    EXPECT_TRUE(last->cursor);

    // ENTER shows the field again without moving the mark.
    processor.setStatus("x");
    editor.handlePanelButton("enter");
    EXPECT_EQ(editor.getRack().shownLine2(),
              juce::String("OP8").paddedRight(' ', 14) + "      -3.0");
    EXPECT_EQ(marked(), last);

    // A page switch clears the mark and starts the cursor again.
    editor.setPage(1);
    EXPECT_EQ(marked(), nullptr);
    EXPECT_EQ(editor.getCursorIndex(), 0);
}

// The mark goes even from a field that stopped being a cursor stop since it was marked.
TEST_F(FrontPanelTest, ACursorMoveClearsTheMarkOfAFieldThatIsNoStopAnyMore)
{
    editor.setPage(3);
    // With dest 1 the V/N field of the first Formant slot becomes a stop, at index 28.
    processor.editVoice.formantKnob[0].dest = 1;
    // Dest, V/N of the first Formant slot: stops 27 and 28.
    editor.handleDataKnob(2, 28);
    auto* vn = stops()[28];
    ASSERT_EQ(vn->getField().name, "V/N");
    ASSERT_TRUE(vn->cursor);

    processor.editVoice.formantKnob[0].dest = 0; // V/N is no stop any more
    // The move clears the mark on V/N even though V/N is no longer in the stop list, and marks
    // another field.
    editor.handlePanelButton("cur_up");
    EXPECT_FALSE(vn->cursor);
    EXPECT_NE(marked(), nullptr);

    // The operator page rebuilds its fields; VALUE clamps a cursor beyond the shorter list.
    editor.setPage(2);
    // Cursor index 17 is set on the voiced list, before the unvoiced list with fewer fields
    // replaces it.
    editor.handleDataKnob(2, 17);
    const int index = editor.getCursorIndex();
    editor.getOperatorPage().setUnvoiced(true);
    processor.editVoice.nops[0].mode = 1; // linkFO: five fields fewer
    editor.getOperatorPage().rebuild();
    ASSERT_LT(static_cast<int>(stops().size()), index + 1);
    // VALUE first clamps the stale index to the last stop of the new list and marks that field.
    editor.handlePanelButton("val_up");
    EXPECT_TRUE(stops().back()->cursor);
}

TEST_F(FrontPanelTest, PageKnobWrapsAndFlashesTheTab)
{
    editor.setPage(0);
    editor.handleDataKnob(1, -1);
    EXPECT_EQ(editor.getCurrentPage(), 7);
    EXPECT_EQ(editor.getRack().shownLine2(),
              juce::String("PAGE").paddedRight(' ', 14) + "   Utility");
    // With eight pages, ten steps from 7 reach 17, which wraps to 1.
    editor.handleDataKnob(1, 10);
    EXPECT_EQ(editor.getCurrentPage(), 1);
}

TEST_F(FrontPanelTest, VoicePageOperatorNumbersOpenTheOperatorPage)
{
    editor.setPage(1);
    auto& voicePage = editor.getVoicePage();
    ASSERT_TRUE(voicePage.onOpenOperator);
    // Index 4 with the unvoiced flag opens operator 5 on its unvoiced side.
    voicePage.onOpenOperator(4, true);
    EXPECT_EQ(editor.getCurrentPage(), 2);
    EXPECT_EQ(editor.getSelectedOperator(), 4);
    EXPECT_TRUE(editor.getOperatorPage().isUnvoiced());
    // The unvoiced side of a default operator has 19 fields, and the LCD counts operators from 1.
    EXPECT_EQ(editor.getOperatorPage().getFields().size(), 19u);
    EXPECT_EQ(editor.lcdLine2Text(), "OP5 NOISE  LVL 0");
}
