/*
 * Builds and runs the editor window. The constructor puts the rack, tabs, pages, keyboard and
 * Manual button on the fixed-size backdrop and locks the window to the canvas aspect. It also
 * hooks the rack, the voice page, the help bus and the processor callbacks to editor methods, and
 * the destructor unhooks the processor and help callbacks again. resized scales the backdrop to
 * the window width, and setPage shows one page, toggles its tab and lights the matching panel
 * lamp. The status line shows a timed message in place of the help text, with the voice count and
 * CPU load on the right, and a 250 ms timer repaints it only when those figures change or the
 * message runs out.
 */
#include "MorvaneEditor.h"
#include "DisplayClock.h"
#include "HelpBus.h"
#include "MorvaneProcessor.h"
#include "Palette.h"
#include "Skin.h"

#include <cmath>

using namespace qarv::zoxt::ui;

namespace
{
constexpr int statusHeight = 24;
constexpr int timerMs = 250;
// One label per page, in the same order as pages and the indices setPage takes.
const char* const tabTexts[MorvaneEditor::numPages] = {"Play",   "Voice",   "Operator", "Common",
                                                       "Fseq",   "Perform", "Effects",  "Utility"};
} // namespace

void MorvaneEditor::Backdrop::paint(juce::Graphics& g)
{
    if (painter)
        painter(g);
}

MorvaneEditor::MorvaneEditor(MorvaneProcessor& p)
    : juce::AudioProcessorEditor(p), processorRef(p), rack(p), playPage(p), voicePage(p),
      operatorPage(p), commonPage(p), fseqPage(p), performPage(p), effectsPage(p),
      utilityPage(p), keyboard(p, 36, 5)
{
    setLookAndFeel(&lookAndFeel);

    backdrop.painter = [this](juce::Graphics& g) { paintBackdrop(g); };
    // Marked opaque because paintBackdrop fills its whole area, so nothing behind it needs
    // painting.
    backdrop.setOpaque(true);
    addAndMakeVisible(backdrop);
    backdrop.setSize(canvasWidth, canvasHeight);

    // The panel keeps the picture's proportions across the canvas width.
    const auto& s = skin();
    // Example: a 3200 x 296 skin gives 1600 / 3200 * 296 = 148, the height the tabs then sit
    // under.
    panelHeight = static_cast<int>(std::lround(static_cast<float>(canvasWidth) /
                                               static_cast<float>(juce::jmax(s.width, 1)) *
                                               static_cast<float>(s.height)));
    tabTop = panelHeight;
    // The tab band is 40 canvas units tall and the pages fill the space down to the status line.
    // The 24-unit status line ends at 932, where the keyboard begins and runs to the bottom of the
    // canvas.
    pageTop = panelHeight + 40;
    statusTop = 908;
    keyboardTop = 932;

    // These are children of the backdrop, so the single transform set in resized scales all of
    // them together.
    backdrop.addAndMakeVisible(rack);
    rack.setBounds(0, 0, canvasWidth, panelHeight);

    pages = {&playPage, &voicePage,   &operatorPage, &commonPage,
             &fseqPage, &performPage, &effectsPage,  &utilityPage};
    for (int i = 0; i < numPages; ++i)
    {
        auto& tab = tabs[static_cast<size_t>(i)];
        tab.setButtonText(tabTexts[i]);
        // i is captured by value so that each tab opens its own page.
        tab.onClick = [this, i] { setPage(i); };
        backdrop.addAndMakeVisible(tab);
        auto& page = *pages[static_cast<size_t>(i)];
        // Added hidden; setPage makes exactly one page visible.
        backdrop.addChildComponent(page);
        page.setBounds(0, pageTop, canvasWidth, statusTop - pageTop);
    }

    backdrop.addAndMakeVisible(keyboard);
    backdrop.addAndMakeVisible(manualButton);
    manualButton.onClick = [this] { toggleManual(); };
    // The overlay covers the button while it is open, so the button shows what "×" and Escape
    // did when it is seen again.
    manualHost.onOpenChanged = [this](bool open) {
        manualButton.setToggleState(open, juce::dontSendNotification);
    };
    keyboard.setBounds(0, keyboardTop, canvasWidth, canvasHeight - keyboardTop);

    // The rack reports button presses and data-knob turns back here, and asks the editor for its
    // LCD lines each time it paints them.
    rack.onButton = [this](const juce::String& id) { handlePanelButton(id); };
    rack.onDataKnob = [this](int knob, int delta) { handleDataKnob(knob, delta); };
    rack.lcdLine1 = [this] { return lcdLine1Text(); };
    rack.lcdLine2 = [this] { return lcdLine2Text(); };

    // Opening an operator from the voice page selects it and rebuilds the operator page for the
    // voiced or unvoiced view. It then switches to page 2, the Operator tab.
    voicePage.onOpenOperator = [this](int op, bool unvoiced) {
        operatorPage.selectOperator(op);
        operatorPage.setUnvoiced(unvoiced);
        operatorPage.rebuild();
        setPage(2);
    };

    // The editor is the help listener. The destructor clears it so that controls never call into a
    // destroyed editor.
    helpBus().help = [this](const juce::String& text) {
        helpText = text;
        repaintStatusLine();
    };

    processorRef.onStateChanged = [this] { refreshAllPages(); };
    // A voice change refreshes only the visible page; hidden pages are refreshed when setPage
    // shows them.
    processorRef.onVoiceChanged = [this] {
        for (int i = 0; i < numPages; ++i)
            if (pages[static_cast<size_t>(i)]->isVisible())
                refreshPage(i);
        rack.repaint();
    };
    processorRef.onFseqChanged = [this] {
        refreshPage(0);
        refreshPage(4);
    };
    processorRef.onStatus = [this] { showStatus(); };

    // setPage refreshes only the page it shows, so this loop brings every page up to date once
    // when the window opens.
    setPage(0);
    for (int i = 0; i < numPages; ++i)
        refreshPage(i);
    rack.repaint();

    setResizable(true, true);
    // Both limits have the canvas ratio of 1600 / 990, about 1.616 (800 x 495 and 2240 x 1386), so
    // they agree with the fixed aspect set next.
    setResizeLimits(800, 495, 2240, 1386);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio(static_cast<double>(canvasWidth) / canvasHeight);
    // 1280 x 792 is the canvas at 0.8 scale.
    setSize(1280, 792);

    startTimer(timerMs);

    // In screenshot mode the setup is applied after 700 ms and the picture is taken at 3200 ms.
    // The SafePointer turns either step into nothing if the editor has been closed first.
    const auto setup = readSnapshotSetup();
    if (setup.path.isNotEmpty())
    {
        juce::Component::SafePointer<MorvaneEditor> safe(this);
        juce::Timer::callAfterDelay(700, [safe, setup] {
            if (safe != nullptr)
                safe->applySnapshotSetup(setup);
        });
        juce::Timer::callAfterDelay(3200, [safe, setup] {
            if (safe != nullptr)
                safe->writeSnapshot(juce::File(setup.path));
        });
    }
}

