#pragma once

#include <cstdint>
#include <string>

namespace qarv::zoxt
{

// Operator amplitude envelope: L1 attack target, L2 decay-1 target, L3 sustain, L4 release target.
struct AmpEg
{
    int32_t level[4] = {99, 99, 99, 0};
    int32_t time[4] = {0, 20, 20, 30};
    int32_t hold = 0;
    int32_t timeScale = 0;
};

// One assignment of the Formant or FM performance knob.
struct KnobSlot
{
    int32_t dest = 0;  // 0 off, 1 level, 2 frequency, 3 width
    int32_t vn = 0;    // 0 voiced, 1 unvoiced operator
    int32_t op = 0;    // operator 0..7
    int32_t depth = 0; // -64..63
};

struct VoicedOp
{
    int32_t form = 0; // 0 sine, 1 all1, 2 all2, 3 odd1, 4 odd2, 5 res1, 6 res2, 7 frmt
    bool fixed = false;
    int32_t coarse = 1;
    int32_t fine = 0;
    int32_t noteScale = 0;
    int32_t transpose = 0;
    bool keySync = false;
    int32_t detune = 0;
    int32_t skirt = 0;
    int32_t bwRes = 0;
    int32_t bwBias = 0;
    AmpEg eg;
    int32_t feg[4] = {0, 0, 0, 0}; // initial value, attack value, attack time, decay time
    int32_t level = 0;
    int32_t breakPoint = 39;
    int32_t leftDepth = 0;
    int32_t rightDepth = 0;
    int32_t leftCurve = 0;
    int32_t rightCurve = 0;
    int32_t freqBias = 0;
    int32_t pitchMod = 0;
    int32_t freqMod = 0;
    int32_t freqVel = 0;
    int32_t ampMod = 0;
    int32_t ampVel = 0;
    int32_t egBias = 0;
    bool fseq = false;
    int32_t fseqTrack = 0;
};

struct UnvoicedOp
{
    int32_t transpose = 0;
    int32_t mode = 0; // 0 normal, 1 linkFO, 2 linkFF
    int32_t coarse = 19;
    int32_t fine = 0;
    int32_t noteScale = 0;
    int32_t bandwidth = 30;
    int32_t bwBias = 0;
    int32_t resonance = 0;
    int32_t skirt = 0;
    int32_t feg[4] = {0, 0, 0, 0};
    int32_t level = 0;
    int32_t levelKeyScale = 0;
    AmpEg eg;
    int32_t freqBias = 0;
    int32_t freqMod = 0;
    int32_t freqVel = 0;
    int32_t ampMod = 0;
    int32_t ampVel = 0;
    int32_t egBias = 0;
    bool fseq = false; // follows the track of the voiced operator with the same index
};

// One complete voice. Stores whatever it is given (any int32 in any field): only the converters
// clamp, and they clamp before doing arithmetic on a field so that extreme values cannot overflow.
struct VoiceData
{
    static constexpr int numOps = 8;
    static constexpr int numKnobSlots = 5;

    VoiceData();

    std::string name = "Init Voice";
    int32_t category = 0;
    int32_t algorithm = 0;
    int32_t feedback = 0;
    int32_t noteShift = 0;
    int32_t carrierAtt[8] = {};
    int32_t pegLevel[5] = {};
    int32_t pegTime[4] = {};
    int32_t pegVel = 0;
    int32_t pegRange = 1;
    int32_t pegTimeScale = 0;
    int32_t lfo1Wave = 0;
    int32_t lfo1Speed = 35;
    int32_t lfo1Delay = 0;
    int32_t lfo1Pmd = 0;
    int32_t lfo1Amd = 0;
    int32_t lfo1Fmd = 0;
    int32_t lfo1FilterDepth = 0;
    bool lfo1KeySync = false;
    int32_t lfo2Wave = 0;
    int32_t lfo2Speed = 40;
    int32_t lfo2Phase = 0;
    int32_t lfo2FilterDepth = 0;
    bool lfo2KeySync = false;
    int32_t filterType = 0;
    int32_t cutoff = 127;
    int32_t resonance = 0;
    int32_t resVel = 0;
    int32_t inputGain = 0;
    int32_t keyScaleDepth = 0;
    int32_t keyScaleBreak = 60;
    int32_t fegLevel[4] = {};
    int32_t fegTime[4] = {0, 30, 30, 30};
    int32_t fegDepth = 0;
    int32_t fegDepthVel = 0;
    int32_t fegAttackVel = 0;
    int32_t fegTimeScale = 0;
    KnobSlot formantKnob[5];
    KnobSlot fmKnob[5];
    VoicedOp ops[8];
    UnvoicedOp nops[8];
};

// The operator defaults of a fresh voice: operator 1 sounds at level 99, the others are silent.
VoicedOp defaultVoicedOp(int index);
UnvoicedOp defaultUnvoicedOp(int index);

} // namespace qarv::zoxt
