#include "Effects.h"

#include "DspMath.h"
#include "DspTables.h"

#include <algorithm>
#include <cmath>

namespace qarv::zoxt
{

namespace
{
constexpr float pi = 3.14159265f;

// Reverb types 0..7 (No Effect, Hall1, Hall2, Room1, Room2, Stage, Plate, Canyon): how much of
// the time control reaches the tank feedback, and how dark the tank is.
constexpr int numReverbTypes = 8;
constexpr float reverbDecayScale[numReverbTypes] = {0.0f,  0.78f, 0.86f, 0.5f,
                                                    0.62f, 0.72f, 0.7f,  0.97f};
constexpr float reverbDamping[numReverbTypes] = {0.0f, 0.45f, 0.35f, 0.6f, 0.5f, 0.4f, 0.15f, 0.3f};

enum InsertionType
{
    insThru = 0,
    insDistortion,
    insOverdrive,
    insAmpSim,
    insAutoWah,
    insPhaser,
    insRotary,
    insLofi,
    insCompressor
};

enum VariationType
{
    varNone = 0,
    varChorus,
    varCeleste,
    varFlanger,
    varSymphonic,
    varEnsDetune,
    varTremolo,
    varAutoPan,
    varDelayLR,
    varEcho,
    varCrossDelay,
    numVariationTypes
};

// The shaper inputs are clamped where the tanh approximant is still exact.
constexpr float tanhLimit = 4.97f;

// The limiter is transparent below this level and bends everything above it toward 1.0.
constexpr float limiterKnee = 0.8f;

// log2(10) / 20: decibels to an exponent of two.
constexpr float dbToLog2 = 0.166096404f;

inline float clampf(float x, float lo, float hi)
{
    x = x > lo ? x : lo;
    return x < hi ? x : hi;
}

inline float clampTanh(float x)
{
    return padeTanh(clampf(x, -tanhLimit, tanhLimit));
}

inline float advancePhase(float phase, float step)
{
    phase += step;
    return phase >= 1.0f ? phase - 1.0f : phase;
}

// -1 at phase 0, +1 at half a cycle, back to -1.
inline float triangle(float p)
{
    return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
}

// Coefficient G = tan(w) / (1 + tan(w)) of the trapezoidal one-pole at w = pi fc / sr.
inline float onePoleG(float cutoffHz, float sr)
{
    const float fc = cutoffHz < 0.45f * sr ? cutoffHz : 0.45f * sr;
    const float t = padeTan(fc * pi / sr);
    return t / (1.0f + t);
}

// Recursive states below this (-400 dB) are set to zero after each chunk. Under flush-to-zero
// a one-pole whose coefficient is small can otherwise stop decaying a little above the
// smallest normal float, where state * coefficient flushes to zero while the state does not,
// and hold a constant forever: silence in would never give exact silence out.
constexpr float stateFloor = 1e-20f;

inline void flushTiny(float& state)
{
    if (std::fabs(state) < stateFloor)
        state = 0.0f;
}

// Every sample of the block is exactly zero (either sign).
inline bool isSilentBlock(const float* x, int n)
{
    // NaN is not silence: it must reach the processor's guard as it would without a rest.
    int loud = 0;
    for (int i = 0; i < n; ++i)
        loud |= !(x[i] == 0.0f);
    return loud == 0;
}

// The modulated variations never read closer than this to the write position, so the
// interpolation always has two written samples to work between.
constexpr float minModulatedDelay = 2.0f;
} // namespace

Effects::Effects() = default;

void Effects::prepare(float sr)
{
    sampleRate = sr;
    const int chorusSize = static_cast<int>(0.06f * sr) + 12;
    const int rotarySize = static_cast<int>(0.02f * sr) + 12;
    const int delaySize = static_cast<int>(2.1f * sr) + 4;
    lines[0].setSize(chorusSize);
    lines[1].setSize(chorusSize);
    lines[2].setSize(rotarySize);
    lines[3].setSize(rotarySize);
    lines[4].setSize(delaySize);
    lines[5].setSize(delaySize);
    reverb.setup(sr);
    for (auto& b : buffers)
        b.assign(maxBlockSize, 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        lowG[c] = onePoleG(250.0f, sr);
        highG[c] = onePoleG(4000.0f, sr);
        // 50.265484 = 2 pi 8: the blocker's corner sits at 8 Hz.
        dcR[c] = std::exp(-50.265484f / sr);
    }
    reset();
}

void Effects::reset()
{
    for (auto& line : lines)
        line.clear();
    reverb.reset();
    for (int c = 0; c < 2; ++c)
    {
        for (float& s : phaserState[c])
            s = 0.0f;
        phaserFeedback[c] = 0.0f;
        lofiHeld[c] = 0.0f;
        lowState[c] = highState[c] = 0.0f;
        dcX1[c] = dcY1[c] = 0.0f;
    }
    wahLow = wahBand = wahEnv = 0.0f;
    compEnv = 0.0f;
    quietSamples = 0;
    resting = false;
    lofiCount = 0;
}

void Effects::process(float* left, float* right, int n, const FxParams& fx)
{
    // The send buffers hold one chunk. A longer call (or one before prepare) is refused whole
    // rather than cut short: its samples come back untouched and no state moves.
    if (n <= 0 || n > static_cast<int>(buffers[0].size()))
        return;

    const bool silentInput = isSilentBlock(left, n) && isSilentBlock(right, n);
    if (resting && silentInput && restingTypes[0] == fx.insType &&
        restingTypes[1] == fx.varType && restingTypes[2] == fx.revType)
    {
        advanceSilent(n, fx);
        std::fill(left, left + n, 0.0f);
        std::fill(right, right + n, 0.0f);
        return;
    }
    resting = false;

    insertion(left, right, n, fx);

    float* varL = buffers[0].data();
    float* varR = buffers[1].data();
    float* revL = buffers[2].data();
    float* revR = buffers[3].data();
    for (int i = 0; i < n; ++i)
    {
        varL[i] = left[i] * fx.varSend;
        varR[i] = right[i] * fx.varSend;
        revL[i] = left[i] * fx.revSend;
        revR[i] = right[i] * fx.revSend;
    }

    if (fx.varType > varNone && fx.varType < numVariationTypes)
    {
        variation(varL, varR, n, fx);
        for (int i = 0; i < n; ++i)
        {
            revL[i] += varL[i] * fx.varToRev;
            revR[i] += varR[i] * fx.varToRev;
            left[i] += varL[i];
            right[i] += varR[i];
        }
    }

    if (fx.revType > 0 && fx.revType < numReverbTypes)
    {
        float* bufL = buffers[4].data();
        float* bufR = buffers[5].data();
        for (int i = 0; i < n; ++i)
        {
            bufL[i] = revL[i];
            bufR[i] = revR[i];
        }
        const float feedback =
            clampf((fx.revTime + 1.0f) * 0.55f * reverbDecayScale[fx.revType], 0.0f, 1.0f);
        reverb.process(bufL, bufR, n, feedback, reverbDamping[fx.revType]);
        // The reverb's buffers hold send + wet; only the wet part joins the main signal.
        for (int i = 0; i < n; ++i)
        {
            left[i] += bufL[i] - revL[i];
            right[i] += bufR[i] - revR[i];
        }
    }

    // At 0 dB these come out as about -2.4e-7: the equaliser is then transparent.
    const float lowGain = fastExp2(fx.eqLow * dbToLog2) - 1.0f;
    const float highGain = fastExp2(fx.eqHigh * dbToLog2) - 1.0f;
    finalStage(left, n, 0, lowGain, highGain);
    finalStage(right, n, 1, lowGain, highGain);

    flushStates();

    // A tenth of a second of silence in and out: time to look whether the chain can rest.
    quietSamples = silentInput && isSilentBlock(left, n) && isSilentBlock(right, n)
                       ? quietSamples + n
                       : 0;
    if (restAllowed && static_cast<float>(quietSamples) >= 0.1f * sampleRate)
    {
        quietSamples = 0;
        resting = isSilent(fx);
        restingTypes[0] = fx.insType;
        restingTypes[1] = fx.varType;
        restingTypes[2] = fx.revType;
    }
}

bool Effects::isSilent(const FxParams& fx) const
{
    for (int c = 0; c < 2; ++c)
    {
        if (lowState[c] != 0.0f || highState[c] != 0.0f || dcX1[c] != 0.0f || dcY1[c] != 0.0f ||
            phaserFeedback[c] != 0.0f || lofiHeld[c] != 0.0f || toneState[c] != 0.0f)
            return false;
        for (float x : phaserState[c])
            if (x != 0.0f)
                return false;
    }
    if (rotaryLow != 0.0f || wahLow != 0.0f || wahBand != 0.0f || wahEnv != 0.0f ||
        compEnv != 0.0f)
        return false;
    // The lines of the types in use; the others are not read while these types stay.
    if (fx.insType == insRotary && !(lines[2].isSilent() && lines[3].isSilent()))
        return false;
    if (fx.varType >= varChorus && fx.varType <= varEnsDetune &&
        !(lines[0].isSilent() && lines[1].isSilent()))
        return false;
    if (fx.varType >= varDelayLR && fx.varType < numVariationTypes &&
        !(lines[4].isSilent() && lines[5].isSilent()))
        return false;
    if (fx.revType > 0 && fx.revType < numReverbTypes && !reverb.isSilent())
        return false;
    return true;
}

void Effects::advanceSilent(int n, const FxParams& fx)
{
    // The same phase steps, in the same order, as the effects' own loops take.
    const float a = clampf(fx.insAmount, 0.0f, 1.0f);
    const float sr = sampleRate;
    switch (fx.insType)
    {
    case insPhaser:
    {
        const float step = (2.5f * a * a + 0.15f) / sr;
        for (int i = 0; i < n; ++i)
            phaserPhase = advancePhase(phaserPhase, step);
        break;
    }
    case insRotary:
    {
        const float step = (a >= 0.5f ? 6.7f : 0.8f) / sr;
        for (int i = 0; i < n; ++i)
            rotaryPhase = advancePhase(rotaryPhase, step);
        break;
    }
    case insLofi:
    {
        // The held samples of silence are zeros already; only the hold counter moves.
        const int32_t hold = 1 + static_cast<int32_t>(10.0f * a);
        for (int i = 0; i < n; ++i)
            if (++lofiCount >= hold)
                lofiCount = 0;
        break;
    }
    default: break;
    }

    if (fx.varType >= varChorus && fx.varType <= varEnsDetune)
    {
        float lfoHz = 6.0f * fx.varRate * fx.varRate + 0.05f;
        if (fx.varType == varCeleste)
            lfoHz *= 0.6f;
        else if (fx.varType == varEnsDetune)
            lfoHz = 0.0f;
        const float stepL = lfoHz / sr;
        const float stepR = 1.07f * lfoHz / sr;
        for (int i = 0; i < n; ++i)
        {
            lfoPhase[0] = advancePhase(lfoPhase[0], stepL);
            lfoPhase[1] = advancePhase(lfoPhase[1], stepR);
        }
    }
    else if (fx.varType == varTremolo || fx.varType == varAutoPan)
    {
        const float lfoHz = 6.0f * fx.varRate * fx.varRate + 0.05f;
        const float step = lfoHz / sampleRate;
        for (int i = 0; i < n; ++i)
            lfoPhase[0] = advancePhase(lfoPhase[0], step);
    }

    if (fx.revType > 0 && fx.revType < numReverbTypes)
        reverb.advanceSilent(n);
}

void Effects::flushStates()
{
    for (int c = 0; c < 2; ++c)
    {
        flushTiny(lowState[c]);
        flushTiny(highState[c]);
        flushTiny(dcY1[c]);
        flushTiny(toneState[c]);
        flushTiny(phaserFeedback[c]);
        for (float& s : phaserState[c])
            flushTiny(s);
    }
    flushTiny(rotaryLow);
    flushTiny(wahLow);
    flushTiny(wahBand);
    flushTiny(wahEnv);
    flushTiny(compEnv);
}

void Effects::finalStage(float* x, int n, int c, float lowGain, float highGain)
{
    float dx = dcX1[c], dy = dcY1[c], ls = lowState[c], hs = highState[c];
    const float r = dcR[c], lg = lowG[c], hg = highG[c];
    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        const float y = in - dx + r * dy;
        dx = in;
        dy = y;

        // Two trapezoidal one-poles: the 250 Hz low-pass is the low shelf's band, the residue
        // of the 4 kHz one is the high shelf's band.
        const float h = (y - ls) * lg;
        const float low = ls + h;
        ls = low + h;
        const float h2 = (y - hs) * hg;
        const float lp = hs + h2;
        hs = lp + h2;
        float out = y + (y - lp) * highGain + low * lowGain;

        // Soft limiter: untouched below the knee, then a tanh bend that never reaches 1.0.
        const float mag = std::fabs(out);
        if (mag >= limiterKnee)
        {
            const float bent =
                limiterKnee
                + (1.0f - limiterKnee)
                      * padeTanh(clampf(5.0f * (mag - limiterKnee), -tanhLimit, tanhLimit));
            out = out < 0.0f ? -bent : bent;
        }
        x[i] = out;
    }
    dcX1[c] = dx;
    dcY1[c] = dy;
    lowState[c] = ls;
    highState[c] = hs;
}

