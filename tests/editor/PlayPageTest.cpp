/*
 * Drives a play page on a processor whose user preset folder is an empty temporary folder, so the
 * library starts with the 32 factory presets and every save lands in a folder the test can
 * inspect. The tests filter by category button and search text, check which row is selected, step
 * with previous and next inside the filter, load by clicking rows, answer the save dialogs, close
 * an editor with its dialogs open, pick sequences, and read pixels of the operator cards, meters
 * and layout.
 */
#include "EditorTestSupport.h"
#include "MessagePump.h"
#include "MorvaneEditor.h"
#include "MorvaneProcessor.h"
#include "PageTestSupport.h"
#include "PresetFolders.h"
#include "Palette.h"
#include "FseqView.h"
#include "ParamKnob.h"
#include "PlayPage.h"
#include "PresetLibrary.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace qarv::zoxt::ui;

namespace
{
// Members are built in declaration order: the temporary folder and its scoped redirection exist
// before the processor reads its library, and the page is destroyed before the processor it holds.
class PlayPageTest : public ::testing::Test
{
protected:
    PlayPageTest() { page.setBounds(0, 0, 1600, 720); }

    // Acts as a user would. triggerClick posts the click asynchronously, so pending messages are
    // pumped before the search text is set. A category that matches no button text clicks nothing.
    // setText with false sends no change message, so filter() is called directly to apply the
    // text.
    void show(const juce::String& category, const juce::String& search)
    {
        for (int i = 0; i < PlayPage::numCategories; ++i)
            if (category == PlayPage::categoryTexts[i])
                page.getCategoryButton(i).triggerClick();
        morvane_test::pumpPendingMessages();
        page.getSearchBox().setText(search, false);
        page.filter();
    }

    std::set<int> shown() const
    {
        // A set, so the comparisons ignore the order of the rows.
        return {page.getVisibleRows().begin(), page.getVisibleRows().end()};
    }

    morvane_test::TempFolder presets;
    morvane_test::ScopedPresetFolder folder{presets.get()};
    MorvaneProcessor processor;
    PlayPage page{processor};
};
} // namespace

// The factory library: 0-7 Vo, 8 "Vowel Morph Pad" Pd, 9 Sq, 10 Bs, 11 Sq, 12-13 Pd,
// 14 Fx, 15 "Resonant Sweep Pad" Pd, 16 "Odd Pad" Pd, ... and 7 is "Whisper Pad" (Vo).
TEST_F(PlayPageTest, FilterByCategoryAndSearchText)
{
    ASSERT_EQ(processor.library.size(), 32u);
    // Category, search text and the program indices expected. Worked case: "Pd" with "pad"
    // intersects the Pd presets {8, 12, 13, 15, 16} with the names holding "pad" {7, 8, 15, 16},
    // giving {8, 15, 16}; the match ignores case.
    const std::tuple<const char*, const char*, std::set<int>> cases[] = {
        {"Pd", "", {8, 12, 13, 15, 16}},
        {"All", "pd", {8, 12, 13, 15, 16}}, // the category matches, no name holds "pd"
        {"All", "PAD", {7, 8, 15, 16}},
        {"Pd", "pad", {8, 15, 16}}, // Whisper Pad is no Pd
        {"Vo", "  robot ", {3}},    // trimmed; Robot Talk Seq is Sq
        {"Sq", "   ", {9, 11}},     // only blanks: everything of the category
        {"User", "", {}},
        {"All", "no such preset", {}},
    };
    // Besides the rows, only the chosen category's button is expected to be toggled on.
    for (const auto& [category, search, expected] : cases)
    {
        show(category, search);
        EXPECT_EQ(shown(), expected) << category << " / '" << search << "'";
        EXPECT_EQ(page.getCategory(), category);
        for (int i = 0; i < PlayPage::numCategories; ++i)
            EXPECT_EQ(page.getCategoryButton(i).getToggleState(),
                      juce::String(PlayPage::categoryTexts[i]) == category);
    }
    show("All", "");
    EXPECT_EQ(page.getVisibleRows().size(), 32u);
    EXPECT_EQ(page.getNumRows(), 32);
}

TEST_F(PlayPageTest, TheCurrentProgramsRowIsSelectedWhenShown)
{
    // Program 12 is the second Pd row after 8, hence row 1; under Vo it is hidden, so no row is
    // selected and the list reports -1.
    processor.loadPreset(12);
    show("Pd", "");
    EXPECT_EQ(page.getPresetList().getSelectedRow(), 1);
    show("Vo", "");
    EXPECT_EQ(page.getPresetList().getSelectedRow(), -1);
}

