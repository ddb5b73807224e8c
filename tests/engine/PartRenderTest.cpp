/*
 * Checks the part renderer by driving a Part through prepare or prepareDry, noteOn and render or
 * renderVoices, then inspecting the output samples and the voice state. The tests cover finite
 * output at extreme settings, independence from block size and call length, volume scaling,
 * operator meters, and agreement with a per-sample model of the operator chain. The per-sample
 * tests copy a PartVoice right after updateVoiceControl, let renderVoice advance the real voice by
 * 16 samples, and replay the same samples on the copy. Both must start from identical state for
 * the comparison to hold.
 */
#include "Algorithms.h"
#include "DspMath.h"
#include "PartRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace qarv::zoxt;
using part_rig::prepareDry;

namespace
{

// A voice that uses everything: grains, noise, feedback, LFOs, envelopes, the filter.
VoiceData busyVoice(int algorithm, int form)
{
    // Large values throughout, with pitch and filter envelope levels pushed both up and down, so
    // that every modulation path is active at once.
    VoiceData voice;
    voice.algorithm = algorithm;
    voice.feedback = 7;
    voice.filterType = 0;
    voice.inputGain = 12;
    voice.resonance = 100;
    voice.lfo1Wave = 5;
    voice.lfo1Speed = 99;
    voice.lfo1Pmd = 99;
    voice.lfo1Amd = 99;
    voice.lfo1Fmd = 99;
    voice.lfo1FilterDepth = 99;
    voice.pegLevel[0] = 50;
    voice.pegLevel[1] = -50;
    voice.pegRange = 0;
    for (int i = 0; i < 8; ++i)
    {
        VoicedOp& op = voice.ops[i];
        op.form = form;
        op.level = 99;
        op.coarse = 31;
        op.fine = 99;
        op.bwRes = 99;
        op.skirt = 7;
        op.pitchMod = 7;
        op.ampMod = 7;
        op.feg[0] = 50;
        op.feg[1] = -50;
        // Indices 2 and 5 use fixed frequency and the rest follow the key, so one voice covers
        // both frequency modes.
        op.fixed = (i % 3) == 2;
        voice.nops[i].level = 99;
        voice.nops[i].resonance = 7;
        voice.nops[i].coarse = 31;
        // Noise modes cycle 0, 1, 2, 0, 1, 2, 0, 1 over the eight noise operators.
        voice.nops[i].mode = i % 3;
        voice.carrierAtt[i] = 0;
    }
    for (int s = 0; s < 5; ++s)
    {
        // Each of the five slots gets a different field combination, with formant and FM offsets
        // at opposite extremes (63 and -64), matching the part's formant 63 and fm -64 set in the
        // test below.
        voice.formantKnob[s] = KnobSlot{1 + s % 3, s % 2, s, 63};
        voice.fmKnob[s] = KnobSlot{1 + (s + 1) % 3, 0, 7 - s, -64};
    }
    return voice;
}

Fseq extremeSequence()
{
    // Sixteen frames alternate between extremes. Even frames have pitch 1, voiced frequency 0 and
    // a negative unvoiced frequency. Odd frames have pitch 20000 and frequencies of 30000, all at
    // level 127.
    Fseq fseq;
    fseq.frames.resize(16);
    for (size_t i = 0; i < fseq.frames.size(); ++i)
    {
        FseqFrame& f = fseq.frames[i];
        f.pitch = i % 2 ? 20000.0f : 1.0f;
        for (int k = 0; k < 8; ++k)
        {
            f.voicedFreq[k] = i % 2 ? 30000.0f : 0.0f;
            f.unvoicedFreq[k] = i % 2 ? 30000.0f : -5.0f;
            f.voicedLevel[k] = 127;
            f.unvoicedLevel[k] = 127;
        }
    }
    // Loop end is the last frame index, 15 of 0..15.
    fseq.loopEnd = 15;
    return fseq;
}

// Every algorithm with every form at extreme settings, with and without a sequence, produces
// only finite, bounded samples.
TEST(PartRender, FiniteForEveryAlgorithmAndForm)
{
    // One Part serves every algorithm and form. resetVoices at the end of each case keeps sound
    // from leaking into the next case.
    const Fseq fseq = extremeSequence();
    Part part;
    prepareDry(part);
    // Part settings are extreme too: filter on, formant and FM at opposite ends, full bend range
    // and bend, and the mod wheel fully up.
    part.partParams.filter = true;
    part.partParams.formant = 63;
    part.partParams.fm = -64;
    part.partParams.resonance = 100;
    part.partParams.fseqSpeed = 10.0f;
    part.partParams.bendUp = 24;
    part.pitchBend = 1.0f;
    part.modWheel = 1.0f;
    part.partParams.mwDest = 13;
    part.partParams.mwDepth = 63;
    std::vector<float> left(256), right(256);
    for (int a = 0; a < numAlgorithms; ++a)
    {
        for (int form = 0; form < 8; ++form)
        {
            const VoiceData voice = busyVoice(a, form);
            // Odd forms run with the frame sequence and even forms without it, so across the 8
            // forms both paths are covered for each algorithm.
            part.partParams.fseq = (form % 2) == 1;
            // The lowest and highest keys, both at full velocity.
            for (int key : {0, 127})
                part.noteOn(key, 127, voice, part.partParams);
            bool finite = true;
            float peak = 0.0f;
            // Three blocks of 256 samples. The finite flag checks both channels, while the peak is
            // taken from the left channel only.
            for (int b = 0; b < 3; ++b)
            {
                part.renderVoices(left.data(), right.data(), 256, voice, &fseq, part.partParams);
                for (int i = 0; i < 256; ++i)
                {
                    finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
                    peak = std::max(peak, std::fabs(left[i]));
                }
            }
            // The test stops at the first case with a non-finite sample. The algorithm is reported
            // from 1.
            ASSERT_TRUE(finite) << "algorithm " << a + 1 << " form " << form;
            // The resonant filter follows the soft clip, so it may ring well above the clip's
            // range (a Q of about 160 at resonance 100), but nothing blows up.
            EXPECT_LE(peak, 1000.0f) << "algorithm " << a + 1 << " form " << form;
            part.resetVoices();
        }
    }
}

// The same notes rendered through the whole part (effects included) in blocks of 32, 256 and
// 1024 samples agree closely.
TEST(PartRender, BlockSizesAgree)
{
    VoiceData voice;
    voice.algorithm = 11; // feedback into another operator
    voice.feedback = 5;
    for (int i = 0; i < 8; ++i)
    {
        voice.ops[i].level = 85;
        // Forms 0..7 and coarse 1..8 across the operators. Only the first three noise operators
        // sound.
        voice.ops[i].form = i % 8;
        voice.ops[i].coarse = 1 + i;
        voice.nops[i].level = i < 3 ? 80 : 0;
    }
    voice.lfo1Pmd = 30;
    voice.lfo1Speed = 70;

    // Builds a fresh Part prepared for the given block size and renders 9600 samples (0.2 s at 48
    // kHz) in chunks no longer than block. It returns left followed by right in one vector.
    const auto renderWith = [&](int block)
    {
        Part part;
        part.prepare(48000.0, block);
        part.partParams.voices = 8;
        std::vector<float> left(9600), right(9600);
        int pos = 0;
        const auto renderTo = [&](int end)
        {
            // Chunks stop at end, so the note-off lands after sample 4096 whatever the block size:
            // that is 4 blocks of 1024 or 128 blocks of 32.
            while (pos < end)
            {
                const int m = std::min(block, end - pos);
                part.render(left.data() + pos, right.data() + pos, m, voice, nullptr);
                pos += m;
            }
        };
        part.noteOn(60, 100, voice, part.partParams);
        part.noteOn(67, 80, voice, part.partParams);
        renderTo(4096);
        part.noteOff(60, part.partParams);
        renderTo(9600);
        // Appending right to left lets one loop compare both channels. The vector grows to 19200
        // samples.
        left.insert(left.end(), right.begin(), right.end());
        return left;
    };

    const std::vector<float> reference = renderWith(1024);
    double energy = 0.0;
    for (float x : reference)
        energy += static_cast<double>(x) * x;
    // The reference must carry real signal, or two silent renders would agree trivially.
    ASSERT_GT(energy, 1.0);
    for (int block : {32, 256})
    {
        const std::vector<float> other = renderWith(block);
        double maxDiff = 0.0;
        for (size_t i = 0; i < reference.size(); ++i)
            maxDiff = std::max(maxDiff, std::fabs(static_cast<double>(other[i]) - reference[i]));
        // Every sample of either channel must agree within 1e-4 of the 1024-sample render.
        EXPECT_LT(maxDiff, 1e-4) << "block " << block;
    }
}

// A stretch of 600 samples renders as chunks of 256, 256 and 88, the voices in steps of 16:
// the output equals 600 samples rendered in steps that respect those boundaries.
TEST(PartRender, OddLengthsAndVolume)
{
    VoiceData voice;
    Part a, b;
    // Both parts are prepared for 600 samples. Part a renders them in one call, and part b in
    // calls of 256, 256 and min(256, 88) = 88 from offsets 0, 256 and 512.
    a.prepare(48000.0, 600);
    b.prepare(48000.0, 600);
    a.noteOn(64, 100, voice, a.partParams);
    b.noteOn(64, 100, voice, b.partParams);
    std::vector<float> la(600), ra(600), lb(600), rb(600);
    a.render(la.data(), ra.data(), 600, voice, nullptr);
    for (int o : {0, 256, 512})
        b.render(lb.data() + o, rb.data() + o, std::min(256, 600 - o), voice, nullptr);
    // Exact float equality: splitting the call must not change any sample.
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(la[i], lb[i]) << i;

    // Volume acts squared on the voices.
    Part loud, soft;
    prepareDry(loud);
    prepareDry(soft);
    // Volume 0.5 squared gives 0.25 times the loud output, about -12.04 dB.
    soft.partParams.volume = 0.5f;
    loud.noteOn(64, 100, voice, loud.partParams);
    soft.noteOn(64, 100, voice, soft.partParams);
    const std::vector<float> x = part_rig::renderVoices(loud, voice, 2048);
    const std::vector<float> y = part_rig::renderVoices(soft, voice, 2048);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], 0.25f * x[i], 1e-6f);
}

