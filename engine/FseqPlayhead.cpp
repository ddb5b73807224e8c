#include "FseqPlayhead.h"

#include <algorithm>
#include <cmath>

namespace qarv::zoxt
{

void FseqPlayhead::advance(const Fseq& fseq, int loopStart, int loopEnd, bool round, float dt,
                           float speed)
{
    if (!running || fseq.frames.empty())
        return;

    const int last = static_cast<int>(fseq.frames.size()) - 1;
    const float ls = static_cast<float>(std::clamp(loopStart, 0, last));
    const float le = static_cast<float>(std::clamp(loopEnd, 0, last));

    position +=
        static_cast<float>(direction) * dt * speed * static_cast<float>(Fseq::framesPerSecond);

    const bool looping = keyHeld && ls < le;
    if (looping)
    {
        if (round)
        {
            if (position >= le)
            {
                position = le;
                direction = -1;
            }
            else if (position <= ls && direction < 0)
            {
                position = ls;
                direction = 1;
            }
        }
        else if (position >= le)
        {
            // One wrap per step: a control step never covers a whole loop at sane speeds.
            position = position - le + ls;
        }
    }
    else if (direction < 0)
    {
        // Once the key is up a backward half of a round loop turns and plays out to the end.
        direction = 1;
    }

    if (position >= static_cast<float>(last))
    {
        position = static_cast<float>(last);
        running = looping;
    }
}

FseqFrame FseqPlayhead::frame(const Fseq& fseq, bool interpolate) const
{
    if (fseq.frames.empty())
        return FseqFrame{};

    const int last = static_cast<int>(fseq.frames.size()) - 1;
    // Compare in float first so a huge or NaN position cannot overflow the integer conversion.
    const float clampedPos =
        std::isfinite(position) ? std::clamp(position, 0.0f, static_cast<float>(last)) : 0.0f;
    const int i = std::clamp(static_cast<int>(clampedPos), 0, last);
    if (!interpolate || i == last)
        return fseq.frames[static_cast<size_t>(i)];

    const FseqFrame& a = fseq.frames[static_cast<size_t>(i)];
    const FseqFrame& b = fseq.frames[static_cast<size_t>(i + 1)];
    const float f = clampedPos - static_cast<float>(i);
    const auto lerp = [f](float x, float y) { return x + (y - x) * f; };
    const auto lerpLevel = [f](uint8_t x, uint8_t y)
    {
        const float v = static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * f;
        // Rounded half away from zero (lroundf) without the library call: v lies in 0..255,
        // where the fraction v - trunc(v) is exact.
        int rounded = static_cast<int>(v);
        if (v - static_cast<float>(rounded) >= 0.5f)
            ++rounded;
        return static_cast<uint8_t>(std::clamp(rounded, 0, 255));
    };

    FseqFrame out;
    out.pitch = lerp(a.pitch, b.pitch);
    for (int k = 0; k < 8; ++k)
    {
        out.voicedFreq[k] = lerp(a.voicedFreq[k], b.voicedFreq[k]);
        out.unvoicedFreq[k] = lerp(a.unvoicedFreq[k], b.unvoicedFreq[k]);
        out.voicedLevel[k] = lerpLevel(a.voicedLevel[k], b.voicedLevel[k]);
        out.unvoicedLevel[k] = lerpLevel(a.unvoicedLevel[k], b.unvoicedLevel[k]);
    }
    return out;
}

} // namespace qarv::zoxt
