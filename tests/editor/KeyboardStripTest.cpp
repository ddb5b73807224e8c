/*
 * Checks KeyboardStrip, an on-screen keyboard tied to the processor. The tests cover how a point
 * maps to a note and a height to a velocity, and how pressing and gliding across keys queue note
 * events on processor.guiNotes. They also check how keys lit in processor.display.keyLit are
 * painted. The fixture strip starts at note 36 and is 1600 px wide, with 36 white keys across 1600
 * − 24 px.
 */
#include "EditorTestSupport.h"
#include "KeyboardStrip.h"
#include "MorvaneProcessor.h"
#include "Palette.h"

#include <gtest/gtest.h>

using namespace qarv::zoxt::ui;
using qarv::zoxt::GuiNoteEvent;
using qarv::zoxt::GuiNoteType;

namespace
{
class KeyboardStripTest : public ::testing::Test
{
protected:
    KeyboardStripTest()
    {
        strip.setSize(1600, 58);
        // Draining here empties the queue so later checks see only their own events.
        sent(); // what the processor queued for itself while starting
    }

    std::vector<GuiNoteEvent> sent()
    {
        std::vector<GuiNoteEvent> events;
        processor.guiNotes.drain([&](const GuiNoteEvent& e) { events.push_back(e); });
        return events;
    }

    // Centre of white key i, at height y.
    juce::Point<float> white(int i, float y) const
    {
        return strip.whiteKeyBounds(i).getCentre().withY(y);
    }

    MorvaneProcessor processor;
    KeyboardStrip strip{processor, 36, 5};
};

// Compares only type, note and velocity, the fields the expected events set.
bool operator==(const GuiNoteEvent& a, const GuiNoteEvent& b)
{
    return a.type == b.type && a.note == b.note && a.velocity == b.velocity;
}
} // namespace

TEST_F(KeyboardStripTest, MapsPositionsToNotes)
{
    EXPECT_EQ(strip.whiteKeyCount(), 36);
    const float lower = 45.0f; // below the black keys
    const float upper = 10.0f; // in the black-key zone
    // This gives about 43.8 px per white key after a 12 px margin on each side; 12 + n × k is the
    // boundary after white key n.
    const auto k = (1600.0f - 24.0f) / 36.0f;
    // White key 7 is the next octave's C, 48. Points left or right of the keys clamp to the ends,
    // 36 and 96. In the upper zone, a boundary with no black key (E to F) still gives the white
    // note.
    const std::pair<juce::Point<float>, int> notes[] = {
        {{0.0f, lower}, 36},                     // left of the first key
        {{1599.0f, lower}, 96},                  // right of the last key
        {white(0, lower), 36},  {white(1, lower), 38}, {white(2, lower), 40},
        {white(3, lower), 41},  {white(7, lower), 48}, {white(35, lower), 96},
        {{12.0f + k, upper}, 37},                // C sharp, between C and D
        {{12.0f + 3.0f * k + 1.0f, upper}, 41},  // no black key between E and F
        {{12.0f + 4.0f * k + 0.2f * k, upper}, 42}, // F sharp
        {white(2, upper), 40},                   // the middle of E has no black key over it
    };
    for (const auto& [point, note] : notes)
        EXPECT_EQ(strip.noteAt(point), note) << point.toString();
}

TEST_F(KeyboardStripTest, VelocityGrowsTowardsTheBottomOfTheKey)
{
    // Velocity rises from 40 at the key top (y 4) to 127 at the bottom (y 54) and clamps outside
    // that range; halfway, y 29, gives 83.
    EXPECT_EQ(strip.velocityAt(0.0f), 40);  // above the keys
    EXPECT_EQ(strip.velocityAt(4.0f), 40);  // top edge
    EXPECT_EQ(strip.velocityAt(54.0f), 127); // bottom edge
    EXPECT_EQ(strip.velocityAt(58.0f), 127);
    EXPECT_EQ(strip.velocityAt(29.0f), 83);
}

