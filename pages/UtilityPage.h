#pragma once

#include "Page.h"
#include "SysexFiles.h"

#include <memory>
#include <utility>

namespace qarv::zoxt::ui
{

class ParamBox;
class ParamKnob;

// FS1R sysex import and voice export, the voices of the last import to load with a click, the
// global system settings, and the About text. Message thread only.
class UtilityPage : public Page, public juce::ListBoxModel
{
public:
    explicit UtilityPage(MorvaneProcessor& processor);
    ~UtilityPage() override;

    void refresh() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height,
                          bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;

    void chooseSyx();
    void exportVoice();
    // What the save dialog's answer leads to: the extension added, a question when that file
    // exists, then the write. A cancelled dialog (the empty file) does nothing.
    void saveChosenFile(const juce::File& chosen);
    // Writes the edit voice as a voice bulk to target and reports it in the status line; false
    // when nothing was written.
    bool writeVoiceSyx(const juce::File& target);
    // The file the save dialog offers for the edit voice.
    juce::File defaultExportFile() const;

    // Answers "replace the existing file?"; an alert window unless a test sets another.
    ReplaceQuestion replaceQuestion = [this](const juce::File& target,
                                             std::function<void()> replace) {
        askBeforeReplacing(target, std::move(replace), this);
    };

    // The About card's text.
    static juce::String aboutText();

    juce::TextButton& getImportButton() { return *importButton; }
    juce::TextButton& getExportButton() { return *exportButton; }
    juce::ListBox& getBankList() { return bankList; }
    ParamBox& getAuthenticBox() { return *authenticBox; }
    ParamBox& getVoicesBox() { return *voicesBox; }
    ParamKnob& getOutputKnob() { return *outputKnob; }
    juce::Rectangle<int> getSysexCard() const { return sysexCard; }
    juce::Rectangle<int> getBankCard() const { return bankCard; }
    juce::Rectangle<int> getSystemCard() const { return systemCard; }
    juce::Rectangle<int> getAboutCard() const { return aboutCard; }
    juce::Rectangle<int> getSysexTextArea() const { return sysexTextArea; }
    juce::Rectangle<int> getAboutTextArea() const { return aboutTextArea; }

private:
    juce::TextButton* importButton = nullptr;
    juce::TextButton* exportButton = nullptr;
    juce::ListBox bankList;
    ParamBox* authenticBox = nullptr;
    ParamBox* voicesBox = nullptr;
    ParamKnob* outputKnob = nullptr;
    juce::Rectangle<int> sysexCard, bankCard, systemCard, aboutCard;
    juce::Rectangle<int> sysexTextArea, aboutTextArea;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UtilityPage)
};

} // namespace qarv::zoxt::ui
