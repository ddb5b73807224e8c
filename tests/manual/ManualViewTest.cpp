#include "EditorTestSupport.h"
#include "ManualHost.h"
#include "ManualLanguage.h"
#include "ManualView.h"
#include "MessagePump.h"
#include "MorvaneEditor.h"
#include "MorvaneProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace qarv::manual;

namespace
{
const Theme theme{juce::Colour(0xff15161a), juce::Colour(0xff1d1f24), juce::Colour(0xffe9e6df),
                  juce::Colour(0xff9a968e), juce::Colour(0xffa9c83c), juce::Colour(0x22ffffff)};

// A long document: a title, chapters with sections, and enough text between them to scroll.
juce::String longDocument(const juce::String& word)
{
    juce::String doc = "# " + word + " manual\n\nIntro.\n\n";
    for (int c = 1; c <= 6; ++c)
    {
        doc << "## " << word << " chapter " << c << "\n\n";
        for (int s = 1; s <= 2; ++s)
        {
            doc << "### Section " << c << "." << s << "\n\n";
            for (int p = 0; p < 4; ++p)
                doc << "A paragraph of filler text that runs over more than one line of the "
                       "column, so that the page grows tall enough to scroll a good way.\n\n";
        }
    }
    return doc;
}

std::unique_ptr<ManualView> makeView(const juce::String& systemLanguage, bool withSpanish = true)
{
    std::map<juce::String, juce::String> docs{{"en", longDocument("English")}};
    if (withSpanish)
        docs["es"] = longDocument("Spanish");
    auto view = std::make_unique<ManualView>(docs, [](const juce::String&) { return juce::Image(); },
                                             theme, systemLanguage);
    view->setSize(1000, 600);
    return view;
}

juce::MouseWheelDetails wheel(float dx, float dy)
{
    return editortest::wheelTurn(dy, false, dx);
}

// The contents entry drawn in the accent colour, read from a fresh picture of the view: the
// one whose row holds the most strongly green pixels, or -1 when no row holds any.
int highlightedEntryIn(ManualView& view)
{
    const auto picture = view.createComponentSnapshot(view.getLocalBounds());
    const auto& rects = view.getContentsRects();
    int best = -1, bestCount = 0;
    for (size_t k = 0; k < rects.size(); ++k)
    {
        int count = 0;
        const auto row = rects[k].getIntersection(picture.getBounds());
        for (int y = row.getY(); y < row.getBottom(); ++y)
            for (int x = row.getX(); x < row.getRight(); ++x)
            {
                const auto c = picture.getPixelAt(x, y);
                if (c.getGreen() > c.getRed() + 24 && c.getGreen() > c.getBlue() + 60)
                    ++count;
            }
        if (count > bestCount)
        {
            best = static_cast<int>(k);
            bestCount = count;
        }
    }
    return best;
}
} // namespace

TEST(ManualLanguageCode, ReadsTheLocaleWhenTheFrameworkGivesAName)
{
    struct Case
    {
        const char* framework;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* code;
    };
    const Case cases[] = {
        {"es", "", "", "", "es"},
        {"ES", "", "", "", "es"},
        {"spa", "", "", "", "spa"},
        {"es-ES", "", "", "", "es"},
        {"en", "", "", "es_ES.UTF-8", "en"},             // a code from the framework is kept
        {"European Spanish", "", "", "es_ES.UTF-8", "es"},
        {"Spanish", "", "", "es_AR.UTF-8", "es"},
        {"", "", "", "es_ES@euro", "es"},
        {"", "", "es_MX.UTF-8", "en_GB.UTF-8", "es"},    // LC_MESSAGES before LANG
        {"", "fr_FR.UTF-8", "es_MX.UTF-8", "es_ES", "fr"}, // LC_ALL before both
        {"", "C", "es_ES.UTF-8", "es_ES.UTF-8", ""},       // the first that is set decides
        {"", "", "", "C.UTF-8", ""},
        {"", "", "", "POSIX", ""},
        {"American English", "", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(languageCode(c.framework, c.lcAll, c.lcMessages, c.lang), juce::String(c.code))
            << c.framework << " | " << c.lcAll << " | " << c.lcMessages << " | " << c.lang;
}

TEST(ManualViewLanguage, OpensInSpanishOnlyForASpanishSystemWithASpanishText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"es", "es"}, {"ES", "es"}, {"es-AR", "es"}, {"fr", "en"}, {"", "en"}, {"en", "en"}};
    for (const auto& [system, shown] : cases)
        EXPECT_EQ(makeView(system)->getLanguage(), juce::String(shown)) << system;
    EXPECT_EQ(makeView("es", false)->getLanguage(), "en");
}

