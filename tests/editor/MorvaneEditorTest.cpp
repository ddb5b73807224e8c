/*
 * Covers MorvaneEditor, the plugin window, built on a 1600 × 990 canvas of panel, tabs, pages,
 * status line and keyboard scaled to the window width within a fixed-aspect constrainer. The tests
 * cover page switching from tabs, panel buttons and the data knob. They check the callbacks the
 * editor installs on the processor and the shared helpBus, and removes on destruction. They also
 * cover status messages timed on displayClock, the LCD lines, and snapshot pictures written on
 * request or from MORVANE_* environment variables after opening. Dropped sysex and recording files
 * are screened by extension, and sysex is imported into the processor.
 */
#include "DisplayClock.h"
#include "EditorTestSupport.h"
#include "HelpBus.h"
#include "MessagePump.h"
#include "MorvaneEditor.h"
#include "MorvaneProcessor.h"
#include "OperatorFields.h"
#include "Palette.h"
#include "ScopedEnv.h"
#include "SysexBulk.h"

#include <gtest/gtest.h>

using namespace qarv::zoxt::ui;

namespace
{
class EditorTest : public ::testing::Test
{
protected:
    MorvaneProcessor processor;
    MorvaneEditor editor{processor};
};
} // namespace

using morvane_test::ScopedEnv;

TEST_F(EditorTest, LaysOutTheCanvasBelowThePanel)
{
    // Bounds are in canvas units: the rack fills 0 to 148, tabs sit at y 154 every 108 px, pages
    // start at 188 for 720 px and the keyboard at 932 for 58 px, ending at 990. The default
    // window, 1280 × 792, is that canvas at 0.8.
    EXPECT_EQ(editor.getPanelHeight(), 148);
    EXPECT_EQ(editor.getWidth(), 1280);
    EXPECT_EQ(editor.getHeight(), 792);
    EXPECT_EQ(editor.getRack().getBounds(), juce::Rectangle<int>(0, 0, 1600, 148));
    EXPECT_EQ(editor.getTab(3).getBounds(), juce::Rectangle<int>(16 + 108 * 3, 154, 104, 28));
    EXPECT_EQ(editor.getPage(5).getBounds(), juce::Rectangle<int>(0, 188, 1600, 720));
    EXPECT_EQ(editor.getKeyboard().getBounds(), juce::Rectangle<int>(0, 932, 1600, 58));

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    // The limits are the canvas at 0.5 (800 × 495) and 1.4 (2240 × 1386), with the aspect held at
    // 1600 : 990.
    EXPECT_EQ(constrainer->getMinimumWidth(), 800);
    EXPECT_EQ(constrainer->getMinimumHeight(), 495);
    EXPECT_EQ(constrainer->getMaximumWidth(), 2240);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1386);
    EXPECT_NEAR(constrainer->getFixedAspectRatio(), 1600.0 / 990.0, 1e-9);

    // The canvas scales with the window width; tabs stay in canvas units.
    for (const auto& [width, height] : {std::pair{800, 495}, std::pair{2240, 1386}})
    {
        editor.setSize(width, height);
        const auto scaled = editor.getBackdrop().getTransform();
        // Only the backdrop's transform changes: 800 px gives a scale of 0.5, 2240 px gives 1.4.
        EXPECT_FLOAT_EQ(scaled.mat00, static_cast<float>(width) / 1600.0f);
        EXPECT_FLOAT_EQ(scaled.mat11, static_cast<float>(width) / 1600.0f);
        EXPECT_EQ(editor.getTab(0).getBounds(), juce::Rectangle<int>(16, 154, 104, 28));
    }

    // A resize that ignores the aspect is brought back to it.
    juce::Rectangle<int> bounds(0, 0, 1000, 400);
    // 1000 × 400 is far wider than 1600 : 990; the constrainer reshapes it to that aspect, no
    // narrower than the minimum width.
    constrainer->checkBounds(bounds, editor.getBounds(), {}, false, false, true, true);
    EXPECT_NEAR(static_cast<double>(bounds.getWidth()) / bounds.getHeight(), 1600.0 / 990.0, 0.01);
    EXPECT_GE(bounds.getWidth(), 800);
}