MorvaneEditor::~MorvaneEditor()
{
    // Unhooks every callback the constructor gave the processor and the help bus, since each of
    // them captures this.
    processorRef.onStateChanged = nullptr;
    processorRef.onVoiceChanged = nullptr;
    processorRef.onFseqChanged = nullptr;
    processorRef.onStatus = nullptr;
    helpBus().help = nullptr;
    // The look and feel is a member destroyed along with the editor, so the editor stops using it
    // first.
    setLookAndFeel(nullptr);
}

void MorvaneEditor::refreshPage(int index)
{
    // The index is clamped, so an out-of-range index refreshes the nearest end page.
    pages[static_cast<size_t>(juce::jlimit(0, numPages - 1, index))]->refresh();
}

void MorvaneEditor::refreshAllPages()
{
    for (int i = 0; i < numPages; ++i)
        refreshPage(i);
    rack.repaint();
}

void MorvaneEditor::setPage(int index)
{
    // Clamped, so for example a requested page of 99 shows the Utility page.
    currentPage = juce::jlimit(0, numPages - 1, index);
    for (int i = 0; i < numPages; ++i)
    {
        pages[static_cast<size_t>(i)]->setVisible(i == currentPage);
        tabs[static_cast<size_t>(i)].setToggleState(i == currentPage, juce::dontSendNotification);
    }
    refreshPage(currentPage);
    // The cursor restarts at the first stop of the new page, and every page's cursor marks are
    // cleared so no stale mark remains on the old page.
    cursorIndex = 0;
    clearCursorMarks();

    // The panel lamp for each page; Voice, Operator and Common share the voice lamp.
    static const char* const lampOfPage[numPages] = {"play",   "voice",   "voice",  "voice",
                                                     "search", "perform", "effect", "util"};
    rack.litButton = lampOfPage[currentPage];
    rack.repaint();
}

