/*
 * Builds the utility page: import and export buttons, a list box whose rows are the processor's
 * imported bank (this page is its model), the system parameter controls, and the About text. Each
 * read of processor state (bank, edit voice) copies the data under stateLock and uses the copy
 * after the lock is released. Export runs exportVoice, then the chooser callback, then
 * saveChosenFile, saveChosenSyx and finally writeVoiceSyx. The chooser is kept in a member so it
 * stays alive until its asynchronous callback runs.
 */
#include "UtilityPage.h"
#include "HelpBus.h"
#include "MorvaneProcessor.h"
#include "NameLists.h"
#include "Palette.h"
#include "ParamBox.h"
#include "ParamKnob.h"
#include "SysexBulk.h"

namespace qarv::zoxt::ui
{

namespace
{
// Used both as the inset around the page and as the gap between cards and between the system
// controls.
constexpr int margin = 12;
// Top cards get this fixed height unless the page is shorter.
constexpr int topCardHeight = 220;
constexpr int rowHeight = 24;
constexpr float textHeight = 13.0f;
constexpr float smallTextHeight = 11.5f;
} // namespace

UtilityPage::UtilityPage(MorvaneProcessor& p) : Page(p)
{
    importButton = add<juce::TextButton>("Import FS1R .syx...");
    importButton->onClick = [this] { chooseSyx(); };
    exportButton = add<juce::TextButton>("Export voice .syx...");
    exportButton->onClick = [this] { exportVoice(); };

    bankList.setModel(this);
    bankList.setRowHeight(rowHeight);
    // See-through, so the hint painted on the page shows while the bank is empty.
    bankList.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    bankList.setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(bankList);

    authenticBox = add<ParamBox>(p, "authentic", "Authentic polyphony",
                                 "with the filter on, the FS1R plays 16 notes instead of 32");
    outputKnob =
        add<ParamKnob>(p, "output", "Output", "global output level, not stored in presets");
    // No help text is given for the voices box.
    voicesBox = add<ParamBox>(p, "voices", "Voices", juce::String());
}

UtilityPage::~UtilityPage()
{
    // Detaches the model before the list box member is destroyed, so the list keeps no pointer
    // back into this page while it is torn down.
    bankList.setModel(nullptr);
}

void UtilityPage::refresh()
{
    Page::refresh();
    // The bank may have changed since the last refresh, so the row count is read again.
    bankList.updateContent();
    bankList.repaint();
}

int UtilityPage::getNumRows()
{
    const juce::ScopedLock hold(processor.stateLock);
    return static_cast<int>(processor.importedBank.size());
}

void UtilityPage::paintListBoxItem(int row, juce::Graphics& g, int width, int height,
                                   bool selected)
{
    VoiceData voice;
    {
        const juce::ScopedLock hold(processor.stateLock);
        // The bounds are checked inside the lock because the bank can change between getNumRows
        // and this call.
        if (row < 0 || row >= static_cast<int>(processor.importedBank.size()))
            return;
        voice = processor.importedBank[static_cast<size_t>(row)];
    }

    if (selected)
    {
        g.setColour(palette::highlight.withAlpha(0.55f));
        g.fillRoundedRectangle(0.0f, 1.0f, static_cast<float>(width),
                               static_cast<float>(height - 2), 4.0f);
    }

    g.setFont(juce::Font(smallTextHeight, juce::Font::plain));
    g.setColour(palette::label);
    // The row number is one-based and padded to three digits, so row 4 shows "005".
    g.drawText(juce::String(row + 1).paddedLeft('0', 3), 6, 0, 30, height,
               juce::Justification::centredLeft, true);

    g.setFont(juce::Font(14.0f, juce::Font::plain));
    g.setColour(palette::text);
    g.drawText(juce::String::fromUTF8(voice.name.c_str()), 40, 0, width - 120, height,
               juce::Justification::centredLeft, true);

    const auto& categories = voiceCategoryNames();
    // The stored category is clamped into the names list. With 10 names, a stored 12 shows name 9,
    // and a negative value shows name 0.
    const int category = juce::jlimit(0, juce::jmax(0, categories.size() - 1),
                                      static_cast<int>(voice.category));
    g.setFont(juce::Font(smallTextHeight, juce::Font::plain));
    g.setColour(palette::dimText);
    // The algorithm is stored zero-based and shown one-based, so 0 reads "alg 1".
    g.drawText("alg " + juce::String(voice.algorithm + 1) + "  " + categories[category],
               width - 110, 0, 104, height, juce::Justification::centredRight, true);
}

void UtilityPage::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    VoiceData voice;
    {
        const juce::ScopedLock hold(processor.stateLock);
        if (row < 0 || row >= static_cast<int>(processor.importedBank.size()))
            return;
        voice = processor.importedBank[static_cast<size_t>(row)];
    }
    // setVoice leaves the edited flag alone: a voice from the bank is not an edit.
    processor.setVoice(voice);
    // The preset name becomes the voice's name. The LCD hook is called only when one is installed.
    processor.presetName.set(juce::String::fromUTF8(voice.name.c_str()));
    if (auto& bus = helpBus(); bus.lcd)
        bus.lcd("Voice", processor.presetName.get());
}