TEST(ManualViewLanguage, LanguageButtonsSwitchTextContentsAndScroll)
{
    auto view = makeView("en");
    EXPECT_TRUE(view->getEnButton().getToggleState());
    EXPECT_FALSE(view->getEsButton().getToggleState());
    ASSERT_FALSE(view->getContents().empty());
    EXPECT_EQ(view->getContents()[0].title, "English manual");
    view->scrollTo(800);
    ASSERT_GT(view->getViewport().getViewPositionY(), 0);

    view->getEsButton().triggerClick();
    morvane_test::pumpPendingMessages();
    EXPECT_EQ(view->getLanguage(), "es");
    EXPECT_TRUE(view->getEsButton().getToggleState());
    EXPECT_FALSE(view->getEnButton().getToggleState());
    EXPECT_EQ(view->getViewport().getViewPositionY(), 0);
    EXPECT_EQ(view->getContents()[0].title, "Spanish manual");
    // Title and chapters are listed, sections are not.
    EXPECT_EQ(view->getContents().size(), 7u);
    EXPECT_TRUE(view->getContents()[0].topLevel);
    EXPECT_FALSE(view->getContents()[1].topLevel);

    // A language without a text shows English.
    view->setLanguage("fr");
    EXPECT_EQ(view->getLanguage(), "en");
}

TEST(ManualViewGeometry, ButtonsContentsColumnAndViewport)
{
    auto view = makeView("en");
    EXPECT_EQ(view->getCloseButton().getBounds(), juce::Rectangle<int>(954, 12, 34, 30));
    EXPECT_EQ(view->getEsButton().getBounds(), juce::Rectangle<int>(902, 12, 46, 30));
    EXPECT_EQ(view->getEnButton().getBounds(), juce::Rectangle<int>(852, 12, 46, 30));
    EXPECT_EQ(view->getViewport().getBounds(), juce::Rectangle<int>(230, 0, 770, 600));
    // The page fills the viewport less its scroll bar and is taller than it.
    EXPECT_EQ(view->getPage().getWidth(), view->getViewport().getMaximumVisibleWidth());
    EXPECT_GT(view->getPage().getHeight(), 600);
    EXPECT_TRUE(view->getViewport().getVerticalScrollBar().isVisible());
    EXPECT_FALSE(view->getViewport().getHorizontalScrollBar().isVisible());
    EXPECT_EQ(view->getCloseButton().getButtonText(), juce::String::fromUTF8("\xc3\x97"));

    // Contents rows: 36 apart after the title, 28 after a chapter, from y 62.
    const auto& rects = view->getContentsRects();
    ASSERT_GE(rects.size(), 3u);
    EXPECT_EQ(rects[0], juce::Rectangle<int>(0, 62, 230, 28));
    EXPECT_EQ(rects[1].getY(), 62 + 36);
    EXPECT_EQ(rects[2].getY(), 62 + 36 + 28);

    // The column scrolls its entries only when they do not fit.
    EXPECT_EQ(view->getContentsViewport().getBounds(), juce::Rectangle<int>(0, 0, 230, 600));
    EXPECT_FALSE(view->getContentsViewport().getVerticalScrollBar().isVisible());

    // Seven entries take 284 px.
    view->setSize(200, 250);
    EXPECT_EQ(view->getViewport().getBounds(), juce::Rectangle<int>(200, 0, 0, 250));
    EXPECT_EQ(view->getContentsViewport().getBounds(), juce::Rectangle<int>(0, 0, 200, 250));
    EXPECT_TRUE(view->getContentsViewport().getVerticalScrollBar().isVisible());
}

