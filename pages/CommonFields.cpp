/*
 * Builds the descriptor lists for the Common page's voice-wide numbers: each call returns a fresh
 * vector of VField from voiceField, which binds a label, a VoiceData member, a range and help
 * text, with withFormat adding a value formatter and withUsed a predicate. The order and count
 * inside each list are a contract. CommonPage adds the lists one after another and addresses
 * fields only by fixed index bounds, so inserting, removing or reordering an entry shifts every
 * later field and breaks its layout and its constructor's count assertion. The knob-slot builder
 * writes its own accessors because its target is an array element chosen at run time.
 */
#include "CommonFields.h"
#include "FieldFormatters.h"
#include "NameLists.h"

namespace qarv::zoxt::ui
{

std::vector<VField> pitchEgFields()
{
    return {
        voiceField("Range", &VoiceData::pegRange, 0, 3, 1,
                   "how far +/-50 goes: 8 octaves, 2, 1 or half an octave",
                   {"8 oct", "2 oct", "1 oct", "1/2 oct"}),
        voiceField("Velocity", &VoiceData::pegVel, 0, 7, 0, "softer notes get less pitch envelope"),
        voiceField("Time scale", &VoiceData::pegTimeScale, 0, 7, 0, "higher notes run faster"),
    };
}

// Eight fields; Speed shows lfo1SpeedText instead of the raw 0..99 value.
std::vector<VField> lfo1Fields()
{
    return {
        voiceField("Wave", &VoiceData::lfo1Wave, 0, 5, 0, "", lfoWaveNames()),
        withFormat(voiceField("Speed", &VoiceData::lfo1Speed, 0, 99, 35, "rate"), lfo1SpeedText),
        voiceField("Delay", &VoiceData::lfo1Delay, 0, 99, 0, "fade-in after the note starts"),
        voiceField("Key sync", &VoiceData::lfo1KeySync, 0, 1, 0, "restart at every note",
                   offOnNames()),
        voiceField("Pitch depth", &VoiceData::lfo1Pmd, 0, 99, 0,
                   "vibrato depth (each operator scales it with its Pitch mod)"),
        voiceField("Amp depth", &VoiceData::lfo1Amd, 0, 99, 0,
                   "tremolo depth (each operator scales it with its Amp mod)"),
        voiceField("Freq depth", &VoiceData::lfo1Fmd, 0, 99, 0,
                   "moves fixed frequencies and noise centres (per-operator Freq mod)"),
        voiceField("Filter depth", &VoiceData::lfo1FilterDepth, 0, 99, 0, "cutoff modulation"),
    };
}

// Five fields. LFO 2's Speed runs 0..127 where LFO 1's stops at 99, so it gets its own formatter.
std::vector<VField> lfo2Fields()
{
    return {
        voiceField("Wave", &VoiceData::lfo2Wave, 0, 5, 0, "", lfoWaveNames()),
        withFormat(voiceField("Speed", &VoiceData::lfo2Speed, 0, 127, 40, "rate"), lfo2SpeedText),
        voiceField("Phase", &VoiceData::lfo2Phase, 0, 3, 0, "start phase with key sync",
                   {"0", "90", "180", "270"}),
        voiceField("Key sync", &VoiceData::lfo2KeySync, 0, 1, 0, "restart at every note",
                   offOnNames()),
        voiceField("Filter depth", &VoiceData::lfo2FilterDepth, 0, 99, 0, "cutoff modulation"),
    };
}

// Eleven fields, several with signed ranges; Key point's names come from noteNames(0, 127), one
// name per value of its 0..127 range.
std::vector<VField> filterFields()
{
    return {
        voiceField("Type", &VoiceData::filterType, 0, 5, 0, "LPF 24/18/12 dB, HPF, BPF, BEF",
                   {"LPF24", "LPF18", "LPF12", "HPF", "BPF", "BEF"}),
        withFormat(voiceField("Cutoff", &VoiceData::cutoff, 0, 127, 127, "17.4 Hz x 2^(value/12)"),
                   cutoffText),
        voiceField("Resonance", &VoiceData::resonance, -16, 100, 0,
                   "negative values are damper than flat"),
        voiceField("Reso velocity", &VoiceData::resVel, -7, 7, 0, ""),
        voiceField("Input gain", &VoiceData::inputGain, -12, 12, 0,
                   "dB; positive values drive the filter into distortion"),
        voiceField("Key scale", &VoiceData::keyScaleDepth, -64, 63, 0,
                   "cutoff tracking (63 = full tracking)"),
        voiceField("Key point", &VoiceData::keyScaleBreak, 0, 127, 60,
                   "pivot of the cutoff tracking", noteNames(0, 127)),
        voiceField("EG depth", &VoiceData::fegDepth, -64, 63, 0, "filter envelope amount"),
        voiceField("EG velocity", &VoiceData::fegDepthVel, -7, 7, 0,
                   "velocity scales the envelope depth"),
        voiceField("EG attack vel", &VoiceData::fegAttackVel, 0, 7, 0, "harder notes start faster"),
        voiceField("EG time scale", &VoiceData::fegTimeScale, 0, 7, 0, "higher notes run faster"),
    };
}

std::vector<VField> knobSlotFields(bool fmKnob, int slot)
{
    // The slot's record, chosen by the captured flag and index each time it is read.
    auto slotOf = [fmKnob, slot](auto& voice) -> auto& {
        // The generic parameter lets one lambda serve the const voice in get and the mutable one
        // in set, returning a reference of matching constness. Nothing here bounds slot, so it
        // must stay in 0..4.
        return fmKnob ? voice.fmKnob[slot] : voice.formantKnob[slot];
    };
    // The accessors capture slotOf and the member pointer by value, so they stay valid after this
    // function returns; e.g. for FM slot 2, the Op field's get reads voice.fmKnob[2].op.
    auto field = [slotOf](const char* name, int32_t KnobSlot::*member, int lo, int hi,
                          const char* help, juce::StringArray names) {
        VField f;
        f.name = name;
        f.minValue = lo;
        f.maxValue = hi;
        f.get = [slotOf, member](const VoiceData& v) {
            return static_cast<int>(slotOf(v).*member);
        };
        f.set = [slotOf, member](VoiceData& v, int value) { slotOf(v).*member = value; };
        f.names = std::move(names);
        f.help = help;
        return f;
    };
    // True while the slot's Dest is anything but 0 ("off"); V/N, Op and Depth are tied to it,
    // while Dest itself is not.
    auto assigned = [slotOf](const VoiceData& v) { return slotOf(v).dest != 0; };

    // The order Dest, V/N, Op, Depth must match slotColumnNames in CommonPage, which pairs its
    // headers with these cells by position.
    return {
        field("Dest", &KnobSlot::dest, 0, 3, "what the knob moves on that operator",
              {"off", "level", "freq", "width"}),
        withUsed(field("V/N", &KnobSlot::vn, 0, 1, "voiced or unvoiced operator", {"V", "N"}),
                 assigned),
        withUsed(field("Op", &KnobSlot::op, 0, 7, "operator",
                       {"1", "2", "3", "4", "5", "6", "7", "8"}),
                 assigned),
        withUsed(field("Depth", &KnobSlot::depth, -64, 63,
                       "+63 reaches 100 % at half the knob's travel, +31 at full travel", {}),
                 assigned),
    };
}

} // namespace qarv::zoxt::ui
