/*
 * Builds a perform page on a fresh processor at 1600 by 720 and checks its six section cards:
 * their titles, rectangles and control counts, that every control maps to a parameter and no two
 * controls share one, where sample knobs and boxes land, and how card heights give way on a
 * 400-pixel page. parameterOf lets one loop read the parameter of either control kind.
 */
#include "MorvaneProcessor.h"
#include "ParamBox.h"
#include "ParamKnob.h"
#include "PerformPage.h"

#include <gtest/gtest.h>

using namespace qarv::zoxt::ui;
using Rect = juce::Rectangle<int>;

namespace
{
// Knobs and boxes each expose their parameter; any other component yields null, which the caller's
// assertion then reports together with the section title.
juce::RangedAudioParameter* parameterOf(juce::Component* control)
{
    if (auto* knob = dynamic_cast<ParamKnob*>(control))
        return knob->getParameter();
    if (auto* box = dynamic_cast<ParamBox*>(control))
        return box->getParameter();
    return nullptr;
}
} // namespace

TEST(PerformPage, SixSectionsOfPartControlsInThreeColumns)
{
    MorvaneProcessor processor;
    PerformPage page(processor);
    page.setBounds(0, 0, 1600, 720);

    struct Section
    {
        const char* title;
        Rect area;
        size_t controls;
    };
    const Section wanted[] = {
        {"Part", {12, 12, 517, 246}, 5},
        {"Envelope offsets", {12, 270, 517, 246}, 5},
        {"Filter and LFO offsets", {541, 12, 517, 246}, 8},
        {"Pitch EG offsets", {12, 528, 517, 180}, 4},
        {"Voice", {1070, 12, 518, 696}, 8},
        {"Velocity and controllers", {541, 270, 517, 438}, 6},
    };
    // Held by reference, so after the later setBounds the same array shows the new card areas.
    const auto& sections = page.getSections();
    ASSERT_EQ(sections.size(), 6u);
    juce::StringArray ids;
    for (size_t s = 0; s < 6; ++s)
    {
        EXPECT_EQ(sections[s].title, wanted[s].title);
        EXPECT_EQ(sections[s].area, wanted[s].area) << wanted[s].title;
        ASSERT_EQ(sections[s].items.size(), wanted[s].controls) << wanted[s].title;
        for (auto* control : sections[s].items)
        {
            auto* parameter = parameterOf(control);
            ASSERT_NE(parameter, nullptr) << wanted[s].title;
            // addIfNotAlreadyThere counts a shared parameter once, so 36 IDs against 5+5+8+4+8+6 =
            // 36 controls proves that no two controls share a parameter.
            ids.addIfNotAlreadyThere(parameter->getParameterID());
        }
    }
    EXPECT_EQ(ids.size(), 36) << "every control drives its own parameter";

    // Knobs four to a row; boxes above them, two columns for two boxes, four for more.
    EXPECT_EQ(sections[0].items[4]->getBounds(), Rect(22, 46 + 98, 119, 92));
    // The fourth knob sits three steps of 125 pixels right of the first: 22 + 375 = 397.
    EXPECT_EQ(sections[0].items[3]->getBounds(), Rect(22 + 375, 46, 119, 92));
    const auto& voice = sections[4].items;
    EXPECT_EQ(voice[0]->getBounds(), Rect(1080, 46, 118, 40));
    // The eighth box is the third one in the second box row: x is 1080 + 2 × 126, y is 46 + 48.
    EXPECT_EQ(voice[7]->getBounds(), Rect(1080 + 126 * 2, 94, 118, 40));
    EXPECT_EQ(voice[5]->getBounds(), Rect(1080, 148, 120, 92)); // porta time below the boxes
    const auto& velocity = sections[5].items;
    EXPECT_EQ(velocity[2]->getBounds(), Rect(551, 304, 244, 40));
    EXPECT_EQ(velocity[4]->getBounds(), Rect(551 + 252, 304, 244, 40));
    for (size_t i : {0u, 1u, 3u, 5u})
        EXPECT_EQ(velocity[i]->getY(), 358) << i;

    // A short page: the upper cards keep their height, the last one takes what is left.
    page.setBounds(0, 0, 1600, 400);
    EXPECT_EQ(sections[0].area.getHeight(), 246);
    EXPECT_EQ(sections[1].area.getHeight(), 118);
    // At height 400 the content ends at 388 and the envelope card starts at 270, so it gets 118;
    // the pitch EG card below it has nothing left and gets 0.
    EXPECT_EQ(sections[3].area.getHeight(), 0);
}
