/*
 * Builds a named table of every integer and boolean field of a voice, with the inclusive range
 * each may take. VoiceFieldLayout builds that table once, from a default voice held in a static.
 * intField and boolField turn the table's pointers into byte offsets, so field k can be reached in
 * any other voice. randomVoice and voiceDifferences both walk the table by index, and the index
 * order is the order of the calls in voiceFields.
 */
#pragma once

// Every member of a voice by name, with the range the system works with, so that tests can walk
// all fields, fill random voices and compare voices without restating the record each time.

#include "VoiceData.h"

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace morvane_test
{

// lo and hi are both inclusive, since randomVoice hands them straight to
// std::uniform_int_distribution. value points into the voice the table was built from, so it is
// only valid while that voice lives.
struct IntField
{
    std::string name;
    int32_t* value;
    int32_t lo;
    int32_t hi;
};

struct BoolField
{
    std::string name;
    bool* value;
};

struct VoiceFields
{
    std::vector<IntField> ints;
    std::vector<BoolField> bools;
};

// Every pointer in the result refers to a member of v, so the result must not outlive v. Inserting
// or reordering calls here shifts the index of every field after that point.
inline VoiceFields voiceFields(qarv::zoxt::VoiceData& v)
{
    VoiceFields f;
    auto i = [&f](std::string name, int32_t& value, int32_t lo, int32_t hi) {
        f.ints.push_back({std::move(name), &value, lo, hi});
    };
    auto b = [&f](std::string name, bool& value) { f.bools.push_back({std::move(name), &value}); };
    // Adds one entry per element, named with its index: "carrierAtt" with count 8 gives
    // carrierAtt[0] through carrierAtt[7], all with the same range.
    auto arr = [&i](const std::string& name, int32_t* values, int count, int32_t lo, int32_t hi) {
        for (int k = 0; k < count; ++k)
            i(name + "[" + std::to_string(k) + "]", values[k], lo, hi);
    };
    // Adds ten fields for one envelope under the given prefix: four levels, four times, hold and
    // timeScale. With p = "ops[2]." the first name is "ops[2].eg.level[0]".
    auto eg = [&i, &arr](const std::string& p, qarv::zoxt::AmpEg& e) {
        arr(p + "eg.level", e.level, 4, 0, 99);
        arr(p + "eg.time", e.time, 4, 0, 99);
        i(p + "eg.hold", e.hold, 0, 99);
        i(p + "eg.timeScale", e.timeScale, 0, 7);
    };
    // The first two entries are signed (-50..50) and the last two are not (0..99), so the four
    // cannot share one arr call.
    auto feg = [&i](const std::string& p, int32_t* values) {
        i(p + "feg[0]", values[0], -50, 50);
        i(p + "feg[1]", values[1], -50, 50);
        i(p + "feg[2]", values[2], 0, 99);
        i(p + "feg[3]", values[3], 0, 99);
    };

    i("category", v.category, 0, 22);
    i("algorithm", v.algorithm, 0, 87);
    i("feedback", v.feedback, 0, 7);
    i("noteShift", v.noteShift, -24, 24);
    arr("carrierAtt", v.carrierAtt, 8, 0, 15);
    arr("pegLevel", v.pegLevel, 5, -50, 50);
    arr("pegTime", v.pegTime, 4, 0, 99);
    i("pegVel", v.pegVel, 0, 7);
    i("pegRange", v.pegRange, 0, 3);
    i("pegTimeScale", v.pegTimeScale, 0, 7);
    i("lfo1Wave", v.lfo1Wave, 0, 5);
    i("lfo1Speed", v.lfo1Speed, 0, 99);
    i("lfo1Delay", v.lfo1Delay, 0, 99);
    i("lfo1Pmd", v.lfo1Pmd, 0, 99);
    i("lfo1Amd", v.lfo1Amd, 0, 99);
    i("lfo1Fmd", v.lfo1Fmd, 0, 99);
    i("lfo1FilterDepth", v.lfo1FilterDepth, 0, 99);
    b("lfo1KeySync", v.lfo1KeySync);
    i("lfo2Wave", v.lfo2Wave, 0, 5);
    i("lfo2Speed", v.lfo2Speed, 0, 127);
    i("lfo2Phase", v.lfo2Phase, 0, 3);
    i("lfo2FilterDepth", v.lfo2FilterDepth, 0, 99);
    b("lfo2KeySync", v.lfo2KeySync);
    i("filterType", v.filterType, 0, 5);
    i("cutoff", v.cutoff, 0, 127);
    i("resonance", v.resonance, -16, 100);
    i("resVel", v.resVel, -7, 7);
    i("inputGain", v.inputGain, -12, 12);
    i("keyScaleDepth", v.keyScaleDepth, -64, 63);
    i("keyScaleBreak", v.keyScaleBreak, 0, 127);
    arr("fegLevel", v.fegLevel, 4, -50, 50);
    arr("fegTime", v.fegTime, 4, 0, 99);
    i("fegDepth", v.fegDepth, -64, 63);
    i("fegDepthVel", v.fegDepthVel, -7, 7);
    i("fegAttackVel", v.fegAttackVel, 0, 7);
    i("fegTimeScale", v.fegTimeScale, 0, 7);
    for (int k = 0; k < qarv::zoxt::VoiceData::numKnobSlots; ++k)
    {
        // For each k, formantKnob comes before fmKnob. The name prefix is chosen by comparing the
        // pointer with &v.fmKnob[k].
        for (auto* knob : {&v.formantKnob[k], &v.fmKnob[k]})
        {
            const std::string p = std::string(knob == &v.fmKnob[k] ? "fmKnob" : "formantKnob") + "["
                                  + std::to_string(k) + "].";
            i(p + "dest", knob->dest, 0, 3);
            i(p + "vn", knob->vn, 0, 1);
            i(p + "op", knob->op, 0, 7);
            i(p + "depth", knob->depth, -64, 63);
        }
    }
    for (int j = 0; j < qarv::zoxt::VoiceData::numOps; ++j)
    {
        auto& op = v.ops[j];
        const std::string p = "ops[" + std::to_string(j) + "].";
        i(p + "form", op.form, 0, 7);
        b(p + "fixed", op.fixed);
        i(p + "coarse", op.coarse, 0, 31);
        i(p + "fine", op.fine, 0, 127); // 0..99 in ratio mode
        i(p + "noteScale", op.noteScale, 0, 99);
        i(p + "transpose", op.transpose, -24, 24);
        b(p + "keySync", op.keySync);
        i(p + "detune", op.detune, -15, 15);
        i(p + "skirt", op.skirt, 0, 7);
        i(p + "bwRes", op.bwRes, 0, 99);
        i(p + "bwBias", op.bwBias, -7, 7);
        eg(p, op.eg);
        feg(p, op.feg);
        i(p + "level", op.level, 0, 99);
        i(p + "breakPoint", op.breakPoint, 0, 99);
        i(p + "leftDepth", op.leftDepth, 0, 99);
        i(p + "rightDepth", op.rightDepth, 0, 99);
        i(p + "leftCurve", op.leftCurve, 0, 3);
        i(p + "rightCurve", op.rightCurve, 0, 3);
        i(p + "freqBias", op.freqBias, -7, 7);
        i(p + "pitchMod", op.pitchMod, 0, 7);
        i(p + "freqMod", op.freqMod, 0, 7);
        i(p + "freqVel", op.freqVel, -7, 7);
        i(p + "ampMod", op.ampMod, 0, 7);
        i(p + "ampVel", op.ampVel, -7, 7);
        i(p + "egBias", op.egBias, -7, 7);
        b(p + "fseq", op.fseq);
        i(p + "fseqTrack", op.fseqTrack, 0, 7);
    }
    for (int j = 0; j < qarv::zoxt::VoiceData::numOps; ++j)
    {
        auto& op = v.nops[j];
        const std::string p = "nops[" + std::to_string(j) + "].";
        i(p + "transpose", op.transpose, -24, 24);
        i(p + "mode", op.mode, 0, 2);
        i(p + "coarse", op.coarse, 0, 21);
        i(p + "fine", op.fine, 0, 127);
        i(p + "noteScale", op.noteScale, 0, 99);
        i(p + "bandwidth", op.bandwidth, 0, 99);
        i(p + "bwBias", op.bwBias, -7, 7);
        i(p + "resonance", op.resonance, 0, 7);
        i(p + "skirt", op.skirt, 0, 7);
        feg(p, op.feg);
        i(p + "level", op.level, 0, 99);
        i(p + "levelKeyScale", op.levelKeyScale, -7, 7);
        eg(p, op.eg);
        i(p + "freqBias", op.freqBias, -7, 7);
        i(p + "freqMod", op.freqMod, 0, 7);
        i(p + "freqVel", op.freqVel, -7, 7);
        i(p + "ampMod", op.ampMod, 0, 7);
        i(p + "ampVel", op.ampVel, -7, 7);
        i(p + "egBias", op.egBias, -7, 7);
        b(p + "fseq", op.fseq);
    }
    return f;
}

// The field list of one voice kept for good, so that the same field of any other voice can be
// reached by its index without building the names again (tests walk hundreds of voices).
struct VoiceFieldLayout
{
    // voice is declared before fields, so it is constructed first: members initialise in
    // declaration order, and fields' pointers then refer to a built voice.
    qarv::zoxt::VoiceData voice;
    VoiceFields fields = voiceFields(voice);

    // Built on the first call and shared by every later call. Static initialisation in C++11 runs
    // once, even when several threads call this together.
    static const VoiceFieldLayout& get()
    {
        static const VoiceFieldLayout layout;
        return layout;
    }

    // Finds how far inLayout lies from the start of the layout's voice and returns the same offset
    // into v. A field 40 bytes into the layout voice gives a reference 40 bytes into v. inLayout
    // must point inside get().voice.
    template <typename T>
    static T& at(qarv::zoxt::VoiceData& v, const T* inLayout)
    {
        const auto offset = reinterpret_cast<const char*>(inLayout)
                            - reinterpret_cast<const char*>(&get().voice);
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(&v) + offset);
    }
};

