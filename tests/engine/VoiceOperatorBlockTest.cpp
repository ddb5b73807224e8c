#include "OperatorBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace qarv::zoxt;

namespace
{

// The voice render's block loops must give exactly the samples of the operators' own
// per-sample calls, for every form, with and without modulation, across set-up changes.
TEST(VoiceOperatorBlocks, GrainBlocksMatchPerSampleCalls)
{
    uint32_t seed = 12345;
    const auto noise = [&seed]()
    {
        seed = xorshift32(seed);
        return xorshiftToBipolar(seed);
    };
    for (int form = 0; form < 8; ++form)
    {
        for (bool modulated : {false, true})
        {
            GrainOperator a, b;
            std::vector<float> mod(16), blockOut(16);
            float gainA = 0.1f, gainB = 0.1f;
            for (int step = 0; step < 300; ++step)
            {
                // A new set-up every control step, sweeping the carrier and note.
                const float carrier = 50.0f + 37.0f * static_cast<float>(step % 40);
                const float note = 80.0f + 3.0f * static_cast<float>(step % 17);
                for (GrainOperator* op : {&a, &b})
                    op->setup(form, note, carrier, 0.004f, (step / 7) % 16, 3, 48000.0f);
                const float gainStep = (step % 3 == 0 ? 0.01f : -0.004f) / 16.0f;
                for (float& m : mod)
                    m = modulated ? 2.0f * noise() : 0.0f;
                gainB = modulated ? operator_blocks::renderGrainBlock<true>(
                                        b, mod.data(), gainB, gainStep, blockOut.data(), 16)
                                  : operator_blocks::renderGrainBlock<false>(
                                        b, mod.data(), gainB, gainStep, blockOut.data(), 16);
                for (int i = 0; i < 16; ++i)
                {
                    const float expected = gainA * a.processSample(mod[static_cast<size_t>(i)]);
                    gainA += gainStep;
                    ASSERT_EQ(blockOut[static_cast<size_t>(i)], expected)
                        << "form " << form << " step " << step << " sample " << i;
                }
                ASSERT_EQ(gainA, gainB);
            }
        }
    }
}

TEST(VoiceOperatorBlocks, NoiseBlocksMatchPerSampleCalls)
{
    for (float centre : {100.0f, 3000.0f, 30000.0f, -20.0f})
    {
        NoiseOperator a, b;
        a.setSeed(777);
        b.setSeed(777);
        float gainA = 0.5f, gainB = 0.5f;
        for (int step = 0; step < 200; ++step)
        {
            for (NoiseOperator* op : {&a, &b})
                op->setup(centre, step % 100, step % 8, step % 8, 48000.0f);
            std::vector<float> acc(16, 0.25f);
            gainB = operator_blocks::addNoiseBlock(b, gainB, 0.001f, acc.data(), 16);
            for (int i = 0; i < 16; ++i)
            {
                const float expected = 0.25f + a.processSample() * gainA;
                gainA += 0.001f;
                ASSERT_EQ(acc[static_cast<size_t>(i)], expected) << "centre " << centre;
            }
        }
    }
}

} // namespace
