/*
 * Tests the field tables that describe each editable voice value to the editor. Each field has a
 * range, a default, optional names or a formatter, get and set accessors for one operator or knob
 * slot, and an isUsed predicate that depends on form, mode and switches. The tests check the table
 * sizes and range rules, what the accessors address, the reset values and their texts, and the
 * isUsed rules. The last test ties the unvoiced Coarse field's isUsed to the sound: it plays a
 * note on a Part and checks that changing coarse changes the output exactly when the field claims
 * to be used. Fields are looked up with byName, which throws on a missing name so the calling test
 * fails.
 */
#include "CommonFields.h"
#include "OperatorFields.h"
#include "PartRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace qarv::zoxt;
using namespace qarv::zoxt::ui;

namespace
{
// A copy: the tables are returned as temporaries, so a reference into one would dangle.
VField byName(const std::vector<VField>& fields, const char* name)
{
    for (const auto& f : fields)
        if (f.name == name)
            return f;
    throw std::runtime_error(std::string("no field ") + name);
}

} // namespace

TEST(FieldTables, SizesAndTheRulesEveryFieldKeeps)
{
    // Each entry pairs a table with its expected field count. For example, knobSlotFields(true, 4)
    // is FM knob slot 4, as the accessor test shows.
    const std::pair<std::vector<VField>, size_t> tables[] = {
        {voicedOscFields(3), 13u},       {voicedLevelFields(3), 15u}, {unvoicedFields(3), 19u},
        {pitchEgFields(), 3u},           {lfo1Fields(), 8u},          {lfo2Fields(), 5u},
        {filterFields(), 11u},           {knobSlotFields(true, 4), 4u},
    };
    for (const auto& [fields, size] : tables)
    {
        EXPECT_EQ(fields.size(), size);
        for (const auto& f : fields)
        {
            SCOPED_TRACE(f.name.toStdString());
            EXPECT_TRUE(f.get && f.set);
            EXPECT_LE(f.minValue, f.defaultValue);
            EXPECT_LE(f.defaultValue, f.maxValue);
            // Named values cover the range exactly.
            if (!f.names.isEmpty())
            {
                // For example, a field running from 0 to 7 needs exactly 8 names.
                EXPECT_EQ(f.names.size(), f.maxValue - f.minValue + 1);
            }
            // A fresh voice lies inside every range, and a value written reads back.
            VoiceData v;
            EXPECT_GE(f.get(v), f.minValue);
            EXPECT_LE(f.get(v), f.maxValue);
            // Writing the maximum and reading it back checks that get and set address the same
            // member.
            f.set(v, f.maxValue);
            EXPECT_EQ(f.get(v), f.maxValue);
        }
    }
}

TEST(FieldTables, AccessorsAddressTheirOperatorOrSlotAndStoreUnclamped)
{
    VoiceData v;
    // Only operator 3 changes; the neighbouring operator 2 keeps 0.
    byName(voicedOscFields(3), "Detune").set(v, 12);
    EXPECT_EQ(v.ops[3].detune, 12);
    EXPECT_EQ(v.ops[2].detune, 0);

    // Boolean members store value != 0 and read back 0 or 1.
    const auto mode = byName(voicedOscFields(5), "Mode");
    // A mode field given 5 stores true and reads back 1, not 5.
    mode.set(v, 5);
    EXPECT_TRUE(v.ops[5].fixed);
    EXPECT_EQ(mode.get(v), 1);
    byName(lfo2Fields(), "Key sync").set(v, 7);
    EXPECT_TRUE(v.lfo2KeySync);

    // Accessors never clamp: the control does.
    byName(unvoicedFields(6), "Level").set(v, 500);
    EXPECT_EQ(v.nops[6].level, 500);
    // The unvoiced table's Hold writes nops[6], not the voiced ops[6].
    byName(unvoicedFields(6), "Hold").set(v, 42);
    EXPECT_EQ(v.nops[6].eg.hold, 42);
    EXPECT_EQ(v.ops[6].eg.hold, 0);

    // true selects the FM knob slots and false the formant knob slots; each write leaves the other
    // bank's same slot at 0.
    byName(knobSlotFields(true, 4), "Depth").set(v, -64);
    EXPECT_EQ(v.fmKnob[4].depth, -64);
    EXPECT_EQ(v.formantKnob[4].depth, 0);
    byName(knobSlotFields(false, 0), "Op").set(v, 6);
    EXPECT_EQ(v.formantKnob[0].op, 6);
    EXPECT_EQ(v.fmKnob[0].op, 0);
}