TEST_F(EditorTest, SetPageClampsAndMarksTabAndLamp)
{
    // Requests outside 0 to 7 clamp to the nearest page, and pages 1 to 3 all light the voice
    // lamp.
    const std::tuple<int, int, const char*> cases[] = {
        {-3, 0, "play"}, {1, 1, "voice"}, {2, 2, "voice"}, {3, 3, "voice"}, {4, 4, "search"},
        {5, 5, "perform"}, {6, 6, "effect"}, {7, 7, "util"}, {12, 7, "util"},
    };
    for (const auto& [asked, shown, lamp] : cases)
    {
        editor.setPage(asked);
        EXPECT_EQ(editor.getCurrentPage(), shown);
        for (int i = 0; i < MorvaneEditor::numPages; ++i)
        {
            // Exactly one page is visible and one tab toggled, and both are the shown one.
            EXPECT_EQ(editor.getPage(i).isVisible(), i == shown) << asked << " page " << i;
            EXPECT_EQ(editor.getTab(i).getToggleState(), i == shown) << asked << " tab " << i;
        }
        EXPECT_EQ(editor.getRack().litButton, lamp);
    }
}

// The tab pages take voice fields; switching pages leaves none marked as the front panel's
// cursor.
TEST_F(EditorTest, PagesCarryFieldsAndSetPageClearsTheCursorMark)
{
    auto& voicePage = editor.getPage(1);
    auto* level = voicePage.addField(qarv::zoxt::ui::voicedLevelFields(0)[0], true);
    level->setBounds(10, 10, 60, 24);
    editor.setPage(1);
    level->cursor = true;
    // Picks a value different from the current one so the set is a real change that marks the
    // processor edited.
    level->setValue(level->currentValue() == 50 ? 51 : 50);
    EXPECT_TRUE(processor.edited);
    editor.setPage(2);
    // Switching pages clears the cursor flag set on the field.
    EXPECT_FALSE(level->cursor);
}

TEST_F(EditorTest, SetsAndClearsTheProcessorCallbacks)
{
    EXPECT_TRUE(processor.onStateChanged);
    EXPECT_TRUE(processor.onVoiceChanged);
    EXPECT_TRUE(processor.onFseqChanged);
    EXPECT_TRUE(processor.onStatus);
    EXPECT_TRUE(helpBus().help);
    EXPECT_TRUE(helpBus().lcd);

    // A second editor on another processor shows that the destructor clears that processor's
    // callbacks. helpBus is shared, so its callbacks end up cleared even while the fixture's
    // editor lives.
    MorvaneProcessor other;
    {
        MorvaneEditor second(other);
        second.getRack(); // alive
    }
    EXPECT_FALSE(other.onStateChanged);
    EXPECT_FALSE(other.onVoiceChanged);
    EXPECT_FALSE(other.onFseqChanged);
    EXPECT_FALSE(other.onStatus);
    EXPECT_FALSE(helpBus().help);
    EXPECT_FALSE(helpBus().lcd);
}

TEST_F(EditorTest, StatusMessagesShowInTheStatusLineAndOnTheLcd)
{
    processor.setStatus("Imported 3 voices");
    EXPECT_EQ(editor.getMessage(), "Imported 3 voices");
    EXPECT_TRUE(editor.isMessageShown());
    // Here the LCD's second line holds 14 spaces and then "Imported 3", 24 characters in all.
    EXPECT_EQ(editor.getRack().shownLine2(), "              Imported 3");

    helpBus().help("Knob: attack");
    // Help text reaches the editor through the shared helpBus.
    EXPECT_EQ(editor.getHelpText(), "Knob: attack");
}

