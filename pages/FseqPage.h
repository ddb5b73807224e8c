#pragma once

#include "Page.h"
#include "SysexFiles.h"

#include <memory>
#include <utility>
#include <vector>

namespace qarv::zoxt
{
struct Fseq;
}

namespace qarv::zoxt::ui
{

class FseqView;
class ParamBox;
class ParamKnob;

// The Formant Sequence page: the current sequence large at the top; below it where a sequence
// comes from (factory menu, recording analysis, sysex import and export), a generator that
// sings typed vowels, and the playback parameters. Message thread only.
class FseqPage : public Page
{
public:
    explicit FseqPage(MorvaneProcessor& processor);
    ~FseqPage() override;

    void refresh() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // The buttons' actions.
    void chooseAudio();
    void chooseSyx();
    void exportSyx();
    void createVowelFseq();

    // What the save dialog's answer leads to: the extension added, a question when that file
    // exists, then the write. A cancelled dialog (the empty file) does nothing.
    void saveChosenFile(const juce::File& chosen);
    // Writes the current sequence as a sequence bulk to target and reports it in the status
    // line; false when nothing was written.
    bool writeFseqSyx(const juce::File& target);

    // Answers "replace the existing file?"; an alert window unless a test sets another.
    ReplaceQuestion replaceQuestion = [this](const juce::File& target,
                                             std::function<void()> replace) {
        askBeforeReplacing(target, std::move(replace), this);
    };

    // The sequence the vowel generator makes from its vowels, pitch and seconds texts and its
    // voice (1 low, 2 high) and breath (1 none, 2 breathy, 3 whisper) choices, cut to what a
    // sequence may hold; no frames when the vowel text is blank.
    static Fseq makeGeneratorFseq(const juce::String& vowelsText, const juce::String& pitchText,
                                  const juce::String& secondsText, int voiceId, int breathId);

    FseqView& getView() { return *fseqView; }
    juce::ComboBox& getSourceBox() { return *sourceBox; }
    juce::ComboBox& getVoiceBox() { return *voiceBox; }
    juce::ComboBox& getBreathBox() { return *breathBox; }
    juce::TextEditor& getVowelsEditor() { return *vowelsEditor; }
    juce::TextEditor& getPitchEditor() { return *pitchEditor; }
    juce::TextEditor& getSecondsEditor() { return *secondsEditor; }
    juce::TextButton& getAnalyzeButton() { return *analyzeButton; }
    juce::TextButton& getImportButton() { return *importButton; }
    juce::TextButton& getExportButton() { return *exportButton; }
    juce::TextButton& getCreateButton() { return *createButton; }
    const std::vector<ParamBox*>& getBoxes() const { return boxes; }
    ParamKnob& getSpeedKnob() { return *speedKnob; }
    juce::Rectangle<int> getSourceCard() const { return sourceCard; }
    juce::Rectangle<int> getVowelCard() const { return vowelCard; }
    juce::Rectangle<int> getPlaybackCard() const { return playbackCard; }
    juce::Rectangle<int> getHintArea() const { return hintArea; }

private:
    void sourceChosen();
    juce::TextEditor* addTextEditor(const juce::String& text, int maxLength,
                                    const juce::String& allowed);

    FseqView* fseqView = nullptr;
    juce::ComboBox* sourceBox = nullptr;
    juce::ComboBox* voiceBox = nullptr;
    juce::ComboBox* breathBox = nullptr;
    juce::TextButton* analyzeButton = nullptr;
    juce::TextButton* importButton = nullptr;
    juce::TextButton* exportButton = nullptr;
    juce::TextButton* createButton = nullptr;
    juce::TextEditor* vowelsEditor = nullptr;
    juce::TextEditor* pitchEditor = nullptr;
    juce::TextEditor* secondsEditor = nullptr;
    std::vector<ParamBox*> boxes;
    ParamKnob* speedKnob = nullptr;
    juce::Rectangle<int> sourceCard, vowelCard, playbackCard;
    juce::Rectangle<int> vowelsLabel, pitchLabel, secondsLabel, hintArea;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FseqPage)
};

} // namespace qarv::zoxt::ui