TEST_F(PlayPageTest, PreviousAndNextStepInsideTheFilter)
{
    // Start program, category, step, program loaded.
    const std::tuple<int, const char*, int, int> cases[] = {
        {0, "All", +1, 1},  {0, "All", -1, 31}, {31, "All", +1, 0},
        {0, "Pd", +1, 8},   {0, "Pd", -1, 8}, // filtered out: the first visible row
        {16, "Pd", +1, 8},  {8, "Pd", -1, 16},  {12, "Pd", +1, 13},
        {5, "User", +1, 5}, {5, "User", -1, 5}, // nothing visible: nothing happens
    };
    // Stepping wraps inside the visible rows: in Pd, 16 is the last row, so +1 returns to 8, and 8
    // with -1 goes to 16; in All, 0 with -1 goes to 31.
    for (const auto& [start, category, delta, loaded] : cases)
    {
        processor.loadPreset(start);
        show(category, "");
        (delta > 0 ? page.getNextButton() : page.getPreviousButton()).triggerClick();
        // The button clicks are asynchronous, so the load happens only once the messages are
        // pumped.
        morvane_test::pumpPendingMessages();
        EXPECT_EQ(processor.getCurrentProgram(), loaded) << start << " " << category << delta;
    }
}

TEST_F(PlayPageTest, ClickingARowLoadsItsProgram)
{
    show("Ky", "");
    const auto e = editortest::mouseAt(page.getPresetList(), {10.0f, 10.0f});
    page.listBoxItemClicked(2, e);
    EXPECT_EQ(processor.getCurrentProgram(), page.getVisibleRows()[2]);
    const int before = processor.getCurrentProgram();
    // Row indices past the end and -1 are both ignored, leaving the loaded program unchanged.
    page.listBoxItemClicked(page.getNumRows(), e);
    page.listBoxItemClicked(-1, e);
    EXPECT_EQ(processor.getCurrentProgram(), before);
}

TEST_F(PlayPageTest, SaveAsMakesTheNewUserPresetCurrent)
{
    // An edited copy of preset 4; the dialog offers that preset's name as the default.
    processor.loadPreset(4);
    processor.editVoice.algorithm = 9;
    processor.publishEditVoice();

    page.save();
    auto* dialog = page.getOpenDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->getTextEditor("name"), nullptr);
    EXPECT_EQ(dialog->getTextEditorContents("name"), "Vowel Choir");
    dialog->getTextEditor("name")->setText("  My Choir  ");
    // Answer 1 confirms the dialog; the name is trimmed before it becomes the file name and the
    // preset name.
    ASSERT_TRUE(pagetest::answer(dialog, 1));

    EXPECT_TRUE(presets.get().getChildFile("My Choir.json").existsAsFile());
    // The new user preset is appended after the 32 factory ones, becomes current and clears the
    // edited flag; under User it is the only row and is selected.
    EXPECT_EQ(processor.library.size(), 33u);
    EXPECT_EQ(processor.getCurrentProgram(), 32);
    EXPECT_EQ(processor.presetName.get(), "My Choir");
    EXPECT_FALSE(processor.edited);
    show("User", "");
    EXPECT_EQ(shown(), std::set<int>{32});
    EXPECT_EQ(page.getPresetList().getSelectedRow(), 0);
}

TEST_F(PlayPageTest, CancelOrABlankNameSavesNothing)
{
    // Answer 0 cancels with a name typed, and answer 1 with a blank name is also refused: no file
    // and no library entry appear either way.
    for (const auto& [text, result] : {std::pair<const char*, int>{"Kept", 0}, {"   ", 1}})
    {
        page.save();
        auto* dialog = page.getOpenDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->getTextEditor("name")->setText(text);
        ASSERT_TRUE(pagetest::answer(dialog, result));
        EXPECT_EQ(presets.get().getNumberOfChildFiles(juce::File::findFiles), 0) << text;
        EXPECT_EQ(processor.library.size(), 32u);
    }
}