// The operator meters show the largest gain over the sounding voices.
TEST(PartRender, OperatorMeters)
{
    // Meters are indexed 0..7 for the operators and 8 + k for noise operator k, so nops[2] reads
    // at index 10.
    Part part;
    prepareDry(part);
    VoiceData voice;
    voice.ops[0].level = 99;
    voice.nops[2].level = 87; // -9 dB
    part.noteOn(60, 127, voice, part.partParams);
    part_rig::renderVoices(part, voice, 9600);
    // Operator 1 at level 99 and full velocity meters at unit gain.
    EXPECT_NEAR(part.opLevel[0], 1.0f, 1e-3f);
    EXPECT_NEAR(part.opLevel[10], std::pow(10.0f, -9.0f / 20.0f), 1e-3f);
    // An operator that is not sounding reads exactly zero.
    EXPECT_EQ(part.opLevel[1], 0.0f);
    part.resetVoices();
    // With no voice sounding after resetVoices, a 16-sample render takes the meter back to zero
    // instead of holding the last value.
    part_rig::renderVoices(part, voice, 16);
    EXPECT_EQ(part.opLevel[0], 0.0f);
}

// Operator 1 feeding back onto itself, rendered block-wise, gives exactly the samples of the
// plain per-sample definition: phase modulation (history[0] + history[1]) * gain / 2, the
// operator's output after its gain entering the history.
TEST(PartRender, SelfFeedbackMatchesThePerSampleDefinition)
{
    // Each form gets a fresh part and is checked after 1000 samples of its note.
    for (int form = 0; form < 8; ++form)
    {
        Part part;
        prepareDry(part);
        VoiceData voice;
        voice.algorithm = 0;
        voice.feedback = 7;
        voice.ops[0].form = form;
        voice.ops[0].level = 95;
        part.noteOn(57, 127, voice, part.partParams);
        part_rig::renderVoices(part, voice, 1000);

        PartVoice& v = part.voices[0];
        // Routing for algorithm 0 is set up before part.routing.feedbackGain is read below.
        part.setupAlgorithm(algorithmTable[0], voice);
        for (int step = 0; step < 20; ++step)
        {
            // Control advances one 16-sample step (16 / 48000 s) before the copy, so the reference
            // starts with the same gains, gain steps and histories that renderVoice will use.
            part.updateVoiceControl(v, voice, nullptr, part.partParams, 16.0f / 48000.0f);
            // The copy freezes the pre-render state. renderVoice then advances v while the loop
            // replays the same 16 samples on reference.
            PartVoice reference = v;
            float left[16] = {}, right[16] = {};
            part.renderVoice(v, voice, part.partParams, left, right, 16);

            const float fbGain = part.routing.feedbackGain;
            for (int i = 0; i < 16; ++i)
            {
                // Feedback is the mean of the last two outputs times the gain. For example,
                // histories 0.2 and 0.4 with gain 1 give 0.3.
                const float m =
                    (reference.feedbackHistory[0] + reference.feedbackHistory[1]) * fbGain * 0.5f;
                const float out = reference.opGain[0] * reference.ops[0].processSample(m);
                // Gain ramps linearly within the block: each sample uses the current gain, and the
                // step is added afterwards.
                reference.opGain[0] += reference.opGainStep[0];
                reference.feedbackHistory[1] = reference.feedbackHistory[0];
                reference.feedbackHistory[0] = out;
                // The voiced sum is halved and clamped to ±4.97 before padeTanh. The result is
                // doubled and then panned.
                const float mix = (out * reference.voicedGain) * 0.5f;
                const float work = 2.0f * padeTanh(std::clamp(mix, -4.97f, 4.97f));
                // ASSERT_EQ demands identical floats, so the reference performs the same
                // operations in the same order as renderVoice.
                ASSERT_EQ(left[i], reference.panLeft * work)
                    << "form " << form << " step " << step << " sample " << i;
            }
            // The histories must also end equal, so the next step starts from matching feedback
            // state.
            ASSERT_EQ(v.feedbackHistory[0], reference.feedbackHistory[0]);
            ASSERT_EQ(v.feedbackHistory[1], reference.feedbackHistory[1]);
        }
    }
}

