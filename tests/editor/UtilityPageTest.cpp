/*
 * Tests for the utility page, which lays out four cards and imports .syx banks into a clickable
 * voice list. It also exports the edit voice to a .syx file and offers a file name for it. Each
 * test drives the page against a live processor that the fixture resets. The fixture records what
 * the page sends to the LCD through the help bus and keeps a scratch folder for bank and export
 * files. Results are read back from the processor's voice, its status text and the files on disk.
 */
#include "EditorTestSupport.h"
#include "HelpBus.h"
#include "MessagePump.h"
#include "MorvaneProcessor.h"
#include "ParamBox.h"
#include "ParamKnob.h"
#include "SysexFiles.h"
#include "UtilityPage.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

using namespace qarv::zoxt::ui;
using qarv::zoxt::VoiceData;
using Rect = juce::Rectangle<int>;

namespace
{
// processor is declared before page because page is built with a reference to it, and members are
// constructed in declaration order.
class UtilityPageTest : public ::testing::Test
{
protected:
    // The help bus hook captures this, so the destructor must clear it before the fixture goes
    // away; otherwise a later test would call into a dead fixture.
    UtilityPageTest()
    {
        viewtest::resetProcessor(processor);
        page.setBounds(0, 0, 1600, 720);
        page.setVisible(true);
        helpBus().lcd = [this](const juce::String& name, const juce::String& value) {
            lcd = name + "=" + value;
        };
        // createTempFile only yields an unused path; the folder itself is made here and removed
        // with all its files in the destructor.
        dir.createDirectory();
    }
    ~UtilityPageTest() override
    {
        helpBus().lcd = nullptr;
        dir.deleteRecursively();
    }

    juce::String status() { return viewtest::statusText(processor); }

    // A .syx bank of the given voices, one message each.
    juce::File writeBank(const std::vector<VoiceData>& voices, const char* name)
    {
        return viewtest::writeVoiceBank(dir.getChildFile(name), voices);
    }

    MorvaneProcessor processor;
    UtilityPage page{processor};
    juce::String lcd;
    juce::File dir = juce::File::createTempFile("utilitypage");
};

VoiceData voiceNamed(const char* name, int algorithm, int category)
{
    VoiceData voice;
    voice.name = name;
    voice.algorithm = algorithm;
    voice.category = category;
    return voice;
}
} // namespace

TEST_F(UtilityPageTest, LaysOutCardsAndControls)
{
    // A 1600 by 720 page with 12-pixel margins and gaps splits into two columns of 782 (12 + 782 +
    // 12 + 782 + 12 = 1600) and rows of 220 and 464 (12 + 220 + 12 + 464 + 12 = 720).
    EXPECT_EQ(page.getSysexCard(), Rect(12, 12, 782, 220));
    EXPECT_EQ(page.getBankCard(), Rect(12, 244, 782, 464));
    EXPECT_EQ(page.getSystemCard(), Rect(806, 12, 782, 220));
    EXPECT_EQ(page.getAboutCard(), Rect(806, 244, 782, 464));
    // Controls sit 10 pixels inside their card, so the import button starts at 22. The export
    // button starts at 22 + 376 + 10 = 408, and the text area is 782 - 20 = 762 wide.
    EXPECT_EQ(page.getImportButton().getBounds(), Rect(22, 46, 376, 32));
    EXPECT_EQ(page.getExportButton().getBounds(), Rect(408, 46, 376, 32));
    EXPECT_EQ(page.getSysexTextArea(), Rect(22, 88, 762, 138));
    EXPECT_EQ(page.getBankList().getBounds(), Rect(22, 278, 762, 424));
    EXPECT_EQ(page.getAuthenticBox().getBounds(), Rect(816, 46, 260, 40));
    EXPECT_EQ(page.getVoicesBox().getBounds(), Rect(1088, 46, 120, 40));
    EXPECT_EQ(page.getOutputKnob().getBounds(), Rect(1220, 46, 90, 100));
    EXPECT_EQ(page.getAboutTextArea(), Rect(816, 278, 762, 424));
    // Every one of the three system controls must be bound to a processor parameter; a null one
    // would mean the page failed to attach it.
    for (auto* parameter : {page.getAuthenticBox().getParameter(),
                            page.getVoicesBox().getParameter(),
                            page.getOutputKnob().getParameter()})
        EXPECT_NE(parameter, nullptr);
    EXPECT_EQ(page.getBankList().getRowHeight(), 24);
}

