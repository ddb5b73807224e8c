#include "Algorithms.h"
#include "LaneRender.h"
#include "PartRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace qarv::zoxt;

namespace
{

// The lane widths this machine runs besides the plain voice-by-voice loop.
std::vector<int> laneWidths()
{
    std::vector<int> widths{4};
    if (lane_render::widestLanes() >= 8)
        widths.push_back(8);
    return widths;
}

// Forms of the eight operators: a mix of every form, the two-grain form everywhere, sines.
enum class FormSet
{
    mixed,
    twoGrain,
    sines,
    formants
};

VoiceData laneVoice(int algorithm, FormSet forms, bool modulated)
{
    VoiceData voice;
    voice.algorithm = algorithm;
    voice.feedback = 7;
    voice.filterType = algorithm % 6;
    voice.inputGain = algorithm % 3 == 0 ? 12 : (algorithm % 3 == 1 ? 0 : -6);
    voice.cutoff = 70 + algorithm % 40;
    voice.resonance = algorithm % 50;
    if (modulated)
    {
        voice.lfo1Wave = 5; // sample and hold: a new pitch every cycle
        voice.lfo1Speed = 80;
        voice.lfo1Pmd = 60;
        voice.lfo1Amd = 60;
        voice.lfo1FilterDepth = 50;
    }
    for (int i = 0; i < 8; ++i)
    {
        VoicedOp& op = voice.ops[i];
        switch (forms)
        {
        case FormSet::mixed: op.form = (i * 3 + algorithm) % 8; break;
        case FormSet::twoGrain: op.form = 1 + (i % 2); break;
        case FormSet::sines: op.form = 0; break;
        case FormSet::formants: op.form = 7; break;
        }
        // Operator 6 unused, so a gap in the chain shows; the others at full and lower levels.
        op.level = i == 5 ? 0 : 88 + i;
        op.coarse = 1 + i % 3;
        op.skirt = i % 8;
        op.bwRes = 10 * i;
        op.pitchMod = modulated ? 3 : 0;
        op.ampMod = modulated ? 2 : 0;
        // One operator decays to silence early, so the lanes disagree on what they render.
        if (i == 2)
        {
            op.eg.level[2] = 0;
            op.eg.time[1] = 60;
        }
        // Every way to a frequency: ratio, fixed, sequence tracks; frequency envelopes.
        op.fixed = i % 4 == 3;
        op.fine = 7 * i;
        op.detune = i - 7;
        op.freqMod = i % 4;
        op.noteScale = 10 * i;
        op.feg[0] = i % 2 == 0 ? 20 : 0;
        op.feg[1] = -10;
        op.feg[2] = 40;
        op.feg[3] = 60;
        op.fseq = i % 2 == 0;
        op.fseqTrack = 7 - i;
        UnvoicedOp& nop = voice.nops[i];
        nop.level = i % 3 == 1 || i == 7 ? 85 : 0;
        nop.coarse = 24 + i;
        nop.bandwidth = 15 * i;
        nop.resonance = i;
        nop.mode = i % 3; // normal, linked to the note, linked to the formant operator
        nop.freqMod = 2;
        nop.fseq = i == 4;
        nop.feg[0] = -15;
        nop.feg[1] = 25;
    }
    for (int s = 0; s < 5; ++s)
        voice.formantKnob[s] = KnobSlot{1 + s % 3, s % 2, 2 * s, 40 - 15 * s};
    return voice;
}

// A sequence whose formants and levels move from frame to frame.
Fseq movingSequence()
{
    Fseq fseq;
    fseq.frames.resize(40);
    for (size_t f = 0; f < fseq.frames.size(); ++f)
    {
        FseqFrame& frame = fseq.frames[f];
        frame.pitch = 100.0f + 3.0f * static_cast<float>(f);
        for (int k = 0; k < 8; ++k)
        {
            frame.voicedFreq[k] = 250.0f * static_cast<float>(k + 1) + 20.0f * static_cast<float>(f);
            frame.unvoicedFreq[k] = 2000.0f + 100.0f * static_cast<float>(k) - 10.0f * static_cast<float>(f);
            frame.voicedLevel[k] = static_cast<uint8_t>((f * 7 + static_cast<size_t>(k) * 13) % 128);
            frame.unvoicedLevel[k] = static_cast<uint8_t>(127 - (f * 5) % 60);
        }
    }
    fseq.loopStart = 5;
    fseq.loopEnd = 30;
    fseq.loopMode = 1;
    return fseq;
}

// Renders the whole part (effects included) for `voices` notes, held, then released in turn,
// in host blocks of `block` samples. With `restrike`, keys are struck again while their voices
// sound: every other key while held, and the first key again in its release.
std::vector<float> renderPart(const VoiceData& voice, int lanes, int voices, int block,
                              int length, const Fseq* fseq = nullptr, bool restrike = false)
{
    Part part;
    part_rig::prepareDry(part);
    // Lanes even for a single voice: partly filled groups are what is tested.
    part.setLaneWidth(lanes, 1);
    part.partParams.filter = true;
    part.partParams.volume = 0.3f;
    part.fxParams.revType = 0;
    part.partParams.fseq = fseq != nullptr;
    part.partParams.fseqSmooth = true;
    part.partParams.formant = 40;
    part.partParams.mwDest = 3; // the wheel deepens the LFO's operator frequency modulation
    part.partParams.mwDepth = 50;
    part.modWheel = 0.6f;
    part.pitchBend = -0.3f;
    std::vector<float> left(static_cast<size_t>(length)), right(static_cast<size_t>(length));
    for (int k = 0; k < voices; ++k)
        part.noteOn(30 + 3 * k, 40 + 2 * k, voice, part.partParams);
    int pos = 0;
    int released = 0;
    bool restruckHeld = false, restruckReleased = false;
    while (pos < length)
    {
        const int m = std::min(block, length - pos);
        part.render(left.data() + pos, right.data() + pos, m, voice, fseq);
        pos += m;
        if (restrike && !restruckHeld && pos > length / 6)
        {
            restruckHeld = true;
            for (int k = 0; k < voices; k += 2)
                part.noteOn(30 + 3 * k, 90 - k, voice, part.partParams);
        }
        // Past the first third, release one note per block: voices end at different times.
        if (pos > length / 3 && released < voices)
            part.noteOff(30 + 3 * released++, part.partParams);
        if (restrike && !restruckReleased && pos > 2 * length / 3)
        {
            restruckReleased = true;
            part.noteOn(30, 70, voice, part.partParams);
        }
    }
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Error of `other` against `reference` in dB relative to the reference's energy.
double errorDb(const std::vector<float>& reference, const std::vector<float>& other)
{
    double energy = 0.0;
    double error = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        energy += static_cast<double>(reference[i]) * reference[i];
        const double d = static_cast<double>(other[i]) - reference[i];
        error += d * d;
    }
    if (error == 0.0)
        return -400.0;
    return 10.0 * std::log10(error / std::max(energy, 1e-30));
}

// Every algorithm, with feedback, in a few forms, rendered through the lanes and through the
// voice-by-voice loop: the lanes must give the same sound, with groups partly filled (1, 3,
// 8, 32 voices), voices ending at different times and host blocks of 16, 256 and 1024 samples;
// once as played, once with keys struck again while their voices sound.
TEST(VoiceLanes, EveryAlgorithmMatchesTheVoiceByVoiceRender)
{
    const int voiceCounts[] = {1, 3, 8, 32};
    const int blocks[] = {16, 256, 1024};
    const FormSet formSets[] = {FormSet::mixed, FormSet::twoGrain, FormSet::sines,
                                FormSet::formants};
    const Fseq sequence = movingSequence();
    int cases = 0;
    for (int algorithm = 0; algorithm < numAlgorithms; ++algorithm)
    {
        for (int f = 0; f < 2; ++f)
        {
            // Every voice count, block size and form set comes round with the algorithms.
            const int which = algorithm * 2 + f;
            const FormSet forms = formSets[which % 4];
            const int voices = voiceCounts[(which / 4) % 4];
            const int block = blocks[which % 3];
            const VoiceData voice = laneVoice(algorithm, forms, which % 5 != 0);
            const int length = voices >= 32 ? 1024 : 2048;
            // Every third case plays a sequence.
            const Fseq* seq = which % 3 == 1 ? &sequence : nullptr;
            for (bool restrike : {false, true})
            {
                const std::vector<float> reference =
                    renderPart(voice, 1, voices, block, length, seq, restrike);
                for (int lanes : laneWidths())
                {
                    const std::vector<float> lanesOut =
                        renderPart(voice, lanes, voices, block, length, seq, restrike);
                    EXPECT_LT(errorDb(reference, lanesOut), -100.0)
                        << "algorithm " << algorithm + 1 << " forms " << static_cast<int>(forms)
                        << " voices " << voices << " block " << block << " lanes " << lanes
                        << (restrike ? " keys struck again" : "");
                    ++cases;
                }
            }
        }
    }
    EXPECT_GE(cases, numAlgorithms * 4);
}

// A few of the algorithms whose feedback spans operators, at every voice count and block size.
TEST(VoiceLanes, FeedbackAcrossOperatorsAtEveryVoiceCountAndBlockSize)
{
    for (int algorithm : {0, 11, 13, 65, 87})
        for (int voices : {1, 3, 8, 32})
            for (int block : {16, 256, 1024})
            {
                const VoiceData voice = laneVoice(algorithm, FormSet::mixed, true);
                const Fseq sequence = movingSequence();
                const std::vector<float> reference =
                    renderPart(voice, 1, voices, block, 1024, &sequence);
                for (int lanes : laneWidths())
                    EXPECT_LT(errorDb(reference,
                                      renderPart(voice, lanes, voices, block, 1024, &sequence)),
                              -100.0)
                        << "algorithm " << algorithm + 1 << " voices " << voices << " block "
                        << block << " lanes " << lanes;
            }
}

// The lanes keep every voice's state as the voice-by-voice loop does: after a render, the
// operators, noise bands, filters and gains of both parts agree, so later blocks do too.
TEST(VoiceLanes, VoiceStateMatchesAfterRendering)
{
    const VoiceData voice = laneVoice(11, FormSet::mixed, true);
    for (int lanes : laneWidths())
    {
        Part a, b;
        for (Part* p : {&a, &b})
        {
            part_rig::prepareDry(*p);
            p->partParams.filter = true;
            for (int k = 0; k < 5; ++k)
                p->noteOn(40 + 5 * k, 100, voice, p->partParams);
        }
        a.setLaneWidth(1);
        b.setLaneWidth(lanes, 1);
        std::vector<float> left(300), right(300);
        a.render(left.data(), right.data(), 300, voice, nullptr);
        b.render(left.data(), right.data(), 300, voice, nullptr);
        // The lanes hold part of the voices' state from one call to the next.
        b.syncVoices();
        for (int v = 0; v < 5; ++v)
        {
            const PartVoice& x = a.voices[v];
            const PartVoice& y = b.voices[v];
            for (int j = 0; j < 16; ++j)
                EXPECT_NEAR(x.opGain[j], y.opGain[j], 1e-6f) << "voice " << v << " op " << j;
            for (int j = 0; j < 8; ++j)
            {
                EXPECT_NEAR(x.ops[j].grainClock, y.ops[j].grainClock, 1e-6f);
                EXPECT_NEAR(x.ops[j].sinePhase, y.ops[j].sinePhase, 1e-6f);
                EXPECT_EQ(x.ops[j].nextGrain, y.ops[j].nextGrain);
                EXPECT_EQ(x.nops[j].seed, y.nops[j].seed);
                EXPECT_NEAR(x.nops[j].phase, y.nops[j].phase, 1e-6f);
            }
            EXPECT_NEAR(x.filter.s1, y.filter.s1, 1e-5f);
            EXPECT_NEAR(x.filter.s4, y.filter.s4, 1e-5f);
            EXPECT_NEAR(x.feedbackHistory[0], y.feedbackHistory[0], 1e-5f);
        }
        for (int j = 0; j < 16; ++j)
            EXPECT_NEAR(a.opLevel[j], b.opLevel[j], 1e-6f);
    }
}

// The lanes keep their voices' state from one render call to the next and write it back when
// the voices' records are needed (a note, a reset, a reader). Writing it back after any block,
// or never, must give the same samples, and so must the voice-by-voice loop, through new notes
// that join the sounding voices, releases that end some, and a hard reset.
TEST(VoiceLanes, StateHeldBetweenCallsChangesNothing)
{
    const VoiceData voice = laneVoice(11, FormSet::mixed, true);
    const Fseq fseq = movingSequence();
    for (int lanes : laneWidths())
    {
        Part parts[3];
        for (Part& p : parts)
        {
            part_rig::prepareDry(p);
            p.partParams.filter = true;
            p.partParams.fseq = true;
            p.partParams.fseqSmooth = true;
            for (int k = 0; k < 9; ++k)
                p.noteOn(36 + 4 * k, 60 + 5 * k, voice, p.partParams);
        }
        parts[0].setLaneWidth(1);
        parts[1].setLaneWidth(lanes, 1);
        parts[2].setLaneWidth(lanes, 1);
        std::vector<float> out[3][2];
        std::vector<float> left(100), right(100);
        for (int block = 0; block < 120; ++block)
        {
            const int n = 17 + (block * 37) % 83; // odd lengths: steps of every size
            for (int p = 0; p < 3; ++p)
            {
                Part& part = parts[p];
                if (block == 30)
                    part.noteOn(90, 127, voice, part.partParams); // joins the sounding voices
                if (block == 50 || block == 70)
                    part.noteOff(36 + 4 * (block / 20), part.partParams);
                if (block == 100)
                    part.resetVoices();
                if (block == 101)
                    part.noteOn(50, 100, voice, part.partParams);
                part.render(left.data(), right.data(), n, voice, &fseq);
                if (p == 2)
                    part.syncVoices();
                out[p][0].insert(out[p][0].end(), left.begin(), left.begin() + n);
                out[p][1].insert(out[p][1].end(), right.begin(), right.begin() + n);
            }
        }
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < out[0][c].size(); ++i)
            {
                ASSERT_EQ(out[1][c][i], out[0][c][i]) << lanes << " lanes, sample " << i;
                ASSERT_EQ(out[2][c][i], out[0][c][i]) << lanes << " lanes, sample " << i;
            }
    }
}

} // namespace
