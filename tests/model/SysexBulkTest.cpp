/*
 * Tests the voice bulk codec and the sysex bulk framing. A voice payload is 608 bytes: 112 common
 * bytes, then 8 operators of 62 bytes each, with the voiced part at offsets 0-34 and the unvoiced
 * part at 35-61. expectedByteOf gives, independently of the codec, the byte each field lives in.
 * The tests then check byte-exact defaults, that each field writes only its own byte, random round
 * trips, clamping and masking on write, limits on read, and name cleaning. makeBulkMessage and
 * splitBulkMessages frame payloads as F0 43 0n 5E, a 7-bit count pair, three address bytes, the
 * payload, a checksum and F7.
 */
#include "SysexBulk.h"
#include "VoiceFields.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>

using namespace qarv::zoxt;
using morvane_test::randomVoice;
using morvane_test::voiceDifferences;
using morvane_test::boolField;
using morvane_test::intField;
using morvane_test::voiceFields;

namespace
{
using Bytes = std::vector<uint8_t>;

// Where each voice field lives in the 608-byte payload, written out independently of the codec.
int expectedByteOf(const std::string& field)
{
    // Several names map to one byte, because some fields share a byte. For example fegAttackVel
    // and fegTimeScale both sit at 110; ops[0..6].fseq share byte 41 and ops[7].fseq has byte 40.
    static const std::map<std::string, int> common = [] {
        std::map<std::string, int> m = {
            {"category", 14},        {"lfo1Wave", 16},       {"lfo1Speed", 17},
            {"lfo1Delay", 18},       {"lfo1KeySync", 19},    {"lfo1Pmd", 21},
            {"lfo1Amd", 22},         {"lfo1Fmd", 23},        {"lfo2Wave", 24},
            {"lfo2Speed", 25},       {"lfo2Phase", 28},      {"lfo2KeySync", 29},
            {"noteShift", 30},       {"pegLevel[0]", 31},    {"pegLevel[1]", 32},
            {"pegLevel[2]", 33},     {"pegLevel[4]", 34},    {"pegVel", 39},
            {"algorithm", 44},       {"pegRange", 59},       {"pegTimeScale", 60},
            {"feedback", 61},        {"pegLevel[3]", 62},    {"filterType", 84},
            {"resonance", 85},       {"resVel", 86},         {"cutoff", 87},
            {"fegDepthVel", 88},     {"lfo1FilterDepth", 89}, {"lfo2FilterDepth", 90},
            {"keyScaleDepth", 91},   {"keyScaleBreak", 92},  {"inputGain", 93},
            {"fegDepth", 100},       {"fegLevel[3]", 101},   {"fegLevel[0]", 102},
            {"fegLevel[1]", 103},    {"fegLevel[2]", 104},   {"fegAttackVel", 110},
            {"fegTimeScale", 110},   {"ops[7].fseq", 40},    {"nops[7].fseq", 42},
        };
        for (int k = 0; k < 4; ++k)
        {
            m["pegTime[" + std::to_string(k) + "]"] = 35 + k;
            m["fegTime[" + std::to_string(k) + "]"] = 105 + k;
        }
        for (int k = 0; k < 8; ++k)
            m["carrierAtt[" + std::to_string(k) + "]"] = 45 + k;
        for (int k = 0; k < 7; ++k)
        {
            m["ops[" + std::to_string(k) + "].fseq"] = 41;
            m["nops[" + std::to_string(k) + "].fseq"] = 43;
        }
        for (int k = 0; k < 5; ++k)
        {
            const auto s = "[" + std::to_string(k) + "].";
            for (const char* part : {"dest", "vn", "op"})
            {
                m["formantKnob" + s + part] = 64 + k;
                m["fmKnob" + s + part] = 74 + k;
            }
            m["formantKnob" + s + "depth"] = 69 + k;
            m["fmKnob" + s + "depth"] = 79 + k;
        }
        return m;
    }();
    static const std::map<std::string, int> voiced = [] {
        std::map<std::string, int> m = {
            {"keySync", 0},     {"transpose", 0},  {"coarse", 1},     {"fine", 2},
            {"noteScale", 3},   {"bwBias", 4},     {"form", 4},       {"fixed", 5},
            {"skirt", 5},       {"fseqTrack", 5},  {"bwRes", 6},      {"detune", 7},
            {"feg[0]", 8},      {"feg[1]", 9},     {"feg[2]", 10},    {"feg[3]", 11},
            {"eg.hold", 20},    {"eg.timeScale", 21}, {"level", 22},  {"breakPoint", 23},
            {"leftDepth", 24},  {"rightDepth", 25}, {"leftCurve", 26}, {"rightCurve", 27},
            {"freqBias", 31},   {"pitchMod", 31},  {"freqMod", 32},   {"freqVel", 32},
            {"ampMod", 33},     {"ampVel", 33},    {"egBias", 34},
        };
        for (int k = 0; k < 4; ++k)
        {
            m["eg.level[" + std::to_string(k) + "]"] = 12 + k;
            m["eg.time[" + std::to_string(k) + "]"] = 16 + k;
        }
        return m;
    }();
    static const std::map<std::string, int> unvoiced = [] {
        std::map<std::string, int> m = {
            {"transpose", 35},  {"mode", 36},      {"coarse", 36},    {"fine", 37},
            {"noteScale", 38},  {"bandwidth", 39}, {"bwBias", 40},    {"resonance", 41},
            {"skirt", 41},      {"feg[0]", 42},    {"feg[1]", 43},    {"feg[2]", 44},
            {"feg[3]", 45},     {"level", 46},     {"levelKeyScale", 47}, {"eg.hold", 56},
            {"eg.timeScale", 57}, {"freqBias", 58}, {"freqMod", 59},  {"freqVel", 59},
            {"ampMod", 60},     {"ampVel", 60},    {"egBias", 61},
        };
        for (int k = 0; k < 4; ++k)
        {
            m["eg.level[" + std::to_string(k) + "]"] = 48 + k;
            m["eg.time[" + std::to_string(k) + "]"] = 52 + k;
        }
        return m;
    }();

    if (auto it = common.find(field); it != common.end())
        return it->second;
    const bool isUnvoiced = field.rfind("nops[", 0) == 0;
    if (isUnvoiced || field.rfind("ops[", 0) == 0)
    {
        const size_t open = field.find('[');
        // Reads a single digit after the bracket, which covers operator indexes 0 to 7.
        const int op = field[open + 1] - '0';
        const auto member = field.substr(field.find('.') + 1);
        const auto& table = isUnvoiced ? unvoiced : voiced;
        if (auto it = table.find(member); it != table.end())
            return 112 + 62 * op + it->second;
    }
    // -1 means the field has no place in the payload; the check lambda fails on it.
    return -1;
}

// A value inside the field's range that differs from the default one.
int32_t walkValue(int32_t lo, int32_t hi, int32_t current)
{
    // Takes a point three quarters up the range, and the other end of the range if that point is
    // the current value. For lo 0, hi 99 this is 297 / 4 = 74; if 74 is already current, it takes
    // 99.
    int32_t v = (lo + 3 * hi) / 4;
    if (v == current)
        v = v == hi ? lo : hi;
    return v;
}

Bytes message(std::initializer_list<uint8_t> head, size_t payloadSize, uint8_t fill = 0x11)
{
    // The count and address come only from head, so validMessage leaves the count at zero. The
    // split still finds 608- and 6432-byte payloads, so it measures the payload up to the closing
    // F7.
    Bytes m(head);
    m.insert(m.end(), payloadSize, fill);
    m.push_back(0x00); // checksum, not checked by the splitter
    m.push_back(0xF7);
    return m;
}

Bytes validMessage(uint8_t addrHigh, size_t payloadSize, uint8_t fill = 0x11)
{
    return message({0xF0, 0x43, 0x00, 0x5E, 0x00, 0x00, addrHigh, 0x00, 0x00}, payloadSize, fill);
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
} // namespace

TEST(SysexBulk, DefaultVoiceBulkIsByteExact)
{
    Bytes expected(608, 0);
    const char* name = "Init Voice";
    for (int k = 0; k < 10; ++k)
        expected[static_cast<size_t>(k)] = static_cast<uint8_t>(name[k]);
    const std::map<int, uint8_t> commonBytes = {
        {17, 35}, {25, 40},  {30, 24},  {31, 50},  {32, 50},  {33, 50},  {34, 50},  {59, 1},
        {62, 50}, {69, 64},  {70, 64},  {71, 64},  {72, 64},  {73, 64},  {79, 64},  {80, 64},
        {81, 64}, {82, 64},  {83, 64},  {85, 16},  {86, 7},   {87, 127}, {88, 7},   {91, 64},
        {92, 60}, {93, 12},  {100, 64}, {101, 50}, {102, 50}, {103, 50}, {104, 50}, {106, 30},
        {107, 30}, {108, 30},
    };
    for (const auto& [at, b] : commonBytes)
        expected[static_cast<size_t>(at)] = b;
    const std::map<int, uint8_t> opBytes = {
        // voiced: transpose +24, coarse 1, bwBias +7 (bits 6-3), detune +15, feg, eg, break point,
        // the biases and velocities at +7
        {0, 24},  {1, 1},   {4, 56},  {7, 15},  {8, 50},  {9, 50},  {12, 99}, {13, 99},
        {14, 99}, {17, 20}, {18, 20}, {19, 30}, {23, 39}, {31, 56}, {32, 7},  {33, 7},
        {34, 7},
        // unvoiced: transpose +24, coarse 19, bandwidth 30, bwBias, feg, key scale, eg, biases
        {35, 24}, {36, 19}, {39, 30}, {40, 7},  {42, 50}, {43, 50}, {47, 7},  {48, 99},
        {49, 99}, {50, 99}, {53, 20}, {54, 20}, {55, 30}, {58, 7},  {59, 7},  {60, 7},
        {61, 7},
    };
    for (int j = 0; j < 8; ++j)
        for (const auto& [at, b] : opBytes)
            expected[static_cast<size_t>(112 + 62 * j + at)] = b;
    // Only operator 1 has level 99; the loop above wrote the level byte as zero for all eight.
    expected[112 + 22] = 99; // only operator 1 sounds

    const Bytes payload = encodeVoiceBulk(VoiceData{});
    ASSERT_EQ(payload.size(), 608u);
    for (size_t k = 0; k < payload.size(); ++k)
        EXPECT_EQ(payload[k], expected[k]) << "byte " << k;

    const Bytes m = makeBulkMessage(0x40, payload);
    ASSERT_EQ(m.size(), 619u);
    // 608 = 4 * 128 + 96, so the count bytes are 0x04 0x60.
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 9),
              (Bytes{0xF0, 0x43, 0x00, 0x5E, 0x04, 0x60, 0x40, 0x00, 0x00}));
    EXPECT_EQ(Bytes(m.begin() + 9, m.begin() + 617), payload);
    unsigned sum = 0;
    // The checksum covers everything from the count through the payload; added to that sum, it
    // gives 0 modulo 128.
    for (size_t k = 4; k < 617; ++k)
        sum += m[k];
    EXPECT_EQ(m[617], (0u - sum) & 0x7F);
    EXPECT_EQ((sum + m[617]) & 0x7F, 0u);
    EXPECT_EQ(m[618], 0xF7);
}

