#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace qarv::zoxt
{

// The part settings of one audio block in engine units. The engine reads nothing else of the
// host parameters.
struct PartParams
{
    float volume = 0.75f;
    float pan = 0.0f;
    int32_t vnBalance = 0;
    int32_t attack = 0;
    int32_t decay = 0;
    int32_t release = 0;
    int32_t formant = 0;
    int32_t fm = 0;
    int32_t cutoff = 0;
    int32_t resonance = 0;
    int32_t fegDepth = 0;
    int32_t lfo1Rate = 0;
    int32_t lfo1Pmd = 0;
    int32_t lfo1Delay = 0;
    int32_t lfo2Rate = 0;
    int32_t lfo2Depth = 0;
    int32_t pegInit = 0;
    int32_t pegAttack = 0;
    int32_t pegRelLevel = 0;
    int32_t pegRelTime = 0;
    bool filter = true;
    bool authentic = false;
    bool mono = false;
    bool porta = false;
    bool portaFulltime = false;
    int32_t portaTime = 40;
    int32_t bendUp = 2;
    int32_t bendDown = 2;
    int32_t voices = 16;
    int32_t velDepth = 64;
    int32_t velOffset = 64;
    int32_t noteShift = 0;
    int32_t detune = 0;
    int32_t mwDest = 1;
    int32_t mwDepth = 40;
    int32_t atDest = 6;
    int32_t atDepth = 0;
    bool fseq = false;
    bool fseqSmooth = false;
    float fseqSpeed = 1.0f;
    int32_t fseqRound = 0;
    int32_t fseqStart = 0;
    int32_t fseqLoopStart = 0;
    int32_t fseqLoopEnd = 0; // 0: use the sequence's own loop points
    int32_t fseqPitchMode = 0;
    int32_t fseqVelSpeed = 0;
    int32_t fseqVelLevel = 0;
    int32_t fseqDelay = 0;
    int32_t solo = 0; // 0 all operators, 1 voiced only, 2 unvoiced only; set by the processor
};

// The effect settings of one audio block.
struct FxParams
{
    int32_t insType = 0;
    float insAmount = 0.5f;
    float insMix = 1.0f;
    int32_t varType = 1;
    float varRate = 0.3f;
    float varDepth = 0.5f;
    float varSend = 0.2f;
    float varToRev = 0.2f;
    int32_t revType = 1;
    float revTime = 0.5f;
    float revSend = 0.25f;
    float eqLow = 0.0f;
    float eqHigh = 0.0f;
};

// Reads host parameters by id through the raw-value pointers the processor keeps in table
// order. Runs on the audio thread: no allocation, no locks, ids compared in place.
class ParamReader
{
public:
    explicit ParamReader(const std::vector<std::atomic<float>*>& rawValues);

    // The parameter's current raw value, or 0 for an id the table does not know.
    float paramValue(const char* id) const;

    // Fills both records and the linear output gain once per block, before any rendering. The
    // parameters' table rows are resolved once per process, not by name on every block.
    void snapshotParams(PartParams& part, FxParams& fx, float& outputGain) const;

private:
    const std::vector<std::atomic<float>*>& raw;
    const int* rows; // table row of each value the snapshot reads, -1 if unknown
};

} // namespace qarv::zoxt
