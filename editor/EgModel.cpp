/*
 * Builds the envelope editor's models. Each factory fills an EgModel with a title, shape flags and
 * lambdas that map a start point and per-segment levels and times onto the fields of whatever
 * VoiceData is passed in. The operator lambdas capture op and the unvoiced flag by value and
 * choose the ops or nops array on each call, so one model works on any voice. Segment indices are
 * clamped to the envelope's own count before any array access.
 */
#include "EgModel.h"

namespace qarv::zoxt::ui
{

namespace
{
// The accessors hold the operator index by value and clamp it only for the array access, so a
// model never reads outside the voice.
int opIndex(int op)
{
    return juce::jlimit(0, VoiceData::numOps - 1, op);
}

AmpEg& ampEgOf(VoiceData& v, int op, bool unvoiced)
{
    // unvoiced picks the nops array, otherwise ops; the const overloads below do the same for
    // readers.
    return unvoiced ? v.nops[opIndex(op)].eg : v.ops[opIndex(op)].eg;
}

const AmpEg& ampEgOf(const VoiceData& v, int op, bool unvoiced)
{
    return unvoiced ? v.nops[opIndex(op)].eg : v.ops[opIndex(op)].eg;
}

int32_t* fegOf(VoiceData& v, int op, bool unvoiced)
{
    return unvoiced ? v.nops[opIndex(op)].feg : v.ops[opIndex(op)].feg;
}

const int32_t* fegOf(const VoiceData& v, int op, bool unvoiced)
{
    return unvoiced ? v.nops[opIndex(op)].feg : v.ops[opIndex(op)].feg;
}

int segmentIndex(int i, int count)
{
    // Keeps a segment index within 0..count-1, so an out-of-range i reads or writes the nearest
    // end segment.
    return juce::jlimit(0, count - 1, i);
}
} // namespace

EgModel ampEgModel(int op, bool unvoiced)
{
    EgModel m;
    m.title = unvoiced ? "UNVOICED EG" : "VOICED EG";
    m.segments = 4;
    m.bipolar = false;
    m.sustainSegment = 2;
    // The start and segment 3's end level share level[3], so setting either one changes both.
    m.getStart = [op, unvoiced](const VoiceData& v) { return ampEgOf(v, op, unvoiced).level[3]; };
    m.setStart = [op, unvoiced](VoiceData& v, int value) {
        ampEgOf(v, op, unvoiced).level[3] = value;
    };
    m.getLevel = [op, unvoiced](const VoiceData& v, int i) {
        return ampEgOf(v, op, unvoiced).level[segmentIndex(i, 4)];
    };
    m.getTime = [op, unvoiced](const VoiceData& v, int i) {
        return ampEgOf(v, op, unvoiced).time[segmentIndex(i, 4)];
    };
    m.setLevel = [op, unvoiced](VoiceData& v, int i, int value) {
        ampEgOf(v, op, unvoiced).level[segmentIndex(i, 4)] = value;
    };
    m.setTime = [op, unvoiced](VoiceData& v, int i, int value) {
        ampEgOf(v, op, unvoiced).time[segmentIndex(i, 4)] = value;
    };
    return m;
}

EgModel freqEgModel(int op, bool unvoiced)
{
    // feg holds: initial value, attack value, attack time, decay time.
    EgModel m;
    m.title = "FREQ EG";
    m.segments = 2;
    m.bipolar = true;
    m.sustainSegment = -1;
    m.getStart = [op, unvoiced](const VoiceData& v) { return fegOf(v, op, unvoiced)[0]; };
    m.setStart = [op, unvoiced](VoiceData& v, int value) { fegOf(v, op, unvoiced)[0] = value; };
    m.getLevel = [op, unvoiced](const VoiceData& v, int i) {
        // Segment 1 always ends at 0, so it reads as 0 and the setter below ignores every i but 0.
        return i == 0 ? fegOf(v, op, unvoiced)[1] : 0;
    };
    m.getTime = [op, unvoiced](const VoiceData& v, int i) {
        // Times follow the two values: segment 0 uses feg[2] (attack) and segment 1 uses feg[3]
        // (decay).
        return fegOf(v, op, unvoiced)[2 + segmentIndex(i, 2)];
    };
    m.setLevel = [op, unvoiced](VoiceData& v, int i, int value) {
        if (i == 0)
            fegOf(v, op, unvoiced)[1] = value;
    };
    m.setTime = [op, unvoiced](VoiceData& v, int i, int value) {
        fegOf(v, op, unvoiced)[2 + segmentIndex(i, 2)] = value;
    };
    return m;
}

EgModel pitchEgModel()
{
    EgModel m;
    m.title = "PITCH EG";
    m.segments = 4;
    m.bipolar = true;
    m.sustainSegment = 2;
    m.getStart = [](const VoiceData& v) { return v.pegLevel[0]; };
    m.setStart = [](VoiceData& v, int value) { v.pegLevel[0] = value; };
    // Level 0 is the start, so segment i ends at pegLevel[i + 1]; segment 3, for example, reads
    // pegLevel[4].
    m.getLevel = [](const VoiceData& v, int i) { return v.pegLevel[segmentIndex(i, 4) + 1]; };
    m.getTime = [](const VoiceData& v, int i) { return v.pegTime[segmentIndex(i, 4)]; };
    m.setLevel = [](VoiceData& v, int i, int value) { v.pegLevel[segmentIndex(i, 4) + 1] = value; };
    m.setTime = [](VoiceData& v, int i, int value) { v.pegTime[segmentIndex(i, 4)] = value; };
    return m;
}

EgModel filterEgModel()
{
    EgModel m;
    m.title = "FILTER EG";
    m.segments = 4;
    m.bipolar = true;
    m.sustainSegment = 2;
    // setStart is left empty here, so the editor cannot move this start.
    m.getStart = [](const VoiceData&) { return 0; };
    m.getLevel = [](const VoiceData& v, int i) { return v.fegLevel[segmentIndex(i, 4)]; };
    m.getTime = [](const VoiceData& v, int i) { return v.fegTime[segmentIndex(i, 4)]; };
    m.setLevel = [](VoiceData& v, int i, int value) { v.fegLevel[segmentIndex(i, 4)] = value; };
    m.setTime = [](VoiceData& v, int i, int value) { v.fegTime[segmentIndex(i, 4)] = value; };
    return m;
}

} // namespace qarv::zoxt::ui