TEST(FieldTables, ResetValuesAndTheirTexts)
{
    const VoiceData v;
    struct Case
    {
        VField field;
        int reset;
        const char* text; // the reset value's name or formatted text
    };
    // Bandwidth has a null text, so for it only the reset value is checked.
    const Case cases[] = {
        {byName(unvoicedFields(0), "Coarse"), 19, "3.52 kHz"},
        {byName(unvoicedFields(0), "Bandwidth"), 30, nullptr},
        {byName(voicedLevelFields(0), "Break point"), 39, "C3"},
        {byName(voicedOscFields(0), "Coarse"), 1, "x1.00"},
        {byName(lfo1Fields(), "Speed"), 35, "0.68 Hz"},
        {byName(lfo2Fields(), "Speed"), 40, "0.53 Hz"},
        {byName(filterFields(), "Cutoff"), 127, "26.7 kHz"},
        {byName(filterFields(), "Key point"), 60, "C3"},
        {byName(pitchEgFields(), "Range"), 1, "2 oct"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.field.name.toStdString());
        EXPECT_EQ(c.field.defaultValue, c.reset);
        EXPECT_EQ(c.field.get(v), c.reset); // a fresh voice starts there
        if (c.text == nullptr)
            continue;
        // A formatter takes precedence. Otherwise the name is indexed from the field's minimum, so
        // a reset value of v reads names[v - minValue].
        const auto shown = c.field.format ? c.field.format(c.reset, v)
                                          : c.field.names[c.reset - c.field.minValue];
        EXPECT_EQ(shown, c.text);
    }
    // Binds a returned copy, whose lifetime is extended for this scope.
    const auto& resonance = byName(filterFields(), "Resonance");
    // The resonance range reaches below zero, to -16.
    EXPECT_EQ(resonance.minValue, -16);
    EXPECT_EQ(resonance.maxValue, 100);
}

