#pragma once

#include "Effects.h"
#include "LaneRender.h"
#include "Fseq.h"
#include "ParamSnapshot.h"
#include "PartVoice.h"
#include "VoiceData.h"

#include <cstdint>
#include <vector>

namespace qarv::zoxt
{

// The offsets the Formant and FM knobs add to the operators during one control step,
// index 0 voiced, 1 unvoiced.
struct KnobOffsets
{
    float level[2][8] = {};     // dB
    float frequency[2][8] = {}; // semitones
    float width[2][8] = {};     // width steps
};

// Maps one performance knob (-1..1) through its five slots onto the operator offsets.
void applyKnobMatrix(KnobOffsets& offsets, const KnobSlot slots[5], float knob);

// What a control step shares among all the voices: everything that depends only on the voice
// record, the part snapshot, the controllers and the step's length. Worked out once per render
// call (the step length again for a shorter last step) rather than once per voice and step.
struct ControlShared
{
    float dt = 0.0f;
    float invN = 1.0f;       // 1 / samples in the step
    float fseqSmooth = 0.0f; // share of the way a sequence level moves in one step
    float lfo1Hz = 0.0f;
    float lfo2Hz = 0.0f;
    float pmd = 0.0f, amd = 0.0f, fmd = 0.0f; // LFO 1 depths
    float bend = 0.0f;                        // semitones
    float fseqSpeedCtl = 1.0f;                // controller factor of the sequence speed
    bool scratch = false;                     // a controller places the playhead
    float scratchPosition = 0.0f;             // 0..1 of the sequence
    KnobOffsets offsets;
    float freqBiasCtl = 0.0f;
    float egBiasCtl = 0.0f;
    float voicedWidth[8] = {};
    int32_t voicedWindow[8] = {};
    float voicedAmpMod[8] = {};      // dB per unit of LFO swing and depth
    float carrierAttDb[8] = {};
    float unvoicedTranspose[8] = {}; // frequency factor
    int32_t unvoicedBandwidth[8] = {};
    float unvoicedAmpMod[8] = {};
    float unvoicedFixed[8] = {}; // Hz
    float voicedFixed[8] = {};   // Hz, fixed-mode frequency of the coarse and fine settings
    float voicedGain = 1.0f, noiseGain = 1.0f;
    float fegDepth = 0.0f, lfo1FilterDepth = 0.0f, lfo2FilterDepth = 0.0f;
    float cutoffCtl = 0.0f, cutoffBase = 0.0f;
    float panLeft = 0.70710678f, panRight = 0.70710678f;
};

// What the first part of a voice's control step hands to its operators: the note, the LFOs,
// the sequence frame and the levels of the envelopes, which have already moved on.
// The lane kernels read the first eight floats, the envelope levels and the frequency envelopes
// as rows of eight.
struct VoiceControlState
{
    float noteFreq = 0.0f;
    float lfo1 = 0.0f;
    float lfo2 = 0.0f;
    float pitchMod = 0.0f; // semitones per pitch-modulation step
    float ampSwing = 1.0f; // 0..2
    float detuneKeyScale = 1.0f;
    float fseqVelDb = 0.0f;
    float unused = 0.0f;
    float egDb[16] = {};        // amplitude envelopes, 0..7 voiced, 8..15 unvoiced
    float freqEgValue[16] = {}; // frequency envelopes in semitones, after this step
    bool hasFrame = false;
    FseqFrame frame;
};

// The current algorithm turned into what the per-sample loop walks; rebuilt at every render
// call from the voice and shared by all voices of that call.
struct AlgorithmRouting
{
    int8_t modList[8][8] = {};
    int32_t modCount[8] = {};
    uint8_t carrierMask = 0;
    uint8_t activeVoiced = 0;
    uint8_t activeUnvoiced = 0;
    int32_t feedbackSource = -1;
    int32_t feedbackDest = -1;
    float feedbackGain = 0.0f;
};

// The engine of one part: 32 voices, the held-note stack, controllers and the effect chain.
// Everything here runs on the audio thread; after prepare() nothing allocates or locks.
class Part
{
public:
    static constexpr int maxVoices = 32;
    static constexpr int maxHeldKeys = 16;
    static constexpr int chunkSize = 256;  // effect-chain block
    static constexpr int controlStep = 16; // samples per control update
    static constexpr int voiceWorkSize = 8192;

