#include "JsonText.h"

namespace qarv::zoxt
{
namespace
{
constexpr int longestSafeDigitRun = 18; // int64 holds every 18-digit number

// The parser descends one call per open array or object; the system's own texts nest five
// deep, and a few thousand levels would exhaust a host thread's stack.
constexpr int deepestSafeNesting = 64;

// True when the parser must not see the text: a run of digits outside string literals too long
// for it, or arrays and objects nested deeper than it can safely descend.
bool isUnsafeForParser(const juce::String& text)
{
    bool inString = false;
    bool escaped = false;
    int run = 0;
    int depth = 0;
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
        if (c == '[' || c == '{')
        {
            if (++depth > deepestSafeNesting)
                return true;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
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
    if (isUnsafeForParser(text))
        return {};
    juce::var result;
    if (juce::JSON::parse(text, result).failed())
        return {};
    return result;
}

} // namespace qarv::zoxt