void Effects::insertion(float* left, float* right, int n, const FxParams& fx)
{
    const float a = clampf(fx.insAmount, 0.0f, 1.0f);
    const float mix = clampf(fx.insMix, 0.0f, 1.0f);
    const float sr = sampleRate;
    float* ch[2] = {left, right};

    switch (fx.insType)
    {
    case insDistortion:
    case insOverdrive:
    case insAmpSim:
    {
        float drive, gain, toneCoef;
        // Tone low-pass corners: 7000 - 3000 a Hz for distortion and overdrive, 3800 Hz for the
        // amp (43982.297 = 2 pi 7000, 18849.557 = 2 pi 3000, 23876.105 = 2 pi 3800).
        if (fx.insType == insAmpSim)
        {
            drive = 30.0f * a + 1.0f;
            gain = 1.3f / std::sqrt(drive);
            toneCoef = 1.0f - fastExp(-23876.105f / sr);
        }
        else
        {
            drive = fx.insType == insDistortion ? 60.0f * a * a + 1.0f : 14.0f * a + 1.0f;
            gain = (fx.insType == insDistortion ? 1.6f : 1.3f) / std::sqrt(drive);
            toneCoef = 1.0f - fastExp(-(43982.297f - 18849.557f * a) / sr);
        }
        for (int c = 0; c < 2; ++c)
        {
            float* x = ch[c];
            float tone = toneState[c];
            for (int i = 0; i < n; ++i)
            {
                const float s = clampf(x[i], -4.0f, 4.0f) * drive;
                float shaped;
                if (fx.insType == insDistortion)
                {
                    // Hard clip then a cubic that rounds the corners off.
                    const float k = clampf(s, -1.0f, 1.0f);
                    shaped = 1.5f * k - 0.5f * k * k * k;
                }
                else if (fx.insType == insOverdrive)
                {
                    // Asymmetric like a driven tube, which adds even harmonics: the negative
                    // side rises with slope 0.85 (1.2142857 = 0.85 / 0.7) and saturates later.
                    shaped = s > 0.0f ? clampTanh(s) : clampTanh(0.7f * s) * 1.2142857f;
                }
                else
                {
                    // A biased tanh, recentred so silence stays (nearly) silent.
                    shaped = clampTanh(s + 0.15f) - 0.1489f;
                }
                tone += (shaped - tone) * toneCoef;
                const float w = tone * gain;
                x[i] += (w - x[i]) * mix;
            }
            toneState[c] = tone;
        }
        break;
    }

    case insAutoWah:
    {
        const float sens = a + 0.3f;
        const float maxCutoff = 0.2f * sr;
        for (int i = 0; i < n; ++i)
        {
            const float m = (left[i] + right[i]) * 0.5f;
            const float e = std::fabs(m);
            // Fast attack, slow release, so the filter opens on each note and closes slowly.
            wahEnv += (e - wahEnv) * (wahEnv < e ? 0.01f : 0.0006f);
            float fc = 300.0f * fastExp2(clampf(6.0f * wahEnv * sens, 0.0f, 4.5f));
            fc = fc < maxCutoff ? fc : maxCutoff;
            const float k = 2.0f * std::sin(pi * fc / sr);
            // Chamberlin state-variable filter; its band-pass output is the wah.
            wahBand += (m - wahLow - 0.25f * wahBand) * k;
            wahLow += k * wahBand;
            const float w = 1.6f * wahBand;
            left[i] += (w - left[i]) * mix;
            right[i] += (w - right[i]) * mix;
        }
        break;
    }

    case insPhaser:
    {
        const float step = (2.5f * a * a + 0.15f) / sr;
        for (int i = 0; i < n; ++i)
        {
            phaserPhase = advancePhase(phaserPhase, step);
            const float t = triangle(phaserPhase);
            // Allpass break frequency swept over 200 to 3200 Hz (628.31854 = 2 pi 100).
            const float v = padeTan(fastExp2(2.0f * t + 2.0f) * 628.31854f / sr);
            const float coef = (v - 1.0f) / (v + 1.0f);
            for (int c = 0; c < 2; ++c)
            {
                float u = ch[c][i] + 0.55f * phaserFeedback[c];
                for (float& s : phaserState[c])
                {
                    const float out = coef * u + s;
                    s = u - coef * out;
                    u = out;
                }
                phaserFeedback[c] = u;
                // Dry plus shifted copy makes the notches; the mix sets their depth.
                ch[c][i] = (ch[c][i] + u * mix) * 0.7f;
            }
        }
        break;
    }

    case insRotary:
    {
        // Two speeds, switched at the middle of the amount with no ramp: chorale and tremolo.
        const float step = (a >= 0.5f ? 6.7f : 0.8f) / sr;
        const float* sine = sineTable();
        for (int i = 0; i < n; ++i)
        {
            rotaryPhase = advancePhase(rotaryPhase, step);
            const float m = (left[i] + right[i]) * 0.5f;
            // The bass stays put; only the horn part above the split is swung around.
            rotaryLow += (m - rotaryLow) * 0.06f;
            lines[2].write(m - rotaryLow);
            lines[3].write(m - rotaryLow);
            const float s = tableLookup(sine, rotaryPhase);
            const float q = tableLookup(sine, rotaryPhase + 0.25f);
            // Doppler swing of 1.2 ms around 2.5 ms, opposite on the two sides.
            const float o = 0.0012f * s;
            const float wl = lines[2].read((o + 0.0025f) * sr) * (0.75f + 0.25f * q) + rotaryLow;
            const float wr = lines[3].read((0.0025f - o) * sr) * (0.75f - 0.25f * q) + rotaryLow;
            left[i] += (wl - left[i]) * mix;
            right[i] += (wr - right[i]) * mix;
        }
        break;
    }

    case insLofi:
    {
        const int32_t hold = 1 + static_cast<int32_t>(10.0f * a);
        const float levels = (1.0f - a) * 248.0f + 8.0f;
        for (int i = 0; i < n; ++i)
        {
            if (++lofiCount >= hold)
            {
                lofiCount = 0;
                lofiHeld[0] = std::round(levels * left[i]) / levels;
                lofiHeld[1] = std::round(levels * right[i]) / levels;
            }
            left[i] += (lofiHeld[0] - left[i]) * mix;
            right[i] += (lofiHeld[1] - right[i]) * mix;
        }
        break;
    }

    case insCompressor:
    {
        const float threshold = 0.5f - 0.45f * a;
        const float exponent = 1.0f / (8.0f * a + 2.0f) - 1.0f;
        const float makeup = 1.5f * a + 1.0f;
        for (int i = 0; i < n; ++i)
        {
            const float e = std::fmax(std::fabs(left[i]), std::fabs(right[i]));
            compEnv += (e - compEnv) * (compEnv < e ? 0.02f : 0.0004f);
            const float g =
                (compEnv > threshold ? std::pow(compEnv / threshold, exponent) : 1.0f) * makeup;
            left[i] += (left[i] * g - left[i]) * mix;
            right[i] += (right[i] * g - right[i]) * mix;
        }
        break;
    }

    default: // Thru, and any type this version does not know
        break;
    }
}