TEST_F(KeyboardStripTest, ClickAndGlideQueueNotesForTheAudioThread)
{
    // This point is at the black key's centre height but 4 px into white key 0, left of the black
    // key, so it is C.
    const auto c = strip.blackKeyBounds(1).getCentre().withX(strip.whiteKeyBounds(0).getX() + 4.0f);
    const auto cSharp = strip.blackKeyBounds(1).getCentre();
    // 8 px right of D's centre clears the C sharp black key, so this point is D at the same
    // height.
    const auto d = strip.blackKeyBounds(1).getCentre().withX(strip.whiteKeyBounds(1).getCentreX() + 8.0f);
    strip.mouseDown(editortest::mouseAt(strip, c));
    strip.mouseDrag(editortest::mouseAt(strip, cSharp, c));
    // A move within the same key queues nothing.
    strip.mouseDrag(editortest::mouseAt(strip, cSharp.translated(1.0f, 0.0f), c)); // same key
    strip.mouseDrag(editortest::mouseAt(strip, d, c));
    strip.mouseUp(editortest::mouseAt(strip, d, c));

    // All three points share one height, hence one note-on velocity; every note-off carries 100.
    const int v = strip.velocityAt(c.y);
    const std::vector<GuiNoteEvent> expected = {
        {GuiNoteType::noteOn, 36, v},   {GuiNoteType::noteOff, 36, 100},
        {GuiNoteType::noteOn, 37, v},   {GuiNoteType::noteOff, 37, 100},
        {GuiNoteType::noteOn, 38, v},   {GuiNoteType::noteOff, 38, 100},
    };
    const auto events = sent();
    // ASSERT stops the test here so the indexed loop below stays in range.
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_TRUE(events[i] == expected[i]) << i << ": " << events[i].type << " "
                                              << events[i].note << " " << events[i].velocity;
    EXPECT_EQ(strip.getPressedNote(), -1);
}

TEST_F(KeyboardStripTest, LitKeysShowInTheAccentColour)
{
    // Note 60 is two octaves above 36, 14 white keys in.
    processor.display.keyLit[60].store(true); // C3, white key 14
    processor.display.keyLit[61].store(true);
    const auto picture = strip.createComponentSnapshot(strip.getLocalBounds(), true, 1.0f);
    const auto c3 = strip.whiteKeyBounds(14).getCentre().withY(45.0f).toInt();
    const auto d3 = strip.whiteKeyBounds(15).getCentre().withY(45.0f).toInt();
    EXPECT_EQ(picture.getPixelAt(c3.x, c3.y).getARGB(), palette::accent.getARGB());
    // The unlit white key keeps its plain colour.
    EXPECT_EQ(picture.getPixelAt(d3.x, d3.y).getARGB(), 0xffd9dcd6u);
    // Black key 15 is note 61, drawn in a darker accent.
    const auto cSharp = strip.blackKeyBounds(15).getCentre().toInt();
    EXPECT_EQ(picture.getPixelAt(cSharp.x, cSharp.y).getARGB(),
              palette::accent.darker(0.2f).getARGB());
    // x 2 lies in the left margin, outside every key.
    EXPECT_EQ(picture.getPixelAt(2, 30).getARGB(), palette::background.getARGB());
    processor.display.keyLit[60].store(false);
    processor.display.keyLit[61].store(false);
}

TEST(KeyboardStripSize, AZeroWidthStripStillAnswers)
{
    MorvaneProcessor processor;
    KeyboardStrip strip(processor);
    strip.setSize(0, 0);
    // At zero size, note lookup falls back to the lowest key, 36, and y 10 counts as the bottom,
    // giving velocity 127.
    EXPECT_EQ(strip.noteAt({10.0f, 10.0f}), 36);
    EXPECT_EQ(strip.velocityAt(10.0f), 127);
}