TEST_F(PlayPageTest, SavingOverAnExistingPresetAsksFirst)
{
    // Written without a dialog; the feedback change afterwards makes any later write differ from
    // this first content.
    ASSERT_TRUE(page.writePreset("Pad"));
    const auto file = presets.get().getChildFile("Pad.json");
    const auto first = file.loadFileAsString();
    processor.editVoice.feedback = 7;
    processor.publishEditVoice();

    // Cancel keeps the file as it was.
    page.saveAs("Pad");
    ASSERT_NE(page.getOpenDialog(), nullptr);
    EXPECT_EQ(page.getOpenDialog()->getName(), "Replace preset");
    ASSERT_TRUE(pagetest::answer(page.getOpenDialog(), 0));
    EXPECT_EQ(file.loadFileAsString(), first);
    EXPECT_TRUE(processor.edited);

    // Replace writes it.
    page.saveAs("Pad");
    ASSERT_TRUE(pagetest::answer(page.getOpenDialog(), 1));
    EXPECT_NE(file.loadFileAsString(), first);
    EXPECT_FALSE(processor.edited);

    // A name that makes the same file name gets a file of its own, without a question.
    page.saveAs("Pad?");
    EXPECT_EQ(page.getOpenDialog(), nullptr);
    EXPECT_EQ(presets.get().getNumberOfChildFiles(juce::File::findFiles, "*.json"), 2);
    EXPECT_NE(file.loadFileAsString(), first);
    show("User", "");
    EXPECT_EQ(page.getVisibleRows().size(), 2u);
}

TEST_F(PlayPageTest, AFailedSaveShowsItAndChangesNothing)
{
    processor.loadPreset(3);
    processor.editVoice.algorithm = 30;
    processor.publishEditVoice();
    juce::String status;
    // The lambda refers to a local variable, so onStatus is cleared before the test ends.
    processor.onStatus = [&] { status = processor.editorSnapshot().status; };

    // The user preset folder cannot be made: a file is in the way.
    const auto blocker = presets.get().getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    // A folder beneath a plain file cannot be created, so the write fails; this override stays in
    // force until the end of the test.
    morvane_test::ScopedPresetFolder unwritable(blocker.getChildFile("presets"));
    EXPECT_FALSE(page.writePreset("Lost"));

    EXPECT_TRUE(status.startsWith("Not saved: Lost")) << status;
    EXPECT_EQ(processor.getCurrentProgram(), 3);
    EXPECT_EQ(processor.presetName.get(), "Robot Voice");
    EXPECT_TRUE(processor.edited);
    EXPECT_EQ(processor.library.size(), 32u);
    processor.onStatus = nullptr;
}

// The dialogs outlive nothing: closing the editor closes them, and their answers find no page.
TEST(PlayPageLifetime, ClosingTheEditorClosesItsDialogs)
{
    // A real editor, so that destroying it closes its save dialog and the voice page's picker.
    // SafePointers become null when their component is deleted: the dialog goes at once, while the
    // picker goes only through the message loop. The unchanged library size shows that the closed
    // dialog saved nothing.
    MorvaneProcessor processor;
    auto editor = std::make_unique<MorvaneEditor>(processor);
    editor->getPlayPage().save();
    juce::Component::SafePointer<juce::Component> dialog(editor->getPlayPage().getOpenDialog());
    editor->getVoicePage().pick();
    juce::Component::SafePointer<juce::Component> picker(editor->getVoicePage().getPickerBox());
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(picker, nullptr);

    editor.reset();
    EXPECT_TRUE(dialog == nullptr);
    // The call-out box belongs to the framework, which removes it from the message loop.
    EXPECT_TRUE(morvane_test::pumpMessagesUntil([&] { return picker == nullptr; }));
    morvane_test::pumpPendingMessages();
    EXPECT_EQ(processor.library.size(), 32u);
}

TEST_F(PlayPageTest, TheSelectorListsFactorySequencesAndNamesAnOwnOne)
{
    page.refresh();
    auto& selector = page.getSequenceSelector();
    ASSERT_EQ(selector.getNumItems(), static_cast<int>(processor.factoryFseqs.size()));
    EXPECT_EQ(selector.getItemText(0), juce::String(processor.factoryFseqs[0].name));

    qarv::zoxt::Fseq own;
    own.name = "Mine";
    own.frames.resize(10);
    // An own sequence matches no item, so the selector holds id 0 and shows the name with " (own)"
    // appended; an empty sequence shows "No Fseq".
    processor.setFseq(own, {});
    page.refresh();
    EXPECT_EQ(selector.getSelectedId(), 0);
    EXPECT_EQ(selector.getText(), "Mine (own)");

    processor.setFseq(qarv::zoxt::Fseq{}, {});
    page.refresh();
    EXPECT_EQ(selector.getText(), "No Fseq");

    // Choosing a factory sequence makes it current and switches playback on.
    auto* on = processor.parameters.getParameter("fseq");
    // Playback is switched off first, so the value above 0.5 afterwards shows that choosing the
    // sequence turned it on. Item id 3 is factory sequence 2, since ids start at 1.
    on->setValueNotifyingHost(0.0f);
    selector.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(processor.getFseqRef(), juce::String(processor.factoryFseqs[2].name));
    EXPECT_GT(on->getValue(), 0.5f);
    page.refresh();
    EXPECT_EQ(selector.getSelectedId(), 3);
}

