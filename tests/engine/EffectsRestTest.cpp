#include "DspMath.h"
#include "Effects.h"
#include "FlushToZero.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace qarv::zoxt;

namespace
{

struct RestCase
{
    const char* name;
    int32_t insType;
    int32_t varType;
    int32_t revType;
    float varDepth;
    float sampleRate;
    bool rests; // false where the chain never falls fully silent
};

// A burst, silence until the chain rests (or a fixed time), more silence, a second burst: the
// resting chain must give exactly the samples of one that processes everything, so it resumes
// with the same phases and no click; and it must really rest where its tails reach zero.
TEST(EffectsRest, RestingGivesTheSamplesOfFullProcessing)
{
    // Denormals flushed, as in the audio callback: tails then decay to exact zeros.
    ScopedFlushToZero ftz;
    const RestCase cases[] = {
        {"chorus", 0, 1, 0, 0.6f, 48000.0f, true},
        {"flanger", 0, 3, 0, 0.7f, 48000.0f, true},
        {"celeste, phaser", 5, 2, 0, 0.5f, 48000.0f, true},
        {"tremolo, rotary", 6, 6, 0, 0.8f, 48000.0f, true},
        {"auto pan, lo-fi", 7, 7, 0, 0.5f, 48000.0f, true},
        {"symphonic, distortion", 1, 4, 0, 0.5f, 48000.0f, true},
        {"delay without feedback, compressor", 8, 8, 0, 0.0f, 48000.0f, true},
        {"ensemble, auto wah", 4, 5, 0, 0.5f, 48000.0f, true},
        {"room reverb", 0, 0, 3, 0.5f, 8000.0f, true},
        {"plate reverb, chorus", 0, 1, 6, 0.5f, 8000.0f, true},
        // The amp simulator's bias keeps a constant at its tone filter: never silent.
        {"amp simulator", 3, 0, 0, 0.5f, 48000.0f, false},
    };
    for (const RestCase& c : cases)
    {
        FxParams fx;
        fx.insType = c.insType;
        fx.insAmount = 0.6f;
        fx.insMix = 0.8f;
        fx.varType = c.varType;
        fx.varRate = 0.4f;
        fx.varDepth = c.varDepth;
        fx.varSend = 0.5f;
        fx.varToRev = 0.3f;
        fx.revType = c.revType;
        fx.revTime = 0.0f;
        fx.revSend = c.revType > 0 ? 0.5f : 0.0f;
        fx.eqLow = 3.0f;
        fx.eqHigh = -2.0f;

        Effects resting, full;
        resting.prepare(c.sampleRate);
        full.prepare(c.sampleRate);
        full.setRestAllowed(false);

        uint32_t seed = 4242;
        const auto block = [&](bool loud, int& restedBlocks)
        {
            float a[256], b[256];
            for (int i = 0; i < 256; ++i)
            {
                seed = xorshift32(seed);
                a[i] = loud ? 0.5f * xorshiftToBipolar(seed) : 0.0f;
            }
            std::copy(a, a + 256, b);
            float ar[256], br[256];
            std::copy(a, a + 256, ar);
            std::copy(a, a + 256, br);
            resting.process(a, ar, 256, fx);
            full.process(b, br, 256, fx);
            for (int i = 0; i < 256; ++i)
            {
                ASSERT_EQ(a[i], b[i]) << c.name << " sample " << i;
                ASSERT_EQ(ar[i], br[i]) << c.name << " sample " << i;
            }
            restedBlocks += resting.isResting() ? 1 : 0;
        };

        int rested = 0;
        for (int k = 0; k < 40; ++k)
            block(true, rested);
        ASSERT_EQ(rested, 0) << c.name;
        // At most 90 s of silence for the tails to reach zero, then 1 s more.
        const int maxBlocks = static_cast<int>(90.0f * c.sampleRate / 256.0f);
        int k = 0;
        for (; k < maxBlocks && !resting.isResting(); ++k)
            block(false, rested);
        for (int m = 0; m < static_cast<int>(c.sampleRate / 256.0f); ++m)
            block(false, rested);
        EXPECT_EQ(rested > 0, c.rests) << c.name << " after " << k << " blocks of silence";
        for (int m = 0; m < 40; ++m)
            block(true, rested);
        EXPECT_FALSE(resting.isResting()) << c.name;
    }
}

// A type that the resting chain did not check wakes it: the stale lines of a delay switched
// off long ago must sound again as they would have.
TEST(EffectsRest, ChangingTheTypeWakesTheChain)
{
    ScopedFlushToZero ftz;
    FxParams delay;
    delay.varType = 8;
    delay.varDepth = 0.0f;
    delay.varSend = 1.0f;
    delay.revType = 0;
    FxParams chorus = delay;
    chorus.varType = 1;

    Effects resting, full;
    resting.prepare(48000.0f);
    full.prepare(48000.0f);
    full.setRestAllowed(false);
    std::vector<float> l(256), r(256), l2(256), r2(256);
    // A click into the delay, then at once the chorus: the delay line keeps its echo unread.
    l[0] = r[0] = 1.0f;
    l2 = l;
    r2 = r;
    resting.process(l.data(), r.data(), 256, delay);
    full.process(l2.data(), r2.data(), 256, delay);
    bool rested = false;
    for (int k = 0; k < 400; ++k)
    {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        std::fill(l2.begin(), l2.end(), 0.0f);
        std::fill(r2.begin(), r2.end(), 0.0f);
        const FxParams& fx = k < 300 ? chorus : delay;
        resting.process(l.data(), r.data(), 256, fx);
        full.process(l2.data(), r2.data(), 256, fx);
        rested = rested || resting.isResting();
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(l[i], l2[i]) << "block " << k << " sample " << i;
    }
    EXPECT_TRUE(rested);
}

} // namespace
