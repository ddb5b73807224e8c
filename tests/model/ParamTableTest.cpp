/*
 * Tests the parameter model. The first checks cover the defaults of VoiceData and Fseq. The rest
 * cover the 62-row table from paramTable and its lookups, paramIndex and paramForController. Last
 * comes ParamReader, which reads one atomic float per table row, in table order, and
 * snapshotParams turns those into PartParams, FxParams and an output gain. RawParams builds that
 * array of atomics at row defaults, so each test can change a few rows and compare snapshots.
 */
#include "ParamSnapshot.h"
#include "ParamTable.h"
#include "VoiceData.h"
#include "Fseq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace qarv::zoxt;

TEST(VoiceRecord, DefaultVoiceSoundsOperatorOneAlone)
{
    const VoiceData v;
    EXPECT_EQ(v.name, "Init Voice");
    EXPECT_EQ(v.algorithm, 0);
    EXPECT_EQ(v.ops[0].level, 99);
    // Operators 2 to 8 default to level 0, so only operator 1 sounds.
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(v.ops[i].level, 0) << i;
    EXPECT_EQ(v.nops[0].coarse, 19);
    EXPECT_EQ(v.nops[0].bandwidth, 30);
    EXPECT_EQ(v.nops[7].level, 0);
    const int fegTime[4] = {0, 30, 30, 30};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v.fegTime[i], fegTime[i]);
    EXPECT_EQ(v.ops[5].eg.level[0], 99);
    EXPECT_EQ(v.ops[5].eg.level[3], 0);
    EXPECT_EQ(v.ops[5].eg.time[3], 30);
    EXPECT_EQ(v.ops[5].breakPoint, 39);
    EXPECT_EQ(v.pegRange, 1);
    EXPECT_EQ(v.lfo1Speed, 35);
    EXPECT_EQ(v.lfo2Speed, 40);
    EXPECT_EQ(v.cutoff, 127);
    EXPECT_EQ(v.keyScaleBreak, 60);
}

TEST(VoiceRecord, CopiesAreIndependentAndValuesAreStoredUnclamped)
{
    VoiceData a;
    a.algorithm = 200;
    VoiceData b = a;
    b.ops[3].eg.level[2] = 12;
    // 99 is the default level, so this shows that changing b did not reach a.
    EXPECT_EQ(a.ops[3].eg.level[2], 99);
    EXPECT_EQ(b.algorithm, 200);
}

TEST(FseqRecord, EmptySequenceAndFrameDefaults)
{
    Fseq s;
    EXPECT_EQ(s.name, "Empty");
    EXPECT_TRUE(s.frames.empty());
    EXPECT_EQ(s.note, 60);
    s.frames.resize(3);
    for (const auto& f : s.frames)
    {
        // A frame added by resize gets pitch 110 Hz, with every frequency and level of its tracks
        // at zero.
        EXPECT_FLOAT_EQ(f.pitch, 110.0f);
        EXPECT_EQ(f.voicedFreq[7], 0.0f);
        EXPECT_EQ(f.unvoicedLevel[0], 0);
    }
    Fseq moved;
    moved = std::move(s);
    EXPECT_EQ(moved.frames.size(), 3u);
    EXPECT_TRUE(s.frames.empty()); // NOLINT(bugprone-use-after-move): moving leaves no frames
}

