/*
 * Tests the effects page against a reset processor: its diagram above four cards, which diagram
 * node dims for each effect type, and that a type change repaints the diagram. A type change can
 * come from the page's own type box or from the processor. Each test builds the page at 1600 x 720
 * and makes it visible, because a component repaints only while visible. Type values are set and
 * read as plain values through the morvane_test helpers. Pending messages are pumped before
 * repaint areas or values are checked, so updates delivered through the message loop have arrived.
 */
#include "EditorTestSupport.h"
#include "EffectsPage.h"
#include "MessagePump.h"
#include "MorvaneProcessor.h"
#include "ParamBox.h"
#include "ParamKnob.h"
#include "ProcessorTestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

using namespace qarv::zoxt::ui;
using Rect = juce::Rectangle<int>;

namespace
{
class EffectsPageTest : public ::testing::Test
{
protected:
    EffectsPageTest()
    {
        viewtest::resetProcessor(processor);
        // The layout test derives all of its numbers from this 1600 x 720 size.
        page.setBounds(0, 0, 1600, 720);
        page.setVisible(true);
    }

    MorvaneProcessor processor;
    // Declared after processor, and members initialise in declaration order, so the page is built
    // from a processor that already exists.
    EffectsPage page{processor};
};

} // namespace

TEST_F(EffectsPageTest, LaysOutDiagramAndFourCards)
{
    // The diagram keeps a 12 px margin on each side: 1600 - 2 * 12 = 1576 wide, 200 high.
    EXPECT_EQ(page.getDiagram(), Rect(12, 12, 1576, 200));
    const auto& blocks = page.getBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    const char* const titles[] = {"Insertion", "Variation", "Reverb", "EQ and output"};
    const size_t knobCounts[] = {2, 4, 2, 3};
    for (size_t b = 0; b < 4; ++b)
    {
        const auto& block = blocks[b];
        EXPECT_EQ(block.title, titles[b]);
        // Cards are 385 px wide and 12 px apart, so they step by 397. For example, card 2 starts
        // at 12 + 794 = 806, and the four cards span 4 * 385 + 3 * 12 = 1576. They start at y 224
        // = 12 + 200 + 12 and run 720 - 224 - 12 = 484 px down.
        const int x = 12 + 397 * static_cast<int>(b);
        EXPECT_EQ(block.area, Rect(x, 224, 385, 484)) << b;
        ASSERT_EQ(block.knobs.size(), knobCounts[b]);
        // Only the insertion, variation and reverb cards have a type box; the EQ card's knobs
        // start where the box would be.
        const bool typed = b < 3;
        EXPECT_EQ(block.typeBox != nullptr, typed);
        if (typed)
        {
            // The box is inset 10 px inside the card and sits 34 px below the card top, so it is
            // 385 - 20 = 365 wide.
            EXPECT_EQ(block.typeBox->getBounds(), Rect(x + 10, 258, 365, 40)) << b;
        }
        const int top = typed ? 310 : 258;
        for (size_t k = 0; k < block.knobs.size(); ++k)
        {
            EXPECT_NE(block.knobs[k]->getParameter(), nullptr) << b << " " << k;
            const int i = static_cast<int>(k);
            // Knobs fill two columns, 177 px wide with a pitch of 187, and rows step by 110. For
            // example, EQ knob 2 sits at x 12 + 1191 + 10 = 1213 and y 258 + 110 = 368.
            EXPECT_EQ(block.knobs[k]->getBounds(),
                      Rect(x + 10 + (i % 2) * 187, top + (i / 2) * 110, 177, 100))
                << b << " " << k;
        }
    }
    // The right-hand nodes follow the diagram's width.
    EXPECT_EQ(page.nodeCentre(EffectsPage::eq), juce::Point<int>(12 + 1576 - 270, 112));
    EXPECT_EQ(page.nodeCentre(EffectsPage::out), juce::Point<int>(12 + 1576 - 90, 112));
    // This node sits at a fixed spot, unlike the two right-hand nodes above it.
    EXPECT_EQ(page.nodeCentre(EffectsPage::variation), juce::Point<int>(482, 72));
}