TEST(ManualViewNavigation, ContentsClicksPutTheHeadingNearTheTop)
{
    auto view = makeView("en");
    const auto& contents = view->getContents();
    const auto& page = view->getPage();
    for (size_t k : {size_t(0), size_t(3), contents.size() - 1})
    {
        const auto rect = view->getContentsRects()[k];
        view->mouseDown(editortest::mouseAt(*view, rect.getCentre().toFloat()));
        const int top = static_cast<int>(page.blockY[contents[k].blockIndex]);
        const int maxY = page.getHeight() - view->getViewport().getViewHeight();
        EXPECT_EQ(view->getViewport().getViewPositionY(), juce::jlimit(0, maxY, top - 24)) << k;
        // The clicked chapter is the highlighted one (the last is highlighted only when it
        // can be scrolled to the top).
        if (top - 24 <= maxY)
        {
            EXPECT_EQ(view->currentEntry(), k) << k;
        }
    }
    // A click beside the entries does nothing.
    view->scrollTo(300);
    view->mouseDown(editortest::mouseAt(*view, {100.0f, 580.0f}));
    EXPECT_EQ(view->getViewport().getViewPositionY(), 300);

    // The highlight is the last heading whose top is at most 40 px below the view's top.
    view->scrollTo(500);
    size_t expected = 0;
    for (size_t k = 0; k < contents.size(); ++k)
        if (static_cast<int>(page.blockY[contents[k].blockIndex]) <= 540)
            expected = k;
    EXPECT_EQ(view->currentEntry(), expected);
}

TEST(ManualViewNavigation, PageKeysScrollWithOverlapAndModifiedKeysPass)
{
    auto view = makeView("en");
    ASSERT_EQ(view->getViewport().getHeight(), 600);
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey)));
    EXPECT_EQ(view->getViewport().getViewPositionY(), 540);
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_EQ(view->getViewport().getViewPositionY(), 1080);
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey)));
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey)));
    EXPECT_EQ(view->getViewport().getViewPositionY(), 0);
    // The first page stops at the top, the last at the end.
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey)));
    EXPECT_EQ(view->getViewport().getViewPositionY(), 0);
    for (int i = 0; i < 100; ++i)
        view->keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey));
    EXPECT_EQ(view->getViewport().getViewPositionY(),
              view->getPage().getHeight() - view->getViewport().getViewHeight());

    int closes = 0;
    view->onClose = [&] { ++closes; };
    const juce::KeyPress unhandled[] = {
        juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0),
        juce::KeyPress(juce::KeyPress::pageDownKey, juce::ModifierKeys::ctrlModifier, 0),
        juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0),
        juce::KeyPress('a'),
    };
    for (const auto& key : unhandled)
        EXPECT_FALSE(view->keyPressed(key)) << key.getTextDescription();
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(closes, 1);
    // The close button fires the same callback; without one set nothing happens.
    view->getCloseButton().triggerClick();
    morvane_test::pumpPendingMessages();
    EXPECT_EQ(closes, 2);
    view->onClose = nullptr;
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
}

