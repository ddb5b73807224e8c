/*
 * Draws and plays a piano strip of whole octaves plus a top C, starting at lowestNote. All
 * geometry comes from the component size. keyWidth shares the width inside the margins among the
 * white keys, and whiteKeyBounds, blackKeyBounds and noteAt all build on it, so drawing and
 * hit-testing agree. Mouse presses send note-on and note-off through the processor's pushGuiNote,
 * with pressedNote holding the one sounding note. A 33 ms timer copies the processor's keyLit
 * flags into lit and repaints only when one of them changed.
 */
#include "KeyboardStrip.h"
#include "HelpBus.h"
#include "MorvaneProcessor.h"
#include "Palette.h"

#include <cmath>

namespace qarv::zoxt::ui
{
namespace
{
constexpr float margin = 12.0f; // left and right of the keys
constexpr float top = 4.0f;     // above the keys; as much again below them
constexpr float blackDepth = 0.6f;

bool isBlack(int note)
{
    // The double modulo keeps the pitch class in 0..11 for negative notes too, so -1 gives 11
    // rather than -1.
    const int pitchClass = ((note % 12) + 12) % 12;
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 ||
           pitchClass == 10;
}

// White-key steps within an octave, from C.
constexpr int whiteSteps[7] = {0, 2, 4, 5, 7, 9, 11};
} // namespace

KeyboardStrip::KeyboardStrip(MorvaneProcessor& p, int lowest, int octaveCount)
    : lowestNote(lowest), octaves(juce::jmax(octaveCount, 1)), processor(p)
{
    // Polls the lit flags about 30 times a second.
    startTimer(33);
}

KeyboardStrip::~KeyboardStrip() = default;

float KeyboardStrip::keyWidth() const
{
    // Example: 600 wide with 36 white keys (5 octaves) gives (600 - 24) / 36 = 16 per key. A strip
    // narrower than the two margins gives 0.
    return juce::jmax(static_cast<float>(getWidth()) - 2.0f * margin, 0.0f) /
           static_cast<float>(whiteKeyCount());
}

float KeyboardStrip::keyHeight() const
{
    return juce::jmax(static_cast<float>(getHeight()) - 2.0f * top, 0.0f);
}

int KeyboardStrip::whiteNote(int index) const
{
    // Example with lowestNote 36: index 9 is octave 1, step 2, so the note is 36 + 12 + 4 = 52.
    // Index 35, the top key of 5 octaves, is 36 + 60 + 0 = 96.
    return lowestNote + 12 * (index / 7) + whiteSteps[index % 7];
}

juce::Rectangle<float> KeyboardStrip::whiteKeyBounds(int index) const
{
    const float k = keyWidth();
    // The key is one unit narrower than its step, which leaves a gap between neighbouring keys.
    return {margin + static_cast<float>(index) * k, top, k - 1.0f, keyHeight()};
}

juce::Rectangle<float> KeyboardStrip::blackKeyBounds(int whiteIndex) const
{
    const float k = keyWidth();
    // The key straddles the left edge of white key whiteIndex. It starts 0.32 of a key to the left
    // of that edge and spans 0.62, so it reaches 0.30 into the right-hand key. It covers only the
    // upper blackDepth of the key height.
    return {margin + static_cast<float>(whiteIndex) * k - 0.32f * k, top, 0.62f * k,
            blackDepth * keyHeight()};
}

int KeyboardStrip::noteAt(juce::Point<float> p) const
{
    const float k = keyWidth();
    const int n = whiteKeyCount();
    // Black keys lie over the whites, so inside their band they are tested first. Below that band
    // only a white key can be hit.
    if (p.y < blackDepth * keyHeight() + top)
    {
        for (int j = 1; j < n; ++j)
        {
            // The semitone below white key j is the black key to its left when one exists; the E-F
            // and B-C gaps fail isBlack and are skipped.
            const int note = whiteNote(j) - 1;
            if (!isBlack(note))
                continue;
            const auto r = blackKeyBounds(j);
            if (p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY() && p.y < r.getBottom())
                return note;
        }
    }
    // A strip too narrow for any key answers its lowest note rather than divide by zero.
    if (k <= 0.0f)
        return lowestNote;
    // trunc maps a small negative offset such as -0.5 to 0. The float is clamped to -1..1000
    // before the int cast, so an extreme point cannot overflow the conversion. The final clamp
    // sends points beyond either end to the outermost white keys.
    const float index = std::trunc((p.x - margin) / k);
    return whiteNote(juce::jlimit(0, n - 1, static_cast<int>(juce::jlimit(-1.0f, 1000.0f, index))));
}

int KeyboardStrip::velocityAt(float y) const
{
    // t runs from 0 at the top of the keys to 1 at their bottom. Example: height 100 and y 50 give
    // t = 46 / 92 = 0.5, so velocity is 0.5 * 87 + 40 = 83 after truncation. Points above the keys
    // give 40, and points below cap at 127.
    const float t = (y - top) / juce::jmax(static_cast<float>(getHeight()) - 2.0f * top, 1.0f);
    if (t < 0.0f)
        return 40;
    return juce::jlimit(20, 127, static_cast<int>(juce::jmin(t, 1.0f) * 87.0f + 40.0f));
}

void KeyboardStrip::paint(juce::Graphics& g)
{
    g.fillAll(palette::background);
    const auto& keyLit = processor.display.keyLit;
    // The range check stops a note outside 0..127 from reading past keyLit.
    const auto lightOf = [&](int note) { return note >= 0 && note < 128 && keyLit[note].load(); };

    const int n = whiteKeyCount();
    const float H = keyHeight();
    g.setFont(juce::Font(9.5f, juce::Font::plain));
    for (int i = 0; i < n; ++i)
    {
        const int note = whiteNote(i);
        const auto r = whiteKeyBounds(i);
        g.setColour(lightOf(note) ? palette::accent : juce::Colour(0xffd9dcd6));
        g.fillRoundedRectangle(r, 2.0f);
        // Each C is labelled with octave note / 12 - 2, so note 36 reads C1 and note 60 reads C3.
        if (note % 12 == 0)
        {
            g.setColour(palette::dimText);
            g.drawText("C" + juce::String(note / 12 - 2),
                       juce::Rectangle<float>(r.getX(), H - 10.0f, r.getWidth(), 14.0f)
                           .toNearestInt(),
                       juce::Justification::centredBottom, false);
        }
    }
    // Black keys are drawn after all the whites so they overlap them.
    const auto blackLit = palette::accent.darker(0.2f);
    for (int j = 1; j < n; ++j)
    {
        const int note = whiteNote(j) - 1;
        if (!isBlack(note))
            continue;
        g.setColour(lightOf(note) ? blackLit : juce::Colour(0xff1b1f24));
        g.fillRoundedRectangle(blackKeyBounds(j), 2.0f);
    }
}

void KeyboardStrip::press(juce::Point<float> p)
{
    const int note = noteAt(p);
    // Kept so that a later drag or release can send the matching note-off.
    pressedNote = note;
    processor.pushGuiNote(GuiNoteType::noteOn, note, velocityAt(p.y));
}

void KeyboardStrip::mouseDown(const juce::MouseEvent& e)
{
    press(e.position);
}

void KeyboardStrip::mouseDrag(const juce::MouseEvent& e)
{
    const int note = noteAt(e.position);
    // Moving within the same key sends nothing. Crossing to another key ends the old note before
    // starting the new one, which gives the glide.
    if (note == pressedNote)
        return;
    if (pressedNote >= 0)
    {
        processor.pushGuiNote(GuiNoteType::noteOff, pressedNote, 100);
        pressedNote = -1;
    }
    press(e.position);
}

void KeyboardStrip::mouseUp(const juce::MouseEvent&)
{
    if (pressedNote >= 0)
        processor.pushGuiNote(GuiNoteType::noteOff, pressedNote, 100);
    // A release always leaves pressedNote at -1, so a second release without a press sends
    // nothing.
    pressedNote = -1;
}

void KeyboardStrip::mouseEnter(const juce::MouseEvent&)
{
    showHelp("Keyboard: click lower on a key for a louder note");
}

void KeyboardStrip::mouseExit(const juce::MouseEvent&)
{
    // An empty text clears the help in the status line.
    showHelp({});
}

void KeyboardStrip::timerCallback()
{
    // Compares against the copy in lit so that a repaint happens only on a change, not on every
    // tick.
    bool changed = false;
    for (int note = 0; note < 128; ++note)
    {
        const bool now = processor.display.keyLit[note].load();
        changed = changed || now != lit[note];
        lit[note] = now;
    }
    if (changed)
        repaint();
}

} // namespace qarv::zoxt::ui