TEST(FieldTables, UsedPredicatesFollowFormModeAndSwitches)
{
    struct Case
    {
        const char* what;
        std::function<void(VoiceData&)> change;
        std::function<std::vector<VField>()> table;
        const char* field;
        bool usedBefore;
        bool usedAfter;
    };
    // Each case states whether the field is used on a default voice and again after one change.
    const Case cases[] = {
        {"fixed mode", [](VoiceData& v) { v.ops[3].fixed = true; }, [] { return voicedOscFields(3); },
         "Detune", true, false},
        {"fixed mode", [](VoiceData& v) { v.ops[3].fixed = true; }, [] { return voicedOscFields(3); },
         "Note scale", false, true},
        {"fixed mode", [](VoiceData& v) { v.ops[3].fixed = true; },
         [] { return voicedLevelFields(3); }, "Freq bias", false, true},
        {"res2", [](VoiceData& v) { v.ops[1].form = 6; }, [] { return voicedOscFields(1); },
         "BW / Reso", false, true},
        {"res2", [](VoiceData& v) { v.ops[1].form = 6; }, [] { return voicedOscFields(1); },
         "Skirt", false, true},
        {"frmt", [](VoiceData& v) { v.ops[1].form = 7; }, [] { return voicedOscFields(1); },
         "Transpose", false, true},
        {"frmt", [](VoiceData& v) { v.ops[1].form = 7; }, [] { return voicedOscFields(1); },
         "BW bias", false, true},
        {"frmt", [](VoiceData& v) { v.ops[1].form = 7; }, [] { return voicedOscFields(1); },
         "Key sync", true, false},
        {"unvoiced Fseq", [](VoiceData& v) { v.nops[2].fseq = true; },
         [] { return voicedOscFields(2); }, "Fseq track", false, true},
        {"other pair's Fseq", [](VoiceData& v) { v.nops[3].fseq = true; },
         [] { return voicedOscFields(2); }, "Fseq track", false, false},
        {"linkFO", [](VoiceData& v) { v.nops[4].mode = 1; }, [] { return unvoicedFields(4); },
         "Coarse", true, false},
        {"linkFO", [](VoiceData& v) { v.nops[4].mode = 1; }, [] { return unvoicedFields(4); },
         "Transpose", true, true},
        {"linkFF to frmt", [](VoiceData& v) { v.nops[4].mode = 2; v.ops[4].form = 7; },
         [] { return unvoicedFields(4); }, "Freq mod", true, false},
        // Linked to a partner that is no formant, the band keeps its own centre.
        {"linkFF to sine", [](VoiceData& v) { v.nops[4].mode = 2; }, [] { return unvoicedFields(4); },
         "Note scale", true, true},
        {"knob dest width", [](VoiceData& v) { v.formantKnob[2].dest = 3; },
         [] { return knobSlotFields(false, 2); }, "Depth", false, true},
        {"FM knob dest", [](VoiceData& v) { v.fmKnob[2].dest = 3; },
         [] { return knobSlotFields(false, 2); }, "V/N", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.what) + " / " + c.field);
        VoiceData v;
        // The table is held in a local for the duration of the loop body.
        const auto fields = c.table();
        const auto& f = byName(fields, c.field);
        EXPECT_EQ(f.isUsed(v), c.usedBefore);
        c.change(v);
        EXPECT_EQ(f.isUsed(v), c.usedAfter);
    }

    // The five centre fields of an unvoiced operator share one rule.
    VoiceData v;
    v.nops[0].mode = 1;
    // In mode 1 all five centre fields are unused together.
    for (const char* name : {"Coarse", "Fine", "Note scale", "Freq mod", "Freq bias"})
        EXPECT_FALSE(byName(unvoicedFields(0), name).isUsed(v)) << name;
}

// Whatever the unvoiced Coarse field claims about being read, rendering agrees: changing the
// coarse value changes the sound exactly when the field is shown as used.
TEST(FieldTables, UnvoicedCentreIsUsedExactlyWhenTheEngineReadsIt)
{
    const auto coarse = byName(unvoicedFields(0), "Coarse");
    // Covers modes 0 to 2, each with a sine (0) and a frmt (7) voiced partner.
    for (int mode = 0; mode <= 2; ++mode)
        for (int form : {0, 7})
        {
            SCOPED_TRACE("mode " + std::to_string(mode) + " form " + std::to_string(form));
            auto render = [&](int coarseValue) {
                VoiceData v;
                v.ops[0].level = 0; // the voiced partner only sets the form
                v.ops[0].form = form;
                v.nops[0].level = 99;
                v.nops[0].mode = mode;
                // Coarse is written through the field's own accessor, so the render uses the
                // member the field addresses.
                coarse.set(v, coarseValue);
                auto part = std::make_unique<Part>();
                part_rig::prepareDry(*part);
                // Note 57 at velocity 110 is played on a dry Part.
                part->noteOn(57, 110, v, part->partParams);
                // The voice is returned along with the 4096 samples, so isUsed is asked of exactly
                // the voice that was rendered.
                return std::make_pair(part_rig::renderVoices(*part, v, 4096), v);
            };
            // Two coarse values, 13 and 19, far enough apart to change a band's centre.
            const auto [low, lowVoice] = render(13);
            const auto [high, highVoice] = render(19);
            double difference = 0.0, energy = 0.0;
            for (size_t i = 0; i < low.size(); ++i)
            {
                difference += std::abs(static_cast<double>(low[i]) - high[i]);
                energy += std::abs(static_cast<double>(high[i]));
            }
            ASSERT_GT(energy, 1.0); // the band sounds
            // Any difference above a thousandth of the energy counts as audible, and audible must
            // match isUsed.
            EXPECT_EQ(difference > 1e-3 * energy, coarse.isUsed(highVoice));
            // The used state must not depend on the coarse value itself.
            EXPECT_EQ(coarse.isUsed(lowVoice), coarse.isUsed(highVoice));
        }
}