TEST(SysexBulk, EachFieldChangesExactlyItsOwnByte)
{
    const Bytes base = encodeVoiceBulk(VoiceData{});
    VoiceData probe;
    const auto fields = voiceFields(probe);
    // Counts 638 integer fields and 34 booleans; adding a field to the voice means updating this
    // total and expectedByteOf.
    EXPECT_EQ(fields.ints.size() + fields.bools.size(), 638u + 34u);

    auto check = [&](const std::string& name, const std::function<void(VoiceData&)>& set,
                     const std::function<bool(VoiceData&)>& matches) {
        VoiceData v;
        set(v);
        const Bytes bytes = encodeVoiceBulk(v);
        const int at = expectedByteOf(name);
        ASSERT_GE(at, 0) << name << " has no place in the payload";
        for (size_t k = 0; k < bytes.size(); ++k)
        {
            if (static_cast<int>(k) != at)
            {
                EXPECT_EQ(bytes[k], base[k]) << name << " also changed byte " << k;
            }
        }
        EXPECT_NE(bytes[static_cast<size_t>(at)], base[static_cast<size_t>(at)]) << name;
        VoiceData back = decodeVoiceBulk(bytes.data());
        EXPECT_TRUE(matches(back)) << name << " did not come back";
    };

    for (size_t k = 0; k < fields.ints.size(); ++k)
    {
        const auto& f = fields.ints[k];
        // Fine values are capped at 99, because a ratio-mode fine above 99 reads back as 99 (see
        // ReaderLimits), and the value would then not survive the round trip.
        const int32_t value = walkValue(f.lo, f.name.find(".fine") != std::string::npos ? 99 : f.hi,
                                        *f.value);
        check(f.name, [k, value](VoiceData& v) { intField(v, k) = value; },
              [k, value](VoiceData& v) { return intField(v, k) == value; });
    }
    for (size_t k = 0; k < fields.bools.size(); ++k)
    {
        const std::string name = fields.bools[k].name;
        // The field is switched to true, so every boolean must default to false, or its byte would
        // not change.
        check(name, [k](VoiceData& v) { boolField(v, k) = true; },
              [k](VoiceData& v) { return boolField(v, k); });
    }
}

