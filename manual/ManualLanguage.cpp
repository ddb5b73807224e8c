#include "ManualLanguage.h"

#include <clocale>
#include <string>

namespace qarv::manual
{
namespace
{
// "es", "spa", "es-ES" or "es_ES": two or three letters, then optionally a region.
juce::String codeAtStart(const juce::String& text)
{
    const auto head = text.upToFirstOccurrenceOf("_", false, false)
                          .upToFirstOccurrenceOf("-", false, false)
                          .upToFirstOccurrenceOf(".", false, false)
                          .upToFirstOccurrenceOf("@", false, false);
    if (head.length() < 2 || head.length() > 3 ||
        !head.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        return {};
    return head.toLowerCase();
}
} // namespace

juce::String languageCode(const juce::String& frameworkAnswer, const juce::String& lcAll,
                          const juce::String& lcMessages, const juce::String& lang)
{
    if (auto code = codeAtStart(frameworkAnswer.trim()); code.isNotEmpty())
        return code;
    for (const auto& variable : {lcAll, lcMessages, lang})
    {
        if (variable.isEmpty())
            continue;
        // The first variable that is set decides, even when it says C or POSIX.
        return variable == "C" || variable == "POSIX" ? juce::String() : codeAtStart(variable);
    }
    return {};
}

juce::String userLanguageCode()
{
    // On Linux the framework asks the C library after switching the process to the user's
    // locale, and does not switch back: numbers would then be printed and read with the
    // user's decimal comma everywhere else. Keep the locale as it was.
    const char* current = std::setlocale(LC_ALL, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    const auto answer = juce::SystemStats::getUserLanguage();
    std::setlocale(LC_ALL, saved.c_str());

    const auto env = [](const char* name) {
        return juce::SystemStats::getEnvironmentVariable(name, {});
    };
    return languageCode(answer, env("LC_ALL"), env("LC_MESSAGES"), env("LANG"));
}

} // namespace qarv::manual
