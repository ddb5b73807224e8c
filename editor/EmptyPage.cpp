#include "EmptyPage.h"
#include "Drawing.h"

namespace qarv::zoxt::ui
{

EmptyPage::EmptyPage(const juce::String& pageTitle) : title(pageTitle) {}

void EmptyPage::refresh()
{
    repaint();
}

void EmptyPage::paint(juce::Graphics& g)
{
    // The same 16-unit margin the pages keep around their section cards.
    drawCard(g, getLocalBounds().reduced(16, 12), title);
}

} // namespace qarv::zoxt::ui