TEST(ManualViewNavigation, WheelScrollsThePageAndIgnoresWhatItCannotUse)
{
    // Wheel events over the page bubble up through the viewport to the view; whatever the
    // viewport cannot use must end there, not bounce back and forth until the stack runs out.
    juce::Component parent;
    parent.setSize(1000, 600);
    auto view = makeView("en");
    parent.addAndMakeVisible(*view);
    auto& page = view->getPage();
    const auto overPage = [&](juce::ModifierKeys mods) {
        return editortest::mouseAt(page, {100.0f, 100.0f}, {100.0f, 100.0f}, 0, mods);
    };

    const juce::ModifierKeys none;
    const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys alt(juce::ModifierKeys::altModifier);
    const juce::ModifierKeys command(juce::ModifierKeys::commandModifier);
    page.mouseWheelMove(overPage(ctrl), wheel(0.0f, -0.5f));
    page.mouseWheelMove(overPage(alt), wheel(0.0f, -0.5f));
    page.mouseWheelMove(overPage(command), wheel(0.0f, -0.5f));
    page.mouseWheelMove(overPage(none), wheel(0.5f, 0.0f));
    EXPECT_EQ(view->getViewport().getViewPositionY(), 0);
    view->mouseWheelMove(editortest::mouseAt(*view, {50.0f, 50.0f}, {50.0f, 50.0f}, 0, ctrl),
                         wheel(0.0f, -0.5f));

    // A plain wheel over the page or over the contents column scrolls.
    page.mouseWheelMove(overPage(none), wheel(0.0f, -0.5f));
    const int afterPage = view->getViewport().getViewPositionY();
    EXPECT_GT(afterPage, 0);
    view->mouseWheelMove(editortest::mouseAt(*view, {50.0f, 50.0f}, {50.0f, 50.0f}, 0, none),
                         wheel(0.0f, -0.5f));
    EXPECT_GT(view->getViewport().getViewPositionY(), afterPage);

    // A document too short to scroll: nothing to do, and nothing bounces.
    view->setLanguage("en");
    std::map<juce::String, juce::String> shortDoc{{"en", "# Short\n\nOne line."}};
    ManualView small(shortDoc, [](const juce::String&) { return juce::Image(); }, theme, "en");
    small.setSize(1000, 600);
    parent.addAndMakeVisible(small);
    ASSERT_FALSE(small.getViewport().getVerticalScrollBar().isVisible());
    small.getPage().mouseWheelMove(
        editortest::mouseAt(small.getPage(), {100.0f, 50.0f}, {100.0f, 50.0f}, 0, none),
        wheel(0.0f, -0.5f));
    EXPECT_EQ(small.getViewport().getViewPositionY(), 0);
}

TEST(ManualViewNavigation, PageKeysKeepTheirOverlapAfterAClickInTheText)
{
    // A click in the text must leave the keys with the view, or the page keys of the viewport
    // take over: whole pages without the overlap, and the contents highlight left behind.
    auto view = makeView("en");
    view->addToDesktop(0);
    view->setVisible(true);
    view->grabKeyboardFocus();
    // The display gives the window the focus when it gets to it.
    if (!morvane_test::pumpMessagesUntil([&] {
            if (!view->hasKeyboardFocus(true))
                view->grabKeyboardFocus();
            return view->hasKeyboardFocus(true);
        }))
        FAIL() << "this display gives the view no keyboard focus, so no key reaches it";
    auto* peer = view->getPeer();
    ASSERT_NE(peer, nullptr);

    int closes = 0;
    view->onClose = [&] { ++closes; };
    const auto click = [peer](juce::Point<float> at) {
        for (const auto mods : {juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                juce::ModifierKeys()})
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
    };
    const int page = view->getViewport().getHeight() - 60;
    const std::pair<const char*, juce::Point<float>> places[] = {
        {"text", {600.0f, 300.0f}},
        {"contents", {100.0f, 580.0f}},
        {"scroll bar", {995.0f, 300.0f}}};
    for (const auto& [place, at] : places)
    {
        view->scrollTo(0);
        click(at);
        view->scrollTo(0);
        EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress(juce::KeyPress::pageDownKey))) << place;
        EXPECT_EQ(view->getViewport().getViewPositionY(), page) << place;
        EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress(juce::KeyPress::spaceKey))) << place;
        EXPECT_EQ(view->getViewport().getViewPositionY(), 2 * page) << place;
        EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress(juce::KeyPress::pageUpKey))) << place;
        EXPECT_EQ(view->getViewport().getViewPositionY(), page) << place;
    }
    EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(closes, 1);
    view->removeFromDesktop();
}

