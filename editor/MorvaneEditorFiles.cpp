// Files dropped on the editor, and the screenshot mode that pictures the editor unattended.
#include "MorvaneEditor.h"
#include "MorvaneProcessor.h"
#include "SysexFiles.h"

#include <limits>

namespace
{
// The suffix test ignores case, so "Bank.SYX" matches ".syx".
bool hasExtension(const juce::String& path, std::initializer_list<const char*> extensions)
{
    for (const auto* extension : extensions)
        if (path.endsWithIgnoreCase(extension))
            return true;
    return false;
}
} // namespace

// Accepts the drag when any one of the files has a listed extension.
bool MorvaneEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    for (const auto& path : files)
        if (hasExtension(path, {".syx", ".mid", ".wav", ".aif", ".aiff", ".flac"}))
            return true;
    return false;
}

void MorvaneEditor::filesDropped(const juce::StringArray& files, int, int)
{
    if (files.isEmpty())
        return;
    // Only the first dropped file is handled.
    const juce::File file(files[0]);
    // Sysex and MIDI files go to the import, after which the Utility page is refreshed. Any other
    // file goes to the processor's audio analysis, and the Fseq page is shown.
    if (hasExtension(files[0], {".syx", ".mid"}))
    {
        qarv::zoxt::ui::importSyxWithStatus(processorRef, file);
        refreshPage(7);
        return;
    }
    processorRef.analyzeAudioAsync(file);
    setPage(4);
}

// Example: "  -42abc" gives -42, and "" or "x" gives 0.
int MorvaneEditor::parseLeadingInt(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (!p.isEmpty() && (*p == ' ' || *p == '\t'))
        ++p;
    bool negative = false;
    // A sign is read only right after the leading blanks. "--5" gives 0 because the second '-' is
    // not a digit.
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';
    long long value = 0;
    // Capping at 2^31 before each multiply keeps value * 10 well inside long long. The final clamp
    // then turns 2^31 into INT_MAX or, when negated, exactly INT_MIN.
    while (*p >= '0' && *p <= '9')
    {
        // Saturate instead of overflowing on an absurdly long number.
        value = juce::jmin(value * 10 + (p.getAndAdvance() - '0'), 1LL << 31);
    }
    if (negative)
        value = -value;
    return static_cast<int>(juce::jlimit(static_cast<long long>(std::numeric_limits<int>::min()),
                                         static_cast<long long>(std::numeric_limits<int>::max()),
                                         value));
}

MorvaneEditor::SnapshotSetup MorvaneEditor::readSnapshotSetup()
{
    SnapshotSetup setup;
    setup.path = juce::SystemStats::getEnvironmentVariable("MORVANE_SNAPSHOT", {});
    // An unset or empty MORVANE_SNAPSHOT leaves path empty and skips reading the other variables.
    if (setup.path.isEmpty())
        return setup;
    const auto number = [](const char* name, const char* fallback) {
        return parseLeadingInt(juce::SystemStats::getEnvironmentVariable(name, fallback));
    };
    // Each unset variable falls back to its fallback string, and any nonzero number turns a flag
    // on.
    setup.manual = number("MORVANE_MANUAL", "0") != 0;
    setup.preset = number("MORVANE_PRESET", "-1");
    setup.page = number("MORVANE_PAGE", "0");
    setup.op = number("MORVANE_OP", "1");
    setup.unvoiced = number("MORVANE_UNVOICED", "0") != 0;
    setup.keys = number("MORVANE_KEYS", "0") != 0;
    return setup;
}

void MorvaneEditor::applySnapshotSetup(const SnapshotSetup& setup)
{
    if (setup.preset >= 0)
        processorRef.loadPreset(setup.preset);
    // MORVANE_OP counts operators from 1, while the operator page counts from 0.
    operatorPage.selectOperator(setup.op - 1);
    operatorPage.setUnvoiced(setup.unvoiced);
    operatorPage.rebuild();
    // setPage clamps, so an out-of-range page still lands on a real tab.
    setPage(setup.page);
    if (setup.manual)
        manualHost.open(*this, manualTheme());
    // Holds three notes down so the keyboard shows lit keys; no note-off follows.
    if (setup.keys)
        for (int note : {48, 55, 64})
            processorRef.pushGuiNote(qarv::zoxt::GuiNoteType::noteOn, note, 100);
}

juce::Image MorvaneEditor::snapshotImage()
{
    // 3200 pixels across whatever the window size: the whole editor when the manual covers it,
    // else the canvas at twice its size.
    if (manualHost.isOpen() && getWidth() > 0)
        return createComponentSnapshot(getLocalBounds(), true, 3200.0f / static_cast<float>(getWidth()));
    // 1600 canvas units at twice their size also gives 3200 pixels.
    return backdrop.createComponentSnapshot(backdrop.getLocalBounds(), true, 2.0f);
}

bool MorvaneEditor::writeSnapshot(const juce::File& file)
{
    const auto picture = snapshotImage();
    // Written beside the target and moved over it only when complete, so a failed write
    // leaves whatever was there.
    juce::TemporaryFile temp(file);
    {
        // The stream is scoped so that it is closed before the temporary file is moved over the
        // target.
        juce::FileOutputStream out(temp.getFile(), 16384);
        juce::PNGImageFormat png;
        // On an early return the temporary file is deleted as it goes out of scope, and the target
        // is left as it was.
        if (!out.openedOk() || !png.writeImageToStream(picture, out))
            return false;
        // Flushed first so that a write error shows up in getStatus before the file is moved.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}
