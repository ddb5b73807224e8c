// The front panel's actions and the texts of its LCD.
#include "MorvaneEditor.h"
#include "DisplayClock.h"
#include "MorvaneProcessor.h"
#include "FieldFormatters.h"
#include "NameLists.h"

namespace
{
const char* const pageNames[MorvaneEditor::numPages] = {"Play",   "Voice",   "Operator", "Common",
                                                        "Fseq",   "Perform", "Effects",  "Utility"};

// Folds any value into 0..count-1, also for negative values, because C++ % keeps the sign of the
// dividend: wrap(-1, 8) gives -1 % 8 = -1, then (-1 + 8) % 8 = 7. count must be above zero.
int wrap(int value, int count)
{
    return ((value % count) + count) % count;
}
} // namespace

// showStatus passes an empty name here, so only the value goes to the LCD.
void MorvaneEditor::flash(const juce::String& name, const juce::String& value)
{
    rack.flashLcd(name, value);
}

// Copies the status text out of one snapshot and keeps it until messageMs from now, by the display
// clock. It then repaints the status line and also flashes the same text on the LCD.
void MorvaneEditor::showStatus()
{
    message = processorRef.editorSnapshot().status;
    messageUntil = qarv::zoxt::ui::displayClock::endAfter(messageMs);
    repaintStatusLine();
    flash({}, message);
}

// The cursor stops are whatever the shown page reports. currentPage must be a valid index into
// pages.
std::vector<qarv::zoxt::ui::NumField*> MorvaneEditor::shownCursorFields() const
{
    return pages[static_cast<size_t>(currentPage)]->cursorFields();
}

// cursorIndex can be left over from another page or from a longer list, so it is clamped, not
// wrapped: index 5 with three stops picks the last stop, 2. Returns null when the page has no
// stops.
qarv::zoxt::ui::NumField* MorvaneEditor::cursorField() const
{
    const auto fields = shownCursorFields();
    if (fields.empty())
        return nullptr;
    return fields[static_cast<size_t>(
        juce::jlimit(0, static_cast<int>(fields.size()) - 1, cursorIndex))];
}

void MorvaneEditor::clearCursorMarks()
{
    // Every field, not only the cursor stops: a field the voice stopped reading (another form
    // or mode) is no stop any more but may still carry the mark.
    for (auto* page : pages)
        for (const auto& field : page->getFields())
            if (field->cursor)
            {
                field->cursor = false;
                field->repaint();
            }
}

// Clears every mark before it checks for stops, so a page without stops still loses a stale mark.
// The index then wraps: cursorIndex 0, delta -1, four stops gives moved -1, -1 % 4 = -1, (-1 + 4)
// % 4 = 3, the last stop.
void MorvaneEditor::moveCursor(int delta)
{
    const auto fields = shownCursorFields();
    clearCursorMarks();
    if (fields.empty())
        return;
    const int n = static_cast<int>(fields.size());
    // In 64 bits: a large delta cannot overflow before the wrap.
    const auto moved = static_cast<long long>(cursorIndex) + delta;
    cursorIndex = static_cast<int>(((moved % n) + n) % n);
    auto* field = fields[static_cast<size_t>(cursorIndex)];
    field->cursor = true;
    field->repaint();
    flash(field->getField().name, field->valueText());
}

// Knob 0 selects one of eight operators and brings up the Operator page, knob 1 turns the pages,
// knob 2 moves the cursor and knob 3 steps the field under it. Any other knob number is ignored.
void MorvaneEditor::handleDataKnob(int knob, int delta)
{
    switch (knob)
    {
        case 0:
        {
            // Wraps over the eight operators: operator 7 plus 1 gives 0, which the LCD shows as
            // "1".
            const int op = wrap(operatorPage.getSelectedOperator() + delta, 8);
            operatorPage.selectOperator(op);
            if (currentPage != 2)
                setPage(2);
            flash("Operator", juce::String(op + 1));
            rack.repaint();
            break;
        }
        case 1:
            setPage(wrap(currentPage + delta, numPages));
            flash("Page", pageNames[currentPage]);
            break;
        case 2:
            moveCursor(delta);
            break;
        case 3:
        {
            auto* field = cursorField();
            if (field == nullptr)
                break;
            // cursorField falls back to a clamped index even if moveCursor never marked that
            // field, so the mark is set here. step flashes the new value itself, and only when the
            // value changed.
            field->cursor = true;
            field->step(delta);
            field->repaint();
            break;
        }
        default:
            break;
    }
}

