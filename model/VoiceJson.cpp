/*
 * Converts a VoiceData to a JSON-style juce::var tree and back. voiceToJson writes every member
 * under its own key, with arrays for the fixed-size arrays, each knob slot as a [dest, vn, op,
 * depth] array and the operators as two arrays of objects. voiceFromJson starts from a default
 * voice and lets Reader overwrite only the keys it finds, turning numbers, strings and booleans
 * into int32 through toInt and toBool, which saturate instead of wrapping. At the end only
 * algorithm, feedback and each voiced operator's form, skirt and fseqTrack are clamped; every
 * other member keeps whatever value the JSON gave it.
 */
#include "VoiceJson.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qarv::zoxt
{

namespace
{
// substring in voiceFromJson counts this limit in characters, not in UTF-8 bytes.
constexpr int maxNameLength = 10;

int32_t saturate(juce::int64 v)
{
    // Example: 5000000000 gives 2147483647, and -5000000000 gives -2147483648.
    return static_cast<int32_t>(std::clamp<juce::int64>(v, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
}

// The leading integer of a text, read as JUCE reads it (white space, an optional minus, the
// digits), but saturating where JUCE's own reader would overflow.
int32_t textToInt(const juce::String& text)
{
    // The running value is capped at 2^32, which is above any int32 magnitude, so a long run of
    // digits cannot overflow int64. "-99999999999" caps at 4294967296 and saturates to the int32
    // minimum, and text with no leading digits gives 0.
    auto s = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *s == '-';
    if (negative)
        ++s;
    juce::int64 magnitude = 0;
    for (auto c = *s; c >= '0' && c <= '9'; c = *++s)
        magnitude = std::min<juce::int64>(magnitude * 10 + (c - '0'), juce::int64{1} << 32);
    return saturate(negative ? -magnitude : magnitude);
}

// An integer as JUCE's var converts it (fractions truncated toward zero, true 1, false 0,
// anything without a number 0), saturated to 32 bits instead of wrapping: stored voices and
// hand-written presets may hold any number.
int32_t toInt(const juce::var& v)
{
    if (v.isInt())
        return static_cast<int>(v);
    if (v.isInt64())
        return saturate(static_cast<juce::int64>(v));
    if (v.isDouble())
    {
        const double d = v;
        // NaN compares false with everything, so it has to be caught before the clamp; infinities
        // clamp to the int32 limits.
        if (std::isnan(d))
            return 0;
        // Truncating before the clamp keeps 3.9 at 3 and -3.9 at -3, and the clamp keeps the
        // conversion to int32 defined.
        return static_cast<int32_t>(std::clamp(std::trunc(d),
                                               double{std::numeric_limits<int32_t>::min()},
                                               double{std::numeric_limits<int32_t>::max()}));
    }
    // Strings go through textToInt, so "42abc" gives 42 and " -7" gives -7.
    if (v.isString())
        return textToInt(v.toString());
    if (v.isBool())
        return static_cast<bool>(v) ? 1 : 0;
    return 0;
}

// A string is true when its leading integer is nonzero or it reads true or yes in any case: "2",
// "Yes" and "1x" are true, while "0", "no" and an empty string are false. Other types use var's
// own bool conversion.
bool toBool(const juce::var& v)
{
    if (v.isString())
    {
        const auto text = v.toString().trim();
        return textToInt(text) != 0 || text.equalsIgnoreCase("true")
               || text.equalsIgnoreCase("yes");
    }
    return static_cast<bool>(v);
}

// Reads exactly count values from the pointer; every caller passes the array's own length.
juce::var intArray(const int32_t* values, int count)
{
    juce::Array<juce::var> a;
    for (int i = 0; i < count; ++i)
        a.add(values[i]);
    return a;
}

juce::var knobArray(const KnobSlot (&slots)[VoiceData::numKnobSlots])
{
    juce::Array<juce::var> a;
    for (const auto& s : slots)
        a.add(juce::Array<juce::var>{s.dest, s.vn, s.op, s.depth});
    return a;
}

juce::var egObject(const AmpEg& eg)
{
    // Returned as a var, which holds the DynamicObject by reference count, so the object from new
    // gets an owner once it is converted.
    auto* o = new juce::DynamicObject();
    o->setProperty("level", intArray(eg.level, 4));
    o->setProperty("time", intArray(eg.time, 4));
    o->setProperty("hold", eg.hold);
    o->setProperty("timeScale", eg.timeScale);
    return o;
}

juce::var voicedObject(const VoicedOp& op)
{
    auto* o = new juce::DynamicObject();
    o->setProperty("form", op.form);
    o->setProperty("fixed", op.fixed);
    o->setProperty("coarse", op.coarse);
    o->setProperty("fine", op.fine);
    o->setProperty("noteScale", op.noteScale);
    o->setProperty("transpose", op.transpose);
    o->setProperty("keySync", op.keySync);
    o->setProperty("detune", op.detune);
    o->setProperty("skirt", op.skirt);
    o->setProperty("bwRes", op.bwRes);
    o->setProperty("bwBias", op.bwBias);
    o->setProperty("eg", egObject(op.eg));
    o->setProperty("feg", intArray(op.feg, 4));
    o->setProperty("level", op.level);
    o->setProperty("breakPoint", op.breakPoint);
    o->setProperty("leftDepth", op.leftDepth);
    o->setProperty("rightDepth", op.rightDepth);
    o->setProperty("leftCurve", op.leftCurve);
    o->setProperty("rightCurve", op.rightCurve);
    o->setProperty("freqBias", op.freqBias);
    o->setProperty("pitchMod", op.pitchMod);
    o->setProperty("freqMod", op.freqMod);
    o->setProperty("freqVel", op.freqVel);
    o->setProperty("ampMod", op.ampMod);
    o->setProperty("ampVel", op.ampVel);
    o->setProperty("egBias", op.egBias);
    o->setProperty("fseq", op.fseq);
    o->setProperty("fseqTrack", op.fseqTrack);
    return o;
}

juce::var unvoicedObject(const UnvoicedOp& op)
{
    auto* o = new juce::DynamicObject();
    o->setProperty("transpose", op.transpose);
    o->setProperty("mode", op.mode);
    o->setProperty("coarse", op.coarse);
    o->setProperty("fine", op.fine);
    o->setProperty("noteScale", op.noteScale);
    o->setProperty("bandwidth", op.bandwidth);
    o->setProperty("bwBias", op.bwBias);
    o->setProperty("resonance", op.resonance);
    o->setProperty("skirt", op.skirt);
    o->setProperty("feg", intArray(op.feg, 4));
    o->setProperty("level", op.level);
    o->setProperty("levelKeyScale", op.levelKeyScale);
    o->setProperty("eg", egObject(op.eg));
    o->setProperty("freqBias", op.freqBias);
    o->setProperty("freqMod", op.freqMod);
    o->setProperty("freqVel", op.freqVel);
    o->setProperty("ampMod", op.ampMod);
    o->setProperty("ampVel", op.ampVel);
    o->setProperty("egBias", op.egBias);
    o->setProperty("fseq", op.fseq);
    return o;
}

// Reads the keys of one JSON object; every key that is absent or of no use leaves its member
// as it was, so that hand-written presets need only list what differs from the default.
class Reader
{
public:
    // Keeps a reference, so the object must outlive the Reader; each nested object gets a Reader
    // of its own.
    explicit Reader(juce::DynamicObject& o) : object(o) {}

    void read(const char* key, int32_t& member) const
    {
        if (const auto* v = find(key))
            member = toInt(*v);
    }

    void read(const char* key, bool& member) const
    {
        if (const auto* v = find(key))
            member = toBool(*v);
    }

    // Sets as many leading members as the array has entries.
    template <size_t N>
    void read(const char* key, int32_t (&members)[N]) const
    {
        // Extra array entries are ignored, and missing ones leave the trailing members as they
        // were: [10, 20] for fegTime sets only fegTime[0] and fegTime[1].
        if (const auto* a = array(key))
            for (int i = 0; i < std::min(a->size(), static_cast<int>(N)); ++i)
                members[i] = toInt(a->getReference(i));
    }

    // A frequency envelope is taken only whole.
    void readWhole(const char* key, int32_t (&members)[4]) const
    {
        // A shorter array is ignored entirely: [5, 5] leaves all four values unchanged instead of
        // mixing new values with defaults.
        if (const auto* a = array(key); a != nullptr && a->size() >= 4)
            for (int i = 0; i < 4; ++i)
                members[i] = toInt(a->getReference(i));
    }

    void read(const char* key, KnobSlot (&slots)[VoiceData::numKnobSlots]) const
    {
        const auto* a = array(key);
        if (a == nullptr)
            return;
        // Entries past the fifth are ignored, and an entry that is not an array of at least four
        // values leaves its slot unchanged.
        for (int i = 0; i < std::min(a->size(), VoiceData::numKnobSlots); ++i)
        {
            const auto* entry = a->getReference(i).getArray();
            if (entry == nullptr || entry->size() < 4)
                continue;
            auto& slot = slots[i];
            slot.dest = toInt(entry->getReference(0));
            slot.vn = toInt(entry->getReference(1));
            slot.op = toInt(entry->getReference(2));
            slot.depth = toInt(entry->getReference(3));
        }
    }

    // A value that is not an object leaves the whole envelope unchanged; inside an object, level
    // and time may be partial like any other array.
    void read(const char* key, AmpEg& eg) const
    {
        const auto* v = find(key);
        auto* o = v != nullptr ? v->getDynamicObject() : nullptr;
        if (o == nullptr)
            return;
        const Reader r(*o);
        r.read("level", eg.level);
        r.read("time", eg.time);
        r.read("hold", eg.hold);
        r.read("timeScale", eg.timeScale);
    }

    const juce::Array<juce::var>* array(const char* key) const
    {
        const auto* v = find(key);
        return v != nullptr ? v->getArray() : nullptr;
    }

    const juce::var* find(const char* key) const
    {
        // getVarPointer gives nullptr for an absent key, which every read treats as nothing to do.
        return object.getProperties().getVarPointer(juce::Identifier(key));
    }

private:
    juce::DynamicObject& object; // NamedValueSet lookups are not const in JUCE 7
};

// Starts from defaultVoicedOp(index), so a partial or non-object entry still gets the default for
// its position; only operator 0 gets level 99.
VoicedOp readVoicedOp(const juce::var& v, int index)
{
    VoicedOp op = defaultVoicedOp(index);
    auto* o = v.getDynamicObject();
    if (o == nullptr)
        return op;
    const Reader r(*o);
    r.read("form", op.form);
    r.read("fixed", op.fixed);
    r.read("coarse", op.coarse);
    r.read("fine", op.fine);
    r.read("noteScale", op.noteScale);
    r.read("transpose", op.transpose);
    r.read("keySync", op.keySync);
    r.read("detune", op.detune);
    r.read("skirt", op.skirt);
    r.read("bwRes", op.bwRes);
    r.read("bwBias", op.bwBias);
    r.read("eg", op.eg);
    r.readWhole("feg", op.feg);
    r.read("level", op.level);
    r.read("breakPoint", op.breakPoint);
    r.read("leftDepth", op.leftDepth);
    r.read("rightDepth", op.rightDepth);
    r.read("leftCurve", op.leftCurve);
    r.read("rightCurve", op.rightCurve);
    r.read("freqBias", op.freqBias);
    r.read("pitchMod", op.pitchMod);
    r.read("freqMod", op.freqMod);
    r.read("freqVel", op.freqVel);
    r.read("ampMod", op.ampMod);
    r.read("ampVel", op.ampVel);
    r.read("egBias", op.egBias);
    r.read("fseq", op.fseq);
    r.read("fseqTrack", op.fseqTrack);
    return op;
}

// Follows the same pattern as readVoicedOp; the unvoiced defaults do not depend on the index.
UnvoicedOp readUnvoicedOp(const juce::var& v, int index)
{
    UnvoicedOp op = defaultUnvoicedOp(index);
    auto* o = v.getDynamicObject();
    if (o == nullptr)
        return op;
    const Reader r(*o);
    r.read("transpose", op.transpose);
    r.read("mode", op.mode);
    r.read("coarse", op.coarse);
    r.read("fine", op.fine);
    r.read("noteScale", op.noteScale);
    r.read("bandwidth", op.bandwidth);
    r.read("bwBias", op.bwBias);
    r.read("resonance", op.resonance);
    r.read("skirt", op.skirt);
    r.readWhole("feg", op.feg);
    r.read("level", op.level);
    r.read("levelKeyScale", op.levelKeyScale);
    r.read("eg", op.eg);
    r.read("freqBias", op.freqBias);
    r.read("freqMod", op.freqMod);
    r.read("freqVel", op.freqVel);
    r.read("ampMod", op.ampMod);
    r.read("ampVel", op.ampVel);
    r.read("egBias", op.egBias);
    r.read("fseq", op.fseq);
    return op;
}
} // namespace

juce::var voiceToJson(const VoiceData& v)
{
    auto* o = new juce::DynamicObject();
    // Wrapping the object at once gives it an owner before any property is set.
    juce::var result(o);
    // The name's bytes are taken as UTF-8, and voiceFromJson turns them back with toStdString.
    o->setProperty("name", juce::String::fromUTF8(v.name.data(), static_cast<int>(v.name.size())));
    o->setProperty("category", v.category);
    o->setProperty("algorithm", v.algorithm);
    o->setProperty("feedback", v.feedback);
    o->setProperty("noteShift", v.noteShift);
    o->setProperty("carrierAtt", intArray(v.carrierAtt, 8));
    o->setProperty("pegLevel", intArray(v.pegLevel, 5));
    o->setProperty("pegTime", intArray(v.pegTime, 4));
    o->setProperty("pegVel", v.pegVel);
    o->setProperty("pegRange", v.pegRange);
    o->setProperty("pegTimeScale", v.pegTimeScale);
    o->setProperty("lfo1Wave", v.lfo1Wave);
    o->setProperty("lfo1Speed", v.lfo1Speed);
    o->setProperty("lfo1Delay", v.lfo1Delay);
    o->setProperty("lfo1Pmd", v.lfo1Pmd);
    o->setProperty("lfo1Amd", v.lfo1Amd);
    o->setProperty("lfo1Fmd", v.lfo1Fmd);
    o->setProperty("lfo1FilterDepth", v.lfo1FilterDepth);
    o->setProperty("lfo1KeySync", v.lfo1KeySync);
    o->setProperty("lfo2Wave", v.lfo2Wave);
    o->setProperty("lfo2Speed", v.lfo2Speed);
    o->setProperty("lfo2Phase", v.lfo2Phase);
    o->setProperty("lfo2FilterDepth", v.lfo2FilterDepth);
    o->setProperty("lfo2KeySync", v.lfo2KeySync);
    o->setProperty("filterType", v.filterType);
    o->setProperty("cutoff", v.cutoff);
    o->setProperty("resonance", v.resonance);
    o->setProperty("resVel", v.resVel);
    o->setProperty("inputGain", v.inputGain);
    o->setProperty("keyScaleDepth", v.keyScaleDepth);
    o->setProperty("keyScaleBreak", v.keyScaleBreak);
    o->setProperty("fegLevel", intArray(v.fegLevel, 4));
    o->setProperty("fegTime", intArray(v.fegTime, 4));
    o->setProperty("fegDepth", v.fegDepth);
    o->setProperty("fegDepthVel", v.fegDepthVel);
    o->setProperty("fegAttackVel", v.fegAttackVel);
    o->setProperty("fegTimeScale", v.fegTimeScale);
    o->setProperty("formantKnob", knobArray(v.formantKnob));
    o->setProperty("fmKnob", knobArray(v.fmKnob));

    juce::Array<juce::var> ops, nops;
    for (int i = 0; i < VoiceData::numOps; ++i)
    {
        ops.add(voicedObject(v.ops[i]));
        nops.add(unvoicedObject(v.nops[i]));
    }
    o->setProperty("ops", ops);
    o->setProperty("nops", nops);
    return result;
}

VoiceData voiceFromJson(const juce::var& json)
{
    // A missing key, or an input that is not an object, leaves this default voice: named Init
    // Voice, with operator 0 at level 99.
    VoiceData v;
    auto* o = json.getDynamicObject();
    if (o == nullptr)
        return v;
    const Reader r(*o);

    // A non-string value is converted with toString. The cut counts characters, so a name with
    // non-ASCII characters can be longer than ten bytes.
    if (const auto* name = r.find("name"))
        v.name = name->toString().substring(0, maxNameLength).toStdString();
    r.read("category", v.category);
    r.read("algorithm", v.algorithm);
    r.read("feedback", v.feedback);
    r.read("noteShift", v.noteShift);
    r.read("carrierAtt", v.carrierAtt);
    r.read("pegLevel", v.pegLevel);
    r.read("pegTime", v.pegTime);
    r.read("pegVel", v.pegVel);
    r.read("pegRange", v.pegRange);
    r.read("pegTimeScale", v.pegTimeScale);
    r.read("lfo1Wave", v.lfo1Wave);
    r.read("lfo1Speed", v.lfo1Speed);
    r.read("lfo1Delay", v.lfo1Delay);
    r.read("lfo1Pmd", v.lfo1Pmd);
    r.read("lfo1Amd", v.lfo1Amd);
    r.read("lfo1Fmd", v.lfo1Fmd);
    r.read("lfo1FilterDepth", v.lfo1FilterDepth);
    r.read("lfo1KeySync", v.lfo1KeySync);
    r.read("lfo2Wave", v.lfo2Wave);
    r.read("lfo2Speed", v.lfo2Speed);
    r.read("lfo2Phase", v.lfo2Phase);
    r.read("lfo2FilterDepth", v.lfo2FilterDepth);
    r.read("lfo2KeySync", v.lfo2KeySync);
    r.read("filterType", v.filterType);
    r.read("cutoff", v.cutoff);
    r.read("resonance", v.resonance);
    r.read("resVel", v.resVel);
    r.read("inputGain", v.inputGain);
    r.read("keyScaleDepth", v.keyScaleDepth);
    r.read("keyScaleBreak", v.keyScaleBreak);
    r.read("fegLevel", v.fegLevel);
    r.read("fegTime", v.fegTime);
    r.read("fegDepth", v.fegDepth);
    r.read("fegDepthVel", v.fegDepthVel);
    r.read("fegAttackVel", v.fegAttackVel);
    r.read("fegTimeScale", v.fegTimeScale);
    r.read("formantKnob", v.formantKnob);
    r.read("fmKnob", v.fmKnob);

    // At most eight entries are read; operators without an entry keep the defaults from
    // VoiceData's constructor.
    if (const auto* ops = r.array("ops"))
        for (int i = 0; i < std::min(ops->size(), VoiceData::numOps); ++i)
            v.ops[i] = readVoicedOp(ops->getReference(i), i);
    if (const auto* nops = r.array("nops"))
        for (int i = 0; i < std::min(nops->size(), VoiceData::numOps); ++i)
            v.nops[i] = readUnvoicedOp(nops->getReference(i), i);

    // These members select table entries, so they alone are brought into range here.
    v.algorithm = std::clamp(v.algorithm, 0, 87);
    // Example: algorithm 200 has become 87 above; feedback 9 becomes 7 and -1 becomes 0.
    v.feedback = std::clamp(v.feedback, 0, 7);
    for (auto& op : v.ops)
    {
        op.form = std::clamp(op.form, 0, 7);
        op.skirt = std::clamp(op.skirt, 0, 7);
        op.fseqTrack = std::clamp(op.fseqTrack, 0, 7);
    }
    return v;
}

} // namespace qarv::zoxt
