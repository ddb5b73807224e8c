#pragma once

#include "Envelopes.h"
#include "Exp2Memo.h"
#include "FseqPlayhead.h"
#include "GrainOperator.h"
#include "Lfo.h"
#include "NoiseOperator.h"
#include "VoiceFilter.h"

#include <cstdint>

namespace qarv::zoxt
{

// One of the part's 32 voices: a plain record of everything a sounding note needs. The Part
// drives it (note start, control step, audio); the voice itself only knows how to release.
struct PartVoice
{
    static constexpr int numVoiced = 8;
    static constexpr int numOps = 16; // 0..7 voiced, 8..15 unvoiced

    bool active = false;
    bool gate = false;
    // Released while the sustain pedal was down; the pedal's release ends the note for real.
    bool sustained = false;
    int32_t key = 60;
    int32_t targetNote = 60;
    float velocity = 1.0f;
    uint32_t startSerial = 0;
    float currentNote = 60.0f;
    float glideRate = 0.0f; // semitones per second; 0 = not gliding

    GrainOperator ops[numVoiced];
    NoiseOperator nops[numVoiced];
    AmpEgState ampEg[numOps];
    FreqEgState freqEg[numOps];
    float opGain[numOps] = {};
    float opGainStep[numOps] = {};
    float fseqLevel[numOps] = {};
    PitchEgState pitchEg;
    FilterEgState filterEg;
    Lfo lfo1;
    Lfo lfo2;
    VoiceFilter filter;
    FseqPlayhead playhead;
    float fseqDelayLeft = 0.0f;
    float fseqSpeedFactor = 1.0f;
    float feedbackHistory[2] = {}; // most recent first

    float voicedNoteFreq[numVoiced] = {};
    float voicedFreq[numVoiced] = {};
    float voicedWidth[numVoiced] = {};
    int32_t voicedWindow[numVoiced] = {};
    float unvoicedFreq[numVoiced] = {};
    int32_t unvoicedBandwidth[numVoiced] = {};
    float cutoffHz = 20000.0f;
    float voicedGain = 1.0f;
    float noiseGain = 1.0f;
    float panLeft = 0.70710678f;
    float panRight = 0.70710678f;
    int32_t resonance = 0;
    uint8_t silentVoiced = 0; // bit j: operator j is inaudible and not ramping, skipped
    uint8_t silentUnvoiced = 0;

    // The arguments of each noise operator's last set-up (a sample rate of 0 never matches,
    // so the first control step always sets up).
    struct NoiseSetupKey
    {
        float centre = -1.0f;
        int32_t bandwidth = 0;
        int32_t skirt = 0;
        int32_t resonance = 0;
        float sampleRate = 0.0f;
    };
    NoiseSetupKey noiseSetupKey[numVoiced];

    // The arguments of each voiced operator's last set-up, compared bit for bit (a sample rate
    // of 0 never matches, so the first control step always sets up).
    struct GrainSetupKey
    {
        int32_t form = 0;
        float noteFreq = 0.0f;
        float carrierFreq = 0.0f;
        float width = 0.0f;
        int32_t window = 0;
        int32_t bwRes = 0;
        float sampleRate = 0.0f;
    };
    GrainSetupKey grainSetupKey[numVoiced];

    // Level terms in dB that stay the same while the note and the voice record's level fields
    // do (key scaling, operator level, velocity), per operator (0..7 voiced, 8..15 unvoiced),
    // with the part's level serial, key and velocity they were worked out for.
    float staticLevelDb[numOps] = {};
    uint32_t levelSerial = ~0u;
    int32_t levelKey = 0;
    float levelVelocity = 0.0f;

    // The control step's exponentials, each remembering its last argument.
    struct ControlMemo
    {
        Exp2Memo noteFreq;
        Exp2Memo detuneKeyScale;
        Exp2Memo cutoff;
        // Voiced: frequency factor, ratio-mode modulation, note frequency factor, gain.
        Exp2Memo voiced[numVoiced][4];
        // Unvoiced: fixed-frequency modulation, gain.
        Exp2Memo unvoiced[numVoiced][2];
    };
    ControlMemo memo;

    // Key up: the envelopes go to their release stages and a sequence loop stops repeating.
    // The sustained mark is left to the caller.
    void release();

    // Gives the eight noise generators and the two sample-and-hold generators of voice number
    // `index` their own seeds, so voices decorrelate and renders are repeatable.
    void seedGenerators(int index);
};

} // namespace qarv::zoxt