TEST_F(UtilityPageTest, ImportFillsTheBankAndAClickLoadsAVoice)
{
    EXPECT_EQ(page.getNumRows(), 0);
    const auto file = writeBank(
        {voiceNamed("First", 0, 1), voiceNamed("Second", 11, 5), voiceNamed("Third", 87, 99)},
        "three.syx");
    // Importing loads the first voice of the bank into the edit voice as well as filling the list.
    importSyxWithStatus(processor, file);
    page.refresh();
    EXPECT_EQ(status(), "Imported 3 voices");
    EXPECT_EQ(page.getNumRows(), 3);
    EXPECT_EQ(processor.editVoice.name, "First");

    // A real click on the second row.
    processor.edited = true;
    // getRowPosition is relative to the list, so the list's own position is added to get a point
    // in page coordinates for getComponentAt.
    const auto rowTwo = page.getBankList().getRowPosition(1, true).getCentre()
                        + page.getBankList().getPosition();
    auto* row = page.getComponentAt(rowTwo);
    ASSERT_NE(row, nullptr);
    // The hit must land on a row component rather than the list's background, or the mouse events
    // below would not exercise the row's click path.
    ASSERT_NE(row, &page.getBankList());
    const juce::Point<float> centre(row->getWidth() * 0.5f, row->getHeight() * 0.5f);
    row->mouseDown(editortest::mouseAt(*row, centre));
    row->mouseUp(editortest::mouseAt(*row, centre));
    EXPECT_EQ(processor.editVoice.name, "Second");
    EXPECT_EQ(processor.editVoice.algorithm, 11);
    EXPECT_EQ(processor.presetName.get(), "Second");
    EXPECT_EQ(lcd, "Voice=Second");
    EXPECT_TRUE(processor.edited); // loading from the bank neither sets nor clears it

    processor.edited = false;
    // Calling listBoxItemClicked directly loads the voice just as the real click does, and it
    // leaves a cleared edited flag cleared.
    page.listBoxItemClicked(2, editortest::mouseAt(*row, centre));
    EXPECT_EQ(processor.editVoice.name, "Third");
    EXPECT_FALSE(processor.edited);

    // Rows past the end are ignored.
    page.listBoxItemClicked(3, editortest::mouseAt(*row, centre));
    // Both one past the last row and a negative row must leave the current voice untouched.
    page.listBoxItemClicked(-1, editortest::mouseAt(*row, centre));
    EXPECT_EQ(processor.editVoice.name, "Third");

    // Painting any row, the clamped category included, and rows out of range is safe.
    juce::Image image(juce::Image::ARGB, 400, 24, true);
    juce::Graphics g(image);
    // Row 2 holds category 99, which the painter must clamp. Rows -1 and 3 lie outside the three
    // imported voices.
    for (int r : {-1, 0, 1, 2, 3})
        page.paintListBoxItem(r, g, 400, 24, r == 1);
}

TEST_F(UtilityPageTest, EmptyBankShowsTheHintBehindTheList)
{
    const auto area = page.getBankList().getBounds();
    // A 16-pixel band across the vertical centre of the list is where the empty-bank hint is
    // drawn.
    const auto hintBand = Rect(area.getX(), area.getCentreY() - 8, area.getWidth(), 16);
    const double empty = viewtest::brightness(viewtest::render(page), hintBand);

    importSyxWithStatus(processor, writeBank({voiceNamed("A", 0, 0), voiceNamed("B", 0, 0)},
                                             "two.syx"));
    page.refresh();
    const double filled = viewtest::brightness(viewtest::render(page), hintBand);
    // The hint is brighter than the rows that cover it, so the empty render must exceed the filled
    // one by more than half a brightness step.
    EXPECT_GT(empty, filled + 0.5) << "the hint shows only while the bank is empty";
}

