#pragma once

#include "Page.h"

namespace qarv::zoxt::ui
{

// Stands in for an editor page that is not built yet: the page area with one empty card
// under the page's name, so the tabs and the front panel can be used around it.
class EmptyPage : public Page
{
public:
    EmptyPage(MorvaneProcessor& processor, const juce::String& title);

    void paint(juce::Graphics& g) override;

private:
    juce::String title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EmptyPage)
};

} // namespace qarv::zoxt::ui
