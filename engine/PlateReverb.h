#pragma once

#include "DelayLine.h"

namespace qarv::zoxt
{

// A plate reverberator after Dattorro ("Effect Design, Part 1", JAES 1997): mono input through
// a predelay, a bandwidth low-pass and four diffusing allpasses into a figure-of-eight tank of
// two halves that feed each other, tapped seven times per output channel. Every length is one
// of the paper's sample counts at 29761 Hz scaled to the running sample rate, so the sound does
// not change with the rate.
class PlateReverb
{
public:
    // Allocates every line for the sample rate; call from prepare only.
    void setup(float sampleRate);

    // Silences the lines and filter states. The modulation keeps its phase.
    void reset();

    // Adds the wet signal to the n samples of left and right in place (so they end up holding
    // send + wet). feedback 0..1 sets the tank decay, damping 0..1 its high-frequency loss.
    void process(float* left, float* right, int n, float feedback, float damping);

    // True when the lines and filter states hold exact zeros: fed silence, the reverb then
    // puts out silence and only its modulation phase moves (see advanceSilent).
    bool isSilent() const;

    // What process() does to the reverb's state when fed n samples of silence while silent:
    // the modulation phase moves on, nothing else changes.
    void advanceSilent(int n);

private:
    // A paper length in samples at this object's rate.
    int length(int paperSamples) const;

    float sampleRate = 48000.0f;

    DelayLine predelay;
    DelayLine inputDiffusers[4];
    DelayLine leftModulated, leftDelay1, leftAllpass, leftDelay2;
    DelayLine rightModulated, rightDelay1, rightAllpass, rightDelay2;

    // Lengths at the running rate, computed in setup.
    int predelaySamples = 0;
    int inputLengths[4] = {};
    int leftModLength = 0, leftDelay1Length = 0, leftAllpassLength = 0, leftDelay2Length = 0;
    int rightModLength = 0, rightDelay1Length = 0, rightAllpassLength = 0, rightDelay2Length = 0;
    int leftTaps[7] = {};
    int rightTaps[7] = {};
    float excursion = 1.0f;

    float bandwidthState = 0.0f;
    float leftDamp = 0.0f, rightDamp = 0.0f;
    float leftOut = 0.0f, rightOut = 0.0f;
    float modPhase = 0.0f;
};

} // namespace qarv::zoxt