TEST(SysexBulk, RandomVoicesSurviveTheRoundTrip)
{
    std::mt19937 rng(1234);
    for (int n = 0; n < 300; ++n)
    {
        const VoiceData v = randomVoice(rng);
        const Bytes bytes = encodeVoiceBulk(v);
        ASSERT_EQ(bytes.size(), 608u);
        // Every payload byte must stay below 0x80, since sysex data bytes carry only 7 bits.
        for (uint8_t b : bytes)
            ASSERT_LT(b, 0x80);
        ASSERT_EQ(voiceDifferences(decodeVoiceBulk(bytes.data()), v), "") << "voice " << n;
    }
}

TEST(SysexBulk, WriterClampsAndMasks)
{
    struct Case
    {
        const char* what;
        std::function<void(VoiceData&)> set;
        int byte;
        uint8_t expected;
    };
    // Each case sets fields on a default voice and names one payload byte with its expected value.
    // For example, algorithm 200 is capped at 87 and a knob dest of 5 keeps only its low bits,
    // giving 0x10. 0x40 | 1 << 3 | 7 is 0x4F, since << binds tighter than |.
    const Case cases[] = {
        {"algorithm 200", [](VoiceData& v) { v.algorithm = 200; }, 44, 87},
        {"algorithm -5", [](VoiceData& v) { v.algorithm = -5; }, 44, 0},
        {"knob dest 5 is masked, not clamped", [](VoiceData& v) { v.formantKnob[0].dest = 5; }, 64,
         0x10},
        {"knob vn, op", [](VoiceData& v) { v.fmKnob[4].vn = 1, v.fmKnob[4].op = 6; }, 78, 0x0E},
        {"knob depth -100", [](VoiceData& v) { v.fmKnob[2].depth = -100; }, 81, 0},
        {"ratio fine 120 is written whole", [](VoiceData& v) { v.ops[2].fine = 120; },
         112 + 124 + 2, 120},
        {"fine 300", [](VoiceData& v) { v.ops[0].fine = 300; }, 112 + 2, 127},
        {"noteShift INT_MIN", [](VoiceData& v) { v.noteShift = INT_MIN; }, 30, 0},
        {"noteShift INT_MAX", [](VoiceData& v) { v.noteShift = INT_MAX; }, 30, 48},
        {"pegLevel[3] INT_MAX", [](VoiceData& v) { v.pegLevel[3] = INT_MAX; }, 62, 100},
        {"resonance -17", [](VoiceData& v) { v.resonance = -17; }, 85, 0},
        {"keySync with transpose INT_MAX", [](VoiceData& v) {
             v.ops[1].keySync = true, v.ops[1].transpose = INT_MAX;
         }, 112 + 62, 0x40 | 48},
        {"fixed, skirt 9, track -1", [](VoiceData& v) {
             v.ops[0].fixed = true, v.ops[0].skirt = 9, v.ops[0].fseqTrack = -1;
         }, 112 + 5, 0x40 | 1 << 3 | 7},
        {"unvoiced mode 3 and coarse 40", [](VoiceData& v) {
             v.nops[3].mode = 3, v.nops[3].coarse = 40;
         }, 112 + 186 + 36, 0x60 | 21},
        {"unvoiced freqVel INT_MIN keeps freqMod", [](VoiceData& v) {
             v.nops[7].freqMod = 5, v.nops[7].freqVel = INT_MIN;
         }, 112 + 434 + 59, 0x50},
        {"fegAttackVel and time scale", [](VoiceData& v) {
             v.fegAttackVel = 6, v.fegTimeScale = 3;
         }, 110, 0x33},
        {"every voiced fseq switch", [](VoiceData& v) {
             for (auto& op : v.ops) op.fseq = true;
         }, 41, 0x7F},
        {"name bytes outside space..tilde", [](VoiceData& v) { v.name = "A\x7F\xC3\xA9"; }, 1,
         0x20},
    };
    for (const auto& c : cases)
    {
        VoiceData v;
        c.set(v);
        EXPECT_EQ(encodeVoiceBulk(v)[static_cast<size_t>(c.byte)], c.expected) << c.what;
    }
}

