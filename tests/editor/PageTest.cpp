/*
 * Tests the Page base class and the layout helpers used with it. addField and add<T> create owned
 * children that are already visible, and cursorFields picks the visible fields the current voice
 * reads. clearFields removes every field along with its component. Free functions are checked on
 * their own: drawSectionCaption by sampled pixels, sectionInnerArea and layoutGrid by exact
 * rectangles.
 */
#include "CommonFields.h"
#include "EditorTestSupport.h"
#include "LayoutGrid.h"
#include "MorvaneProcessor.h"
#include "Page.h"
#include "Palette.h"
#include "ParamBox.h"
#include "ParamKnob.h"

#include <gtest/gtest.h>

using namespace qarv::zoxt;
using namespace qarv::zoxt::ui;

namespace
{
struct PlainChild : juce::Component
{
};

// Makes the protected clearFields callable and inherits Page's constructors.
class TestPage : public Page
{
public:
    using Page::clearFields;
    using Page::Page;
};

class PageTest : public ::testing::Test
{
protected:
    MorvaneProcessor processor;
    TestPage page{processor};
};
} // namespace

TEST_F(PageTest, CursorStopsAreTheVisibleFieldsTheVoiceReads)
{
    // Starts from a default voice, so which knob-slot fields the voice reads is known.
    processor.editVoice = VoiceData{};
    std::vector<NumField*> made;
    for (int slot = 0; slot < 2; ++slot)
        for (auto& f : knobSlotFields(false, slot))
            made.push_back(page.addField(std::move(f), true));
    // Two slots of four fields each; each slot's "Dest" comes first, at indices 0 and 4.
    ASSERT_EQ(page.getFields().size(), 8u);
    for (auto* f : made)
        EXPECT_EQ(f->getParentComponent(), &page);

    // Unassigned slots: only the two "Dest" fields are stops.
    EXPECT_EQ(page.cursorFields(), (std::vector<NumField*>{made[0], made[4]}));

    // Assigning slot 1 a destination makes fields 5..7 read; field 6 is hidden, so only 5 and 7
    // join.
    processor.editVoice.formantKnob[1].dest = 3;
    made[6]->setVisible(false);
    EXPECT_EQ(page.cursorFields(),
              (std::vector<NumField*>{made[0], made[4], made[5], made[7]}));

    made[0]->setVisible(false);
    made[4]->setVisible(false);
    processor.editVoice.formantKnob[1].dest = 0;
    // Hidden Dest fields and an unassigned slot leave no stops at all.
    EXPECT_TRUE(page.cursorFields().empty());

    page.clearFields();
    EXPECT_TRUE(page.getFields().empty());
    // Clearing takes the components off the page as well as out of the list.
    EXPECT_EQ(page.getNumChildComponents(), 0);
}

TEST_F(PageTest, AddMakesOwnedVisibleChildrenOfAnyKind)
{
    // add<T> forwards its arguments to T's constructor, so any component type can be added.
    auto* knob = page.add<ParamKnob>(processor, "porta_time", "Time", "");
    auto* box = page.add<ParamBox>(processor, "fseq", "Formant Sequence", "");
    auto* button = page.add<juce::TextButton>("Go");
    auto* plain = page.add<PlainChild>();
    for (juce::Component* c : {static_cast<juce::Component*>(knob),
                               static_cast<juce::Component*>(box),
                               static_cast<juce::Component*>(button),
                               static_cast<juce::Component*>(plain)})
    {
        EXPECT_EQ(c->getParentComponent(), &page);
        EXPECT_TRUE(c->isVisible());
    }
    EXPECT_EQ(button->getButtonText(), "Go");
    EXPECT_TRUE(page.getFields().empty());

    // Children of the owned list go before the fields when the page is destroyed; both go.
    page.addField(knobSlotFields(true, 0)[0], false);
    // Four components from add<T> plus one field.
    EXPECT_EQ(page.getNumChildComponents(), 5);
}

TEST(PageSections, CardsCaptionsAndTheInnerArea)
{
    juce::Image image(juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics g(image);
        drawSectionCaption(g, {{{10, 10, 200, 100}, "Pitch EG"}, {{10, 130, 20, 40}, ""}});
    }
    // Sampled pixels: the card fills the inside, the rule colour runs along the top edge, and a 20
    // px-wide section with an empty caption is still drawn as a card.
    EXPECT_EQ(editortest::argbAt(image, 100, 90), palette::card.getARGB());
    EXPECT_EQ(editortest::argbAt(image, 100, 10), palette::rule.getARGB());
    EXPECT_EQ(editortest::argbAt(image, 20, 150), palette::card.getARGB()); // narrow, no caption
    bool captionInk = false;
    // Looks for any non-card pixel in the caption band, which shows text was drawn.
    for (int y = 16; y < 34; ++y)
        for (int x = 22; x < 100; ++x)
            captionInk = captionInk || editortest::argbAt(image, x, y) != palette::card.getARGB();
    EXPECT_TRUE(captionInk);

    // In the first case the inner area sits 10 px in from each side, 34 px below the top and 6 px
    // above the bottom; when a section is too small, sizes stop at 0 instead of going negative.
    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> areas[] = {
        {{100, 50, 400, 200}, {110, 84, 380, 160}},
        {{0, 0, 15, 30}, {10, 30, 0, 0}}, // too small: every step stops at 0
        {{0, 0, 100, 20}, {10, 20, 80, 0}},
    };
    for (const auto& [section, inner] : areas)
        EXPECT_EQ(sectionInnerArea(section), inner) << section.toString();
    // A second argument of 2 gives a 30 px top inset and a 2 px bottom one: 100 - 30 - 2 = 68.
    EXPECT_EQ(sectionInnerArea({0, 0, 100, 100}, 2), juce::Rectangle<int>(10, 30, 80, 68));
}

TEST(LayoutGrid, EqualCellsRowByRow)
{
    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<juce::Component*> items;
    for (int i = 0; i < 6; ++i)
    {
        owned.push_back(std::make_unique<juce::Component>());
        items.push_back(owned.back().get());
    }
    items[2] = nullptr; // keeps its cell empty

    // Cell width is (400 - 3 × 10) / 4 = 92.5, truncated to 92; columns step by 102 and rows by 40
    // + 10 = 50.
    layoutGrid({20, 30, 400, 300}, items, 4, 40, 10);
    const juce::Rectangle<int> expected[] = {
        {20, 30, 92, 40}, {122, 30, 92, 40}, {}, {326, 30, 92, 40}, {20, 80, 92, 40},
        {122, 80, 92, 40},
    };
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (items[i] != nullptr)
        {
            EXPECT_EQ(items[i]->getBounds(), expected[i]) << i;
        }
    }

    // No columns are treated as one; sizes that come out negative become 0.
    layoutGrid({0, 0, 100, 100}, items, 0, 20, 5);
    EXPECT_EQ(items[1]->getBounds(), juce::Rectangle<int>(0, 25, 100, 20));
    layoutGrid({0, 0, 10, 100}, items, 3, -4, 10); // cells of (10 - 20) / 3 = -3
    // Item 1 lies one column along at -3 + 10 = 7, and item 3 one row down at -4 + 10 = 6; their
    // negative sizes become 0.
    EXPECT_EQ(items[1]->getBounds(), juce::Rectangle<int>(7, 0, 0, 0));
    EXPECT_EQ(items[3]->getBounds(), juce::Rectangle<int>(0, 6, 0, 0));
    layoutGrid({0, 0, 10, 100}, {}, 3, 20, 10); // nothing to place
}
