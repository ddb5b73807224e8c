#pragma once

#include <juce_core/juce_core.h>

namespace qarv::manual
{

// The ISO 639 code of a language as the system reports it. The framework answers with a code on
// Windows and macOS, but on Linux with the locale's language name ("European Spanish"), or
// nothing when the locale is not installed; then the code comes from the locale variables, in
// the order the C library reads them (LC_ALL, LC_MESSAGES, LANG). Lower case; empty when unknown.
juce::String languageCode(const juce::String& frameworkAnswer, const juce::String& lcAll,
                          const juce::String& lcMessages, const juce::String& lang);

// The code for the user of this process.
juce::String userLanguageCode();

} // namespace qarv::manual