TEST(SysexBulk, ExtremeValuesSaturateToTheFieldLimits)
{
    // INT_MAX writes what the top of the range writes and INT_MIN what the bottom writes; the
    // masked fields agree as their ranges fill their bits (all but the unvoiced mode).
    for (const int32_t extreme : {INT_MAX, INT_MIN})
    {
        VoiceData wild, edge;
        auto w = voiceFields(wild);
        auto e = voiceFields(edge);
        for (size_t k = 0; k < w.ints.size(); ++k)
        {
            *w.ints[k].value = extreme;
            // The unvoiced mode uses two bits but its range stops below 3, so on the high side it
            // saturates to the 3 those bits allow, not to hi.
            const bool twoBitMode = w.ints[k].name.find(".mode") != std::string::npos;
            *e.ints[k].value = extreme == INT_MIN ? e.ints[k].lo
                                                  : (twoBitMode ? 3 : e.ints[k].hi);
        }
        for (auto& op : edge.ops)
            op.fixed = wild.ops[0].fixed;
        // The int loop leaves booleans alone. Since edge copies fixed from wild, any byte
        // difference comes from the integer fields.
        EXPECT_EQ(encodeVoiceBulk(wild), encodeVoiceBulk(edge)) << extreme;
    }
}

TEST(SysexBulk, ReaderLimits)
{
    Bytes p = encodeVoiceBulk(VoiceData{});
    p[44] = 100;                  // algorithm capped
    p[16] = 7;                    // waves wrap modulo 6
    p[84] = 11;
    p[112 + 22] = 120;            // out-of-range level passes unchanged
    p[112 + 2] = 120;             // ratio fine capped to 99
    p[112 + 62 + 2] = 120;        // fixed-mode fine kept
    p[112 + 62 + 5] = 0x40;
    p[112 + 4] = 0x7F;            // bwBias 15 - 7 = 8, form 7
    p[112 + 35 + 23] = 0x7F;      // unvoiced freqBias reads the low nibble only
    p[112 + 35 + 1] = 0x7F;       // mode 3, coarse 31
    p[40] = 0x7F;                 // only bit 0 counts
    p[110] = 0x7F;
    const VoiceData v = decodeVoiceBulk(p.data());
    EXPECT_EQ(v.algorithm, 87);
    EXPECT_EQ(v.lfo1Wave, 1);
    EXPECT_EQ(v.filterType, 5);
    EXPECT_EQ(v.ops[0].level, 120);
    EXPECT_EQ(v.ops[0].fine, 99);
    EXPECT_EQ(v.ops[1].fine, 120);
    EXPECT_TRUE(v.ops[1].fixed);
    EXPECT_EQ(v.ops[0].bwBias, 8);
    EXPECT_EQ(v.ops[0].form, 7);
    EXPECT_EQ(v.nops[0].freqBias, 8);
    EXPECT_EQ(v.nops[0].mode, 3);
    EXPECT_EQ(v.nops[0].coarse, 31);
    EXPECT_TRUE(v.ops[7].fseq);
    EXPECT_FALSE(v.ops[6].fseq);
    EXPECT_EQ(v.fegAttackVel, 7);
    EXPECT_EQ(v.fegTimeScale, 7);

    // A whole-payload read refuses a payload too short for a voice.
    EXPECT_EQ(voiceDifferences(decodeVoiceBulk(Bytes(607, 0x11)), VoiceData{}), "");
    EXPECT_EQ(decodeVoiceBulk(Bytes(608, 0x11)).category, 0x11);
}