TEST_F(EffectsPageTest, EachTypeDimsOnlyItsOwnNodeAndOnlyWhenOff)
{
    struct Case
    {
        const char* id;
        EffectsPage::Node node;
    };
    const Case cases[] = {{"ins_type", EffectsPage::insertion},
                          {"var_type", EffectsPage::variation},
                          {"rev_type", EffectsPage::reverb}};
    for (const auto& c : cases)
    {
        auto* parameter = processor.parameters.getParameter(c.id);
        ASSERT_NE(parameter, nullptr);
        // The highest type index, so the check covers the top of the range as well as the first
        // types.
        const int last = parameter->getNumSteps() - 1;
        for (int type : {0, 1, 2, last})
        {
            // All three types start at 3, a non-zero type, so no node is dimmed before the type
            // under test is written.
            for (const auto& other : cases)
                morvane_test::setPlain(processor, other.id, 3.0f);
            morvane_test::setPlain(processor, c.id, static_cast<float>(type));
            for (int n = 0; n < EffectsPage::numNodes; ++n)
            {
                const auto node = static_cast<EffectsPage::Node>(n);
                // The EQ and output nodes are expected never to dim, and each typed node dims only
                // at its own type 0.
                EXPECT_EQ(page.isNodeDimmed(node), node == c.node && type == 0)
                    << c.id << " type " << type << " node " << n;
            }
        }
    }
}

TEST_F(EffectsPageTest, ATypeChangeRepaintsTheDiagramAndItsDimming)
{
    // The page owns the recorder from here until it is replaced below.
    auto* recorderOwnedByPage = new editortest::RepaintRecorder;
    auto& recorder = *recorderOwnedByPage;
    page.setCachedComponentImage(recorderOwnedByPage);
    // Setting type 3 and pumping first lets the resulting repaint happen before clear(), so only
    // the wheel's repaint is counted.
    morvane_test::setPlain(processor, "ins_type", 3.0f);
    morvane_test::pumpPendingMessages();
    recorder.clear();

    // The wheel on the insertion's type box, down to "Thru".
    auto& box = *page.getBlocks()[0].typeBox;
    const auto down = editortest::wheelTurn(-1.0f);
    // Three wheel turns down from type 3 are expected to land on type 0.
    for (int i = 0; i < 3; ++i)
        box.mouseWheelMove(editortest::mouseAt(box, {20.0f, 20.0f}), down);
    morvane_test::pumpPendingMessages();
    EXPECT_EQ(morvane_test::plainValue(processor, "ins_type"), 0.0f);
    // The check area is a 40 x 40 square around the insertion node's centre, not the whole
    // diagram.
    EXPECT_TRUE(recorder.touched(page.getDiagram().withSizeKeepingCentre(40, 40)
                                    .withCentre(page.nodeCentre(EffectsPage::insertion))));

    // The host changing the reverb type repaints too.
    recorder.clear();
    morvane_test::setPlain(processor, "rev_type", 0.0f);
    morvane_test::pumpPendingMessages();
    EXPECT_TRUE(recorder.touched(page.getDiagram()));
    page.setCachedComponentImage(nullptr); // deletes the recorder

    // What the eye sees: the dimmed node's name is fainter than the lit one's.
    const auto nameArea = [&](EffectsPage::Node node) {
        const auto c = page.nodeCentre(node);
        return Rect(c.x - 50, c.y - 7, 100, 14);
    };
    auto picture = viewtest::render(page);
    const double dim = viewtest::brightness(picture, nameArea(EffectsPage::insertion));
    // Both renders measure the same 100 x 14 box around the node, so only the type (0, then 1)
    // separates the two readings.
    morvane_test::setPlain(processor, "ins_type", 1.0f);
    picture = viewtest::render(page);
    const double lit = viewtest::brightness(picture, nameArea(EffectsPage::insertion));
    EXPECT_GT(dim, lit + 5.0);
}