void UtilityPage::chooseSyx()
{
    chooser = std::make_unique<juce::FileChooser>("FS1R sysex (voices or Fseq)", documentsFolder(),
                                                  "*.syx;*.mid");
    chooser->launchAsync(juce::FileBrowserComponent::openMode
                             | juce::FileBrowserComponent::canSelectFiles,
                         [this](const juce::FileChooser& fc) {
                             const auto file = fc.getResult();
                             // A cancelled dialog gives the empty file, which fails this test, as
                             // does a folder.
                             if (!file.existsAsFile())
                                 return;
                             // Sets the status line from the processor's import result. The import
                             // may have filled the bank, so the list recounts its rows.
                             importSyxWithStatus(processor, file);
                             bankList.updateContent();
                             repaint();
                         });
}

juce::File UtilityPage::defaultExportFile() const
{
    juce::String name;
    {
        const juce::ScopedLock hold(processor.stateLock);
        // The name is copied under the lock and trimmed. defaultSyxFile then makes it legal and
        // falls back to "Voice", so a blank name offers "Voice.syx".
        name = juce::String::fromUTF8(processor.editVoice.name.c_str());
    }
    return defaultSyxFile(name.trim(), "Voice");
}

void UtilityPage::exportVoice()
{
    // The dialog's own overwrite warning would ask about the name typed, not the .syx file
    // that is written, so the question is asked after the extension is added.
    chooser = std::make_unique<juce::FileChooser>("Save the voice as FS1R sysex",
                                                  defaultExportFile(), "*.syx");
    chooser->launchAsync(juce::FileBrowserComponent::saveMode
                             | juce::FileBrowserComponent::canSelectFiles,
                         [this](const juce::FileChooser& fc) { saveChosenFile(fc.getResult()); });
}

void UtilityPage::saveChosenFile(const juce::File& chosen)
{
    // Passing *this means the write is skipped if the page is gone before the question is
    // answered. replaceQuestion lets tests answer without a window.
    saveChosenSyx(chosen, *this, replaceQuestion,
                  [this](const juce::File& target) { writeVoiceSyx(target); });
}

bool UtilityPage::writeVoiceSyx(const juce::File& target)
{
    std::vector<std::uint8_t> message;
    {
        const juce::ScopedLock hold(processor.stateLock);
        // Encoding runs inside the lock so the voice cannot change halfway through. The file is
        // written after the lock is released.
        message = makeBulkMessage(voiceBulkAddress, encodeVoiceBulk(processor.editVoice));
    }
    // On success the status reads, for example, "Voice saved: Choir.syx".
    return writeSyxWithStatus(processor, target, message, "Voice");
}