TEST_F(UtilityPageTest, ExportWritesTheEditVoiceAsAVoiceBulk)
{
    auto voice = voiceNamed("Choir", 3, 2);
    processor.setVoice(voice);

    // The chosen name has no extension, so the page writes choir.syx beside it.
    page.saveChosenFile(dir.getChildFile("choir"));
    const auto written = dir.getChildFile("choir.syx");
    ASSERT_TRUE(written.existsAsFile());
    EXPECT_EQ(written.getSize(), 619);
    EXPECT_EQ(status(), "Voice saved: choir.syx");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(written.loadFileAsData(bytes));
    const auto* b = static_cast<const juce::uint8*>(bytes.getData());
    // Only the first seven bytes of the written message are compared, and the whole file must be
    // 619 bytes.
    const juce::uint8 head[] = {0xF0, 0x43, 0x00, 0x5E, 0x04, 0x60, 0x40};
    for (size_t i = 0; i < sizeof(head); ++i)
        EXPECT_EQ(b[i], head[i]) << i;

    // What was written reads back as the same voice.
    processor.setVoice(VoiceData{});
    importSyxWithStatus(processor, written);
    EXPECT_EQ(processor.editVoice.name, "Choir");
    EXPECT_EQ(processor.editVoice.algorithm, 3);

    // Replacing asks about the .syx file, and a no keeps it.
    ASSERT_TRUE(written.replaceWithText("keep"));
    juce::File asked;
    // The question's continuation is dropped and never called, so the replace is never confirmed
    // and the old file must survive with its text.
    page.replaceQuestion = [&](const juce::File& target, std::function<void()>) {
        asked = target;
    };
    page.saveChosenFile(dir.getChildFile("choir"));
    EXPECT_EQ(asked, written);
    EXPECT_EQ(written.loadFileAsString(), "keep");
}

TEST_F(UtilityPageTest, ExportWritesTheChosenNameWithTheSyxExtension)
{
    processor.setVoice(voiceNamed("Choir", 3, 2));
    // The name returned by the save dialog, and the file written for it.
    const std::pair<const char*, const char*> cases[] = {
        {"abc.txt", "abc.syx"},   {"abc", "abc.syx"},         {"abc.syx", "abc.syx"},
        {"Loud.SYX", "Loud.SYX"}, {"Vox 1.2", "Vox 1.syx"},   {"take.", "take.syx"},
    };
    for (const auto& [chosen, written] : cases)
    {
        // The folder is emptied for each case so the count check below sees only the file written
        // for that case.
        ASSERT_TRUE(dir.deleteRecursively() && dir.createDirectory());
        page.saveChosenFile(dir.getChildFile(chosen));
        EXPECT_EQ(dir.getChildFile(written).getSize(), 619) << chosen;
        // Exactly one entry must exist, proving no second file is left beside the .syx one.
        EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << chosen;
        // Each case shows how the extension is handled. An existing .syx is kept in any letter
        // case, as in Loud.SYX. Any other extension is replaced: abc.txt becomes abc.syx, and Vox
        // 1.2 becomes Vox 1.syx because .2 counts as an extension. A trailing dot is dropped
        // before .syx is added, so take. becomes take.syx.
        EXPECT_EQ(status(), juce::String("Voice saved: ") + written) << chosen;
    }
}

TEST_F(UtilityPageTest, ExportOffersALegalNameInTheDocumentsFolder)
{
    // The offered name comes from the voice name. Spaces are trimmed, separators and the
    // characters : ? * are removed, and names left empty or equal to .. fall back to Voice. The
    // name con gets a leading underscore. Unlike a chosen name, Vox 1.2 keeps its .2 here and
    // gains .syx.
    const std::pair<const char*, const char*> cases[] = {
        {"  Lead 1 ", "Lead 1.syx"}, {"a/b:c", "abc.syx"},   {"../up", "up.syx"},
        {"..", "Voice.syx"},         {"", "Voice.syx"},      {"what?*", "what.syx"},
        {"con", "_con.syx"},         {"Vox 1.2", "Vox 1.2.syx"}, {"\\\\srv\\x", "srvx.syx"},
    };
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    for (const auto& [name, fileName] : cases)
    {
        processor.setVoice(voiceNamed(name, 0, 0));
        const auto offered = page.defaultExportFile();
        EXPECT_EQ(offered.getFileName(), fileName) << name;
        // The parent folder is checked only when the system has a documents folder to offer.
        if (documents.isDirectory())
        {
            EXPECT_EQ(offered.getParentDirectory(), documents) << name;
        }
    }
}

TEST(UtilityAbout, EveryParagraphHasText)
{
    // Splitting on newlines with no quote characters means a blank line between paragraphs shows
    // up as an empty entry.
    const auto paragraphs = juce::StringArray::fromTokens(UtilityPage::aboutText(), "\n", "");
    ASSERT_EQ(paragraphs.size(), 5);
    for (int i : {0, 2, 4})
        EXPECT_TRUE(paragraphs[i].trim().isNotEmpty()) << i;
    EXPECT_TRUE(paragraphs[1].isEmpty());
    EXPECT_TRUE(paragraphs[2].startsWith("Default MIDI controllers"));
}