void MorvaneEditor::paint(juce::Graphics& g)
{
    // Only visible where the scaled canvas does not reach.
    g.fillAll(palette::background);
}

void MorvaneEditor::paintBackdrop(juce::Graphics& g)
{
    g.fillAll(palette::background);
    g.setColour(palette::background);
    // Fills the tab band, then draws a one-unit rule just above the top of the pages.
    g.fillRect(0, tabTop, canvasWidth, pageTop - tabTop);
    g.setColour(palette::rule);
    g.fillRect(0, pageTop - 1, canvasWidth, 1);

    g.setFont(juce::Font(12.5f, juce::Font::plain));
    // While a message is current it replaces the help text in the same box.
    if (isMessageShown())
    {
        g.setColour(palette::accent);
        g.drawText(message, 16, statusTop, 1308, statusHeight, juce::Justification::centredLeft,
                   true);
    }
    else
    {
        g.setColour(palette::label);
        g.drawText(helpText, 16, statusTop, 1308, statusHeight, juce::Justification::centredLeft,
                   true);
    }

    const auto& display = processorRef.display;
    g.setColour(palette::dimText);
    // Right-aligned in a box ending 16 units from the canvas edge. For example, 12 voices at a
    // load of 0.375 reads "12 voices   CPU 37.5 %".
    g.drawText(juce::String(display.activeVoices.load()) + " voices   CPU " +
                   juce::String(display.cpuLoad.load() * 100.0f, 1) + " %",
               16, statusTop, 1568, statusHeight, juce::Justification::centredRight, true);
}

bool MorvaneEditor::isMessageShown() const
{
    // A messageUntil of 0 means no message. Otherwise the message shows until the display clock
    // reaches that time.
    return messageUntil != 0 && !displayClock::hasReached(messageUntil);
}

void MorvaneEditor::resized()
{
    // A single factor is taken from the width alone, and the constrainer's fixed aspect keeps the
    // height matching. For example, a 1280-wide window scales by 0.8.
    backdrop.setTransform(juce::AffineTransform::scale(static_cast<float>(getWidth()) /
                                                       static_cast<float>(canvasWidth)));
    for (int i = 0; i < numPages; ++i)
        tabs[static_cast<size_t>(i)].setBounds(16 + 108 * i, tabTop + 6, 104, 28);
    manualButton.setBounds(1480, tabTop + 6, 104, 28);
    // The manual view gets the editor's unscaled bounds, so it covers the whole window rather than
    // just the canvas.
    if (auto* view = manualHost.getView())
        view->setBounds(getLocalBounds());
}

void MorvaneEditor::toggleManual()
{
    if (manualHost.isOpen())
        manualHost.close();
    else
        manualHost.open(*this, manualTheme());
}

qarv::manual::Theme MorvaneEditor::manualTheme()
{
    // background, panel, text, textDim, accent, rule
    return {juce::Colour(0xff15161a), juce::Colour(0xff1d1f24), juce::Colour(0xffe9e6df),
            juce::Colour(0xff9a968e), juce::Colour(0xffa9c83c), juce::Colour(0x22ffffff)};
}

void MorvaneEditor::repaintStatusLine()
{
    // Repaints only the status strip of the backdrop, measured in canvas units.
    backdrop.repaint(0, statusTop, canvasWidth, statusHeight);
}

void MorvaneEditor::timerCallback()
{
    const float cpu = processorRef.display.cpuLoad.load();
    const int voices = processorRef.display.activeVoices.load();
    const bool expired = messageUntil != 0 && displayClock::hasReached(messageUntil);
    // A CPU move of 0.002 or less (0.2 points on the shown percentage) with an unchanged voice
    // count causes no repaint, unless a message has just run out.
    if (std::abs(cpu - lastCpu) <= 0.002f && voices == lastVoices && !expired)
        return;
    lastCpu = cpu;
    lastVoices = voices;
    // Zeroed so that an expiry repaints once, not on every later tick.
    if (expired)
        messageUntil = 0;
    repaintStatusLine();
}