TEST(ParamTable, RowsOrderAndGlobals)
{
    const auto& t = paramTable();
    ASSERT_EQ(t.size(), 62u);
    EXPECT_STREQ(t[0].id, "volume");
    EXPECT_STREQ(t[61].id, "output");
    EXPECT_STREQ(t[37].id, "fseq_speed");
    EXPECT_STREQ(t[47].id, "ins_type");
    int globals = 0;
    for (const auto& row : t)
    {
        if (row.global)
        {
            ++globals;
            EXPECT_TRUE(std::strcmp(row.id, "authentic") == 0 || std::strcmp(row.id, "output") == 0);
        }
        // Rows with a step count and no choice list must have one step per integer in range;
        // mw_depth with 127 steps fits this check (-63..63).
        if (row.steps > 0 && row.choices == nullptr)
        {
            EXPECT_EQ(row.steps, static_cast<int>(row.max - row.min) + 1) << row.id;
        }
        EXPECT_GE(row.def, row.min) << row.id;
        EXPECT_LE(row.def, row.max) << row.id;
    }
    EXPECT_EQ(globals, 2);
    EXPECT_EQ(t[paramIndex("mw_depth")].steps, 127);
    EXPECT_EQ(t[paramIndex("var_type")].steps, 11);
    EXPECT_FLOAT_EQ(t[paramIndex("var_type")].def, 1.0f);
    EXPECT_FLOAT_EQ(t[paramIndex("at_dest")].def, 6.0f);
}

TEST(ParamTable, ControllerMap)
{
    const struct { int cc; const char* id; } cases[] = {
        {5, "porta_time"}, {7, "volume"}, {65, "porta"}, {71, "resonance"}, {72, "release"},
        {73, "attack"}, {74, "cutoff"}, {80, "formant"}, {81, "fm"}, {91, "rev_send"},
        {93, "var_send"}};
    for (const auto& c : cases)
        EXPECT_STREQ(paramForController(c.cc), c.id) << c.cc;
    for (int cc : {0, 1, 6, 64, 66, 92, 127})
        EXPECT_EQ(paramForController(cc), nullptr) << cc;
}

// Raw parameter values as the processor holds them, set row by row.
class RawParams
{
public:
    RawParams()
    {
        for (const auto& row : paramTable())
        {
            // std::atomic can be neither copied nor moved, so each one lives behind a unique_ptr.
            // This lets the vector grow without moving an atomic, and keeps the addresses in
            // pointers valid.
            values.push_back(std::make_unique<std::atomic<float>>(row.def));
            pointers.push_back(values.back().get());
        }
    }
    // Looks the row up by id through paramIndex, so an id must match the table exactly.
    void set(const char* id, float v) { values[static_cast<size_t>(paramIndex(id))]->store(v); }
    std::vector<std::unique_ptr<std::atomic<float>>> values;
    std::vector<std::atomic<float>*> pointers;
};

TEST(ParamSnapshot, ConversionsAndClamps)
{
    RawParams raw;
    const ParamReader reader(raw.pointers);
    PartParams p;
    FxParams fx;
    float gain = 0.0f;

    reader.snapshotParams(p, fx, gain);
    // The defaults give unity gain (0 dB output) and a sequence speed of 1.0.
    EXPECT_FLOAT_EQ(gain, 1.0f);
    EXPECT_FLOAT_EQ(p.fseqSpeed, 1.0f);
    EXPECT_EQ(p.voices, 16);
    EXPECT_TRUE(p.filter);
    EXPECT_EQ(fx.varType, 1);
    EXPECT_EQ(fx.revType, 1);
    EXPECT_EQ(p.mwDest, 1);
    EXPECT_EQ(p.atDest, 6);

    raw.set("voices", 0);
    raw.set("attack", 2.5f);
    raw.set("release", -2.5f);
    raw.set("fseq_speed", 10);
    raw.set("output", -24);
    reader.snapshotParams(p, fx, gain);
    // The voice count is clamped to 1..32. Attack 2.5 and release -2.5 round away from zero, to 3
    // and -3.
    EXPECT_EQ(p.voices, 1);
    EXPECT_EQ(p.attack, 3);
    EXPECT_EQ(p.release, -3);
    // fseq_speed is a percentage: 10 becomes 0.1. The output is in dB, and gain = 10^(dB / 20), so
    // -24 dB gives about 0.0631 and +6 dB about 1.995.
    EXPECT_NEAR(p.fseqSpeed, 0.1f, 1e-6f);
    EXPECT_NEAR(gain, 0.0631f, 1e-4f);

    raw.set("voices", 33);
    raw.set("output", 6);
    reader.snapshotParams(p, fx, gain);
    EXPECT_EQ(p.voices, 32);
    EXPECT_NEAR(gain, 1.995f, 1e-3f);
}