// The message's time is counted on the editor's display clock, which the test moves: from any
// start, and from one whose end lies past the counter's wrap to zero.
TEST_F(EditorTest, AStatusMessageShowsForFiveSecondsThenTheNextTickShowsTheHelpText)
{
    // Pixels of the status line's text in a colour, in a picture of the line at twice its size.
    const auto inkIn = [this](juce::Colour colour) {
        // Takes a 2× picture of the status line band, canvas y 908 for 24 px, 1324 px wide.
        const auto line = editor.getBackdrop().createComponentSnapshot({0, 908, 1324, 24}, true,
                                                                       2.0f);
        int count = 0;
        for (int y = 0; y < line.getHeight(); ++y)
            for (int x = 0; x < line.getWidth(); ++x)
            {
                const auto c = line.getPixelAt(x, y);
                // A pixel counts when each channel is within 6 of the colour, which allows for
                // anti-aliased edges.
                count += std::abs(c.getRed() - colour.getRed()) <= 6
                                 && std::abs(c.getGreen() - colour.getGreen()) <= 6
                                 && std::abs(c.getBlue() - colour.getBlue()) <= 6
                             ? 1
                             : 0;
            }
        return count;
    };
    const auto tickRepaintsTheStatusLine = [this] {
        // Tells whether one timer tick repaints the status line band.
        return editortest::repaints(editor.getBackdrop(), {0, 908, 1600, 24},
                                    [this] { editor.timerCallback(); });
    };

    helpBus().help("Knob: attack");
    // The second start, 4294964295, puts the message's end 5000 ms later past the 32-bit wrap, at
    // 1999, so elapsed time must be counted across the wrap.
    for (const std::uint32_t start : {1000u, 0xffffffffu - 3000u})
    {
        SCOPED_TRACE(start);
        displayClock::hold(start);
        editor.timerCallback();
        processor.setStatus("Imported 3 voices");
        EXPECT_TRUE(editor.isMessageShown());
        EXPECT_GT(inkIn(palette::accent), 20) << "the message in the accent colour";
        EXPECT_EQ(inkIn(palette::label), 0) << "no help text";

        // Its flash on the LCD ends first; the status line keeps it.
        displayClock::advance(1600);
        EXPECT_EQ(editor.getRack().shownLine2(), editor.lcdLine2Text().paddedRight(' ', 24));
        EXPECT_TRUE(editor.isMessageShown());
        // 4999 ms after the message it still shows, and a tick has nothing to repaint.
        displayClock::advance(5000 - 1600 - 1);
        EXPECT_TRUE(editor.isMessageShown());
        EXPECT_FALSE(tickRepaintsTheStatusLine());
        EXPECT_GT(inkIn(palette::accent), 20);

        // At exactly 5000 ms the message is gone. The first tick repaints the line with the help
        // text, and the next finds nothing changed.
        displayClock::advance(1);
        EXPECT_FALSE(editor.isMessageShown());
        EXPECT_TRUE(tickRepaintsTheStatusLine());
        EXPECT_EQ(inkIn(palette::accent), 0) << "the message is gone";
        EXPECT_GT(inkIn(palette::label), 20) << "the help text is back";
        EXPECT_FALSE(tickRepaintsTheStatusLine()) << "nothing more to repaint";
    }
}

TEST_F(EditorTest, LcdLinesShowProgramPresetAndVoice)
{
    processor.presetName.set("A preset name that is far too long");
    processor.edited = false;
    EXPECT_EQ(editor.lcdLine1Text(),
              "P" + juce::String(processor.getCurrentProgram() + 1).paddedLeft('0', 3) +
                  " A preset name that ");
    processor.edited = true;
    EXPECT_TRUE(editor.lcdLine1Text().endsWith("*"));

    processor.editVoice.algorithm = 0;
    processor.editVoice.feedback = 3;
    if (auto* fseq = processor.parameters.getParameter("fseq"))
        fseq->setValueNotifyingHost(0.0f);
    editor.setPage(0);
    const auto line = editor.lcdLine2Text();
    // Algorithm 0 shows as ALG01, then the feedback, and at the right the active voice count
    // followed by "V".
    EXPECT_EQ(line, "ALG01 FB3           " + juce::String(processor.display.activeVoices.load()) + "V");

    // mute sets soloMode to 1, after which the line ends in a space before V; two further presses
    // return soloMode to 0.
    editor.handlePanelButton("mute");
    EXPECT_EQ(processor.soloMode.load(), 1);
    EXPECT_TRUE(editor.lcdLine2Text().endsWith(" V"));
    editor.setPage(6);
    EXPECT_EQ(editor.lcdLine2Text(), "EDIT EFFECT");
    editor.handlePanelButton("mute");
    editor.handlePanelButton("mute");
    EXPECT_EQ(processor.soloMode.load(), 0);
}

