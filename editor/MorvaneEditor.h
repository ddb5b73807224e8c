#pragma once

#include "CommonPage.h"
#include "EffectsPage.h"
#include "FseqPage.h"
#include "KeyboardStrip.h"
#include "LookAndFeelZoxt.h"
#include "ManualHost.h"
#include "OperatorPage.h"
#include "PerformPage.h"
#include "PlayPage.h"
#include "QueuedInputWake.h"
#include "RackView.h"
#include "UtilityPage.h"
#include "VoicePage.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

class MorvaneProcessor;

// The editor window. Everything is laid out on a fixed 1600 x 990 canvas that is scaled
// uniformly to the window, so the window keeps the canvas's aspect at every size: the front
// panel on top, the page tabs, the pages, a status line and the on-screen keyboard. It wires
// the panel, the pages, the help bus and the processor's callbacks together. Message thread.
class MorvaneEditor : public juce::AudioProcessorEditor,
                      public juce::FileDragAndDropTarget,
                      private juce::Timer
{
public:
    static constexpr int canvasWidth = 1600;
    static constexpr int canvasHeight = 990;
    static constexpr int numPages = 8;

    // The canvas: parent of every fixed child, painted by the editor.
    struct Backdrop : juce::Component
    {
        Backdrop() = default;
        void paint(juce::Graphics& g) override;
        std::function<void(juce::Graphics&)> painter;
    };

    explicit MorvaneEditor(MorvaneProcessor& processor);
    ~MorvaneEditor() override;

    void setPage(int index);
    void refreshAllPages();

    void paint(juce::Graphics& g) override;
    void paintBackdrop(juce::Graphics& g);
    void resized() override;

    // Front-panel actions and the LCD texts.
    void showStatus();
    void moveCursor(int delta);
    void handleDataKnob(int knob, int delta);
    void handlePanelButton(const juce::String& id);
    juce::String lcdLine1Text() const;
    juce::String lcdLine2Text() const;

    // Files dropped on the window: sysex is imported, recordings are analysed.
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // Screenshot mode: arranges the editor from the environment, then writes a picture.
    struct SnapshotSetup
    {
        juce::String path;
        bool manual = false;
        int preset = -1;
        int page = 0;
        int op = 1;
        bool unvoiced = false;
        bool keys = false;
    };
    // The setup the environment asks for; an empty path when the mode is off.
    static SnapshotSetup readSnapshotSetup();
    // The decimal integer at the start of text, as the environment variables are read.
    static int parseLeadingInt(const juce::String& text);
    void applySnapshotSetup(const SnapshotSetup& setup);
    // Writes the picture; false when the file could not be written (nothing is replaced then).
    bool writeSnapshot(const juce::File& file);
    juce::Image snapshotImage();

    // The manual overlay: the Manual button opens and closes it, "×" and Escape close it too.
    void toggleManual();
    static qarv::manual::Theme manualTheme();

    // For the tests and the page code.
    int getCurrentPage() const { return currentPage; }
    int getPanelHeight() const { return panelHeight; }
    const juce::String& getHelpText() const { return helpText; }
    const juce::String& getMessage() const { return message; }
    bool isMessageShown() const;
    qarv::zoxt::ui::RackView& getRack() { return rack; }
    qarv::zoxt::ui::KeyboardStrip& getKeyboard() { return keyboard; }
    Backdrop& getBackdrop() { return backdrop; }
    juce::TextButton& getTab(int index) { return tabs[static_cast<size_t>(juce::jlimit(0, 7, index))]; }
    qarv::zoxt::ui::Page& getPage(int index) { return *pages[static_cast<size_t>(juce::jlimit(0, 7, index))]; }
    int getSelectedOperator() const { return operatorPage.getSelectedOperator(); }
    qarv::zoxt::ui::PlayPage& getPlayPage() { return playPage; }
    qarv::zoxt::ui::VoicePage& getVoicePage() { return voicePage; }
    qarv::zoxt::ui::OperatorPage& getOperatorPage() { return operatorPage; }
    qarv::zoxt::ui::CommonPage& getCommonPage() { return commonPage; }
    qarv::manual::ManualHost& getManualHost() { return manualHost; }
    juce::TextButton& getManualButton() { return manualButton; }
    int getCursorIndex() const { return cursorIndex; }
    qarv::zoxt::ui::FseqPage& getFseqPage() { return fseqPage; }
    qarv::zoxt::ui::PerformPage& getPerformPage() { return performPage; }
    qarv::zoxt::ui::EffectsPage& getEffectsPage() { return effectsPage; }
    qarv::zoxt::ui::UtilityPage& getUtilityPage() { return utilityPage; }

    // Every 250 ms: repaints the status line when the load figures moved or a message ended.
    void timerCallback() override;

private:
    void refreshPage(int index);
    void repaintStatusLine();
    void flash(const juce::String& name, const juce::String& value);
    // Clears the front-panel cursor mark of every field of every page, including fields the
    // voice no longer reads.
    void clearCursorMarks();
    // The shown page's cursor stops.
    std::vector<qarv::zoxt::ui::NumField*> shownCursorFields() const;
    // The shown page's cursor stop at cursorIndex (clamped to the stops), or null when the page
    // has none.
    qarv::zoxt::ui::NumField* cursorField() const;

    MorvaneProcessor& processorRef;
    qarv::zoxt::ui::LookAndFeelZoxt lookAndFeel;
    Backdrop backdrop;
    qarv::zoxt::ui::RackView rack;
    // The pages, in index order as the tabs.
    qarv::zoxt::ui::PlayPage playPage;
    qarv::zoxt::ui::VoicePage voicePage;
    qarv::zoxt::ui::OperatorPage operatorPage;
    qarv::zoxt::ui::CommonPage commonPage;
    qarv::zoxt::ui::FseqPage fseqPage;
    qarv::zoxt::ui::PerformPage performPage;
    qarv::zoxt::ui::EffectsPage effectsPage;
    qarv::zoxt::ui::UtilityPage utilityPage;
    qarv::zoxt::ui::KeyboardStrip keyboard;
    std::array<juce::TextButton, numPages> tabs;
    std::array<qarv::zoxt::ui::Page*, numPages> pages{};
    juce::TooltipWindow tooltips{this, 600};
    // A wheel step or click must act when it comes, not when the mouse next moves.
    qarv::zoxt::ui::QueuedInputWake queuedInputWake;
    int currentPage = 0;
    int cursorIndex = 0;
    juce::String helpText;
    juce::String message;
    // How long a status message shows in the status line (the LCD flashes it for its own time).
    static constexpr juce::uint32 messageMs = 5000;
    juce::uint32 messageUntil = 0;
    float lastCpu = -1.0f;
    int lastVoices = -1;
    juce::TextButton manualButton{"Manual"};
    qarv::manual::ManualHost manualHost;
    int panelHeight = 148;
    int tabTop = 148;
    int pageTop = 188;
    int statusTop = 908;
    int keyboardTop = 932;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvaneEditor)
};
