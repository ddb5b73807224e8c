/*
 * Turns a voice speed plus a part offset into clamped LFO rates in hertz, and sets LFO state at
 * note start: optional phase key sync and, for LFO 1, a delay-driven fade-in.
 */
#include "Lfo.h"

namespace qarv::zoxt
{
namespace
{

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

float lfo1Frequency(int voiceSpeed, int partRate)
{
    // The part offset is scaled by truncating integer division before the clamp: rate 64 gives
    // 6336/127 = 49, so speed 60 plus it is 109, clamped to 99.
    const int s = clampInt(voiceSpeed + partRate * 99 / 127, 0, 99);
    return 0.0645f * fastExp2(static_cast<float>(s) * 0.09738192f);
}

float lfo2Frequency(int voiceSpeed, int partRate)
{
    const int s = clampInt(voiceSpeed + partRate, 0, 127);
    return 0.0645f * fastExp2(static_cast<float>(s) * 0.07591189f);
}

void startLfo1(Lfo& lfo, const VoiceData& voice, const PartParams& params)
{
    if (voice.lfo1KeySync)
        lfo.phase = 0.0f;
    const int delay = clampInt(params.lfo1Delay * 99 / 127 + voice.lfo1Delay, 0, 99);
    // A combined delay of 0 starts at full depth with no fade.
    if (delay < 1)
    {
        lfo.fade = 1.0f;
        lfo.fadeRate = 0.0f;
    }
    else
    {
        // A linear fade-in over 0.05 + 0.06 d seconds: 0.11 s at 1, 5.99 s at 99.
        lfo.fade = 0.0f;
        lfo.fadeRate = 1.0f / (static_cast<float>(delay) * 0.06f + 0.05f);
    }
}

void startLfo2(Lfo& lfo, const VoiceData& voice)
{
    if (voice.lfo2KeySync)
        lfo.phase = static_cast<float>(voice.lfo2Phase & 3) * 0.25f; // 0, 90, 180, 270 degrees
}

} // namespace qarv::zoxt