    Part();
    // The lanes refer to the part's own voices, so a part is not copied.
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // Sets the sample rate, seeds the voices' generators, sizes the work buffers, hard-stops
    // every voice and prepares the effects. Allocates: call it before rendering, never from
    // the audio callback. render() splits any length into fixed chunks, so maxBlock (the
    // host's block size) needs no buffer of its own.
    void prepare(double newSampleRate, int maxBlock);

    // Gives every voice its own generator seeds (part of prepare()).
    void seedGenerators();

    // Hard stop of every voice: no release, no tail.
    void resetVoices();

    void noteOn(int key, int velocity, const VoiceData& voice, const PartParams& params);
    void noteOff(int key, const PartParams& params);
    void setSustain(bool down);
    void allNotesOff();

    // One raw MIDI message (status byte first, any channel). Uses the part's own partParams.
    void handleMidiMessage(const uint8_t* data, int numBytes, const VoiceData& voice);

    // Writes numSamples of stereo output. fseq may be null.
    void render(float* left, float* right, int numSamples, const VoiceData& voice,
                const Fseq* fseq);

    int activeVoiceCount() const;

    // How many voices render side by side in SIMD lanes: 8 (AVX2) or 4 (SSE2), or 1 for the
    // plain voice-by-voice loop. A request beyond what the processor runs gets the widest it
    // does. A group of fewer than fewestVoices voices renders voice by voice, which is faster
    // for a nearly empty group. Every setting gives the same samples; the default is the
    // widest, with groups of at least four.
    void setLaneWidth(int lanes, int fewestVoices = defaultFewestLaneVoices);
    int getLaneWidth() const { return laneWidth; }
    static constexpr int defaultFewestLaneVoices = 4;

    // Voices that render in lanes keep part of their state there from one render call to the
    // next (see lane_render::GroupJob). This writes it back, so that every field of every voice
    // is up to date; the part's own operations do it whenever they need the voices' records.
    void syncVoices()
    {
        if (resident.valid && !insideLaneRender)
            storeResidentLanes();
    }

    // MIDI velocity 1..127 to 0..1 through the part's velocity depth and offset.
    static float velocityCurve(int velocity, const PartParams& params);

    // The steps of the above, one control step or one render call at a time; public so that
    // tests and tools can drive them directly.
    void setupAlgorithm(const uint8_t* row, const VoiceData& voice);
    void renderVoices(float* left, float* right, int n, const VoiceData& voice, const Fseq* fseq,
                      const PartParams& params);
    void updateVoiceControl(PartVoice& v, const VoiceData& voice, const Fseq* fseq,
                            const PartParams& params, float dt);
    // The same with the shared part worked out beforehand (prepareControl, setControlStep).
    void updateVoiceControl(PartVoice& v, const VoiceData& voice, const Fseq* fseq,
                            const PartParams& params, const ControlShared& shared);
    void prepareControl(ControlShared& shared, const VoiceData& voice,
                        const PartParams& params) const;
    // The three parts of a voice's control step: portamento, LFOs, pitch, sequence and the
    // envelopes; the operators' frequencies, set-ups and gain ramps; filter, pan and the end
    // of the voice.
    void controlHead(PartVoice& v, const VoiceData& voice, const Fseq* fseq,
                     const PartParams& params, const ControlShared& shared,
                     VoiceControlState& state);
    void controlOperators(PartVoice& v, const VoiceData& voice, const PartParams& params,
                          const ControlShared& shared, const VoiceControlState& state);
    void controlTail(PartVoice& v, const VoiceData& voice, const PartParams& params,
                     const ControlShared& shared, const VoiceControlState& state);
    void setControlStep(ControlShared& shared, float dt) const;
    void renderVoice(PartVoice& v, const VoiceData& voice, const PartParams& params, float* left,
                     float* right, int n);
    PartVoice* chooseVoice(int key, const PartParams& params);
    void startVoice(PartVoice& v, int key, float velocity, const VoiceData& voice,
                    const PartParams& params, bool legato);
    void setupPortamento(PartVoice& v, int key, const PartParams& params, bool glide);