void MorvaneEditor::handlePanelButton(const juce::String& id)
{
    // An id that matches none of these branches does nothing. "voice" cycles Voice (1) to Common
    // (3), Common to Operator (2), and any other page to Voice.
    if (id == "play" || id == "exit")
        setPage(0);
    else if (id == "perform")
        setPage(5);
    else if (id == "effect")
        setPage(6);
    else if (id == "voice")
        setPage(currentPage == 1 ? 3 : currentPage == 3 ? 2 : 1);
    else if (id == "util")
        setPage(7);
    else if (id == "search")
        setPage(4);
    else if (id == "mute")
    {
        // Cycles 0, 1, 2 as ALL, VOICED, UNVOICED; lcdLine2Text marks 1 with " V" and 2 with " N".
        const int mode = (processorRef.soloMode.load() + 1) % 3;
        processorRef.soloMode.exchange(mode);
        static const char* const modes[3] = {"ALL", "VOICED", "UNVOICED"};
        flash("Mute/Solo", modes[mode]);
    }
    else if (id == "part_dn" || id == "part_up")
    {
        const int direction = id == "part_dn" ? -1 : 1;
        // On the Operator page the part keys choose the operator instead of a preset.
        if (currentPage == 2)
            handleDataKnob(0, direction);
        else
        {
            const auto shown = processorRef.editorSnapshot();
            // Adding count keeps the dividend non-negative: program 0, 10 programs, direction -1
            // gives (0 + 10 - 1) % 10 = 9, the last preset. With no programs nothing loads.
            if (const int count = shown.programCount; count > 0)
                processorRef.loadPreset((shown.program + count + direction) % count);
        }
    }
    else if (id == "cur_dn" || id == "cur_up")
        moveCursor(id == "cur_dn" ? -1 : 1);
    else if (id == "val_dn" || id == "val_up")
        handleDataKnob(3, id == "val_dn" ? -1 : 1);
    else if (id == "enter")
    {
        // Nothing is committed here: ENTER only shows the cursor field's name and value again.
        if (const auto* field = cursorField())
            flash(field->getField().name, field->valueText());
    }
    else if (id == "power_off")
    {
        processorRef.powerOn.exchange(false);
        // Besides clearing powerOn, queues an allOff note to the processor.
        processorRef.pushGuiNote(qarv::zoxt::GuiNoteType::allOff, 0, 100);
    }
    else if (id == "power_on")
        processorRef.powerOn.exchange(true);
}

// The LCD texts read the processor only through one locked copy: a host thread may replace the
// voice, the sequence or the preset name while the panel paints.
juce::String MorvaneEditor::lcdLine1Text() const
{
    const auto shown = processorRef.editorSnapshot();
    // One-based and zero-padded to three digits: program 4 shows as "P005".
    const auto program = juce::String(shown.program + 1).paddedLeft('0', 3);
    return "P" + program + " " + shown.presetName.substring(0, 19) + (shown.edited ? "*" : "");
}

juce::String MorvaneEditor::lcdLine2Text() const
{
    const int solo = processorRef.soloMode.load();
    const juce::String suffix = solo == 1 ? " V" : solo == 2 ? " N" : "";
    const auto shown = processorRef.editorSnapshot();
    const auto& voice = shown.voice;

    switch (currentPage)
    {
        case 0:
        case 1:
        {
            // Algorithm 0 with feedback 7 gives "ALG01 FB7". The head is padded to 19 columns, and
            // the active voice count follows in two columns plus "V". The sequence name is added
            // only when the "fseq" parameter exists, is above 0.5 and the sequence has frames.
            auto head = "ALG" + juce::String(voice.algorithm + 1).paddedLeft('0', 2) + " FB" +
                        juce::String(voice.feedback);
            const auto* fseqOn = processorRef.parameters.getRawParameterValue("fseq");
            if (fseqOn != nullptr && fseqOn->load() > 0.5f && shown.fseqFrames > 0)
                head += " " + shown.fseqName.substring(0, 8).toUpperCase();
            return head.paddedRight(' ', 19) +
                   juce::String(processorRef.display.activeVoices.load()).paddedLeft(' ', 2) + "V" +
                   suffix;
        }
        case 2:
        {
            // The operator index is clamped to 0..7 before it indexes ops and nops, and form is
            // masked to its low three bits before it indexes the form names.
            const int op = juce::jlimit(0, 7, operatorPage.getSelectedOperator());
            if (operatorPage.isUnvoiced())
                return "OP" + juce::String(op + 1) + " NOISE  LVL " +
                       juce::String(voice.nops[op].level) + suffix;
            return "OP" + juce::String(op + 1) + " " +
                   qarv::zoxt::ui::formNames()[voice.ops[op].form & 7].toUpperCase() + " " +
                   qarv::zoxt::ui::operatorFrequencyText(voice.ops[op]).toUpperCase() + suffix;
        }
        case 3:
            return "VOICE COMMON" + suffix;
        case 4:
            // With no sequence frames the page shows "FSEQ --" rather than a name and a count.
            if (shown.fseqFrames == 0)
                return "FSEQ --";
            return "FSEQ " + shown.fseqName.substring(0, 10).toUpperCase() + " " +
                   juce::String(shown.fseqFrames);
        case 5:
            return "EDIT PERFORM" + suffix;
        case 6:
            return "EDIT EFFECT";
        default:
            return "UTILITY";
    }
}
