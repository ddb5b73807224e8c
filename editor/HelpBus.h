#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace qarv::zoxt::ui
{

// How any control reaches the status line and the front-panel LCD without knowing the editor.
// Whoever sets a member clears it before going away; callers test a member before calling it.
struct HelpBus
{
    std::function<void(const juce::String& text)> help;
    std::function<void(const juce::String& name, const juce::String& value)> lcd;
};

// The process-wide bus, built on first use. Message thread only.
HelpBus& helpBus();

// Sends a help text when someone listens.
void showHelp(const juce::String& text);

} // namespace qarv::zoxt::ui