TEST(SysexBulk, NamesAreCutAndCleaned)
{
    const struct
    {
        std::string name;
        std::string back;
    } cases[] = {
        {"Formant Strings", "Formant St"}, {"  Lead", "  Lead"},    {"AB  C", "AB  C"},
        {"tab\there", "tab here"},          {"Caf\xC3\xA9", "Caf"},  {"", ""},
        {"trailing  ", "trailing"},         {"~!{}", "~!{}"},
    };
    for (const auto& c : cases)
    {
        VoiceData v;
        v.name = c.name;
        EXPECT_EQ(decodeVoiceBulk(encodeVoiceBulk(v).data()).name, c.back) << c.name;
    }
    const uint8_t spaced[] = {'A', 'B', ' ', ' ', 'C', ' ', ' ', ' ', ' ', ' '};
    EXPECT_EQ(decodeSysexName(spaced, 10), "AB  C");
    const uint8_t del[10] = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
    EXPECT_EQ(decodeSysexName(del, 10), "");
    const uint8_t mixed[] = {0x00, 'x', 0x1F, 0x80, 'y'};
    // Control bytes and bytes from 0x7F up each become a space, so an all-0x7F name trims to an
    // empty string.
    EXPECT_EQ(decodeSysexName(mixed, 5), " x  y");
}

