/*
 * Tests the texts the editor shows for voice values and the fixed name lists for notes, operator
 * forms, LFO waves and voice categories. Frequency texts are checked in ratio mode and fixed mode,
 * including fine values above 99. Several formatters read other parts of the voice, such as fixed
 * mode, the operator's form or a noise operator's coarse value, to choose their text, so cases
 * pass in voices built from a default VoiceData changed by a lambda.
 */
#include "FieldFormatters.h"
#include "NameLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace qarv::zoxt;
using namespace qarv::zoxt::ui;

namespace
{
// Builds a default voice and applies one change, so a case can declare its voice as a constant
// expression in place.
VoiceData voiceWith(const std::function<void(VoiceData&)>& change)
{
    VoiceData v;
    change(v);
    return v;
}

VoicedOp voiced(bool fixed, int coarse, int fine)
{
    VoicedOp op;
    op.fixed = fixed;
    op.coarse = coarse;
    op.fine = fine;
    return op;
}
} // namespace

TEST(FieldFormatters, OperatorFrequencyReadsRatioOrFixedFrequency)
{
    struct Case
    {
        VoicedOp op;
        const char* text;
    };
    // Ratios: coarse 0 gives 0.5, and fine adds a percentage of the coarse ratio, so coarse 2 with
    // fine 50 gives 2 * 1.5 = 3.00. In fixed mode each coarse step doubles: 16 gives 440 Hz, 17
    // gives 880 Hz and 18 gives 1760 Hz, shown in kHz. Coarse 10 gives 440 * 2^-6.
    const Case cases[] = {
        {voiced(false, 1, 0), "x1.00"},
        {voiced(false, 0, 0), "x0.50"},
        {voiced(false, 2, 50), "x3.00"},
        // A fine value above 99 (from a file) keeps raising the ratio, as the engine plays it.
        {voiced(false, 1, 127), "x2.27"},
        {voiced(true, 16, 0), "440 Hz"},
        {voiced(true, 17, 0), "880 Hz"},
        {voiced(true, 18, 0), "1.76 kHz"},
        {voiced(true, 0, 0), "0.01 Hz"},
        {voiced(true, 31, 127), "28680.11 kHz"},
        // The engine's polynomial 2^-6 is a hair under 1/64: 6.87499 Hz, not the exact 6.875
        // that would round to "6.88".
        {voiced(true, 10, 0), "6.87 Hz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(operatorFrequencyText(c.op), c.text) << c.op.coarse << " " << c.op.fine;
    // juce::String(double, 2) prints two decimals, so the exact 6.875 shows as 6.88.
    EXPECT_EQ(juce::String(std::exp2(-6.0) * 440.0, 2), "6.88"); // what exact exp2 would show
}

TEST(FieldFormatters, ValueTextsFollowTheVoice)
{
    struct Case
    {
        std::function<juce::String()> text;
        const char* expected;
    };
    const auto fixedOp2 = voiceWith([](VoiceData& v) { v.ops[2].fixed = true; });
    const auto formantOp1 = voiceWith([](VoiceData& v) { v.ops[1].form = 7; });
    const auto resOp1 = voiceWith([](VoiceData& v) { v.ops[1].form = 5; });
    const auto noise = [](int coarse, int fine) {
        return voiceWith([=](VoiceData& v) {
            v.nops[4].coarse = coarse;
            v.nops[4].fine = fine;
        });
    };
    const VoiceData plain;
    // In ratio mode fine reads as a percentage; in fixed mode (fixedOp2) it reads as a bare
    // number.
    const Case cases[] = {
        {[&] { return fineText(2, 0, plain); }, "+0 %"},
        {[&] { return fineText(2, 99, plain); }, "+99 %"},
        {[&] { return fineText(2, 127, plain); }, "+127 %"},
        {[&] { return fineText(2, 127, fixedOp2); }, "127"},
        {[&] { return bandwidthText(1, 0, formantOp1); }, "0  3 Hz"},
        {[&] { return bandwidthText(1, 8, formantOp1); }, "8  6 Hz"},
        {[&] { return bandwidthText(1, 99, formantOp1); }, "99  16467 Hz"},
        {[&] { return bandwidthText(1, 0, resOp1); }, "h1"},
        {[&] { return bandwidthText(1, 4, resOp1); }, "h5"},
        {[&] { return trackText(0, plain); }, "Tr1"},
        {[&] { return trackText(7, plain); }, "Tr8"},
        {[&] { return noiseCentreText(4, 0, noise(19, 0)); }, "3.52 kHz"},
        // The same coarse reads 440 Hz on a voiced operator: the centre is truncated.
        {[&] { return noiseCentreText(4, 0, noise(16, 0)); }, "439 Hz"},
        {[&] { return noiseCentreText(4, 0, noise(0, 0)); }, "0 Hz"},
        {[&] { return lfo1SpeedText(0, plain); }, "0.06 Hz"},
        {[&] { return lfo1SpeedText(35, plain); }, "0.68 Hz"},
        {[&] { return lfo1SpeedText(99, plain); }, "51.49 Hz"},
        {[&] { return lfo2SpeedText(40, plain); }, "0.53 Hz"},
        {[&] { return lfo2SpeedText(127, plain); }, "51.49 Hz"},
        {[&] { return cutoffText(0, plain); }, "17 Hz"},
        {[&] { return cutoffText(60, plain); }, "556 Hz"},
        {[&] { return cutoffText(104, plain); }, "7.1 kHz"},
        {[&] { return cutoffText(127, plain); }, "26.7 kHz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text(), c.expected);
}

TEST(NameLists, NotesFormsWavesAndCategories)
{
    // 100 names from note 21 to note 120 inclusive. The range names note 60 as C3, so the first
    // entry, note 21, is A-1.
    const auto keys = noteNames(21, 120);
    ASSERT_EQ(keys.size(), 100);
    EXPECT_EQ(keys[0], "A-1");
    EXPECT_EQ(keys[99], "C8");
    EXPECT_EQ(keys[39], "C3");
    const auto all = noteNames(0, 127);
    ASSERT_EQ(all.size(), 128);
    EXPECT_EQ(all[0], "C-2");
    EXPECT_EQ(all[60], "C3");
    EXPECT_EQ(all[61], "C#3");
    EXPECT_EQ(all[127], "G8");
    // A low bound above the high bound gives an empty list.
    EXPECT_TRUE(noteNames(5, 4).isEmpty());

    EXPECT_EQ(formNames().joinIntoString(","), "sine,all1,all2,odd1,odd2,res1,res2,frmt");
    EXPECT_EQ(lfoWaveNames().joinIntoString(","), "triangle,saw down,saw up,square,sine,S&H");
    ASSERT_EQ(voiceCategoryNames().size(), 23);
    EXPECT_EQ(voiceCategoryNames()[0], "--");
    EXPECT_EQ(voiceCategoryNames()[19], "Vo");
    EXPECT_EQ(voiceCategoryNames()[22], "Sq");
}
