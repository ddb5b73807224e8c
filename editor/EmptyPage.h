#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qarv::zoxt::ui
{

// Stands in for an editor page that is not built yet: the page area with one empty card
// under the page's name, so the tabs and the front panel can be used around it.
class EmptyPage : public juce::Component
{
public:
    explicit EmptyPage(const juce::String& title);

    // Re-reads nothing; repaints, as every page does after a change.
    void refresh();
    void paint(juce::Graphics& g) override;

private:
    juce::String title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EmptyPage)
};

} // namespace qarv::zoxt::ui