TEST(SysexBulk, SplitFindsOnlyWellFormedMessages)
{
    const Bytes a = validMessage(0x40, 608, 0x21);
    const Bytes b = validMessage(0x60, 6432, 0x33);
    const Bytes truncatedA(a.begin(), a.end() - 1); // lost its 0xF7

    const struct
    {
        const char* what;
        Bytes stream;
        std::vector<std::pair<uint8_t, size_t>> expected; // address high, payload size
    } cases[] = {
        {"one message", a, {{0x40, 608}}},
        {"back to back", join({a, b}), {{0x40, 608}, {0x60, 6432}}},
        {"device 0x0F", message({0xF0, 0x43, 0x0F, 0x5E, 0, 0, 0x40, 0, 0}, 5), {{0x40, 5}}},
        {"device 0x10", message({0xF0, 0x43, 0x10, 0x5E, 0, 0, 0x40, 0, 0}, 5), {}},
        {"other maker", message({0xF0, 0x41, 0x00, 0x5E, 0, 0, 0x40, 0, 0}, 5), {}},
        {"other model", message({0xF0, 0x43, 0x00, 0x4C, 0, 0, 0x40, 0, 0}, 5), {}},
        {"no payload byte", Bytes{0xF0, 0x43, 0x00, 0x5E, 0x00, 0x01, 0x40, 0x00, 0x00, 0xF7}, {}},
        {"one payload byte", validMessage(0x51, 1), {{0x51, 1}}},
        {"leading junk", join({Bytes{0x00, 0xF7, 0x90, 0x43, 0x5E, 0x12}, a}), {{0x40, 608}}},
        {"trailing junk", join({a, Bytes{0x12, 0xF0, 0x43}}), {{0x40, 608}}},
        {"lost 0xF7 costs only its own message", join({truncatedA, b}), {{0x60, 6432}}},
        {"lost 0xF7 twice", join({truncatedA, truncatedA, a}), {{0x40, 608}}},
        {"stray status byte inside",
         join({message({0xF0, 0x43, 0x00, 0x5E, 0, 0, 0x40, 0, 0x90}, 4), b}),
         {{0x60, 6432}}},
        {"no 0xF7 at the end", join({a, Bytes(b.begin(), b.end() - 1)}), {{0x40, 608}}},
        {"empty", Bytes{}, {}},
        {"bare 0xF0 0xF7", Bytes{0xF0, 0xF7, 0xF0}, {}},
    };
    for (const auto& c : cases)
    {
        const auto got = splitBulkMessages(c.stream);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t k = 0; k < got.size(); ++k)
        {
            EXPECT_EQ(got[k].addrHigh, c.expected[k].first) << c.what;
            EXPECT_EQ(got[k].payload.size(), c.expected[k].second) << c.what;
        }
    }

    // The split keeps the address bytes and the payload exactly, and ignores a wrong checksum.
    Bytes wrong = makeBulkMessage(0x42, Bytes{1, 2, 3, 4});
    // Bytes 7 and 8 are the middle and low address; byte 13 is the checksum, after 9 header bytes
    // and 4 payload bytes.
    wrong[7] = 0x05;
    wrong[8] = 0x06;
    wrong[13] ^= 0x01;
    const auto got = splitBulkMessages(wrong);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].addrHigh, 0x42);
    EXPECT_EQ(got[0].addrMid, 0x05);
    EXPECT_EQ(got[0].addrLow, 0x06);
    EXPECT_EQ(got[0].payload, (Bytes{1, 2, 3, 4}));
}