TEST_F(EditorTest, PanelButtonsSwitchPagesAndPower)
{
    // Repeated "voice" presses step through pages 1, 3, 2, 1 from page 0; exit and play both lead
    // to page 0.
    const std::pair<const char*, int> presses[] = {
        {"voice", 1}, {"voice", 3}, {"voice", 2}, {"voice", 1}, {"util", 7},
        {"search", 4}, {"perform", 5}, {"effect", 6}, {"exit", 0}, {"play", 0},
    };
    for (const auto& [id, page] : presses)
    {
        editor.handlePanelButton(id);
        EXPECT_EQ(editor.getCurrentPage(), page) << id;
    }

    // Turning knob 0 down by one from this state selects operator 7 and shows page 2; moving knob
    // 1 by 7 shows page 1.
    editor.handleDataKnob(0, -1);
    EXPECT_EQ(editor.getSelectedOperator(), 7);
    EXPECT_EQ(editor.getCurrentPage(), 2);
    editor.handleDataKnob(1, 7);
    EXPECT_EQ(editor.getCurrentPage(), 1);

    // Empties earlier events so the count below covers only power-off, which must queue exactly
    // one all-notes-off.
    processor.guiNotes.drain([](const qarv::zoxt::GuiNoteEvent&) {});
    editor.handlePanelButton("power_off");
    EXPECT_FALSE(processor.powerOn.load());
    int allOff = 0;
    processor.guiNotes.drain([&](const qarv::zoxt::GuiNoteEvent& e) {
        allOff += e.type == qarv::zoxt::GuiNoteType::allOff;
    });
    EXPECT_EQ(allOff, 1);
    editor.handlePanelButton("power_on");
    EXPECT_TRUE(processor.powerOn.load());
}

TEST_F(EditorTest, CanvasShowsThePaletteWhereItBelongs)
{
    editor.setPage(2);
    // The snapshot is the canvas at 2×, so each check below doubles canvas coordinates; tab 2
    // starts at 16 + 2 × 108 = 232.
    const auto picture = editor.snapshotImage();
    ASSERT_EQ(picture.getWidth(), 3200);
    ASSERT_EQ(picture.getHeight(), 1980);
    // Tab band background, the rule above the pages, the selected tab's highlight.
    EXPECT_EQ(editortest::argbAt(picture, 2 * 1400, 2 * 150), palette::background.getARGB());
    EXPECT_EQ(editortest::argbAt(picture, 2 * 800, 2 * 187), palette::rule.getARGB());
    EXPECT_EQ(editortest::argbAt(picture, 2 * (16 + 216 + 6), 2 * 160), palette::highlight.getARGB());
    EXPECT_EQ(editortest::argbAt(picture, 2 * (16 + 6), 2 * 160), palette::control.getARGB());
    // The keyboard's background and a white key.
    EXPECT_EQ(editortest::argbAt(picture, 2 * 4, 2 * 960), palette::background.getARGB());
    // Canvas point (40, 980) lies on the keyboard's first white key.
    EXPECT_EQ(editortest::argbAt(picture, 2 * 40, 2 * 980), 0xffd9dcd6u);
}

TEST_F(EditorTest, SnapshotReplacesTheFileOnlyWhenTheWriteSucceeds)
{
    // createTempFile only names a path; createDirectory turns it into the folder used.
    const auto dir = juce::File::createTempFile("morvane-snapshot");
    ASSERT_TRUE(dir.createDirectory());
    const auto target = dir.getChildFile("shot.png");
    // An old file is put in place so the write must replace it.
    ASSERT_TRUE(target.replaceWithText("old"));
    ASSERT_TRUE(editor.writeSnapshot(target));
    const auto written = juce::ImageFileFormat::loadFrom(target);
    ASSERT_TRUE(written.isValid());
    EXPECT_EQ(written.getWidth(), 3200);
    EXPECT_EQ(written.getHeight(), 1980);
    // Only shot.png remains in the folder after the write.
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles), 1) << "no temporary left behind";

    // A folder that cannot be written: nothing is written and nothing is claimed.
    const auto missing = dir.getChildFile("no/such/folder/shot.png");
    // A path whose folders do not exist fails, and no file is created.
    EXPECT_FALSE(editor.writeSnapshot(missing));
    EXPECT_FALSE(missing.exists());
    dir.deleteRecursively();
}

