/*
 * Supplies the name lists the voice fields show: four fixed tables built once on first call as
 * function-local statics and returned by reference, and noteNames, which builds a new array on
 * each call.
 */
#include "NameLists.h"

namespace qarv::zoxt::ui
{

const juce::StringArray& offOnNames()
{
    static const juce::StringArray names{"off", "on"};
    return names;
}

const juce::StringArray& formNames()
{
    // Index 7 is "frmt", the form code that OperatorFields tests for.
    static const juce::StringArray names{"sine", "all1", "all2", "odd1",
                                         "odd2", "res1", "res2", "frmt"};
    return names;
}

const juce::StringArray& lfoWaveNames()
{
    static const juce::StringArray names{"triangle", "saw down", "saw up",
                                         "square",   "sine",     "S&H"};
    return names;
}

const juce::StringArray& voiceCategoryNames()
{
    // Twenty-three entries, so codes 0..22.
    static const juce::StringArray names{"--", "Pf", "Cp", "Or", "Gt", "Ba", "St", "En",
                                         "Br", "Rd", "Pi", "Ld", "Pd", "Fx", "Et", "Pc",
                                         "Se", "Dr", "Sc", "Vo", "Co", "Wv", "Sq"};
    return names;
}

juce::StringArray noteNames(int first, int last)
{
    static const char* const pitchNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                               "F#", "G",  "G#", "A",  "A#", "B"};
    juce::StringArray names;
    for (int n = first; n <= last; ++n)
    {
        // Floor division, so a negative note still names a pitch and an octave below C-2.
        const int octave = (n >= 0 ? n / 12 : (n - 11) / 12);
        names.add(juce::String(pitchNames[n - octave * 12]) + juce::String(octave - 2));
    }
    return names;
}

} // namespace qarv::zoxt::ui
