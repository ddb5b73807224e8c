#include "PlateReverb.h"

#include <cmath>

namespace qarv::zoxt
{

namespace
{
// The paper's tank is tuned at this rate; all lengths below are in its samples.
constexpr float paperRate = 29761.0f;
constexpr float twoPi = 6.28318531f;

// Input diffusers: lengths and allpass gains.
constexpr int inputPaperLengths[4] = {142, 107, 379, 277};
constexpr float inputGains[4] = {0.75f, 0.75f, 0.625f, 0.625f};

// Peak swing of the tank's modulated allpasses, and their first and second allpass gains.
constexpr int excursionPaperSamples = 16;
constexpr float modulatedGain = 0.7f;
constexpr float secondGain = 0.5f;

// Both output sums are scaled by this so the wet level sits near the send level.
constexpr float outputGain = 0.42f;

// A lead of this many samples past the longest fixed read keeps every tap inside its buffer
// after rounding of the scaled lengths.
constexpr int slack = 6;

inline float clamp01(float x)
{
    x = x > 0.0f ? x : 0.0f;
    return x < 1.0f ? x : 1.0f;
}
} // namespace

int PlateReverb::length(int paperSamples) const
{
    const long n = std::lroundf(sampleRate * static_cast<float>(paperSamples) / paperRate);
    return n > 1 ? static_cast<int>(n) : 1;
}

void PlateReverb::setup(float sr)
{
    sampleRate = sr;

    // 100 ms of room for the 12 ms the reverb actually uses.
    predelay.setSize(static_cast<int>(0.1f * sr) + 4);
    predelaySamples = static_cast<int>(sr * 0.012f);

    for (int k = 0; k < 4; ++k)
    {
        inputLengths[k] = length(inputPaperLengths[k]);
        inputDiffusers[k].setSize(inputLengths[k] + slack);
    }

    excursion = static_cast<float>(length(excursionPaperSamples));

    leftModLength = length(672);
    leftDelay1Length = length(4453);
    leftAllpassLength = length(1800);
    leftDelay2Length = length(3720);
    rightModLength = length(908);
    rightDelay1Length = length(4217);
    rightAllpassLength = length(2656);
    rightDelay2Length = length(3163);

    // The modulated reads swing past their nominal length by the excursion.
    leftModulated.setSize(leftModLength + length(32) + 8);
    leftDelay1.setSize(leftDelay1Length + slack);
    // One output tap of this allpass (1913) lies beyond its own length.
    leftAllpass.setSize(length(2000) + slack);
    leftDelay2.setSize(leftDelay2Length + slack);
    rightModulated.setSize(rightModLength + length(32) + 8);
    rightDelay1.setSize(rightDelay1Length + slack);
    rightAllpass.setSize(rightAllpassLength + slack);
    rightDelay2.setSize(rightDelay2Length + slack);

    // Output taps in the order the sums in process() use them.
    const int leftPaper[7] = {266, 2974, 1913, 1996, 1990, 187, 1066};
    const int rightPaper[7] = {353, 3627, 1228, 2673, 2111, 335, 121};
    for (int k = 0; k < 7; ++k)
    {
        leftTaps[k] = length(leftPaper[k]);
        rightTaps[k] = length(rightPaper[k]);
    }

    reset();
}

void PlateReverb::reset()
{
    predelay.clear();
    for (auto& line : inputDiffusers)
        line.clear();
    leftModulated.clear();
    leftDelay1.clear();
    leftAllpass.clear();
    leftDelay2.clear();
    rightModulated.clear();
    rightDelay1.clear();
    rightAllpass.clear();
    rightDelay2.clear();
    bandwidthState = 0.0f;
    leftDamp = rightDamp = 0.0f;
    leftOut = rightOut = 0.0f;
}

bool PlateReverb::isSilent() const
{
    if (bandwidthState != 0.0f || leftDamp != 0.0f || rightDamp != 0.0f || leftOut != 0.0f ||
        rightOut != 0.0f)
        return false;
    for (const DelayLine* line : {&predelay, &leftModulated, &leftDelay1, &leftAllpass,
                                  &leftDelay2, &rightModulated, &rightDelay1, &rightAllpass,
                                  &rightDelay2})
        if (!line->isSilent())
            return false;
    for (const DelayLine& line : inputDiffusers)
        if (!line.isSilent())
            return false;
    return true;
}

void PlateReverb::advanceSilent(int n)
{
    const float phaseStep = 1.0f / sampleRate;
    for (int i = 0; i < n; ++i)
    {
        modPhase += phaseStep;
        if (modPhase >= 1.0f)
            modPhase -= 1.0f;
    }
}

void PlateReverb::process(float* left, float* right, int n, float feedback, float damping)
{
    const float decay = clamp01(feedback) * 0.5f + 0.45f;
    const float dampCoef = 0.95f - clamp01(damping) * 0.75f;
    const float phaseStep = 1.0f / sampleRate; // 1 Hz modulation
    const float leftModBase = static_cast<float>(leftModLength);
    const float rightModBase = static_cast<float>(rightModLength);

    for (int i = 0; i < n; ++i)
    {
        predelay.write((left[i] + right[i]) * 0.5f);
        const float pre = predelay.tap(predelaySamples);

        bandwidthState += (pre - bandwidthState) * 0.9995f;
        float x = bandwidthState;
        for (int k = 0; k < 4; ++k)
        {
            const float delayed = inputDiffusers[k].tap(inputLengths[k]);
            const float v = x + inputGains[k] * delayed;
            x = delayed - inputGains[k] * v;
            inputDiffusers[k].write(v);
        }

        modPhase += phaseStep;
        if (modPhase >= 1.0f)
            modPhase -= 1.0f;
        const float m = std::sin(twoPi * modPhase) * excursion;

        // Left half; it hears the right half's output of the previous sample.
        const float rA = leftModulated.read(leftModBase + m);
        const float wA = decay * rightOut + x - modulatedGain * rA;
        leftModulated.write(wA);
        const float d1 = leftDelay1.tap(leftDelay1Length);
        leftDelay1.write(rA + modulatedGain * wA);
        leftDamp += (d1 - leftDamp) * dampCoef;
        const float rB = leftAllpass.tap(leftAllpassLength);
        const float wB = decay * leftDamp + secondGain * rB;
        leftAllpass.write(wB);
        leftOut = leftDelay2.tap(leftDelay2Length);
        leftDelay2.write(rB - secondGain * wB);

        // Right half, fed by the left half's output of this sample.
        const float rC = rightModulated.read(rightModBase - m);
        const float wC = decay * leftOut + x - modulatedGain * rC;
        rightModulated.write(wC);
        const float d2 = rightDelay1.tap(rightDelay1Length);
        rightDelay1.write(rC + modulatedGain * wC);
        rightDamp += (d2 - rightDamp) * dampCoef;
        const float rD = rightAllpass.tap(rightAllpassLength);
        const float wD = decay * rightDamp + secondGain * rD;
        rightAllpass.write(wD);
        rightOut = rightDelay2.tap(rightDelay2Length);
        rightDelay2.write(rD - secondGain * wD);

        // Taps from both halves decorrelate the two outputs.
        const float wetL = leftDelay1.tap(leftTaps[0]) + leftDelay1.tap(leftTaps[1])
                           - leftAllpass.tap(leftTaps[2]) + leftDelay2.tap(leftTaps[3])
                           - rightDelay1.tap(leftTaps[4]) - rightAllpass.tap(leftTaps[5])
                           - rightDelay2.tap(leftTaps[6]);
        const float wetR = rightDelay1.tap(rightTaps[0]) + rightDelay1.tap(rightTaps[1])
                           - rightAllpass.tap(rightTaps[2]) + rightDelay2.tap(rightTaps[3])
                           - leftDelay1.tap(rightTaps[4]) - leftAllpass.tap(rightTaps[5])
                           - leftDelay2.tap(rightTaps[6]);
        left[i] += outputGain * wetL;
        right[i] += outputGain * wetR;
    }

    // The damping and bandwidth one-poles can stall a little above the smallest normal float
    // under flush-to-zero (see Effects); far below hearing they are simply cleared.
    for (float* s : {&bandwidthState, &leftDamp, &rightDamp})
        if (std::fabs(*s) < 1e-20f)
            *s = 0.0f;
}

} // namespace qarv::zoxt
