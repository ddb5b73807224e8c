// The front panel's actions and the texts of its LCD.
#include "MorvaneEditor.h"
#include "MorvaneProcessor.h"
#include "NameLists.h"

namespace
{
const char* const pageNames[MorvaneEditor::numPages] = {"Play",   "Voice",   "Operator", "Common",
                                                        "Fseq",   "Perform", "Effects",  "Utility"};

int wrap(int value, int count)
{
    return ((value % count) + count) % count;
}
} // namespace

void MorvaneEditor::flash(const juce::String& name, const juce::String& value)
{
    rack.flashLcd(name, value);
}

void MorvaneEditor::showStatus()
{
    message = processorRef.editorSnapshot().status;
    messageUntil = juce::Time::getMillisecondCounter() + 5000;
    if (messageUntil == 0)
        messageUntil = 1;
    repaintStatusLine();
    flash({}, message);
}

void MorvaneEditor::moveCursor(int delta)
{
    // The pages' voice fields are the cursor stops; until the pages carry fields there is
    // nothing to move over.
    juce::ignoreUnused(delta);
    cursorIndex = 0;
}

void MorvaneEditor::handleDataKnob(int knob, int delta)
{
    switch (knob)
    {
        case 0:
            selectedOperator = wrap(selectedOperator + delta, 8);
            if (currentPage != 2)
                setPage(2);
            flash("Operator", juce::String(selectedOperator + 1));
            rack.repaint();
            break;
        case 1:
            setPage(wrap(currentPage + delta, numPages));
            flash("Page", pageNames[currentPage]);
            break;
        case 2:
            moveCursor(delta);
            break;
        default:
            break; // the value knob steps the field under the cursor; no page has fields yet
    }
}

void MorvaneEditor::handlePanelButton(const juce::String& id)
{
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
        const int mode = (processorRef.soloMode.load() + 1) % 3;
        processorRef.soloMode.exchange(mode);
        static const char* const modes[3] = {"ALL", "VOICED", "UNVOICED"};
        flash("Mute/Solo", modes[mode]);
    }
    else if (id == "part_dn" || id == "part_up")
    {
        const int direction = id == "part_dn" ? -1 : 1;
        if (currentPage == 2)
            handleDataKnob(0, direction);
        else
        {
            const auto shown = processorRef.editorSnapshot();
            if (const int count = shown.programCount; count > 0)
                processorRef.loadPreset((shown.program + count + direction) % count);
        }
    }
    else if (id == "cur_dn" || id == "cur_up")
        moveCursor(id == "cur_dn" ? -1 : 1);
    else if (id == "val_dn" || id == "val_up")
        handleDataKnob(3, id == "val_dn" ? -1 : 1);
    else if (id == "power_off")
    {
        processorRef.powerOn.exchange(false);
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
            const int op = juce::jlimit(0, 7, selectedOperator);
            if (operatorUnvoiced)
                return "OP" + juce::String(op + 1) + " NOISE  LVL " +
                       juce::String(voice.nops[op].level) + suffix;
            return "OP" + juce::String(op + 1) + " " +
                   qarv::zoxt::ui::formNames()[voice.ops[op].form & 7].toUpperCase() + suffix;
        }
        case 3:
            return "VOICE COMMON" + suffix;
        case 4:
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
