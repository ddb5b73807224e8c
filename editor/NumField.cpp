/*
 * Edits one integer of the processor's edit voice through a VField's get, set, upper bound,
 * formatter and names. Every read or write of the edit voice holds the processor's stateLock.
 * Drags, the wheel, the inline text editor and both popup menus all end in setValue, either
 * directly or through step. setValue clamps, compares and writes under that lock, then publishes,
 * flashes the LCD and repaints. The inline editor is owned through a unique_ptr, and its removal
 * is posted to the message loop. isUsed gates the input handlers and the look of paint.
 */
#include "NumField.h"
#include "HelpBus.h"
#include "MorvaneProcessor.h"
#include "Palette.h"

#include <cmath>
#include <limits>

namespace qarv::zoxt::ui
{

NumField::NumField(MorvaneProcessor& p, VField f, bool compactCell)
    : processor(&p), field(std::move(f)), compact(compactCell)
{
    // paint outlines a used field differently while the mouse is over it or dragging, so mouse
    // activity must repaint.
    setRepaintsOnMouseActivity(true);
    // Only the inline editor ever takes the keyboard.
    setWantsKeyboardFocus(false);
}

NumField::~NumField()
{
    editor.reset();
}

int NumField::currentValue() const
{
    const juce::ScopedLock hold(processor->stateLock);
    return field.get(processor->editVoice);
}

bool NumField::isUsed() const
{
    const juce::ScopedLock hold(processor->stateLock);
    return field.isUsed(processor->editVoice);
}

juce::String NumField::valueText() const
{
    const juce::ScopedLock hold(processor->stateLock);
    const auto& voice = processor->editVoice;
    const int v = field.get(voice);
    // Tried in order: the formatter, then the names, then the plain number. A name index is v -
    // minValue, clamped into the list: minValue -2, v 5 and three names give index 7, clamped to
    // 2, the last name. With no names a bipolar field shows "+3" for 3 and "0" for 0.
    if (field.format)
        return field.format(v, voice);
    if (!field.names.isEmpty())
    {
        const auto index = static_cast<long long>(v) - field.minValue;
        return field.names[static_cast<int>(
            juce::jlimit<long long>(0, field.names.size() - 1, index))];
    }
    return (field.minValue < 0 && v > 0 ? "+" : "") + juce::String(v);
}

void NumField::setValue(int v)
{
    {
        // A host thread may restore a state meanwhile: read, compare and write under its lock.
        const juce::ScopedLock hold(processor->stateLock);
        auto& voice = processor->editVoice;
        // The upper bound depends on the voice. jmax keeps the range from inverting: if the bound
        // falls below minValue, every v clamps to minValue.
        v = juce::jlimit(field.minValue, juce::jmax(field.minValue, field.upperBound(voice)), v);
        if (v == field.get(voice))
            return;
        field.set(voice, v);
    }
    // Published only after the lock is released. An unchanged value has already returned, so it
    // neither publishes nor flashes.
    processor->publishEditVoice();
    if (auto& bus = helpBus(); bus.lcd)
        bus.lcd(field.name, valueText());
    repaint();
}

void NumField::step(int delta)
{
    // In 64 bits, so that stepping a stored extreme value cannot overflow before the clamp.
    const long long target = static_cast<long long>(currentValue()) + delta;
    // A current INT_MAX plus 1 is 2^31 as a long long and is clamped back to INT_MAX. setValue
    // then clamps it into the field's range.
    setValue(static_cast<int>(juce::jlimit<long long>(std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max(), target)));
}

int NumField::parseEntry(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    // The cap is INT_MAX + 1 so that a negated overflow lands exactly on INT_MIN. "  -12ab" reads
    // -12, "+" reads 0, "99999999999" reads INT_MAX and "-99999999999" reads INT_MIN.
    constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    while (p.isDigit())
    {
        value = juce::jmin(limit, value * 10 + (*p - '0'));
        ++p;
    }
    if (negative)
        value = -value;
    return static_cast<int>(juce::jlimit<long long>(std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max(), value));
}

float NumField::pixelsPerUnit(int lo, int hi, bool fine)
{
    if (fine)
        return 10.0f;
    // About 300 px for the whole range, never less than 1.5 px a unit; a one-value range
    // counts as one unit.
    const long long span = juce::jmax(static_cast<long long>(hi) - lo, 1LL);
    // A range of 0..99 gives 300 / 99, about 3.03 px a unit. A range of 0..1000 would give 0.3,
    // raised to 1.5. Fine mode is a fixed 10 px a unit.
    return juce::jmax(300.0f / static_cast<float>(span), 1.5f);
}

bool NumField::opensMenuOnClick() const
{
    return field.names.size() >= 1 && field.names.size() <= maxMenuNames;
}

void NumField::mouseDown(const juce::MouseEvent& e)
{
    // Cleared on every press, so a drag never carries on from an earlier press or from one that
    // opened a menu.
    dragArmed = false;
    if (!isUsed())
        return;
    const bool popup = e.mods.isPopupMenu();
    // A plain left click on a numeric field or one with many names arms a drag. A left click on a
    // field of few names opens its menu. A right click opens the names menu if there are names,
    // else the reset menu.
    if (!popup && (!opensMenuOnClick() || e.mods.isAltDown()))
    {
        dragStart = currentValue();
        // Alt on a field of few names neither opens the menu nor drags.
        dragArmed = !opensMenuOnClick();
        return;
    }
    if (!field.names.isEmpty())
        namesMenu();
    else
        resetMenu();
}

void NumField::mouseDrag(const juce::MouseEvent& e)
{
    if (!isUsed() || !dragArmed || e.mods.isPopupMenu())
        return;
    int hi = field.maxValue;
    {
        const juce::ScopedLock hold(processor->stateLock);
        // The bound is read under the lock because it depends on the voice. maxValue is only the
        // starting value.
        hi = field.upperBound(processor->editVoice);
    }
    const float ppu = pixelsPerUnit(field.minValue, hi, e.mods.isShiftDown());
    const float dy = static_cast<float>(e.getDistanceFromDragStartY());
    // Measured from dragStart, so the value follows the total distance rather than adding up
    // moves. Dragging up 30 px at 3 px a unit raises the value by 10.
    setValue(static_cast<int>(static_cast<long long>(dragStart) - std::lround(dy / ppu)));
}

void NumField::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (!isUsed())
        return;
    // Small trackpad deltas add up across events; eight units of deltaY are one step.
    float acc = wheelRemainder + (wheel.isReversed ? -8.0f : 8.0f) * wheel.deltaY;
    while (acc >= 1.0f)
    {
        step(1);
        acc -= 1.0f;
    }
    while (acc <= -1.0f)
    {
        step(-1);
        acc += 1.0f;
    }
    wheelRemainder = acc;
}

