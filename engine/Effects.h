#pragma once

#include "DelayLine.h"
#include "ParamSnapshot.h"
#include "PlateReverb.h"

#include <cstdint>
#include <vector>

namespace qarv::zoxt
{

// The part's stereo effect chain, run after the voices on every chunk: an insertion effect in
// place on the dry signal, a variation effect and a plate reverb fed by sends, then per sample
// a DC blocker, a low and high shelving equaliser and a soft limiter. Audio thread only once
// prepared; all settings come from the block's FxParams.
class Effects
{
public:
    // The longest chunk process() accepts; the part renders in chunks of this size.
    static constexpr int maxBlockSize = 256;

    Effects();

    // Sizes every buffer for the sample rate (44.1 to 192 kHz) and clears the chain. Allocates:
    // call from prepareToPlay, never from the audio callback.
    void prepare(float sampleRate);

    // Silences the delay lines, the reverb and the filter, envelope and lo-fi states. The
    // modulation phases and the distortion tone filters run on.
    void reset();

    // Runs the chain in place on n samples. A call with more than maxBlockSize samples (or any
    // call before prepare) does nothing at all: the send buffers hold only one chunk.
    //
    // Once the chain has put out exact silence for a while and every delay line, filter and
    // envelope it uses holds exact zeros, it rests: silent input then costs only the advance of
    // its modulation phases, exactly as processing the silence would have moved them, and
    // sound resumes from the same state as without the rest (no click, the same samples).
    void process(float* left, float* right, int n, const FxParams& fx);

    // The chain is resting.
    bool isResting() const { return resting; }

    // Whether the chain may rest at all (on by default); off, it processes every sample, which
    // is what its rest is compared against.
    void setRestAllowed(bool allowed)
    {
        restAllowed = allowed;
        resting = resting && allowed;
    }

private:
    // Every state that the current types use is exactly zero.
    bool isSilent(const FxParams& fx) const;
    // What processing n samples of silence does to a silent chain: the phases move on.
    void advanceSilent(int n, const FxParams& fx);

    void insertion(float* left, float* right, int n, const FxParams& fx);
    void variation(float* sendLeft, float* sendRight, int n, const FxParams& fx);
    void modulatedVariation(float* sendLeft, float* sendRight, int n, const FxParams& fx);
    void delayVariation(float* sendLeft, float* sendRight, int n, const FxParams& fx);
    void finalStage(float* samples, int n, int channel, float lowGain, float highGain);
    void flushStates();

    float sampleRate = 48000.0f;

    // 0, 1: chorus family (left, right); 2, 3: rotary speaker; 4, 5: delay family.
    DelayLine lines[6];
    PlateReverb reverb;
    // Variation send left/right, reverb send left/right, reverb in/out left/right.
    std::vector<float> buffers[6];

    float lowState[2] = {0.0f, 0.0f};
    float highState[2] = {0.0f, 0.0f};
    float lowG[2] = {0.5f, 0.5f};
    float highG[2] = {0.5f, 0.5f};
    float dcX1[2] = {0.0f, 0.0f};
    float dcY1[2] = {0.0f, 0.0f};
    float dcR[2] = {0.998953f, 0.998953f};
    // The right LFO starts a quarter cycle on, so the two sides of the chorus move apart.
    float lfoPhase[2] = {0.0f, 0.25f};
    // The phaser keeps a phase of its own: sharing the variation's would let each effect speed
    // up the other's sweep whenever both run.
    float phaserPhase = 0.0f;
    float rotaryPhase = 0.0f;
    float rotaryLow = 0.0f;
    float phaserState[2][5] = {};
    float phaserFeedback[2] = {0.0f, 0.0f};
    float wahLow = 0.0f;
    float wahBand = 0.0f;
    float wahEnv = 0.0f;
    float compEnv = 0.0f;
    float lofiHeld[2] = {0.0f, 0.0f};
    int32_t lofiCount = 0;
    float toneState[2] = {0.0f, 0.0f};

    // Samples of silence in and out since the last check for rest.
    int32_t quietSamples = 0;
    bool resting = false;
    bool restAllowed = true;
    // The types the chain rested with; another type may read lines that were not checked.
    int32_t restingTypes[3] = {};
};

} // namespace qarv::zoxt