TEST(EditorSnapshotSetup, ReadsTheEnvironmentOnlyWhenAPathIsGiven)
{
    {
        // With MORVANE_SNAPSHOT unset or empty, the setup has no path, even when other variables
        // such as MORVANE_PAGE are set.
        ScopedEnv path("MORVANE_SNAPSHOT", nullptr);
        ScopedEnv page("MORVANE_PAGE", "3");
        EXPECT_TRUE(MorvaneEditor::readSnapshotSetup().path.isEmpty());
    }
    {
        ScopedEnv path("MORVANE_SNAPSHOT", "");
        EXPECT_TRUE(MorvaneEditor::readSnapshotSetup().path.isEmpty());
    }
    ScopedEnv path("MORVANE_SNAPSHOT", "/tmp/x.png");
    ScopedEnv manual("MORVANE_MANUAL", nullptr);
    ScopedEnv preset("MORVANE_PRESET", nullptr);
    ScopedEnv page("MORVANE_PAGE", nullptr);
    ScopedEnv op("MORVANE_OP", nullptr);
    ScopedEnv unvoiced("MORVANE_UNVOICED", nullptr);
    ScopedEnv keys("MORVANE_KEYS", nullptr);
    // With only the path set, the defaults are preset −1, page 0, operator 1 and all flags off.
    auto defaults = MorvaneEditor::readSnapshotSetup();
    EXPECT_EQ(defaults.path, "/tmp/x.png");
    EXPECT_FALSE(defaults.manual);
    EXPECT_EQ(defaults.preset, -1);
    EXPECT_EQ(defaults.page, 0);
    EXPECT_EQ(defaults.op, 1);
    EXPECT_FALSE(defaults.unvoiced);
    EXPECT_FALSE(defaults.keys);

    // A page of " 12abc" reads as 12 through leading-integer parsing. A set but empty
    // MORVANE_PRESET gives 0 rather than the default −1.
    ScopedEnv page2("MORVANE_PAGE", " 12abc");
    ScopedEnv keys2("MORVANE_KEYS", "1");
    ScopedEnv preset2("MORVANE_PRESET", "");
    const auto set = MorvaneEditor::readSnapshotSetup();
    EXPECT_EQ(set.page, 12);
    EXPECT_TRUE(set.keys);
    EXPECT_EQ(set.preset, 0) << "a set but empty variable has no digits";
}

