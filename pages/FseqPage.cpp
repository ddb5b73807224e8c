/*
 * Builds the Formant Sequence page: a sequence view across the top, then three cards (source,
 * vowel generator, playback) whose children the constructor creates through add and resized
 * places. Each file action runs an asynchronous chooser kept in `chooser`, so the dialog outlives
 * the call that opened it, and opening another destroys the previous one. Both reads of the
 * processor's current sequence take stateLock and copy out what they need before any dialog or
 * write. The vowel generator turns the editors' texts into a sequence through makeGeneratorFseq,
 * hands it to the processor and switches Fseq playback on.
 */
#include "FseqPage.h"
#include "FseqBulk.h"
#include "FseqView.h"
#include "HelpBus.h"
#include "LayoutGrid.h"
#include "MorvaneProcessor.h"
#include "Palette.h"
#include "ParamBox.h"
#include "ParamKnob.h"
#include "SequenceChoice.h"
#include "SysexBulk.h"
#include "VowelFseq.h"

namespace qarv::zoxt::ui
{

namespace
{
// Pixels around the page and between the view and the three cards.
constexpr int margin = 12;
constexpr float textHeight = 11.5f;

// A playback parameter id and the caption its ParamBox shows.
struct PlaybackBox
{
    const char* id;
    const char* label;
};

// The order here is the order the boxes enter `boxes`, and so the order layoutGrid places them in.
constexpr PlaybackBox playbackBoxes[] = {
    {"fseq", "Fseq"},
    {"fseq_smooth", "Interpolation"},
    {"fseq_pitch", "Pitch"},
    {"fseq_loop", "Loop"},
    {"fseq_start", "Start frame"},
    {"fseq_lp_start", "Loop start"},
    {"fseq_lp_end", "Loop end"},
    {"fseq_vel_speed", "Speed velocity"},
    {"fseq_vel_level", "Level velocity"},
    {"fseq_delay", "Delay"},
};

// Two controls side by side in a row: the left one half the width less the 8-unit gap's half.
void placePair(juce::Rectangle<int> row, juce::Component& left, juce::Component& right)
{
    // A 200-wide row gives left 96, gap 8 and right 96.
    left.setBounds(row.removeFromLeft(row.getWidth() / 2 - 4));
    row.removeFromLeft(8);
    right.setBounds(row);
}
} // namespace

FseqPage::FseqPage(MorvaneProcessor& p) : Page(p)
{
    fseqView = add<FseqView>(p);

    sourceBox = add<juce::ComboBox>();
    // The menu is filled by refresh, not here; choosing an item applies it through
    // applySequenceChoice.
    sourceBox->onChange = [this] { sourceChosen(); };

    analyzeButton = add<juce::TextButton>("Analyze audio...");
    importButton = add<juce::TextButton>("Import .syx...");
    exportButton = add<juce::TextButton>("Export .syx...");

    // At most 24 characters; the generator uses the first 8 as the sequence name.
    vowelsEditor = addTextEditor("aeiou", 24, "aeiouym-");
    // Digits only, so no sign or decimal point can be typed; makeGeneratorFseq still clamps the
    // value to 50..600.
    pitchEditor = addTextEditor("130", 4, "0123456789");
    secondsEditor = addTextEditor("0.4", 4, "0123456789.");

    // Item ids 1 and 2 are the voiceId that makeGeneratorFseq reads; the breath box's ids 1..3
    // likewise.
    voiceBox = add<juce::ComboBox>();
    voiceBox->addItem("Low voice", 1);
    voiceBox->addItem("High voice", 2);
    voiceBox->setSelectedId(1, juce::dontSendNotification);

    breathBox = add<juce::ComboBox>();
    breathBox->addItem("No breath", 1);
    breathBox->addItem("Breathy", 2);
    breathBox->addItem("Whisper", 3);
    breathBox->setSelectedId(1, juce::dontSendNotification);

    createButton = add<juce::TextButton>("Create Fseq");

    // One ParamBox per table entry, none with help text.
    for (const auto& box : playbackBoxes)
        boxes.push_back(add<ParamBox>(p, box.id, box.label, juce::String()));
    // The only playback control with its own help, placed apart from the grid in resized.
    speedKnob = add<ParamKnob>(p, "fseq_speed", "Speed",
                               "100 % = 126 frames per second, as on the FS1R; up to 1000 % here");

    analyzeButton->onClick = [this] { chooseAudio(); };
    importButton->onClick = [this] { chooseSyx(); };
    exportButton->onClick = [this] { exportSyx(); };
    createButton->onClick = [this] { createVowelFseq(); };
}

FseqPage::~FseqPage() = default;

juce::TextEditor* FseqPage::addTextEditor(const juce::String& text, int maxLength,
                                          const juce::String& allowed)
{
    // The false in setText below keeps the seeded text from sending a change message.
    auto* editor = add<juce::TextEditor>(juce::String());
    editor->setInputRestrictions(maxLength, allowed);
    editor->setText(text, false);
    return editor;
}

// The source menu is rebuilt on every refresh so it lists the processor's choices as they stand
// now.
void FseqPage::refresh()
{
    Page::refresh();
    fseqView->refresh();
    listSequenceChoices(*sourceBox, processor);
}

void FseqPage::sourceChosen()
{
    applySequenceChoice(*sourceBox, processor);
}

void FseqPage::chooseAudio()
{
    chooser = std::make_unique<juce::FileChooser>("Recording to analyze", documentsFolder(),
                                                  "*.wav;*.aif;*.aiff;*.flac");
    // A cancelled dialog yields a file that does not exist, so nothing is analysed; the analysis
    // itself runs asynchronously in the processor.
    chooser->launchAsync(juce::FileBrowserComponent::openMode
                             | juce::FileBrowserComponent::canSelectFiles,
                         [this](const juce::FileChooser& fc) {
                             const auto file = fc.getResult();
                             if (file.existsAsFile())
                                 processor.analyzeAudioAsync(file);
                         });
}

void FseqPage::chooseSyx()
{
    chooser = std::make_unique<juce::FileChooser>(
        "FS1R sysex (voice or Fseq)", documentsFolder(), "*.syx;*.mid");
    // Both .syx and .mid are offered; importSyxWithStatus reports the outcome in the status line.
    chooser->launchAsync(juce::FileBrowserComponent::openMode
                             | juce::FileBrowserComponent::canSelectFiles,
                         [this](const juce::FileChooser& fc) {
                             const auto file = fc.getResult();
                             if (file.existsAsFile())
                                 importSyxWithStatus(processor, file);
                         });
}

void FseqPage::exportSyx()
{
    // The emptiness test and the name copy happen under the lock; the dialog below then opens with
    // the lock released.
    bool empty = true;
    juce::String name;
    {
        const juce::ScopedLock hold(processor.stateLock);
        empty = processor.currentFseq.frames.empty();
        name = juce::String::fromUTF8(processor.currentFseq.name.c_str());
    }
    // With no frames nothing is offered for saving, only a status message.
    if (empty)
    {
        processor.setStatus("There is no Fseq to export");
        return;
    }

    // The dialog's own overwrite warning would ask about the name typed, not the .syx file
    // that is written, so the question is asked after the extension is added.
    chooser = std::make_unique<juce::FileChooser>("Save the Fseq as FS1R sysex",
                                                  defaultSyxFile(name, "Fseq"), "*.syx");
    // saveMode without the overwrite warning flag: saveChosenFile asks instead, once the extension
    // is on the name.
    chooser->launchAsync(juce::FileBrowserComponent::saveMode
                             | juce::FileBrowserComponent::canSelectFiles,
                         [this](const juce::FileChooser& fc) { saveChosenFile(fc.getResult()); });
}

void FseqPage::saveChosenFile(const juce::File& chosen)
{
    // replaceQuestion is a member so a test can answer the replace question without an alert
    // window.
    saveChosenSyx(chosen, *this, replaceQuestion,
                  [this](const juce::File& target) { writeFseqSyx(target); });
}

bool FseqPage::writeFseqSyx(const juce::File& target)
{
    // Encoded under the lock but written after it is released; if the sequence has emptied since
    // the dialog, the message stays empty when passed on.
    std::vector<std::uint8_t> message;
    {
        const juce::ScopedLock hold(processor.stateLock);
        if (!processor.currentFseq.frames.empty())
            message = makeBulkMessage(fseqBulkAddress, encodeFseqBulk(processor.currentFseq));
    }
    return writeSyxWithStatus(processor, target, message, "Fseq");
}

Fseq FseqPage::makeGeneratorFseq(const juce::String& vowelsText, const juce::String& pitchText,
                                 const juce::String& secondsText, int voiceId, int breathId)
{
    const auto vowels = vowelsText.trim();
    // A text of only spaces counts as blank and yields a sequence with no frames.
    if (vowels.isEmpty())
        return Fseq{};

    // Non-numeric text reads as 0 and is clamped to 50; "130" stays 130.
    float pitch = juce::jlimit(50.0f, 600.0f, static_cast<float>(pitchText.getIntValue()));
    // An empty text reads 0 and becomes 0.05 s; "0.4" stays 0.4.
    const float seconds = juce::jlimit(0.05f, 2.0f, secondsText.getFloatValue());
    // Id 1 gives 0, id 2 gives 0.3, any other id gives 1 (whisper).
    const float breath = breathId == 1 ? 0.0f : (breathId == 2 ? 0.3f : 1.0f);
    float formantScale = 1.0f;
    if (voiceId == 2)
    {
        // A higher voice: shorter vocal tract and nearly an octave up.
        formantScale = 1.17f;
        // Applied after the clamp, so a high voice ranges from 90 to 1080 Hz; 130 becomes 234.
        pitch *= 1.8f;
    }

    // The first 8 characters give the name, the whole text the vowels.
    auto fseq = makeVowelFseq(vowels.substring(0, 8).toStdString(), vowels.toStdString(), seconds,
                              pitch, formantScale, breath);

    // A sequence holds at most 512 frames: a longer one is cut, and its loop pulled inside.
    if (fseq.frames.size() > static_cast<size_t>(Fseq::maxFrames))
        fseq.frames.resize(static_cast<size_t>(Fseq::maxFrames));
    // jmax keeps lastFrame at 0 when there are no frames.
    const int lastFrame = juce::jmax(0, static_cast<int>(fseq.frames.size()) - 1);
    // Example: 600 frames are cut to 512, so loopEnd 599 becomes 511 and a loopStart of 550 then
    // becomes 511 too.
    fseq.loopEnd = juce::jmin(fseq.loopEnd, lastFrame);
    fseq.loopStart = juce::jmin(fseq.loopStart, fseq.loopEnd);
    return fseq;
}

void FseqPage::createVowelFseq()
{
    const auto fseq = makeGeneratorFseq(vowelsEditor->getText(), pitchEditor->getText(),
                                        secondsEditor->getText(), voiceBox->getSelectedId(),
                                        breathBox->getSelectedId());
    // Blank vowels leave the current sequence and parameters untouched.
    if (fseq.frames.empty())
        return;

    processor.setFseq(fseq, juce::String());
    // Plain 1 on "fseq" switches sequence playback on for the new sequence.
    processor.setParameterPlain("fseq", 1.0f);
    processor.setParameterPlain("fseq_loop", 0.0f);
    // The LCD line is only written when something has set the bus callback.
    if (auto& bus = helpBus(); bus.lcd)
        bus.lcd("Fseq", juce::String::fromUTF8(fseq.name.c_str()));
}

void FseqPage::paint(juce::Graphics& g)
{
    drawSectionCaption(g, {{sourceCard, "Source"},
                           {vowelCard, "Vowel generator"},
                           {playbackCard, "Playback"}});

    g.setFont(juce::Font(textHeight, juce::Font::plain));
    g.setColour(palette::label);
    // These label rectangles come from resized, so paint relies on a layout having run.
    g.drawText("Vowels (a e i o u y m, - for silence)", vowelsLabel,
               juce::Justification::centredLeft, true);
    g.drawText("Pitch Hz", pitchLabel, juce::Justification::centredLeft, true);
    g.drawText("Seconds each", secondsLabel, juce::Justification::centredLeft, true);

    g.setColour(palette::dimText);
    // Wrapped into at most three lines inside the space left under the source controls.
    g.drawFittedText("Drop a WAV or AIFF anywhere on this page to turn a recording into an Fseq "
                     "(pitch by autocorrelation, formants by LPC). The FS1R could not create "
                     "Fseqs; Yamaha made them in-house.",
                     hintArea, juce::Justification::topLeft, 3);
}

void FseqPage::resized()
{
    auto area = getLocalBounds().reduced(margin);
    // Example: an 800-high page leaves 776 inside the margins, of which the view takes 434.
    fseqView->setBounds(area.removeFromTop(area.getHeight() * 56 / 100));
    area.removeFromTop(margin);

    // Each share is of what remains: 1176 wide gives source 352, then vowel 341 (42 % of 812),
    // then playback 459.
    sourceCard = area.removeFromLeft(area.getWidth() * 30 / 100);
    area.removeFromLeft(margin);
    vowelCard = area.removeFromLeft(area.getWidth() * 42 / 100);
    area.removeFromLeft(margin);
    playbackCard = area;

    auto source = sectionInnerArea(sourceCard);
    sourceBox->setBounds(source.removeFromTop(30));
    source.removeFromTop(10);
    analyzeButton->setBounds(source.removeFromTop(30));
    source.removeFromTop(8);
    placePair(source.removeFromTop(30), *importButton, *exportButton);
    source.removeFromTop(10);
    hintArea = source;

    auto vowel = sectionInnerArea(vowelCard);
    vowelsLabel = vowel.removeFromTop(16);
    vowelsEditor->setBounds(vowel.removeFromTop(28));
    vowel.removeFromTop(8);
    auto labels = vowel.removeFromTop(16);
    // Half the row for each label, lining up with the editors placePair sets below.
    pitchLabel = labels.removeFromLeft(labels.getWidth() / 2);
    secondsLabel = labels;
    placePair(vowel.removeFromTop(28), *pitchEditor, *secondsEditor);
    vowel.removeFromTop(8);
    placePair(vowel.removeFromTop(28), *voiceBox, *breathBox);
    vowel.removeFromTop(10);
    createButton->setBounds(vowel.removeFromTop(32));

    auto playback = sectionInnerArea(playbackCard);
    // The speed knob sits top-left in a fixed 90 by 100 box; the grid takes what lies to its
    // right.
    speedKnob->setBounds(playback.getX(), playback.getY(), juce::jmin(90, playback.getWidth()),
                         100);
    // The same jmin as above, so a card narrower than 90 is not over-consumed.
    playback.removeFromLeft(juce::jmin(90, playback.getWidth()));
    playback.removeFromLeft(10);
    layoutGrid(playback, {boxes.begin(), boxes.end()}, 3, 40, 8);
}

} // namespace qarv::zoxt::ui