// Field k of the list of voiceFields, in any voice.
inline int32_t& intField(qarv::zoxt::VoiceData& v, size_t k)
{
    // k must be below fields.ints.size(), because operator[] does no checking.
    return VoiceFieldLayout::at(v, VoiceFieldLayout::get().fields.ints[k].value);
}

inline bool& boolField(qarv::zoxt::VoiceData& v, size_t k)
{
    return VoiceFieldLayout::at(v, VoiceFieldLayout::get().fields.bools[k].value);
}

// A voice with every field drawn from its range and a printable name of up to 10 characters
// without trailing spaces (the forms that carry a voice keep exactly such names).
inline qarv::zoxt::VoiceData randomVoice(std::mt19937& rng)
{
    qarv::zoxt::VoiceData v;
    const auto& fields = VoiceFieldLayout::get().fields;
    for (size_t k = 0; k < fields.ints.size(); ++k)
    {
        // Each integer field is drawn uniformly from its inclusive range. For example, noteShift
        // is drawn from -24 to 24.
        std::uniform_int_distribution<int32_t> range(fields.ints[k].lo, fields.ints[k].hi);
        intField(v, k) = range(rng);
    }
    for (size_t k = 0; k < fields.bools.size(); ++k)
        boolField(v, k) = (rng() & 1) != 0;
    // fine is drawn from 0..127 for every operator. When the operator is not fixed, the value is
    // folded into 0..99 by remainder, so 112 becomes 12.
    for (auto& op : v.ops)
        if (!op.fixed && op.fine > 99)
            op.fine %= 100;

    // The length is drawn from 0..10 and every character from printable ASCII. Trailing spaces are
    // stripped afterwards, so the name can end shorter than the drawn length, and a name of all
    // spaces becomes empty.
    const int length = std::uniform_int_distribution<int>(0, 10)(rng);
    v.name.clear();
    for (int k = 0; k < length; ++k)
        v.name.push_back(static_cast<char>(std::uniform_int_distribution<int>(0x20, 0x7E)(rng)));
    while (!v.name.empty() && v.name.back() == ' ')
        v.name.pop_back();
    return v;
}

// The names and values of every field in which the voices differ; empty when they are equal.
inline std::string voiceDifferences(qarv::zoxt::VoiceData a, qarv::zoxt::VoiceData b)
{
    std::ostringstream out;
    // The name is checked first, then the integers in table order, then the booleans. Each
    // difference adds one "name a != b; " part to the result.
    if (a.name != b.name)
        out << "name '" << a.name << "' != '" << b.name << "'; ";
    const auto& fields = VoiceFieldLayout::get().fields;
    for (size_t k = 0; k < fields.ints.size(); ++k)
        if (intField(a, k) != intField(b, k))
            out << fields.ints[k].name << " " << intField(a, k) << " != " << intField(b, k) << "; ";
    for (size_t k = 0; k < fields.bools.size(); ++k)
        if (boolField(a, k) != boolField(b, k))
            out << fields.bools[k].name << " " << boolField(a, k) << " != " << boolField(b, k)
                << "; ";
    return out.str();
}

} // namespace morvane_test
