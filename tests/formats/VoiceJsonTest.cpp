/*
 * Checks the voice JSON writer and reader. The writer must emit every key in a fixed order with
 * stored-file types. Random voices must survive a round trip through text, the reader must accept
 * malformed hand-written presets by clamping, coercing and ignoring, and huge or special numbers
 * must saturate at the int limits. fromText parses with JUCE and then reads, and keysOf lists an
 * object's keys in stored order, or none for a non-object.
 */
#include "SysexBulk.h"
#include "VoiceFields.h"
#include "VoiceJson.h"

#include <gtest/gtest.h>

#include <climits>

using namespace qarv::zoxt;
using morvane_test::randomVoice;
using morvane_test::voiceDifferences;

namespace
{
VoiceData fromText(const char* json)
{
    return voiceFromJson(juce::JSON::parse(juce::String(json)));
}

juce::StringArray keysOf(const juce::var& v)
{
    juce::StringArray keys;
    if (auto* o = v.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add(p.name.toString());
    return keys;
}
} // namespace

TEST(VoiceJson, WriterEmitsEveryKeyInOrder)
{
    const juce::var json = voiceToJson(VoiceData{});
    EXPECT_EQ(keysOf(json).joinIntoString(","),
              "name,category,algorithm,feedback,noteShift,carrierAtt,pegLevel,pegTime,pegVel,"
              "pegRange,pegTimeScale,lfo1Wave,lfo1Speed,lfo1Delay,lfo1Pmd,lfo1Amd,lfo1Fmd,"
              "lfo1FilterDepth,lfo1KeySync,lfo2Wave,lfo2Speed,lfo2Phase,lfo2FilterDepth,"
              "lfo2KeySync,filterType,cutoff,resonance,resVel,inputGain,keyScaleDepth,"
              "keyScaleBreak,fegLevel,fegTime,fegDepth,fegDepthVel,fegAttackVel,fegTimeScale,"
              "formantKnob,fmKnob,ops,nops");
    // Both operator arrays must hold exactly eight entries, even for a default voice.
    const auto& ops = *json["ops"].getArray();
    const auto& nops = *json["nops"].getArray();
    ASSERT_EQ(ops.size(), 8);
    ASSERT_EQ(nops.size(), 8);
    EXPECT_EQ(keysOf(ops[3]).joinIntoString(","),
              "form,fixed,coarse,fine,noteScale,transpose,keySync,detune,skirt,bwRes,bwBias,eg,"
              "feg,level,breakPoint,leftDepth,rightDepth,leftCurve,rightCurve,freqBias,pitchMod,"
              "freqMod,freqVel,ampMod,ampVel,egBias,fseq,fseqTrack");
    EXPECT_EQ(keysOf(nops[5]).joinIntoString(","),
              "transpose,mode,coarse,fine,noteScale,bandwidth,bwBias,resonance,skirt,feg,level,"
              "levelKeyScale,eg,freqBias,freqMod,freqVel,ampMod,ampVel,egBias,fseq");
    EXPECT_EQ(keysOf(ops[0]["eg"]).joinIntoString(","), "level,time,hold,timeScale");

    // Types as stored files have them: booleans as true/false, arrays of integers.
    const juce::String text = juce::JSON::toString(json, true);
    // In the written text, numbers appear as integers, booleans as true or false, and fixed arrays
    // as integer lists, matching what stored presets contain.
    EXPECT_TRUE(text.startsWith("{\"name\": \"Init Voice\", \"category\": 0, \"algorithm\": 0,"))
        << text.substring(0, 80);
    EXPECT_TRUE(text.contains("\"lfo1KeySync\": false")) << text;
    EXPECT_TRUE(text.contains("\"fegTime\": [0, 30, 30, 30]")) << text;
    EXPECT_TRUE(text.contains("\"formantKnob\": [[0, 0, 0, 0], [0, 0, 0, 0]")) << text;
    EXPECT_TRUE(json["ops"][0]["fixed"].isBool());

    // The name is written whole; only the reader cuts it.
    VoiceData longName;
    longName.name = "Formant Strings";
    EXPECT_EQ(voiceToJson(longName)["name"].toString(), "Formant Strings");
}

TEST(VoiceJson, RandomVoicesSurviveTheRoundTripThroughText)
{
    std::mt19937 rng(2024);
    for (int n = 0; n < 60; ++n)
    {
        const VoiceData v = randomVoice(rng);
        const auto text = juce::JSON::toString(voiceToJson(v), true);
        // voiceDifferences returns an empty string when the two voices match in every field.
        ASSERT_EQ(voiceDifferences(fromText(text.toRawUTF8()), v), "") << n;
    }
    // Values outside the ranges that the reader does not clamp come back as they were.
    VoiceData wide;
    // Fields the reader does not clamp keep out-of-range values, down to INT_MIN and INT_MAX.
    wide.cutoff = 1000;
    wide.ops[4].level = -3;
    wide.nops[2].coarse = INT_MIN;
    wide.fegTime[1] = INT_MAX;
    EXPECT_EQ(voiceDifferences(voiceFromJson(voiceToJson(wide)), wide), "");
}

TEST(VoiceJson, ReaderToleratesWhatHandWrittenPresetsHold)
{
    // A name longer than 10 bytes is cut at 10 bytes: "Caf" plus a two-byte character plus " Noir
    // " is exactly 10 bytes. Numbers used as names become text. Algorithm is clamped to 0 to 87
    // and feedback to 0 to 7. Fractions truncate toward zero, so 2.9 gives 2 and -2.9 gives -2,
    // and true reads as 1. Strings are read up to their first non-number character, so " -7x"
    // gives -7. Null and arrays read as 0, and 1 or "yes" reads as true.
    const struct
    {
        const char* json;
        // Each lambda edits a default voice into the voice that the JSON must produce.
        std::function<void(VoiceData&)> expect; // applied to the default voice
    } cases[] = {
        {"{}", [](VoiceData&) {}},
        {"[1, 2]", [](VoiceData&) {}},
        {"\"voice\"", [](VoiceData&) {}},
        {"{\"name\": \"Formant Strings\"}", [](VoiceData& v) { v.name = "Formant St"; }},
        {"{\"name\": \"Caf\\u00e9 Noir Voice\"}",
         [](VoiceData& v) { v.name = "Caf\xC3\xA9 Noir "; }},
        {"{\"name\": 123}", [](VoiceData& v) { v.name = "123"; }},
        {"{\"algorithm\": 120, \"feedback\": 9}",
         [](VoiceData& v) { v.algorithm = 87, v.feedback = 7; }},
        {"{\"algorithm\": -3, \"feedback\": -1}",
         [](VoiceData& v) { v.algorithm = 0, v.feedback = 0; }},
        {"{\"cutoff\": 2.9, \"category\": -2.9, \"noteShift\": true}",
         [](VoiceData& v) { v.cutoff = 2, v.category = -2, v.noteShift = 1; }},
        {"{\"lfo1Speed\": \"42\", \"lfo2Speed\": \" -7x\", \"pegVel\": null, \"pegRange\": [3]}",
         [](VoiceData& v) { v.lfo1Speed = 42, v.lfo2Speed = -7, v.pegVel = 0, v.pegRange = 0; }},
        {"{\"lfo1KeySync\": 1, \"lfo2KeySync\": \"yes\"}",
         [](VoiceData& v) { v.lfo1KeySync = true, v.lfo2KeySync = true; }},
        {"{\"pegTime\": [10, 20]}", [](VoiceData& v) { v.pegTime[0] = 10, v.pegTime[1] = 20; }},
        {"{\"carrierAtt\": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], \"fegTime\": 5}",
         [](VoiceData& v) {
             // A ten-entry array keeps its first eight entries, while fegTime given as a plain
             // number leaves the default untouched.
             for (int k = 0; k < 8; ++k)
                 v.carrierAtt[k] = k + 1;
         }},
        {"{\"formantKnob\": [[2, 1, 3, 40], [3]], \"fmKnob\": [0, [1, 1, 1, 1, 9]]}",
         [](VoiceData& v) {
             // The formantKnob row [3], shorter than four, leaves that row at its default. In
             // fmKnob, the leading 0 is not an array so row 0 stays, and the five-entry row keeps
             // its first four values.
             v.formantKnob[0] = {2, 1, 3, 40};
             v.fmKnob[1] = {1, 1, 1, 1};
         }},
        {"{\"ops\": [{\"form\": 7}]}", [](VoiceData& v) { v.ops[0].form = 7; }},
        {"{\"ops\": [{}, {\"form\": 1}]}", [](VoiceData& v) { v.ops[1].form = 1; }},
        {"{\"ops\": [{\"level\": 5}, 7, {\"level\": 9}]}",
         [](VoiceData& v) { v.ops[0].level = 5, v.ops[2].level = 9; }},
        {"{\"ops\": {\"form\": 3}, \"nops\": \"x\"}", [](VoiceData&) {}},
        {"{\"ops\": [{\"fixed\": 1, \"form\": 9, \"skirt\": -4, \"fseqTrack\": 8}]}",
         [](VoiceData& v) {
             // fixed 1 reads as true. form 9 is clamped to 7, skirt -4 to 0 and fseqTrack 8 to 7.
             v.ops[0].fixed = true, v.ops[0].form = 7, v.ops[0].skirt = 0, v.ops[0].fseqTrack = 7;
         }},
        {"{\"ops\": [{\"feg\": [1, 2, 3]}, {\"feg\": [1, 2, 3, 4, 5]}]}",
         [](VoiceData& v) {
             // A three-entry feg leaves op 0 at its default, while op 1 keeps the first four of
             // five entries.
             v.ops[1].feg[0] = 1, v.ops[1].feg[1] = 2, v.ops[1].feg[2] = 3, v.ops[1].feg[3] = 4;
         }},
        {"{\"ops\": [{\"eg\": {\"level\": [1], \"hold\": 4}}, {\"eg\": [1, 2]}]}",
         [](VoiceData& v) { v.ops[0].eg.level[0] = 1, v.ops[0].eg.hold = 4; }},
        {"{\"nops\": [{\"coarse\": 3, \"fseq\": true, \"mode\": 9, \"feg\": [5, 6, 7, 8]}]}",
         [](VoiceData& v) {
             // nops mode 9 is kept as given, while form and fseqTrack on ops are clamped.
             v.nops[0].coarse = 3, v.nops[0].fseq = true, v.nops[0].mode = 9;
             v.nops[0].feg[0] = 5, v.nops[0].feg[1] = 6, v.nops[0].feg[2] = 7, v.nops[0].feg[3] = 8;
         }},
        {"{\"unknown\": 5, \"ops\": [{\"unknown\": {}}]}", [](VoiceData&) {}},
    };
    for (const auto& c : cases)
    {
        VoiceData expected;
        c.expect(expected);
        // The JSON text is printed with any failure, so the failing case can be read directly.
        EXPECT_EQ(voiceDifferences(fromText(c.json), expected), "") << c.json;
    }
}

TEST(VoiceJson, HugeNumbersSaturateInsteadOfWrapping)
{
    // Values past the int range, whether as integers, doubles or numeric strings, saturate at
    // INT_MAX or INT_MIN instead of wrapping. Clamped fields then take their own limits, so
    // algorithm 1e12 gives 87 and feedback -4294967395 gives 0.
    const VoiceData v = fromText(
        "{\"cutoff\": 4294967395, \"lfo1Speed\": -4294967395, \"resonance\": 1e12,"
        " \"inputGain\": -1e12, \"keyScaleBreak\": 1e300, \"category\": \"99999999999999999999\","
        " \"pegVel\": \"-99999999999999999999\", \"noteShift\": \"-2147483648\","
        " \"algorithm\": 1e12, \"feedback\": -4294967395,"
        " \"ops\": [{\"level\": 2147483648, \"eg\": {\"time\": [-2147483649]}}]}");
    EXPECT_EQ(v.cutoff, INT_MAX);
    EXPECT_EQ(v.lfo1Speed, INT_MIN);
    EXPECT_EQ(v.resonance, INT_MAX);
    EXPECT_EQ(v.inputGain, INT_MIN);
    EXPECT_EQ(v.keyScaleBreak, INT_MAX);
    EXPECT_EQ(v.category, INT_MAX);
    EXPECT_EQ(v.pegVel, INT_MIN);
    EXPECT_EQ(v.noteShift, INT_MIN);
    EXPECT_EQ(v.algorithm, 87);
    EXPECT_EQ(v.feedback, 0);
    EXPECT_EQ(v.ops[0].level, INT_MAX);
    EXPECT_EQ(v.ops[0].eg.time[0], INT_MIN);

    // Such a voice still goes to sysex at the limits of each field.
    const auto bytes = encodeVoiceBulk(v);
    // The checked offsets hold 127, 0 and 99, the limits their fields allow, not wrapped values.
    EXPECT_EQ(bytes[87], 127);
    EXPECT_EQ(bytes[30], 0);
    EXPECT_EQ(bytes[112 + 22], 99);

    // Values a var holds directly, not only parsed ones.
    auto* o = new juce::DynamicObject();
    juce::var json(o);
    o->setProperty("cutoff", std::numeric_limits<double>::quiet_NaN());
    o->setProperty("resonance", -std::numeric_limits<double>::infinity());
    o->setProperty("lfo1Speed", static_cast<juce::int64>(1) << 40);
    const VoiceData w = voiceFromJson(json);
    // A NaN held directly in the var reads as 0, negative infinity as INT_MIN, and 2^40 as
    // INT_MAX.
    EXPECT_EQ(w.cutoff, 0);
    EXPECT_EQ(w.resonance, INT_MIN);
    EXPECT_EQ(w.lfo1Speed, INT_MAX);
}
