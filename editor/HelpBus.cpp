/*
 * Owns the single help bus and forwards help text only to a listener that has been set.
 */
#include "HelpBus.h"

namespace qarv::zoxt::ui
{

HelpBus& helpBus()
{
    static HelpBus bus;
    return bus;
}

void showHelp(const juce::String& text)
{
    if (auto& bus = helpBus(); bus.help)
        bus.help(text);
}

} // namespace qarv::zoxt::ui
