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
        if (row.steps > 0 && row.choices == nullptr)
            EXPECT_EQ(row.steps, static_cast<int>(row.max - row.min) + 1) << row.id;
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
            values.push_back(std::make_unique<std::atomic<float>>(row.def));
            pointers.push_back(values.back().get());
        }
    }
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
    EXPECT_EQ(p.voices, 1);
    EXPECT_EQ(p.attack, 3);
    EXPECT_EQ(p.release, -3);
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
    EXPECT_FLOAT_EQ(reader.paramValue("nope"), 0.0f);
}
