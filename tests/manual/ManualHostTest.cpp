/*
 * Checks that ManualHost opens one view over the whole parent, reports each open and close through
 * onOpenChanged, and closes only later from the message loop, so a view is never destroyed inside
 * its own key handler. A pending close that runs after the host is gone must do nothing. The
 * editor tests check that the Manual button and the close button keep the button's toggle state in
 * step, and that the overlay follows the editor's size and appears in snapshots.
 */
#include "ManualHost.h"
#include "MessagePump.h"
#include "MorvaneEditor.h"
#include "MorvaneProcessor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qarv::manual;

namespace
{
struct HostFixture : ::testing::Test
{
    juce::Component parent;
    std::vector<bool> reports;
    // Held through a unique_ptr so a test can destroy the host while a close is still pending.
    std::unique_ptr<ManualHost> host = std::make_unique<ManualHost>();

    void SetUp() override
    {
        parent.setSize(900, 500);
        // Wired before any open, so reports records every change, in order.
        host->onOpenChanged = [this](bool open) { reports.push_back(open); };
    }
};
} // namespace

TEST_F(HostFixture, OpensOnceOverTheWholeParent)
{
    host->open(parent, MorvaneEditor::manualTheme());
    auto* view = host->getView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getParentComponent(), &parent);
    EXPECT_EQ(view->getBounds(), parent.getLocalBounds());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(reports, std::vector<bool>{true});

    // A second open keeps the same view, sends no report and adds no second child.
    host->open(parent, MorvaneEditor::manualTheme());
    EXPECT_EQ(host->getView(), view);
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_EQ(parent.getNumChildComponents(), 1);
}

TEST_F(HostFixture, CloseRequestsAreCarriedOutLater)
{
    host->open(parent, MorvaneEditor::manualTheme());
    auto* view = host->getView();
    // The click only requests the close; the loop is pumped until the host reports it closed.
    view->getCloseButton().triggerClick();
    morvane_test::pumpMessagesUntil([&] { return !host->isOpen(); });
    EXPECT_FALSE(host->isOpen());
    EXPECT_EQ(parent.getNumChildComponents(), 0);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));

    // Escape twice before the deferred close runs: the view stays until then, and the second
    // close finds nothing left to destroy.
    host->open(parent, MorvaneEditor::manualTheme());
    view = host->getView();
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    // Both presses are handled even though the first close has not yet run.
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(host->getView(), view) << "never destroyed inside its own key handler";
    morvane_test::pumpPendingMessages();
    EXPECT_FALSE(host->isOpen());
    // The second deferred close still reports false, though there is no view left to remove.
    EXPECT_EQ(reports, (std::vector<bool>{true, false, true, false, false}));
}

TEST_F(HostFixture, DeferredCloseAfterTheHostIsGoneDoesNothing)
{
    host->open(parent, MorvaneEditor::manualTheme());
    host->getView()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    // Destroying the host removes its view from the parent at once; the pending close then adds no
    // report.
    host.reset();
    EXPECT_EQ(parent.getNumChildComponents(), 0);
    morvane_test::pumpPendingMessages();
    EXPECT_EQ(reports, std::vector<bool>{true});
}

TEST(ManualInEditor, ManualButtonOpensAndClosesTheOverlay)
{
    MorvaneProcessor processor;
    MorvaneEditor editor(processor);
    auto& button = editor.getManualButton();
    EXPECT_FALSE(button.getToggleState());

    button.triggerClick();
    morvane_test::pumpMessagesUntil([&] { return editor.getManualHost().isOpen(); });
    auto* view = editor.getManualHost().getView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getParentComponent(), &editor) << "over the editor, not inside the canvas";
    EXPECT_EQ(view->getBounds(), editor.getLocalBounds());
    EXPECT_TRUE(button.getToggleState());

    // The overlay tracks the editor's bounds when the editor is resized.
    editor.setSize(1600, 990);
    EXPECT_EQ(view->getBounds(), juce::Rectangle<int>(0, 0, 1600, 990));

    // Closing with "×" (the button itself is covered) leaves the button showing it closed.
    view->getCloseButton().triggerClick();
    morvane_test::pumpMessagesUntil([&] { return !editor.getManualHost().isOpen(); });
    EXPECT_FALSE(editor.getManualHost().isOpen());
    EXPECT_FALSE(button.getToggleState());

    // The Manual button opens it again and closes it at once.
    editor.toggleManual();
    EXPECT_TRUE(button.getToggleState());
    // Closing through toggleManual takes effect without pumping messages.
    editor.toggleManual();
    EXPECT_FALSE(editor.getManualHost().isOpen());
    EXPECT_FALSE(button.getToggleState());

    // Closed with Escape and the editor destroyed before the close runs: nothing is left.
    editor.toggleManual();
    // The editor goes out of scope with this close still pending.
    editor.getManualHost().getView()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
}

TEST(ManualInEditor, ScreenshotModeShowsTheManualOverTheWholeEditor)
{
    MorvaneProcessor processor;
    MorvaneEditor editor(processor);
    MorvaneEditor::SnapshotSetup setup;
    setup.path = "unused";
    setup.manual = true;
    editor.applySnapshotSetup(setup);
    ASSERT_TRUE(editor.getManualHost().isOpen());
    const auto picture = editor.snapshotImage();
    // The snapshot is 3200 by 1980 pixels with the manual open.
    EXPECT_EQ(picture.getWidth(), 3200);
    EXPECT_EQ(picture.getHeight(), 1980);
    // The top left is the manual's contents column, not the front panel.
    EXPECT_EQ(picture.getPixelAt(20, 20).getARGB(), MorvaneEditor::manualTheme().panel.getARGB());
}
