#include "ParamTable.h"
#include "ParamText.h"

#include <gtest/gtest.h>

using namespace qarv::zoxt;

namespace
{
juce::String text(const char* id, float v)
{
    return paramToText(paramTable()[static_cast<size_t>(paramIndex(id))], v);
}
} // namespace

TEST(ParamText, ValueTexts)
{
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
            EXPECT_TRUE(paramChoices(row).isEmpty()) << row.id;
            continue;
        }
        EXPECT_EQ(paramChoices(row).size(), row.steps) << row.id;
        EXPECT_FALSE(paramChoices(row).joinIntoString("").containsChar('"')) << row.id;
    }
}
