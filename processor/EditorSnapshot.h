#pragma once

#include "VoiceData.h"

#include <juce_core/juce_core.h>

namespace qarv::zoxt
{

// What the editor shows of the processor's own state, copied in one piece under the
// processor's lock (MorvaneProcessor::editorSnapshot). A host thread may restore a state or
// change the program while the editor paints; the copy never changes under the reader and is
// always one consistent moment.
struct EditorSnapshot
{
    juce::String presetName;
    bool edited = false;   // the edit voice differs from the loaded preset
    int program = 0;       // current program, an index into the program list
    int programCount = 0;  // entries of the program list (may be 0)
    VoiceData voice;       // the edit voice
    juce::String fseqName; // the current Formant Sequence
    int fseqFrames = 0;
    juce::String fseqRef; // name of the factory sequence in use, empty for an own sequence
    juce::String status;  // the last status text
};

} // namespace qarv::zoxt
