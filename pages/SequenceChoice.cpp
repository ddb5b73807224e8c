/*
 * Fills a sequence chooser from the processor's factory list and turns the chosen item back into a
 * processor call. Names are copied under stateLock, and the box is changed only after the lock is
 * released, without sending change notifications.
 */
#include "SequenceChoice.h"
#include "MorvaneProcessor.h"

namespace qarv::zoxt::ui
{

void listSequenceChoices(juce::ComboBox& box, MorvaneProcessor& processor)
{
    juce::StringArray names;
    {
        const juce::ScopedLock hold(processor.stateLock);
        for (const auto& fseq : processor.factoryFseqs)
            names.add(juce::String::fromUTF8(fseq.name.c_str()));
    }
    box.clear(juce::dontSendNotification);
    // Ids follow the list position, so a nameless entry leaves a gap instead of shifting ids.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            box.addItem(names[i], i + 1);

    const auto shown = processor.editorSnapshot();
    const int k = processor.findFactoryFseq(shown.fseqRef);
    if (k >= 0)
        box.setSelectedId(k + 1, juce::dontSendNotification);
    else
        box.setText(shown.fseqFrames == 0 ? juce::String("No Fseq") : shown.fseqName + " (own)",
                    juce::dontSendNotification);
}

void applySequenceChoice(const juce::ComboBox& box, MorvaneProcessor& processor)
{
    // An item id minus one gives the list position; id 0 (nothing selected, or the free text)
    // gives -1. The fseq parameter is set to 1 only when selectFactoryFseq reports success.
    if (processor.selectFactoryFseq(box.getSelectedId() - 1))
        processor.setParameterPlain("fseq", 1.0f);
}

} // namespace qarv::zoxt::ui
