#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MorvaneProcessor;

namespace qarv::zoxt::ui
{

// The clickable keyboard along the bottom of the editor. A click plays a note through the
// processor's on-screen queue, louder the lower on the key it lands; dragging glides from key
// to key; keys light while they sound, whether played here or by MIDI. Message thread only.
class KeyboardStrip : public juce::Component, private juce::Timer
{
public:
    KeyboardStrip(MorvaneProcessor& processor, int lowestNote = 36, int octaves = 5);
    ~KeyboardStrip() override;

    // The note under a point in component units.
    int noteAt(juce::Point<float> p) const;
    // The velocity of a click at height y: 40 at the top of the keys, 127 at the bottom.
    int velocityAt(float y) const;

    int whiteKeyCount() const { return 7 * octaves + 1; }
    juce::Rectangle<float> whiteKeyBounds(int index) const;
    // The black key between white keys index - 1 and index.
    juce::Rectangle<float> blackKeyBounds(int whiteIndex) const;
    int getPressedNote() const { return pressedNote; }

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    void timerCallback() override;

private:
    float keyWidth() const;
    float keyHeight() const;
    int whiteNote(int index) const;
    void press(juce::Point<float> p);

    int lowestNote;
    int octaves;
    MorvaneProcessor& processor;
    int pressedNote = -1;
    bool lit[128] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeyboardStrip)
};

} // namespace qarv::zoxt::ui
