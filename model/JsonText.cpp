#include "JsonText.h"

namespace qarv::zoxt
{
namespace
{
constexpr int longestSafeDigitRun = 18; // int64 holds every 18-digit number

// True when a run of digits outside string literals is too long for the parser.
bool hasOverlongNumber(const juce::String& text)
{
    bool inString = false;
    bool escaped = false;
    int run = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
        {
            inString = true;
            run = 0;
            continue;
        }
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run > longestSafeDigitRun)
            return true;
    }
    return false;
}
} // namespace

juce::var parseJsonText(const juce::String& text)
{
    if (hasOverlongNumber(text))
        return {};
    juce::var result;
    if (juce::JSON::parse(text, result).failed())
        return {};
    return result;
}

} // namespace qarv::zoxt