    // The processor reads the meters, the voices' flags and playheads and the controllers
    // directly, and writes the three snapshots below once per block.

    // Operator meters: per operator the largest gain over the sounding voices (0..7 voiced,
    // 8..15 unvoiced), written by every render call.
    float opLevel[16] = {};
    float sampleRate = 48000.0f;
    PartVoice voices[maxVoices];
    int32_t heldKeys[maxHeldKeys] = {};
    int32_t heldCount = 0;
    bool sustain = false;
    bool monoState = false;  // the mono flag seen last, to notice a change of voice mode
    float pitchBend = 0.0f;  // -1..1
    float modWheel = 0.0f;   // 0..1
    float aftertouch = 0.0f; // 0..1
    uint32_t noteSerial = 0;
    std::vector<float> voiceWork;
    AlgorithmRouting routing;
    int32_t lastKey = -1;
    Effects effects;
    PartParams partParams;
    FxParams fxParams;
    float outputGain = 1.0f;
    std::vector<float> chunkLeft;
    std::vector<float> chunkRight;

private:
    // renderVoices voice after voice (lane width 1), and in lanes (wider).
    void renderVoicesOneByOne(float* left, float* right, int n, const VoiceData& voice,
                              const Fseq* seq, const PartParams& params);
    void renderVoicesInLanes(float* left, float* right, int n, const VoiceData& voice,
                             const Fseq* seq, const PartParams& params);
    // One voice through its control steps for n samples, its gains into meters (the largest
    // per operator) while it still sounds.
    void renderOneVoice(PartVoice& v, float* left, float* right, int n, const VoiceData& voice,
                        const Fseq* seq, const PartParams& params, ControlShared& shared,
                        float* meters);

    int laneWidth = 1;
    // The groups of voices whose state the lanes hold, from the render call that loaded them
    // until the sounding voices change or something else needs the voices' records.
    static constexpr int maxLaneGroups = maxVoices / 4;
    struct LaneResidency
    {
        bool valid = false;
        int width = 0;
        int soundingCount = 0;
        PartVoice* sounding[maxVoices] = {};
        bool inLanes[maxLaneGroups] = {};
        lane_render::GroupJob jobs[maxLaneGroups];
    };
    LaneResidency resident;
    // The band shape of each noise operator for the arguments it was last worked out for.
    struct NoiseShapeMemo
    {
        int32_t args[3] = {}; // bandwidth, skirt, resonance
        float sampleRate = 0.0f;
        lane_render::NoiseShape shape;
    };
    NoiseShapeMemo noiseShapeMemo[PartVoice::numVoiced];
    std::vector<lane_render::GroupStorage> laneGroups; // sized by prepare()
    bool insideLaneRender = false;
    void storeResidentLanes();
    int fewestLaneVoices = defaultFewestLaneVoices;
    // Counts render calls (and lone control updates); the sequence frame cache belongs to one.
    uint32_t controlSerial = 0;

    // The voice record's fields behind each voice's constant level terms (staticLevelDb), as
    // seen by the last render call; levelSerial moves on when they change, and a voice works its
    // terms out again when its mark, key or velocity differ.
    struct LevelFields
    {
        int32_t voiced[PartVoice::numVoiced][7] = {};
        int32_t unvoiced[PartVoice::numVoiced][3] = {};
    };
    LevelFields levelFields;
    uint32_t levelSerial = 0;
    void noteLevelFields(const VoiceData& voice);

    // The sequence frame of the last position read in this render call (sequenceFrame).
    struct FrameCache
    {
        uint32_t serial = ~0u;
        const Fseq* fseq = nullptr;
        uint32_t positionBits = 0;
        bool interpolate = false;
        FseqFrame frame;
    };
    FrameCache frameCache;
    const FseqFrame& sequenceFrame(const FseqPlayhead& playhead, const Fseq& fseq,
                                   bool interpolate);

    void applyMonoChange(const PartParams& params);
    void removeHeldKey(int key);
    float glideRateFor(const PartParams& params) const;
};

} // namespace qarv::zoxt
