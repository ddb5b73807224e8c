/*
 * Builds the editable field lists of one operator pair: voiced oscillator, voiced level and
 * envelope, and unvoiced. Each field carries name, range, default, help and optional value names,
 * and get/set lambdas that capture pointers to members, so one template serves both the voiced
 * table ops and the unvoiced table nops. withFormat attaches a value text from FieldFormatters,
 * and withUsed a condition on the whole voice under which the field takes effect, often reading
 * the other operator of the pair. Each call returns a new vector in display order; op must index
 * both tables.
 */
#include "OperatorFields.h"
#include "FieldFormatters.h"
#include "NameLists.h"

#include <algorithm>

namespace qarv::zoxt::ui
{
namespace
{
// Form and mode codes: frmt, res1 and res2 match formNames indices 7, 5 and 6; linkFO and linkFF
// match the unvoiced Mode names 1 and 2.
constexpr int frmt = 7;
constexpr int res1 = 5;
constexpr int res2 = 6;
constexpr int linkFO = 1;
constexpr int linkFF = 2;

// Index = curve code 0..3, built afresh on each call.
juce::StringArray curveNames()
{
    return {"-lin", "-exp", "+exp", "+lin"};
}

// A field of member `member` of operator op of the table `ops` (voiced or unvoiced). A bool
// member reads 0 or 1 and stores value != 0, which is what the conversions to and from int do.
template <typename Ops, typename Op, typename T>
VField operatorField(Ops VoiceData::*ops, int op, const char* name, T Op::*member, int lo, int hi,
                     int reset, const char* help, juce::StringArray names)
{
    VField f;
    f.name = name;
    f.minValue = lo;
    f.maxValue = hi;
    f.defaultValue = reset;
    f.get = [ops, op, member](const VoiceData& v) {
        // Example: ops = &VoiceData::ops, member = &VoicedOp::level reads v.ops[op].level.
        return static_cast<int>((v.*ops)[op].*member);
    };
    f.set = [ops, op, member](VoiceData& v, int value) {
        (v.*ops)[op].*member = static_cast<T>(value);
    };
    f.names = std::move(names);
    f.help = help;
    return f;
}

template <typename T>
VField voiced(int op, const char* name, T VoicedOp::*member, int lo, int hi, int reset,
              const char* help, juce::StringArray names = {})
{
    return operatorField(&VoiceData::ops, op, name, member, lo, hi, reset, help, std::move(names));
}

template <typename T>
VField unvoiced(int op, const char* name, T UnvoicedOp::*member, int lo, int hi, int reset,
                const char* help, juce::StringArray names = {})
{
    return operatorField(&VoiceData::nops, op, name, member, lo, hi, reset, help,
                         std::move(names));
}

// The envelope's hold and time scale live in the nested amplitude envelope.
template <typename Op>
VField envelopeField(Op VoiceData::*ops, int op, const char* name, int32_t AmpEg::*member, int hi,
                     const char* help)
{
    VField f;
    f.name = name;
    f.minValue = 0;
    f.maxValue = hi;
    f.get = [ops, op, member](const VoiceData& v) {
        return static_cast<int>((v.*ops)[op].eg.*member);
    };
    f.set = [ops, op, member](VoiceData& v, int value) { (v.*ops)[op].eg.*member = value; };
    f.help = help;
    return f;
}

// The engine takes an unvoiced operator's centre from its own coarse and fine (with note
// scaling, LFO and controller) unless it follows the note (linkFO) or the formant of a voiced
// partner in frmt form (linkFF); linked to a partner of any other form it keeps its own centre.
bool ownCentre(const VoiceData& v, int op)
{
    // Example: mode 2 with a res1 partner returns true, so its own coarse and fine still count.
    const int mode = v.nops[op].mode;
    return mode != linkFO && !(mode == linkFF && v.ops[op].form == frmt);
}
} // namespace

std::vector<VField> voicedOscFields(int op)
{
    auto isFixed = [op](const VoiceData& v) { return v.ops[op].fixed; };
    // The list is copied into a vector because the returned lambda outlives the initializer_list's
    // backing array.
    auto formIs = [op](std::initializer_list<int> forms) {
        return [op, forms = std::vector<int>(forms)](const VoiceData& v) {
            return std::find(forms.begin(), forms.end(), v.ops[op].form) != forms.end();
        };
    };
    auto formIsNot = [op](int form) {
        return [op, form](const VoiceData& v) { return v.ops[op].form != form; };
    };

    std::vector<VField> fields;
    fields.push_back(voiced(
        op, "Form", &VoicedOp::form, 0, 7, 0,
        "spectral form. sine; all1/all2 a group of harmonics around the frequency; odd1/odd2 odd "
        "harmonics only; res1/res2 a 3-line group at harmonic (resonance + 1); frmt a formant: "
        "grains at the note pitch with the carrier at the operator frequency",
        formNames()));
    fields.push_back(voiced(op, "Mode", &VoicedOp::fixed, 0, 1, 0,
                            "ratio follows the key; fixed is an absolute frequency (a formant "
                            "centre that does not move with the note)",
                            {"ratio", "fixed"}));
    // The formatter ignores the coarse value and reads the whole operator, so the text also
    // reflects fine and mode.
    fields.push_back(withFormat(
        voiced(op, "Coarse", &VoicedOp::coarse, 0, 31, 1,
               "ratio: 0.5, 1, 2 ... 31. Fixed: octaves, 440 Hz x 2^(coarse + fine/128 - 16)"),
        [op](int, const VoiceData& v) { return operatorFrequencyText(v.ops[op]); }));

    // Ratio mode has 100 fine steps (sysex keeps no more); fixed mode uses all 128.
    auto fine = withFormat(voiced(op, "Fine", &VoicedOp::fine, 0, 127, 0,
                                  "ratio: +1 % per step (0..99). Fixed: 1/128 octave per step"),
                           [op](int value, const VoiceData& v) { return fineText(op, value, v); });
    // The limit follows the mode: 127 when fixed, 99 as a ratio; a stored value above 99 is still
    // shown as fineText describes.
    fine.upperLimit = [op](const VoiceData& v) { return v.ops[op].fixed ? 127 : 99; };
    fields.push_back(std::move(fine));

    // Detune only applies to a ratio frequency.
    fields.push_back(withUsed(voiced(op, "Detune", &VoicedOp::detune, -15, 15, 0,
                                     "a few cents, smaller in the upper octaves"),
                              [op](const VoiceData& v) { return !v.ops[op].fixed; }));
    fields.push_back(withUsed(
        voiced(op, "Transpose", &VoicedOp::transpose, -24, 24, 0,
               "shifts the formant's grain pitch (the fundamental) in semitones, frmt only"),
        formIs({frmt})));
    fields.push_back(withUsed(voiced(op, "Key sync", &VoicedOp::keySync, 0, 1, 0,
                                     "restart the oscillator phase at every note (not on frmt)",
                                     offOnNames()),
                              formIsNot(frmt)));
    fields.push_back(withUsed(
        voiced(op, "Note scale", &VoicedOp::noteScale, 0, 99, 0,
               "key tracking of a fixed frequency, around C3 (99 = follows the keyboard)"),
        isFixed));
    // Code 0 is sine, the one form without a window.
    fields.push_back(withUsed(
        voiced(op, "Skirt", &VoicedOp::skirt, 0, 7, 0,
               "window steepness: opens the harmonic group (all/odd/res) or the formant skirts "
               "(frmt). About -1.5 dB per step"),
        formIsNot(0)));
    fields.push_back(withUsed(
        withFormat(voiced(op, "BW / Reso", &VoicedOp::bwRes, 0, 99, 0,
                          "frmt: bandwidth, the width in Hz doubles every 8 steps whatever the "
                          "note. res1/res2: resonance, the group sits on harmonic (value + 1)"),
                   [op](int value, const VoiceData& v) { return bandwidthText(op, value, v); }),
        formIs({frmt, res1, res2})));
    fields.push_back(withUsed(voiced(op, "BW bias", &VoicedOp::bwBias, -7, 7, 0,
                                     "controller-driven bandwidth (frmt)"),
                              formIs({frmt})));
    fields.push_back(voiced(
        op, "Fseq", &VoicedOp::fseq, 0, 1, 0,
        "this operator takes frequency and level from the Formant Sequence track", offOnNames()));
    // The track serves the voiced and the unvoiced operator of the pair.
    fields.push_back(withUsed(
        withFormat(voiced(op, "Fseq track", &VoicedOp::fseqTrack, 0, 7, 0,
                          "which of the 8 formant tracks drives this pair of operators"),
                   trackText),
        [op](const VoiceData& v) { return v.ops[op].fseq || v.nops[op].fseq; }));
    return fields;
}

std::vector<VField> voicedLevelFields(int op)
{
    auto isFixed = [op](const VoiceData& v) { return v.ops[op].fixed; };

    std::vector<VField> fields;
    fields.push_back(voiced(op, "Level", &VoicedOp::level, 0, 99, 0,
                            "output level, 0.75 dB per step; on a modulator, the FM depth (99 = "
                            "3.37 cycles of phase)"));
    // noteNames(21, 120) gives 100 names for values 0..99, "A-1" to "C8"; the default 39 is note
    // 60, "C3".
    fields.push_back(voiced(op, "Break point", &VoicedOp::breakPoint, 0, 99, 39,
                            "level scaling pivot key", noteNames(21, 120)));
    fields.push_back(voiced(op, "Left depth", &VoicedOp::leftDepth, 0, 99, 0,
                            "level change below the break point"));
    fields.push_back(voiced(op, "Right depth", &VoicedOp::rightDepth, 0, 99, 0,
                            "level change above the break point"));
    fields.push_back(voiced(op, "Left curve", &VoicedOp::leftCurve, 0, 3, 0,
                            "linear or exponential, down or up", curveNames()));
    fields.push_back(voiced(op, "Right curve", &VoicedOp::rightCurve, 0, 3, 0,
                            "linear or exponential, down or up", curveNames()));
    fields.push_back(voiced(op, "Amp velocity", &VoicedOp::ampVel, -7, 7, 0, "velocity to level"));
    fields.push_back(voiced(op, "Amp mod", &VoicedOp::ampMod, 0, 7, 0,
                            "LFO1 amplitude modulation sensitivity"));
    fields.push_back(
        voiced(op, "Pitch mod", &VoicedOp::pitchMod, 0, 7, 0, "LFO1 vibrato sensitivity"));
    fields.push_back(withUsed(voiced(op, "Freq mod", &VoicedOp::freqMod, 0, 7, 0,
                                     "LFO1 modulation of a fixed frequency (formant wobble)"),
                              isFixed));
    fields.push_back(withUsed(voiced(op, "Freq velocity", &VoicedOp::freqVel, -7, 7, 0,
                                     "velocity moves a fixed frequency"),
                              isFixed));
    fields.push_back(withUsed(voiced(op, "Freq bias", &VoicedOp::freqBias, -7, 7, 0,
                                     "controller moves a fixed frequency"),
                              isFixed));
    fields.push_back(voiced(op, "EG bias", &VoicedOp::egBias, -7, 7, 0,
                            "controller-driven level (Amp EG Bias destination)"));
    // Hold and Time scale reach into the nested eg rather than the operator itself.
    fields.push_back(envelopeField(&VoiceData::ops, op, "Hold", &AmpEg::hold, 99,
                                   "time before the attack starts"));
    fields.push_back(envelopeField(&VoiceData::ops, op, "Time scale", &AmpEg::timeScale, 7,
                                   "higher notes run the envelope faster"));
    return fields;
}

std::vector<VField> unvoicedFields(int op)
{
    // Coarse, fine, note scale, freq mod and freq bias are only in use while ownCentre holds.
    auto centre = [op](const VoiceData& v) { return ownCentre(v, op); };

    std::vector<VField> fields;
    fields.push_back(unvoiced(op, "Mode", &UnvoicedOp::mode, 0, 2, 0,
                              "normal: its own frequency. linkFO: follows the note pitch. linkFF: "
                              "follows the paired voiced formant (frmt)",
                              {"normal", "linkFO", "linkFF"}));
    // Default 19 gives 440 x 2^3 = 3520 Hz by the help's formula with fine 0.
    fields.push_back(withUsed(
        withFormat(unvoiced(op, "Coarse", &UnvoicedOp::coarse, 0, 21, 19,
                            "centre frequency in octaves: 440 Hz x 2^(coarse + fine/128 - 16)"),
                   [op](int value, const VoiceData& v) { return noiseCentreText(op, value, v); }),
        centre));
    fields.push_back(withUsed(
        unvoiced(op, "Fine", &UnvoicedOp::fine, 0, 127, 0, "1/128 octave per step"), centre));
    fields.push_back(unvoiced(op, "Transpose", &UnvoicedOp::transpose, -24, 24, 0, "semitones"));
    fields.push_back(withUsed(unvoiced(op, "Note scale", &UnvoicedOp::noteScale, 0, 99, 0,
                                       "key tracking of the centre, around C3"),
                              centre));
    fields.push_back(unvoiced(op, "Bandwidth", &UnvoicedOp::bandwidth, 0, 99, 30,
                              "width of the noise band, about 17 Hz per step up to 60; narrow "
                              "settings ring like a sine"));
    fields.push_back(
        unvoiced(op, "BW bias", &UnvoicedOp::bwBias, -7, 7, 0, "controller-driven bandwidth"));
    fields.push_back(unvoiced(op, "Resonance", &UnvoicedOp::resonance, 0, 7, 0,
                              "0-3 nothing; 4 narrows the band; 5-7 add a pure tone at the "
                              "centre"));
    fields.push_back(unvoiced(op, "Skirt", &UnvoicedOp::skirt, 0, 7, 0,
                              "each step widens the band by about 1.35x"));
    fields.push_back(unvoiced(op, "Level", &UnvoicedOp::level, 0, 99, 0,
                              "output level, 0.75 dB per step"));
    fields.push_back(unvoiced(op, "Key scale", &UnvoicedOp::levelKeyScale, -7, 7, 0,
                              "level tilt across the keyboard, pivot C3"));
    fields.push_back(
        unvoiced(op, "Amp velocity", &UnvoicedOp::ampVel, -7, 7, 0, "velocity to level"));
    fields.push_back(unvoiced(op, "Amp mod", &UnvoicedOp::ampMod, 0, 7, 0,
                              "LFO1 amplitude modulation sensitivity"));
    fields.push_back(withUsed(
        unvoiced(op, "Freq mod", &UnvoicedOp::freqMod, 0, 7, 0, "LFO1 moves the centre"),
        centre));
    fields.push_back(withUsed(
        unvoiced(op, "Freq bias", &UnvoicedOp::freqBias, -7, 7, 0, "controller moves the centre"),
        centre));
    fields.push_back(
        unvoiced(op, "EG bias", &UnvoicedOp::egBias, -7, 7, 0, "controller-driven level"));
    // No track of its own: it follows the voiced operator's Fseq track, whose field counts as used
    // when this switch is on.
    fields.push_back(unvoiced(op, "Fseq", &UnvoicedOp::fseq, 0, 1, 0,
                              "this operator takes centre and level from the Formant Sequence "
                              "(the track of the voiced pair)",
                              offOnNames()));
    fields.push_back(envelopeField(&VoiceData::nops, op, "Hold", &AmpEg::hold, 99,
                                   "time before the attack starts"));
    fields.push_back(envelopeField(&VoiceData::nops, op, "Time scale", &AmpEg::timeScale, 7,
                                   "higher notes run the envelope faster"));
    return fields;
}

} // namespace qarv::zoxt::ui