TEST_F(PlayPageTest, OperatorCardsDimSilentOperatorsAndShowTheMeters)
{
    processor.setVoice(qarv::zoxt::VoiceData{}); // operator 1 at level 99, the others silent
    page.resized();
    const auto active = page.getCardArea(0);
    const auto silent = page.getCardArea(1);
    // Samples a point 4 pixels inside a card's left edge, at its vertical centre.
    const auto inside = [](juce::Rectangle<int> card) {
        return juce::Point<int>(card.getX() + 4, card.getCentreY());
    };
    EXPECT_TRUE(pagetest::closeTo(pagetest::pixelOf(page, inside(active)), palette::control));
    // Half transparent over the section card.
    EXPECT_TRUE(pagetest::closeTo(pagetest::pixelOf(page, inside(silent)),
                                  palette::card.interpolatedWith(palette::control, 0.5f)));
    EXPECT_FALSE(pagetest::closeTo(pagetest::pixelOf(page, inside(silent)), palette::control));

    // Voiced bar 18 units above the bottom, unvoiced bar 10 above it.
    const auto voicedBarEnd = [](juce::Rectangle<int> card) {
        return juce::Point<int>(card.getRight() - 10, card.getBottom() - 16);
    };
    const auto unvoicedBarStart = [](juce::Rectangle<int> card) {
        return juce::Point<int>(card.getX() + 9, card.getBottom() - 8);
    };
    processor.display.opLevels[0].store(1.0f);
    processor.display.opLevels[1].store(0.001f);
    processor.display.opLevels[8].store(1.0f);
    // tick reads the display levels into the meters; the silent card's sampled bar points stay the
    // page background.
    page.tick();
    EXPECT_FLOAT_EQ(page.getMeter(0), 1.0f);
    EXPECT_EQ(pagetest::pixelOf(page, voicedBarEnd(active)), palette::accent.getARGB());
    EXPECT_EQ(pagetest::pixelOf(page, unvoicedBarStart(active)), palette::label.getARGB());
    EXPECT_EQ(pagetest::pixelOf(page, voicedBarEnd(silent)), palette::background.getARGB());
    EXPECT_EQ(pagetest::pixelOf(page, {silent.getX() + 9, silent.getBottom() - 16}),
              palette::background.getARGB());

    // Changes below the threshold leave the meter as shown.
    processor.display.opLevels[0].store(0.998f);
    page.tick();
    EXPECT_FLOAT_EQ(page.getMeter(0), 1.0f);
}

TEST_F(PlayPageTest, LaysOutTheThreeColumns)
{
    EXPECT_EQ(page.getSearchBox().getBounds(), juce::Rectangle<int>(22, 46, 340, 28));
    EXPECT_EQ(page.getCategoryButton(0).getBounds(), juce::Rectangle<int>(22, 82, 64, 23));
    // Category button 8 lies one row lower, 27 pixels below the first row.
    EXPECT_EQ(page.getCategoryButton(8).getBounds().getY(), 82 + 27);
    EXPECT_EQ(page.getPreviousButton().getBounds(), juce::Rectangle<int>(22, 670, 44, 32));
    EXPECT_EQ(page.getSaveButton().getBounds().getRight(), 362);
    EXPECT_EQ(page.getCardArea(0).getHeight(), 74);
    EXPECT_EQ(page.getCardArea(7).getRight(), page.getAlgoView().getRight() - 4);
    EXPECT_EQ(page.getSequenceView().getBounds(), juce::Rectangle<int>(1178, 46, 400, 240));
    EXPECT_EQ(page.getKnob(4).getBounds().getY(), page.getKnob(0).getBounds().getY() + 98);
    EXPECT_EQ(page.getSequenceSelector().getBounds().getHeight(), 28);
}
