#pragma once

#include "ManualTheme.h"
#include "ManualView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <utility>

// The manual as compiled into the program: its two texts and its pictures, looked up by the
// file names the texts use.
namespace qarv::manual
{

// The bytes and size of the embedded manual file with exactly this name; (null, 0) when none.
std::pair<const char*, int> findManualResource(const juce::String& fileName);

// A picture of the manual, decoded once: failures are remembered too, so a missing picture is
// looked up only once.
juce::Image loadManualImage(std::map<juce::String, juce::Image>& cache, const juce::String& fileName);

// The embedded texts by language code ("en", "es"); a missing text has no entry.
std::map<juce::String, juce::String> embeddedDocuments();

// A viewer of the embedded manual, in the user's language when there is a text for it.
std::unique_ptr<ManualView> makeEmbedded(Theme theme);

} // namespace qarv::manual