juce::String UtilityPage::aboutText()
{
    juce::String version;
#ifdef JucePlugin_VersionString
    // The version is added only when the build defines the plugin version macro; otherwise the
    // text starts with just the name.
    version = juce::String(" ") + JucePlugin_VersionString;
#endif
    return "Morvane" + version
           + " is a formant and FM synthesizer after the voice architecture of the Yamaha FS1R: "
             "eight voiced and eight unvoiced operators, 88 algorithms, Formant Sequences that "
             "make it speak and sing, and the FS1R's effects. It reads and writes FS1R voice and "
             "Fseq sysex.\n\n"
             "Default MIDI controllers, as on the FS1R: CC 80 Formant, CC 81 FM, CC 73 Attack, "
             "CC 72 Release, CC 74 Cutoff, CC 71 Resonance, CC 1 mod wheel (destination in "
             "Perform), CC 64 sustain.\n\n"
             "Extensions: the full-screen editor, WAV to Fseq analysis, vowel Fseq generator, an "
             "Fseq per preset, interpolated Fseq playback, 10 to 1000 % Fseq speed, filter on "
             "all 32 voices, inline help.";
}

void UtilityPage::paint(juce::Graphics& g)
{
    // Captions the four card rectangles computed by resized.
    drawSectionCaption(g, {{sysexCard, "FS1R sysex"},
                           {bankCard, "Imported bank"},
                           {systemCard, "System"},
                           {aboutCard, "About"}});

    g.setFont(juce::Font(textHeight, juce::Font::plain));
    g.setColour(palette::label);
    g.drawFittedText(
        "Reads voice bulks (608 bytes, from the FS1R or any editor that speaks its format) and "
        "Formant Sequence bulks (up to 512 frames). Export writes the current voice as a bulk "
        "the FS1R accepts. Performances are not imported: the part, effect and controller "
        "settings live in this plugin's parameters.",
        sysexTextArea, juce::Justification::topLeft, 6);
    g.drawFittedText(aboutText(), aboutTextArea, juce::Justification::topLeft, 20);

    // With an empty bank the hint is drawn where the list sits, visible through its transparent
    // background.
    if (getNumRows() == 0)
    {
        g.setColour(palette::dimText);
        g.drawFittedText("Import a .syx with several voices to browse them here.",
                         bankList.getBounds(), juce::Justification::centred, 2);
    }
}

void UtilityPage::resized()
{
    auto area = getLocalBounds().reduced(margin);
    // Half the width minus 6 leaves room for the 12-pixel gap. A width of 1000 gives 494, a gap of
    // 12, and 494 for the right card.
    const int leftWidth = juce::jmin(area.getWidth(), area.getWidth() / 2 - 6);
    const int topHeight = juce::jmin(area.getHeight(), topCardHeight);

    auto top = area.removeFromTop(topHeight);
    area.removeFromTop(margin);
    sysexCard = top.removeFromLeft(leftWidth);
    top.removeFromLeft(margin);
    systemCard = top;
    bankCard = area.removeFromLeft(leftWidth);
    area.removeFromLeft(margin);
    aboutCard = area;

    auto sysex = sectionInnerArea(sysexCard);
    // The button row is at most 32 high. Import takes half the width minus 5, then a gap of 10,
    // and export gets the rest: a width of 400 gives 195, 10 and 195.
    auto buttons = sysex.removeFromTop(juce::jmin(sysex.getHeight(), 32));
    importButton->setBounds(
        buttons.removeFromLeft(juce::jmin(buttons.getWidth(), buttons.getWidth() / 2 - 5)));
    buttons.removeFromLeft(10);
    exportButton->setBounds(buttons);
    sysex.removeFromTop(10);
    sysexTextArea = sysex;

    bankList.setBounds(sectionInnerArea(bankCard));

    auto system = sectionInnerArea(systemCard);
    // The system row is at most 40 high: authentic box up to 260 wide, voices box up to 120, each
    // followed by a margin gap.
    auto row = system.removeFromTop(juce::jmin(system.getHeight(), 40));
    authenticBox->setBounds(row.removeFromLeft(juce::jmin(row.getWidth(), 260)));
    row.removeFromLeft(margin);
    voicesBox->setBounds(row.removeFromLeft(juce::jmin(row.getWidth(), 120)));
    row.removeFromLeft(margin);
    // The knob is a fixed 100 high, taller than the row, so it extends below it.
    outputKnob->setBounds(row.getX(), row.getY(), juce::jmin(row.getWidth(), 90), 100);

    // The About text fills the whole inner area of its card.
    aboutTextArea = sectionInnerArea(aboutCard);
}

} // namespace qarv::zoxt::ui
