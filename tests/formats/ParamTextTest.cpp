/*
 * Checks how parameter values are shown as text and read back from typed text, over every row of
 * the parameter table. One test gives fixed display examples, one checks that every choice list
 * matches its row's step count, one checks that showing a value and typing it back reproduces the
 * same text for 21 values per row, and one gives fixed typed examples. The helper looks a row up
 * by its id.
 */
#include "ParamTable.h"
#include "ParamText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qarv::zoxt;

namespace
{
juce::String text(const char* id, float v)
{
    // The id must name an existing row. The index is cast straight to an unsigned size.
    return paramToText(paramTable()[static_cast<size_t>(paramIndex(id))], v);
}
} // namespace

TEST(ParamText, ValueTexts)
{
    // Pan shows 63 steps each side, so -1 shows "L63" and 0.5 shows "R32", from 31.5 rounded.
    // Volume 0.75 shows "95", from 95.25. For fseq_loop, 7 shows the same "Round" as 2.
    const struct { const char* id; float value; const char* expected; } cases[] = {
        {"pan", 0.0f, "C"},         {"pan", -1.0f, "L63"},         {"pan", 0.5f, "R32"},
        {"eq_low", 0.0f, "+0.0 dB"}, {"eq_low", -12.0f, "-12.0 dB"}, {"output", 6.0f, "+6.0 dB"},
        {"attack", 5.0f, "+5"},      {"attack", -5.0f, "-5"},        {"attack", 0.0f, "0"},
        {"voices", 16.0f, "16"},     {"bend_up", 2.0f, "2 st"},      {"note_shift", 12.0f, "+12 st"},
        {"fseq_loop", 2.0f, "Round"}, {"fseq_loop", 7.0f, "Round"},  {"fseq_loop", -1.0f, "From Fseq"},
        {"volume", 0.75f, "95"},     {"ins_mix", 1.0f, "127"},      {"fseq_speed", 100.0f, "100 %"},
        {"fseq_speed", 12.5f, "12.5 %"}, {"mw_dest", 13.0f, "Voiced Bandwidth"},
        {"var_type", 8.0f, "Delay L,R"}, {"authentic", 1.0f, "On (filter halves voices)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.id, c.value), juce::String(c.expected)) << c.id << " " << c.value;
}

TEST(ParamText, ChoiceListsMatchTheirStepCounts)
{
    for (const auto& row : paramTable())
    {
        if (row.choices == nullptr)
        {
            // Rows without a choice list must give an empty list rather than made-up entries.
            EXPECT_TRUE(paramChoices(row).isEmpty()) << row.id;
            continue;
        }
        EXPECT_EQ(paramChoices(row).size(), row.steps) << row.id;
        // The choice texts must hold no double quote.
        EXPECT_FALSE(paramChoices(row).joinIntoString("").containsChar('"')) << row.id;
    }
}

// Typing what is shown must set what is shown: for every row and a spread of values, the text
// read back shows the same text again, and lands within the text's own rounding.
TEST(ParamText, TypedTextInvertsTheShownText)
{
    for (const auto& row : paramTable())
    {
        for (int i = 0; i <= 20; ++i)
        {
            // The 21 values are spaced evenly from min to max. Stepped rows are rounded first,
            // because only whole steps can be shown.
            const float v = row.min + (row.max - row.min) * static_cast<float>(i) / 20.0f;
            const float shownValue = row.steps > 0 ? std::round(v) : v;
            const juce::String shown = paramToText(row, shownValue);
            const float typed = paramFromText(row, shown);
            EXPECT_EQ(paramToText(row, typed), shown) << row.id << " " << shown;

            float tolerance = 0.5f; // integers and choices
            if (row.steps < 1)
                tolerance = (row.max - row.min) / 127.0f; // never coarser than 127 steps
            EXPECT_NEAR(typed, shownValue, tolerance) << row.id << " " << shown;
        }
    }
}

TEST(ParamText, TypedTextExamples)
{
    // Typed values outside a row's range are clamped, so voices "99" gives 32 and output "-99 dB"
    // gives -24. The unit may be left off, as in "+6.0".
    const struct { const char* id; const char* typed; float expected; } cases[] = {
        {"volume", "95", 95.0f / 127.0f}, {"pan", "L63", -1.0f}, {"pan", "C", 0.0f},
        {"pan", "R32", 32.0f / 63.0f},     {"attack", "+5", 5.0f}, {"attack", "-64", -64.0f},
        {"fseq_loop", "Round", 2.0f},      {"note_shift", "+12 st", 12.0f},
        {"eq_low", "-12.0 dB", -12.0f},    {"output", "+6.0", 6.0f}, {"fseq_speed", "12.5 %", 12.5f},
        {"voices", "99", 32.0f},           {"output", "-99 dB", -24.0f},
        {"mono", "Mono", 1.0f},            {"var_type", "Delay L,R", 8.0f},
    };
    for (const auto& c : cases)
    {
        const auto& row = paramTable()[static_cast<size_t>(paramIndex(c.id))];
        EXPECT_NEAR(paramFromText(row, c.typed), c.expected, 1e-5f) << c.id << " " << c.typed;
    }
}