TEST(ManualViewNavigation, HighlightFollowsTheWheelAndTheScrollBar)
{
    juce::Component parent;
    parent.setSize(1000, 600);
    auto view = makeView("en");
    parent.addAndMakeVisible(*view);
    auto& viewport = view->getViewport();
    const auto column = juce::Rectangle<int>(0, 0, ManualView::contentsWidth, 600);
    // Owned by the view; what installing it repaints does not count.
    auto* recorder = new editortest::RepaintRecorder;
    view->setCachedComponentImage(recorder);
    recorder->clear();
    ASSERT_EQ(view->currentEntry(), 0u);

    // The wheel over the text, until another chapter is the current one.
    auto& page = view->getPage();
    const auto overPage = editortest::mouseAt(page, {100.0f, 100.0f}, {100.0f, 100.0f}, 0, {});
    for (int turn = 0; turn < 40 && view->currentEntry() == 0; ++turn)
        page.mouseWheelMove(overPage, wheel(0.0f, -0.5f));
    ASSERT_NE(view->currentEntry(), 0u);
    EXPECT_TRUE(recorder->touched(column)) << "the contents column is repainted";
    view->setCachedComponentImage(nullptr);
    EXPECT_EQ(highlightedEntryIn(*view), static_cast<int>(view->currentEntry()));

    // The scroll bar, to the top of the last chapter.
    recorder = new editortest::RepaintRecorder;
    view->setCachedComponentImage(recorder);
    recorder->clear();
    const auto last = view->getContents().size() - 1;
    const int target = static_cast<int>(page.blockY[view->getContents()[last].blockIndex]);
    viewport.getVerticalScrollBar().setCurrentRangeStart(target);
    ASSERT_TRUE(morvane_test::pumpMessagesUntil(
        [&] { return viewport.getViewPositionY() != 0 && view->currentEntry() == last; }));
    EXPECT_TRUE(recorder->touched(column)) << "the contents column is repainted";
    view->setCachedComponentImage(nullptr);
    EXPECT_EQ(highlightedEntryIn(*view), static_cast<int>(last));
}

TEST(ManualInEditorAtItsSmallest, ContentsColumnReachesTheLastChapter)
{
    // At the editor's smallest size the contents of the real manual are taller than the view:
    // the column scrolls, so the last chapters can still be chosen from it.
    MorvaneProcessor processor;
    MorvaneEditor editor(processor);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    editor.setSize(constrainer->getMinimumWidth(), constrainer->getMinimumHeight());
    editor.toggleManual();
    auto* view = editor.getManualHost().getView();
    ASSERT_NE(view, nullptr);
    const int h = view->getHeight();
    const auto& contents = view->getContents();
    ASSERT_EQ(contents.size(), 22u);
    ASSERT_GT(view->getContentsRects().back().getBottom(), h) << "the entries do not fit";

    const auto last = contents.size() - 1;
    const auto& page = view->getPage();
    const int top = static_cast<int>(page.blockY[contents[last].blockIndex]);
    ASSERT_LE(top - 24, page.getHeight() - view->getViewport().getViewHeight())
        << "the last chapter can be scrolled to the top";

    // Wheel over the column as far as it goes, then look for the entry from the bottom up.
    const juce::Point<float> middle(100.0f, static_cast<float>(h) / 2.0f);
    const auto overColumn = editortest::mouseAt(*view, middle, middle, 0, {});
    for (int turn = 0; turn < 50; ++turn)
        view->mouseWheelMove(overColumn, wheel(0.0f, -0.5f));
    EXPECT_EQ(view->getViewport().getViewPositionY(), 0)
        << "the wheel moved the column, not the text";
    bool reached = false;
    for (int y = h - 1; y >= 0 && !reached; y -= 4)
    {
        view->mouseDown(editortest::mouseAt(*view, {100.0f, static_cast<float>(y)}));
        reached = view->currentEntry() == last;
    }
    EXPECT_TRUE(reached);
    editor.toggleManual();
}
