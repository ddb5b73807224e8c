/*
 * Turns an operator's form and frequencies into the per-sample increments that
 * GrainOperator::processSample uses, without touching phases or grains. For the sine form, only
 * the sample period and an uncapped carrier increment are set, and the grain fields keep their old
 * values. Every other form picks a grain rate, grain length, carrier, start phase and windows,
 * then caps the carrier and grain rate at Nyquist.
 */
#include "GrainOperator.h"

namespace qarv::zoxt
{
namespace
{

// max/min written so that a NaN argument yields the bound instead of propagating.
float atLeast(float x, float lo)
{
    return x > lo ? x : lo;
}

float atMost(float x, float hi)
{
    return x < hi ? x : hi;
}

} // namespace

void GrainOperator::setup(int form, float noteFreq, float carrierFrequency, float widthFactor,
                          int windowIndex, int bwRes, float sampleRate)
{
    isSine = form == sine ? 1 : 0;
    invSampleRate = 1.0f / sampleRate;
    carrierInc = carrierFrequency / sampleRate;
    if (isSine)
        return;

    startPhase = 0.25f;
    halfSwitch = 0;
    oddHarmonics = 0;
    const float f = carrierFrequency;
    const float n = noteFreq;
    float carrier = f;
    float rate = f;
    float grainLength;

    switch (form)
    {
    case all1:
        halfSwitch = 1;
        grainLength = 2.0f / atLeast(f, 1.0f);
        break;
    case odd1:
    case odd2:
        halfSwitch = form == odd1 ? 1 : 0;
        oddHarmonics = 1;
        grainLength = 1.0f / atLeast(2.0f * f, 1.0f);
        rate = 2.0f * f;
        startPhase = 0.0f;
        break;
    case res1:
    case res2:
        halfSwitch = form == res1 ? 1 : 0;
        grainLength = 1.0f / atLeast(f, 1.0f);
        // The resonance forms carry a harmonic of the operator frequency. With bwRes 2 and f = 200
        // Hz, the carrier is 600 Hz.
        carrier = static_cast<float>(bwRes + 1) * f;
        break;
    case frmt:
        halfSwitch = 1;
        // A frmt grain lasts two periods of the note but never longer than widthFactor. With n =
        // 100 Hz the grain is 0.02 s, and with widthFactor 0.005 it is cut to 0.005 s.
        grainLength = atMost(2.0f / atLeast(n, 1.0f), widthFactor);
        rate = n;
        startPhase = 0.0f;
        break;
    case all2:
    default: // a form number the record should never hold plays as all2
        grainLength = 2.0f / atLeast(f, 1.0f);
        break;
    }

    // Out-of-range window numbers would read past the table block.
    window = windowIndex < 0 ? 0 : (windowIndex > 15 ? 15 : windowIndex);
    secondHalfWindow = form == frmt ? 0 : 8;

    const float nyquist = sampleRate * 0.5f;
    // carrierFreq stays uncapped because startGrain multiplies it by the grain age to get the
    // start phase; only the increment is capped.
    carrierFreq = carrier;
    carrierInc = atMost(carrier, nyquist) / sampleRate;

    const float r = atMost(atLeast(rate, 1.0f), nyquist);
    grainPeriod = 1.0f / r;
    grainRateInc = r / sampleRate;
    // The grain length is held to at least two samples, so invGrainLength stays finite even for a
    // zero or NaN length.
    invGrainLength = 1.0f / atLeast(grainLength, 2.0f / sampleRate);
}

} // namespace qarv::zoxt