TEST(ParamSnapshot, SequenceLoopModes)
{
    // Loop mode 0 leaves fseqRound and fseqLoopEnd at 0 whatever the end holds. Mode 1 turns an
    // end of 0 into 1. Mode 2 sets fseqRound to 1 and passes the end through.
    const struct { float loop; float end; int round; int loopEnd; } cases[] = {
        {0, 40, 0, 0}, // From Fseq: the sequence's own loop points whatever the end holds
        {1, 0, 0, 1},  // One-way never sends 0
        {2, 40, 1, 40},
    };
    for (const auto& c : cases)
    {
        RawParams raw;
        raw.set("fseq_loop", c.loop);
        raw.set("fseq_lp_end", c.end);
        PartParams p;
        FxParams fx;
        float gain = 0.0f;
        ParamReader(raw.pointers).snapshotParams(p, fx, gain);
        EXPECT_EQ(p.fseqRound, c.round) << c.loop;
        EXPECT_EQ(p.fseqLoopEnd, c.loopEnd) << c.loop;
    }
}

TEST(ParamSnapshot, UnknownIdReadsZero)
{
    RawParams raw;
    raw.set("volume", 0.5f);
    const ParamReader reader(raw.pointers);
    EXPECT_FLOAT_EQ(reader.paramValue("volume"), 0.5f);
    // paramValue gives 0 for an id that is not in the table.
    EXPECT_FLOAT_EQ(reader.paramValue("nope"), 0.0f);
}

