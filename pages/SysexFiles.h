#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

class MorvaneProcessor;

namespace qarv::zoxt::ui
{

// File handling shared by the pages that read and write FS1R sysex. Message thread only.

// A name that is safe as a file name in any folder on Windows and Linux: path separators,
// wildcards, quotes and control characters dropped, leading and trailing dots and blanks cut,
// device names of Windows (CON, NUL, COM1, ...) made ordinary. Empty after that: fallback.
juce::String legalFileName(const juce::String& name, const juce::String& fallback);

// Where the open dialogs start: the user's documents folder, or no folder when there is none.
juce::File documentsFolder();

// Where a save dialog starts: the user's documents folder (just the name when there is none)
// with the legal form of name plus ".syx".
juce::File defaultSyxFile(const juce::String& name, const juce::String& fallback);

// The file an export really writes for the file chosen in a save dialog: the chosen file with
// its extension set to .syx ("abc.txt" and "abc" both give "abc.syx"); an extension that is
// already .syx in any case is kept.
juce::File syxTarget(const juce::File& chosen);

// Replaces the file's content with bytes; false when nothing could be written (then the old
// content, if any, is kept).
bool writeSyxFile(const juce::File& target, const std::vector<std::uint8_t>& bytes);

// Asks whether target may be replaced and calls replace only on yes. The pages hold one of these
// so that tests can answer the question without a window.
using ReplaceQuestion =
    std::function<void(const juce::File& target, std::function<void()> replace)>;

// The question as a modal alert window over `over` (drawn in its look and feel), asked
// asynchronously.
void askBeforeReplacing(const juce::File& target, std::function<void()> replace,
                        juce::Component* over);

// What a save dialog's answer leads to: the .syx target of chosen (syxTarget), written at once
// when it does not exist, else after ask() says yes. write is called only while page still
// exists. A cancelled dialog (the empty file) does nothing.
void saveChosenSyx(const juce::File& chosen, juce::Component& page, const ReplaceQuestion& ask,
                   std::function<void(const juce::File& target)> write);

// Writes bytes to target (never over a folder) and puts the outcome in the status line:
// "<what> saved: <file name>" or "Could not save <file name>". False when nothing was written.
bool writeSyxWithStatus(MorvaneProcessor& processor, const juce::File& target,
                        const std::vector<std::uint8_t>& bytes, const juce::String& what);

// Imports a .syx or .mid file through the processor and puts the text it returns, as it stands,
// in the status line.
void importSyxWithStatus(MorvaneProcessor& processor, const juce::File& file);

} // namespace qarv::zoxt::ui
