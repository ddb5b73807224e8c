#pragma once

#include "VField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MorvaneProcessor;

namespace qarv::zoxt::ui
{

// A small value box for one number of the edit voice, described entirely by its VField. It
// writes the processor's edit voice in place and publishes it, so every edit is heard at once.
// Drag vertically to change the value (Shift for fine steps), use the wheel, double-click to
// type a number, left-click a field of up to 24 names for a menu of them, right-click for the
// names or a reset item. A field the voice does not read shows "--" and only explains itself
// on hover. Message thread only.
class NumField : public juce::Component
{
public:
    NumField(MorvaneProcessor& processor, VField field, bool compact);
    ~NumField() override;

    // Set by the editor while this is the front panel's cursor field: drawn outlined.
    bool cursor = false;

    // The value as shown: the formatter's text, the value's name or the number ("+3" when the
    // field is bipolar).
    juce::String valueText() const;
    // Clamps v into the field's range, writes and publishes it, flashes it on the LCD and
    // repaints; an unchanged value does nothing.
    void setValue(int v);
    // setValue(current + delta): the front panel's VALUE keys and data knob.
    void step(int delta);
    int currentValue() const;
    bool isUsed() const;
    const VField& getField() const { return field; }
    bool isCompact() const { return compact; }
    // The inline number editor while it is open, else null.
    juce::TextEditor* getInlineEditor() const { return editor.get(); }

    // Fields with up to this many value names open their menu on a left click.
    static constexpr int maxMenuNames = 24;
    // The number typed into the inline editor: leading blanks and a sign, then the digits up to
    // the first other character; no digits read 0; saturates at the int range.
    static int parseEntry(const juce::String& text);
    // Pixels of vertical drag per unit of a field of range lo..hi.
    static float pixelsPerUnit(int lo, int hi, bool fine);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

private:
    void namesMenu();
    void resetMenu();
    void openEditor();
    // Deletes the inline editor from a posted call: never from inside its own callbacks.
    void removeEditor();
    bool opensMenuOnClick() const;

    MorvaneProcessor* processor;
    VField field;
    bool compact;
    int dragStart = 0;
    // A drag is armed by a left click that opened no menu.
    bool dragArmed = false;
    float wheelRemainder = 0.0f;
    std::unique_ptr<juce::TextEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NumField)
};

} // namespace qarv::zoxt::ui
