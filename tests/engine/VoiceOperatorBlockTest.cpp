/*
 * Checks that the block renderers in operator_blocks give bit-identical samples to the operators'
 * own per-sample calls. Each test builds two operators with the same set-up and seed: one is
 * stepped through processSample with a hand-kept gain ramp, the other goes through the block
 * function, and every sample, the returned gain and any carried state are compared with exact
 * equality. Set-ups change each control step, so state carried across blocks is exercised as well.
 */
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
    // The seed is shared across all forms and both modulation settings, so every block gets fresh
    // modulation; `mod` is filled once and fed to both operators.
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
                // The ramp is spread per sample over the 16-sample block: on step 0 the gain rises
                // by 0.01 / 16 = 0.000625 per sample, otherwise it falls by 0.00025.
                const float gainStep = (step % 3 == 0 ? 0.01f : -0.004f) / 16.0f;
                for (float& m : mod)
                    m = modulated ? 2.0f * noise() : 0.0f;
                // The template flag is picked at run time; the block call returns the gain it
                // reached after its last sample.
                gainB = modulated ? operator_blocks::renderGrainBlock<true>(
                                        b, mod.data(), gainB, gainStep, blockOut.data(), 16)
                                  : operator_blocks::renderGrainBlock<false>(
                                        b, mod.data(), gainB, gainStep, blockOut.data(), 16);
                for (int i = 0; i < 16; ++i)
                {
                    const float expected = gainA * a.processSample(mod[static_cast<size_t>(i)]);
                    // The gain is applied before it is stepped, so sample 0 uses the starting
                    // gain.
                    gainA += gainStep;
                    ASSERT_EQ(blockOut[static_cast<size_t>(i)], expected)
                        << "form " << form << " step " << step << " sample " << i;
                }
                // Exact equality means the block has to add gainStep once per sample in the same
                // float order, not compute gain + 16 * step.
                ASSERT_EQ(gainA, gainB);
            }
        }
    }
}

// An operator feeding back onto itself: each sample's modulation also holds the two outputs
// before it, so the block must carry that history sample by sample, across blocks too.
TEST(VoiceOperatorBlocks, SelfFeedbackBlocksMatchPerSampleCalls)
{
    uint32_t seed = 999;
    for (int form = 0; form < 8; ++form)
    {
        GrainOperator a, b;
        // `history` is the block call's feedback memory, kept between calls; h0 and h1 are the
        // reference's copy of it, newest first.
        float history[2] = {};
        float h0 = 0.0f, h1 = 0.0f;
        constexpr float scale = 0.25f;
        std::vector<float> mod(16), blockOut(16);
        float gainA = 0.3f, gainB = 0.3f;
        for (int step = 0; step < 200; ++step)
        {
            const float carrier = 70.0f + 53.0f * static_cast<float>(step % 30);
            for (GrainOperator* op : {&a, &b})
                op->setup(form, 110.0f, carrier, 0.003f, step % 16, 2, 48000.0f);
            for (float& m : mod)
            {
                seed = xorshift32(seed);
                m = 0.5f * xorshiftToBipolar(seed);
            }
            const float gainStep = (step % 2 == 0 ? 0.02f : -0.015f) / 16.0f;
            gainB = operator_blocks::renderGrainBlock<true, true>(
                b, mod.data(), gainB, gainStep, blockOut.data(), 16, {history, scale});
            for (int i = 0; i < 16; ++i)
            {
                // The fed-back outputs already include the gain, since `expected` is gain times
                // the operator output.
                const float m = mod[static_cast<size_t>(i)] + (h0 + h1) * scale;
                const float expected = gainA * a.processSample(m);
                gainA += gainStep;
                // h1 has to take the old h0 before h0 is overwritten, or both would hold the
                // newest sample.
                h1 = h0;
                h0 = expected;
                ASSERT_EQ(blockOut[static_cast<size_t>(i)], expected)
                    << "form " << form << " step " << step << " sample " << i;
            }
            // After each block, history[0] must hold the newest output and history[1] the one
            // before it.
            ASSERT_EQ(history[0], h0);
            ASSERT_EQ(history[1], h1);
        }
    }
}

TEST(VoiceOperatorBlocks, NoiseBlocksMatchPerSampleCalls)
{
    // 30000 Hz lies above the Nyquist limit of 48000 Hz, and -20 Hz is below zero, so out-of-range
    // centres go through the same block path.
    for (float centre : {100.0f, 3000.0f, 30000.0f, -20.0f})
    {
        NoiseOperator a, b;
        // Equal seeds give both operators the same random sequence.
        a.setSeed(777);
        b.setSeed(777);
        float gainA = 0.5f, gainB = 0.5f;
        for (int step = 0; step < 200; ++step)
        {
            for (NoiseOperator* op : {&a, &b})
                op->setup(centre, step % 100, step % 8, step % 8, 48000.0f);
            // The buffer starts at 0.25 rather than zero, so the check shows the block adds to it
            // instead of overwriting it.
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

// The voice render runs all eight noise bands side by side; a band left out of the mask must
// stay untouched, and the sum per sample must be that of the bands added one after another.
TEST(VoiceOperatorBlocks, NoiseBandsMatchBandByBandBlocks)
{
    // All bands, an alternating pattern, only the lowest, only the highest, and none; with 0x00
    // the sums stay at 0.125 and no gain moves.
    for (uint32_t mask : {0xffu, 0xa5u, 0x01u, 0x80u, 0x00u})
    {
        NoiseOperator a[8], b[8];
        float gainsA[8], gainsB[8], steps[8];
        for (int k = 0; k < 8; ++k)
        {
            a[k].setSeed(1000u + static_cast<uint32_t>(k));
            b[k].setSeed(1000u + static_cast<uint32_t>(k));
            // Starting gains run from 0.1 for band 0 up to 0.8 for band 7.
            gainsA[k] = gainsB[k] = 0.1f * static_cast<float>(k + 1);
            steps[k] = (k % 2 == 0 ? 0.002f : -0.001f);
        }
        for (int step = 0; step < 120; ++step)
        {
            for (int k = 0; k < 8; ++k)
            {
                // Sweeps past the Nyquist limit and, for one band, below 0 Hz.
                const float centre = k == 3 ? -40.0f : 150.0f * static_cast<float>(k + 1) *
                                                           static_cast<float>(1 + step % 30);
                a[k].setup(centre, (step + 13 * k) % 100, k, (step + k) % 8, 48000.0f);
                b[k].setup(centre, (step + 13 * k) % 100, k, (step + k) % 8, 48000.0f);
            }
            std::vector<float> accA(16, 0.125f), accB(16, 0.125f);
            for (int k = 0; k < 8; ++k)
                if (mask & (1u << k))
                    gainsA[k] = operator_blocks::addNoiseBlock(a[k], gainsA[k], steps[k],
                                                               accA.data(), 16);
            // addNoiseBands steps gainsB in place instead of returning it, which is why the gains
            // are compared afterwards.
            operator_blocks::addNoiseBands(b, mask, gainsB, steps, accB.data(), 16);
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(accB[static_cast<size_t>(i)], accA[static_cast<size_t>(i)])
                    << "mask " << mask << " step " << step << " sample " << i;
            for (int k = 0; k < 8; ++k)
            {
                ASSERT_EQ(gainsB[k], gainsA[k]) << "band " << k;
                // Seed and output are compared for every band, masked or not, so a skipped band
                // that still advanced its generator would fail here.
                ASSERT_EQ(b[k].seed, a[k].seed) << "band " << k;
                ASSERT_EQ(b[k].output, a[k].output) << "band " << k;
            }
        }
    }
}

} // namespace
