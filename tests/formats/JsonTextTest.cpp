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
}
