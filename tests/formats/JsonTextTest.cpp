#include "JsonText.h"

#include <gtest/gtest.h>

using qarv::zoxt::parseJsonText;

TEST(JsonText, ParsesWhatTheSystemWritesAndRefusesWhatTheParserCannotHold)
{
    const auto ok = parseJsonText(R"({"name": "A 1234567890123456789 B", "level": 123456789012345678})");
    ASSERT_TRUE(ok.isObject());
    EXPECT_EQ(ok["name"].toString(), "A 1234567890123456789 B"); // digits inside strings are text
    EXPECT_EQ(static_cast<juce::int64>(ok["level"]), 123456789012345678LL);

    const char* refused[] = {
        R"({"level": 1234567890123456789})",       // 19 digits would overflow the parser
        R"({"a": [1, 2, 99999999999999999999999]})",
        R"({"s": "unterminated \" quote", "n": 12345678901234567890})",
        "{\"level\": ",
        "not json at all",
        "",
    };
    for (const char* text : refused)
        EXPECT_TRUE(parseJsonText(text).isVoid()) << text;

    // The parser recurses once per level: a text nested tens of thousands deep would exhaust
    // the stack, so anything past 64 levels is refused; 64 levels still parse.
    const auto nested = [](int depth, const char* open, const char* close) {
        return juce::String::repeatedString(open, depth) + "1"
               + juce::String::repeatedString(close, depth);
    };
    EXPECT_TRUE(parseJsonText(nested(100000, "[", "]")).isVoid());
    EXPECT_TRUE(parseJsonText("{\"voice\": " + nested(65, "[", "]") + "}").isVoid());
    EXPECT_TRUE(parseJsonText(nested(30000, "{\"a\":", "}")).isVoid());
    EXPECT_TRUE(parseJsonText(nested(64, "[", "]")).isArray());
    // Brackets inside strings are text.
    EXPECT_TRUE(parseJsonText("{\"name\": \"" + nested(200, "[", "]") + "\"}").isObject());
}