TEST(SysexBulk, MakeMessageMasksAndWrapsTheCount)
{
    const Bytes m = makeBulkMessage(0x60, Bytes{0xFF, 0x80, 0x01});
    // Payload bytes are masked to 7 bits (0xFF becomes 0x7F, 0x80 becomes 0), and the checksum is
    // taken over the masked bytes.
    EXPECT_EQ(m, (Bytes{0xF0, 0x43, 0x00, 0x5E, 0x00, 0x03, 0x60, 0x00, 0x00, 0x7F, 0x00, 0x01,
                        static_cast<uint8_t>((0u - (3 + 0x60 + 0x7F + 1)) & 0x7F), 0xF7}));

    // The count field holds 14 bits; a longer payload is still written whole and splits back.
    const Bytes big(25632 * 2, 0x15);
    const Bytes wrapped = makeBulkMessage(0x60, big);
    // 51264 & 0x3FFF = 2112 = 16 * 128 + 64, so the count bytes are 16 and 64, and the split must
    // still recover all 51264 bytes.
    const size_t count = (big.size() & 0x3FFF);
    EXPECT_EQ(wrapped[4], count >> 7);
    EXPECT_EQ(wrapped[5], count & 0x7F);
    const auto back = splitBulkMessages(wrapped);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].payload, big);

    // A voice goes out and comes back through the framing unchanged.
    std::mt19937 rng(7);
    const VoiceData v = randomVoice(rng);
    const auto voices = splitBulkMessages(makeBulkMessage(0x40, encodeVoiceBulk(v)));
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voiceDifferences(decodeVoiceBulk(voices[0].payload), v), "");
}