void NumField::mouseDoubleClick(const juce::MouseEvent&)
{
    // Only used fields without names take a typed number.
    if (!isUsed() || !field.names.isEmpty())
        return;
    openEditor();
}

void NumField::openEditor()
{
    auto text = std::make_unique<juce::TextEditor>();
    text->setText(juce::String(currentValue()), false);
    text->setJustification(juce::Justification::centred);
    // Covers the box below the caption, which paint draws up to 15 px high, or the whole cell when
    // compact.
    const int eh = compact ? getHeight() : getHeight() - 15;
    text->setBounds(0, getHeight() - eh, getWidth(), eh);

    auto* raw = text.get();
    auto commit = [this, raw] {
        // Return and focus loss both call commit. The check skips an editor that a newer one has
        // already replaced.
        if (editor.get() != raw)
            return; // already being removed
        setValue(parseEntry(raw->getText()));
        removeEditor();
    };
    text->onReturnKey = commit;
    text->onFocusLost = commit;
    text->onEscapeKey = [this] { removeEditor(); };

    editor = std::move(text); // deletes a previous editor
    addAndMakeVisible(raw);
    raw->grabKeyboardFocus();
    raw->selectAll();
}

void NumField::removeEditor()
{
    // The editor's own callbacks call this: the deletion waits for the message loop. It
    // deletes only the editor it was posted for, not one opened since.
    juce::Component::SafePointer<NumField> safe(this);
    auto* target = editor.get();
    juce::MessageManager::callAsync([safe, target] {
        // The posted call may run after this field is gone or after a newer editor was opened;
        // both cases leave things alone.
        if (safe != nullptr && target != nullptr && safe->editor.get() == target)
            safe->editor.reset();
    });
}

