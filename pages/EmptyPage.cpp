#include "EmptyPage.h"

namespace qarv::zoxt::ui
{

EmptyPage::EmptyPage(MorvaneProcessor& p, const juce::String& pageTitle)
    : Page(p), title(pageTitle)
{
}

void EmptyPage::paint(juce::Graphics& g)
{
    // The same 16-unit margin the pages keep around their section cards.
    drawSectionCaption(g, {{getLocalBounds().reduced(16, 12), title}});
}

} // namespace qarv::zoxt::ui