void Effects::variation(float* vl, float* vr, int n, const FxParams& fx)
{
    const float d = clampf(fx.varDepth, 0.0f, 1.0f);
    const float rate = fx.varRate;
    const float lfoHz = 6.0f * rate * rate + 0.05f;

    switch (fx.varType)
    {
    case varChorus:
    case varCeleste:
    case varFlanger:
    case varSymphonic:
    case varEnsDetune:
        modulatedVariation(vl, vr, n, fx);
        break;

    case varTremolo:
    case varAutoPan:
    {
        const float* sine = sineTable();
        const float step = lfoHz / sampleRate;
        for (int i = 0; i < n; ++i)
        {
            lfoPhase[0] = advancePhase(lfoPhase[0], step);
            const float s = tableLookup(sine, lfoPhase[0]);
            if (fx.varType == varTremolo)
            {
                const float g = 1.0f - (s + 1.0f) * d * 0.5f;
                vl[i] *= g;
                vr[i] *= g;
            }
            else
            {
                const float o = (vl[i] + vr[i]) * 0.5f;
                vl[i] = (1.0f - s * d) * o;
                vr[i] = (1.0f + s * d) * o;
            }
        }
        break;
    }

    case varDelayLR:
    case varEcho:
    case varCrossDelay:
        delayVariation(vl, vr, n, fx);
        break;

    default:
        break;
    }
}