void NumField::namesMenu()
{
    juce::PopupMenu m;
    const int current = currentValue();
    for (int i = 0; i < field.names.size(); ++i)
        m.addItem(i + 1, field.names[i], true, field.minValue + i == current);
    juce::Component::SafePointer<NumField> safe(this);
    m.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [safe](int result) {
        if (result > 0 && safe != nullptr)
            safe->setValue(safe->field.minValue + result - 1);
    });
}

void NumField::resetMenu()
{
    juce::PopupMenu m;
    m.addItem(1, "Reset (" + juce::String(field.defaultValue) + ")");
    juce::Component::SafePointer<NumField> safe(this);
    m.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [safe](int result) {
        if (result == 1 && safe != nullptr)
            safe->setValue(safe->field.defaultValue);
    });
}

void NumField::mouseEnter(const juce::MouseEvent&)
{
    juce::String text = field.name;
    if (field.help.isNotEmpty())
        text += ": " + field.help;
    if (!isUsed())
        text += "  (not read by the current form or mode)";
    showHelp(text);
}

void NumField::mouseExit(const juce::MouseEvent&)
{
    showHelp({});
}

void NumField::paint(juce::Graphics& g)
{
    const bool used = isUsed();
    const int w = getWidth();
    const int h = getHeight();
    // The caption is at most 15 px high, and none in a compact cell. jmax keeps the box sizes
    // non-negative on tiny components.
    const int captionHeight = compact ? 0 : juce::jmin(h, 15);
    const int bh = h - captionHeight;

    if (!compact)
    {
        g.setFont(juce::Font(11.5f));
        g.setColour(used ? palette::label : palette::dimText);
        g.drawText(field.name, 0, 0, w, captionHeight, juce::Justification::centredLeft, true);
    }

    const juce::Rectangle<float> box(0.5f, static_cast<float>(captionHeight + 1),
                                     static_cast<float>(juce::jmax(w - 1, 0)),
                                     static_cast<float>(juce::jmax(bh - 2, 0)));
    // A field the voice does not read is drawn half transparent.
    g.setColour(used ? palette::fieldBox
                     : palette::fieldBox.withAlpha(static_cast<juce::uint8>(128)));
    g.fillRoundedRectangle(box, 3.5f);
    // The cursor's accent outline takes precedence. Without it, a used field under the mouse gets
    // the label colour and any other field gets the rule colour.
    if (cursor)
    {
        g.setColour(palette::accent);
        g.drawRoundedRectangle(box, 3.5f, 1.5f);
    }
    else
    {
        g.setColour(used && isMouseOverOrDragging() ? palette::label : palette::rule);
        g.drawRoundedRectangle(box, 3.5f, 1.0f);
    }

    g.setFont(juce::Font(compact ? 13.0f : 14.0f, juce::Font::bold));
    g.setColour(used ? palette::accent : palette::dimText);
    // An unused field shows "--" instead of its value.
    g.drawText(used ? valueText() : juce::String("--"), 6, captionHeight + 1,
               juce::jmax(w - 13, 0), juce::jmax(bh - 2, 0),
               compact ? juce::Justification::centred : juce::Justification::centredLeft, true);
}

} // namespace qarv::zoxt::ui