// Every algorithm, rendered block-wise, gives the samples of the plain per-sample definition:
// operators in index order, each phase-modulated by 3.369 times the sum of its modulators'
// outputs of the same sample, the feedback destination also by (history[0] + history[1]) *
// gain / 2 from the source's earlier outputs (also where source and destination differ, as in
// algorithms 12 and 14), carriers summed, the noise bands added, balance and soft clip.
TEST(PartRender, EveryAlgorithmMatchesThePerSampleDefinition)
{
    for (int algorithm = 0; algorithm < numAlgorithms; ++algorithm)
    {
        Part part;
        prepareDry(part);
        VoiceData voice;
        voice.algorithm = algorithm;
        voice.feedback = 7;
        for (int i = 0; i < 8; ++i)
        {
            // Sines and grain forms, operator 6 unused (level 0) so a gap in the chain shows.
            voice.ops[i].form = (i * 3 + algorithm) % 8;
            voice.ops[i].level = i == 5 ? 0 : 90 + i;
            voice.ops[i].coarse = 1 + i % 3;
            // Noise operators at indices 1 and 5 sound at level 80. The other noise operators are
            // silent.
            voice.nops[i].level = i % 4 == 1 ? 80 : 0;
        }
        part.partParams.vnBalance = 20;
        part.noteOn(50, 127, voice, part.partParams);
        part_rig::renderVoices(part, voice, 480);

        PartVoice& v = part.voices[0];
        // Row layout as read below: bytes 0..7 hold, for operator j, one bit per lower-index
        // modulator. Byte 8 holds a bit per carrier. Bytes 9 and 10 hold the signed feedback
        // source and destination.
        const uint8_t* row = algorithmTable[algorithm];
        part.setupAlgorithm(row, voice);
        const AlgorithmRouting& r = part.routing;
        const int fbSource = static_cast<int8_t>(row[9]);
        const int fbDest = static_cast<int8_t>(row[10]);
        for (int step = 0; step < 12; ++step)
        {
            part.updateVoiceControl(v, voice, nullptr, part.partParams, 16.0f / 48000.0f);
            PartVoice reference = v;
            // An operator renders only when the routing enables it and the voice has not marked it
            // silent. The masks are read from v before renderVoice runs.
            const uint32_t renderVoiced = r.activeVoiced & ~static_cast<uint32_t>(v.silentVoiced);
            const uint32_t renderUnvoiced =
                r.activeUnvoiced & ~static_cast<uint32_t>(v.silentUnvoiced);
            float left[16] = {}, right[16] = {};
            part.renderVoice(v, voice, part.partParams, left, right, 16);

            for (int i = 0; i < 16; ++i)
            {
                float out[8] = {};
                float voiced = 0.0f;
                float noise = 0.0f;
                for (int j = 0; j < 8; ++j)
                {
                    if (!(renderVoiced & (1u << j)))
                        continue;
                    float m = 0.0f;
                    // Only lower-index operators modulate operator j, so one pass in index order
                    // already holds each modulator's output for this sample. For example, row[3] =
                    // 0b0101 feeds indices 0 and 2 into index 3.
                    for (int k = 0; k < j; ++k)
                        if (row[j] & (1u << k))
                            m += out[k];
                    m *= 3.369f;
                    // Feedback is added after the 3.369 scaling, so it is not multiplied by it.
                    if (j == fbDest)
                        m += (reference.feedbackHistory[0] + reference.feedbackHistory[1]) *
                             r.feedbackGain * 0.5f;
                    out[j] = reference.opGain[j] * reference.ops[j].processSample(m);
                    reference.opGain[j] += reference.opGainStep[j];
                    if (row[8] & (1u << j))
                        voiced += out[j];
                }
                // History shifts once per sample, after all operators run. The destination
                // therefore sees the source's two previous outputs, even when the source has the
                // higher index. A negative source skips the shift.
                if (fbSource >= 0)
                {
                    reference.feedbackHistory[1] = reference.feedbackHistory[0];
                    reference.feedbackHistory[0] = out[fbSource];
                }
                // Noise operators share the opGain arrays at offset 8, with the same per-sample
                // ramp as the operators.
                for (int k = 0; k < 8; ++k)
                {
                    if (!(renderUnvoiced & (1u << k)))
                        continue;
                    noise += reference.nops[k].processSample() * reference.opGain[8 + k];
                    reference.opGain[8 + k] += reference.opGainStep[8 + k];
                }
                // Noise and voiced sums take their own gains before the shared halving, clamp and
                // soft clip.
                const float mix =
                    (noise * reference.noiseGain + voiced * reference.voicedGain) * 0.5f;
                const float work = 2.0f * padeTanh(std::clamp(mix, -4.97f, 4.97f));
                ASSERT_NEAR(left[i], reference.panLeft * work, 2e-5f)
                    << "algorithm " << algorithm + 1 << " step " << step << " sample " << i;
            }
            ASSERT_NEAR(v.feedbackHistory[0], reference.feedbackHistory[0], 2e-5f)
                << "algorithm " << algorithm + 1;
            ASSERT_NEAR(v.feedbackHistory[1], reference.feedbackHistory[1], 2e-5f)
                << "algorithm " << algorithm + 1;
        }
    }
}

// Before prepare() there are no buffers: render() writes silence instead of touching them.
TEST(PartRender, UnpreparedPartRendersSilence)
{
    Part part;
    VoiceData voice;
    part.noteOn(60, 100, voice, part.partParams);
    // Buffers are prefilled with 1.0, so a render that left them untouched would fail the check.
    std::vector<float> left(64, 1.0f), right(64, 1.0f);
    part.render(left.data(), right.data(), 64, voice, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(left[i] + right[i], 0.0f);
}

} // namespace