TEST(EditorSnapshotSetup, ParsesLeadingDecimalIntegers)
{
    // Leading spaces and one sign are taken, reading stops at the first non-digit, no digits give
    // 0, and values beyond int clamp to its limits.
    const std::pair<const char*, int> cases[] = {
        {"7", 7}, {"  42", 42}, {"-3", -3}, {"+5", 5}, {"12abc", 12}, {"abc", 0}, {"", 0},
        {"-", 0}, {"3.9", 3}, {"99999999999999", 2147483647}, {"-99999999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(MorvaneEditor::parseLeadingInt(text), value) << text;
}

TEST_F(EditorTest, SnapshotSetupShowsThePageAndPlaysTheChord)
{
    MorvaneEditor::SnapshotSetup setup;
    setup.path = "unused";
    setup.page = 12;
    setup.op = 3;
    setup.keys = true;
    // Page 12 clamps to 7 and operator 3, counted from 1, selects index 2. keys plays a chord,
    // queued as note-ons 48, 55 and 64.
    editor.applySnapshotSetup(setup);
    EXPECT_EQ(editor.getCurrentPage(), 7);
    EXPECT_EQ(editor.getSelectedOperator(), 2);
    std::vector<int> notes;
    processor.guiNotes.drain([&](const qarv::zoxt::GuiNoteEvent& e) {
        if (e.type == qarv::zoxt::GuiNoteType::noteOn)
            notes.push_back(e.note);
    });
    EXPECT_EQ(notes, (std::vector<int>{48, 55, 64}));
}

TEST_F(EditorTest, AcceptsSysexAndRecordingsByExtension)
{
    // Matching ignores case, and a bare "syx" with no dot is refused.
    const std::pair<const char*, bool> cases[] = {
        {"a.syx", true}, {"A.SYX", true}, {"b.mid", true}, {"c.wav", true}, {"d.aif", true},
        {"e.AIFF", true}, {"f.Flac", true}, {"g.txt", false}, {"syx", false}, {"h.mp3", false},
    };
    for (const auto& [name, wanted] : cases)
        EXPECT_EQ(editor.isInterestedInFileDrag(juce::StringArray(name)), wanted) << name;
    // One wanted file in a list is enough; an empty list is refused.
    EXPECT_TRUE(editor.isInterestedInFileDrag(juce::StringArray({"x.txt", "y.syx"})));
    EXPECT_FALSE(editor.isInterestedInFileDrag(juce::StringArray()));
}

TEST_F(EditorTest, DroppingASyxFileImportsIt)
{
    qarv::zoxt::VoiceData voice;
    voice.name = "Dropped";
    voice.algorithm = 5;
    // Builds a one-voice bulk message holding algorithm 5 and writes it to a file with an
    // upper-case extension.
    const auto bytes = qarv::zoxt::makeBulkMessage(qarv::zoxt::voiceBulkAddress,
                                                  qarv::zoxt::encodeVoiceBulk(voice));
    const auto file = juce::File::createTempFile(".SYX");
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));

    // A second path rides along in the same drop, and the sysex file is still imported.
    editor.filesDropped(juce::StringArray(file.getFullPathName(), juce::String("/tmp/ignored.wav")), 0, 0);
    EXPECT_EQ(processor.editVoice.algorithm, 5);
    EXPECT_EQ(processor.importedBank.size(), 1u);
    EXPECT_TRUE(editor.getMessage().isNotEmpty());
    EXPECT_TRUE(editor.isMessageShown());
    file.deleteFile();

    // A file that is no sysex: a status text, nothing else.
    const auto junk = juce::File::createTempFile(".syx");
    ASSERT_TRUE(junk.replaceWithText("not sysex"));
    editor.filesDropped(juce::StringArray(junk.getFullPathName()), 0, 0);
    // The edit voice keeps algorithm 5 from the earlier import.
    EXPECT_EQ(processor.editVoice.algorithm, 5);
    junk.deleteFile();
}

TEST_F(EditorTest, EveryPageIndexGivesAFullCanvasPicture)
{
    // Indices below 0 and above 7 clamp, and every page renders the full 3200 × 1980 picture.
    for (int page : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 99})
    {
        MorvaneEditor::SnapshotSetup setup;
        setup.path = "unused";
        setup.page = page;
        editor.applySnapshotSetup(setup);
        EXPECT_EQ(editor.getCurrentPage(), juce::jlimit(0, 7, page));
        const auto picture = editor.snapshotImage();
        EXPECT_EQ(picture.getWidth(), 3200) << page;
        EXPECT_EQ(picture.getHeight(), 1980) << page;
    }
}

TEST(EditorSnapshotMode, WritesThePictureShortlyAfterOpening)
{
    const auto target = juce::File::createTempFile(".png");
    // Constructing the editor with MORVANE_SNAPSHOT set must write the picture by itself; page 42
    // clamps to 7.
    ScopedEnv path("MORVANE_SNAPSHOT", target.getFullPathName().toRawUTF8());
    ScopedEnv page("MORVANE_PAGE", "42");
    ScopedEnv keys("MORVANE_KEYS", nullptr);
    ScopedEnv preset("MORVANE_PRESET", nullptr);

    MorvaneProcessor processor;
    auto editor = std::make_unique<MorvaneEditor>(processor);
    // Runs the message loop until the file appears, since the write happens after a delay.
    ASSERT_TRUE(morvane_test::pumpMessagesUntil([&] { return target.existsAsFile(); }))
        << "no picture written to " << target.getFullPathName();

    EXPECT_EQ(editor->getCurrentPage(), 7);
    const auto written = juce::ImageFileFormat::loadFrom(target);
    ASSERT_TRUE(written.isValid());
    EXPECT_EQ(written.getWidth(), 3200);
    EXPECT_EQ(written.getHeight(), 1980);
    target.deleteFile();

    // The delayed calls find no editor once it is gone.
    editor.reset();
}
