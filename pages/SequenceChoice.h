#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MorvaneProcessor;

namespace qarv::zoxt::ui
{

// The factory sequence choosers of the Play and Fseq pages. Message thread only.

// Fills box with the factory sequences (item id = list position + 1; a nameless one leaves a
// gap) and shows the current sequence: its factory entry selected, or "<name> (own)", or
// "No Fseq".
void listSequenceChoices(juce::ComboBox& box, MorvaneProcessor& processor);

// Makes the factory sequence chosen in box current and turns sequence playback on; a choice
// that names no factory sequence does nothing.
void applySequenceChoice(const juce::ComboBox& box, MorvaneProcessor& processor);

} // namespace qarv::zoxt::ui