void Effects::modulatedVariation(float* vl, float* vr, int n, const FxParams& fx)
{
    const float sr = sampleRate;
    const float d = clampf(fx.varDepth, 0.0f, 1.0f);
    const int type = fx.varType;
    float lfoHz = 6.0f * fx.varRate * fx.varRate + 0.05f;
    if (type == varCeleste)
        lfoHz *= 0.6f;
    else if (type == varEnsDetune)
        lfoHz = 0.0f;

    // Base delay and sweep depth in seconds; the flanger's short delay and feedback comb.
    float base = 0.009f;
    float depth = 0.0045f * d;
    float fb = 0.0f;
    if (type == varFlanger)
    {
        base = 0.0015f;
        depth = 0.0014f * d;
        fb = 0.6f * d;
    }
    else if (type == varEnsDetune)
    {
        base = 0.012f;
        depth = 0.0f;
    }
    const float second = 1.7f * base; // symphonic's second pair of taps

    const float stepL = lfoHz / sr;
    const float stepR = 1.07f * lfoHz / sr; // slightly apart, so the sides drift against each other
    const float* sine = sineTable();
    // Ensemble detune holds fixed offsets instead of sweeping.
    const float fixedL = std::fmax(sr * (0.002f * d + base), minModulatedDelay);
    const float fixedR = std::fmax(sr * (0.0035f * d + base), minModulatedDelay);

    for (int i = 0; i < n; ++i)
    {
        lfoPhase[0] = advancePhase(lfoPhase[0], stepL);
        lfoPhase[1] = advancePhase(lfoPhase[1], stepR);
        float t, u;
        if (type == varCeleste)
        {
            t = tableLookup(sine, lfoPhase[0]);
            u = tableLookup(sine, lfoPhase[1] + 0.25f);
        }
        else
        {
            t = triangle(lfoPhase[0]);
            float pu = lfoPhase[1] + 0.5f;
            pu = pu >= 1.0f ? pu - 1.0f : pu;
            u = triangle(pu);
        }

        float g, h;
        if (type == varEnsDetune)
        {
            g = lines[0].read(fixedL);
            h = lines[1].read(fixedR);
        }
        else
        {
            g = lines[0].read(std::fmax(sr * (t * depth + base), minModulatedDelay));
            h = lines[1].read(std::fmax(sr * (u * depth + base), minModulatedDelay));
            if (type == varSymphonic)
            {
                g = 0.6f
                    * (g + lines[0].read(std::fmax(sr * (u * depth + second), minModulatedDelay)));
                h = 0.6f
                    * (h + lines[1].read(std::fmax(sr * (t * depth + second), minModulatedDelay)));
            }
        }
        lines[0].write(vl[i] + fb * g);
        lines[1].write(vr[i] + fb * h);
        vl[i] = g;
        vr[i] = h;
    }
}

void Effects::delayVariation(float* vl, float* vr, int n, const FxParams& fx)
{
    const float sr = sampleRate;
    const float d = clampf(fx.varDepth, 0.0f, 1.0f);
    // Rate 1 is the shortest time (80 ms), rate 0 the longest (980 ms).
    const float time = ((1.0f - fx.varRate) * 0.9f + 0.08f) * sr;
    const float fb = 0.75f * d;
    const int type = fx.varType;
    const float timeR = type == varDelayLR ? 0.75f * time : time;

    for (int i = 0; i < n; ++i)
    {
        const float u = lines[4].read(time);
        const float v = lines[5].read(timeR);
        if (type == varDelayLR)
        {
            lines[4].write(vl[i] + fb * u);
            lines[5].write(vr[i] + fb * v);
        }
        else if (type == varEcho)
        {
            // Ping-pong: the mono input enters left, each repeat crosses to the other side.
            lines[4].write((vl[i] + vr[i]) * 0.5f + fb * v);
            lines[5].write(u);
        }
        else
        {
            lines[4].write(vl[i] + fb * v);
            lines[5].write(vr[i] + fb * u);
        }
        vl[i] = u;
        vr[i] = v;
    }
}

} // namespace qarv::zoxt