// Each row lands in its own member: setting one row to a value of its range changes exactly the
// member it feeds, converted as the engine expects.
TEST(ParamSnapshot, EveryRowFeedsItsOwnMember)
{
    struct Row
    {
        const char* id;
        float raw;
        float expected;
        // A plain function pointer, so each reader must be a lambda without captures; the PART and
        // FX macros build exactly those, casting the member to float.
        float (*read)(const PartParams&, const FxParams&, float gain);
    };
#define PART(member) [](const PartParams& p, const FxParams&, float) { return float(p.member); }
#define FX(member) [](const PartParams&, const FxParams& f, float) { return float(f.member); }
    const Row rows[] = {
        {"volume", 0.25f, 0.25f, PART(volume)},      {"attack", 7, 7, PART(attack)},
        {"release", -9, -9, PART(release)},          {"formant", 11, 11, PART(formant)},
        {"fm", -13, -13, PART(fm)},                  {"vn_balance", 15, 15, PART(vnBalance)},
        {"decay", -17, -17, PART(decay)},            {"cutoff", 19, 19, PART(cutoff)},
        {"resonance", -21, -21, PART(resonance)},    {"feg_depth", 23, 23, PART(fegDepth)},
        {"lfo1_rate", -25, -25, PART(lfo1Rate)},     {"lfo1_pmd", 27, 27, PART(lfo1Pmd)},
        {"lfo1_delay", -29, -29, PART(lfo1Delay)},   {"lfo2_rate", 31, 31, PART(lfo2Rate)},
        {"lfo2_depth", -33, -33, PART(lfo2Depth)},   {"peg_init", 35, 35, PART(pegInit)},
        {"peg_attack", -37, -37, PART(pegAttack)},   {"peg_rel_level", 39, 39, PART(pegRelLevel)},
        {"peg_rel_time", -41, -41, PART(pegRelTime)}, {"pan", -0.5f, -0.5f, PART(pan)},
        {"note_shift", -7, -7, PART(noteShift)},     {"detune", 43, 43, PART(detune)},
        {"filter", 0, 0, PART(filter)},              {"mono", 1, 1, PART(mono)},
        {"voices", 5, 5, PART(voices)},              {"porta", 1, 1, PART(porta)},
        {"porta_mode", 1, 1, PART(portaFulltime)},   {"porta_time", 99, 99, PART(portaTime)},
        {"bend_up", 12, 12, PART(bendUp)},           {"bend_down", 7, 7, PART(bendDown)},
        {"vel_depth", 3, 3, PART(velDepth)},         {"vel_offset", 100, 100, PART(velOffset)},
        {"mw_dest", 9, 9, PART(mwDest)},             {"mw_depth", -63, -63, PART(mwDepth)},
        {"at_dest", 13, 13, PART(atDest)},           {"at_depth", 62, 62, PART(atDepth)},
        {"fseq", 1, 1, PART(fseq)},                  {"fseq_speed", 250, 2.5f, PART(fseqSpeed)},
        {"fseq_smooth", 1, 1, PART(fseqSmooth)},     {"fseq_pitch", 1, 1, PART(fseqPitchMode)},
        {"fseq_loop", 2, 1, PART(fseqRound)},        {"fseq_start", 300, 300, PART(fseqStart)},
        {"fseq_lp_start", 44, 44, PART(fseqLoopStart)},
        {"fseq_vel_speed", 6, 6, PART(fseqVelSpeed)}, {"fseq_vel_level", -50, -50, PART(fseqVelLevel)},
        {"fseq_delay", 88, 88, PART(fseqDelay)},     {"ins_type", 8, 8, FX(insType)},
        {"ins_amount", 0.1f, 0.1f, FX(insAmount)},   {"ins_mix", 0.2f, 0.2f, FX(insMix)},
        {"var_type", 10, 10, FX(varType)},           {"var_rate", 0.9f, 0.9f, FX(varRate)},
        {"var_depth", 0.8f, 0.8f, FX(varDepth)},     {"var_send", 0.7f, 0.7f, FX(varSend)},
        {"var_to_rev", 0.6f, 0.6f, FX(varToRev)},    {"rev_type", 7, 7, FX(revType)},
        {"rev_time", 0.95f, 0.95f, FX(revTime)},     {"rev_send", 0.85f, 0.85f, FX(revSend)},
        {"eq_low", -6, -6, FX(eqLow)},               {"eq_high", 4.5f, 4.5f, FX(eqHigh)},
        {"authentic", 1, 1, PART(authentic)},
        {"output", -20, std::pow(10.0f, -1.0f),
         [](const PartParams&, const FxParams&, float gain) { return gain; }},
    };
#undef PART
#undef FX
    // fseq_lp_end only counts with an explicit loop mode; it is covered by SequenceLoopModes.
    EXPECT_EQ(std::size(rows), paramTable().size() - 1);

    // A snapshot taken with every row at its default, used as the reference for each row's change.
    RawParams baselineRaw;
    PartParams base;
    FxParams baseFx;
    float baseGain = 0.0f;
    ParamReader(baselineRaw.pointers).snapshotParams(base, baseFx, baseGain);

    for (const auto& row : rows)
    {
        RawParams raw;
        raw.set(row.id, row.raw);
        PartParams p;
        FxParams fx;
        float gain = 0.0f;
        ParamReader(raw.pointers).snapshotParams(p, fx, gain);
        EXPECT_NEAR(row.read(p, fx, gain), row.expected, 1e-5f) << row.id;
        // The test value has to differ from the default; otherwise the row could feed no member at
        // all and this test would still pass.
        EXPECT_NE(row.read(base, baseFx, baseGain), row.expected) << row.id << " must differ from its default";

        // No other member moved.
        int changed = 0;
        // Compares all 61 readers against the baseline. Exactly one may move, so a row that also
        // changes another member, or whose member is read by two rows, fails here.
        for (const auto& other : rows)
            if (std::abs(other.read(p, fx, gain) - other.read(base, baseFx, baseGain)) > 1e-6f)
                ++changed;
        EXPECT_EQ(changed, 1) << row.id;
    }
}
