#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qarv::zoxt
{

// A circular delay buffer for the effect chain. Sized once in prepare; reads and writes never
// allocate. Positions are wrapped with a true modulo: C++'s % keeps the sign of the dividend, so
// (pos - delay) % size would index before the buffer whenever the delay reaches past pos.
class DelayLine
{
public:
    // Allocates: call from prepare only. The contents start silent and the position at 0.
    void setSize(int numSamples)
    {
        data.assign(static_cast<size_t>(numSamples > 1 ? numSamples : 1), 0.0f);
        pos = 0;
    }

    void clear() { std::fill(data.begin(), data.end(), 0.0f); }

    // True when every stored sample is exactly zero (either sign).
    bool isSilent() const
    {
        for (float x : data)
            if (x != 0.0f)
                return false;
        return true;
    }

    int size() const { return static_cast<int>(data.size()); }

    // Index i brought into 0..size-1 for any sign of i.
    // Reads stay within one buffer length of pos, so one add or subtract is the usual case;
    // the division only runs for indices further out.
    int wrap(int i) const
    {
        const int n = size();
        if (i < 0)
        {
            i += n;
            if (i < 0)
            {
                i %= n;
                if (i < 0)
                    i += n;
            }
        }
        else if (i >= n)
        {
            i -= n;
            if (i >= n)
                i %= n;
        }
        return i;
    }

    void write(float x)
    {
        data[static_cast<size_t>(pos)] = x;
        if (++pos >= size())
            pos = 0;
    }

    // The value written t writes before the next write position. Called before this sample's
    // write, that is a delay of exactly t samples.
    float tap(int t) const { return data[static_cast<size_t>(wrap(pos - t))]; }

    // Linear interpolation between the two samples around a fractional delay. The delay is
    // kept inside the buffer (written so that NaN lands on the longest delay), which bounds
    // every index. The integer and fractional parts are split before they meet pos, so a long
    // line at a high sample rate keeps the fraction exact instead of losing it to float
    // rounding of pos - x.
    float read(float delay) const
    {
        const float maxDelay = static_cast<float>(size() - 1);
        delay = delay < maxDelay ? delay : maxDelay;
        delay = delay > 0.0f ? delay : 0.0f;
        const int whole = static_cast<int>(delay);
        const float frac = delay - static_cast<float>(whole);
        const int newer = wrap(pos - whole);
        if (frac <= 0.0f)
            return data[static_cast<size_t>(newer)];
        // The older neighbour lies one sample further back; its weight is 1 - frac toward it.
        const int older = wrap(pos - whole - 1);
        const float a = data[static_cast<size_t>(older)];
        const float b = data[static_cast<size_t>(newer)];
        return a + (b - a) * (1.0f - frac);
    }

private:
    std::vector<float> data = std::vector<float>(1, 0.0f);
    int32_t pos = 0;
};

} // namespace qarv::zoxt
