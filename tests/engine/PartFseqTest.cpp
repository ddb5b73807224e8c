#include "FseqPlayhead.h"
#include "PartRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace qarv::zoxt;
using part_rig::prepareDry;
using part_rig::renderVoices;

namespace
{

Fseq sequenceOf(int frames, float pitch = 220.0f)
{
    Fseq fseq;
    fseq.frames.resize(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
    {
        FseqFrame& f = fseq.frames[static_cast<size_t>(i)];
        f.pitch = pitch;
        for (int k = 0; k < 8; ++k)
        {
            f.voicedFreq[k] = 500.0f + 100.0f * k + static_cast<float>(i);
            f.unvoicedFreq[k] = 3000.0f;
            f.voicedLevel[k] = 127;
            f.unvoicedLevel[k] = 0;
        }
    }
    return fseq;
}

FseqPlayhead runningHead()
{
    FseqPlayhead ph;
    ph.running = true;
    ph.keyHeld = true;
    return ph;
}

// 126 frames a second at speed 1, advanced in control steps of 16 samples.
TEST(FseqPlayhead, PositionAfterOneSecond)
{
    const Fseq fseq = sequenceOf(512);
    for (float speed : {0.5f, 1.0f, 2.0f})
    {
        FseqPlayhead ph = runningHead();
        const float dt = 16.0f / 48000.0f;
        for (int i = 0; i < 3000; ++i)
            ph.advance(fseq, 0, 0, false, dt, speed);
        EXPECT_NEAR(ph.position, 126.0f * speed, 0.01f * speed) << "speed " << speed;
        EXPECT_TRUE(ph.running);
    }
}

// Round loop 10..20 runs back and forth, a period of 20 frames; after the key is released it
// plays forward to the last frame and stops there.
TEST(FseqPlayhead, RoundLoopAndRelease)
{
    const Fseq fseq = sequenceOf(40);
    FseqPlayhead ph = runningHead();
    const float dt = 1.0f / 126.0f / 4.0f; // a quarter frame per step
    float lowest = 100.0f, highest = -1.0f;
    int turns = 0;
    int lastDirection = ph.direction;
    for (int i = 0; i < 4 * 100; ++i) // 100 frames of travel
    {
        ph.advance(fseq, 10, 20, true, dt, 1.0f);
        if (i > 4 * 12)
        {
            lowest = std::min(lowest, ph.position);
            highest = std::max(highest, ph.position);
        }
        if (ph.direction != lastDirection)
            ++turns;
        lastDirection = ph.direction;
    }
    EXPECT_NEAR(lowest, 10.0f, 1e-4f);
    EXPECT_NEAR(highest, 20.0f, 1e-4f);
    // 10 frames to reach the end, then a turn every 10 frames.
    EXPECT_EQ(turns, 9);

    ph.keyHeld = false;
    for (int i = 0; i < 4 * 60; ++i)
        ph.advance(fseq, 10, 20, true, dt, 1.0f);
    EXPECT_EQ(ph.direction, 1);
    EXPECT_FLOAT_EQ(ph.position, 39.0f);
    EXPECT_FALSE(ph.running);
}

TEST(FseqPlayhead, OneWayLoopWrapsAndDegenerateLoopsPlayOnce)
{
    const Fseq fseq = sequenceOf(40);
    FseqPlayhead ph = runningHead();
    const float dt = 0.5f / 126.0f;
    for (int i = 0; i < 2 * 30; ++i) // 30 frames: 0 to 20, wrap to 5, on to 15
    {
        ph.advance(fseq, 5, 20, false, dt, 1.0f);
        EXPECT_LT(ph.position, 20.0f);
    }
    EXPECT_NEAR(ph.position, 15.0f, 1e-3f);

    FseqPlayhead once = runningHead();
    for (int i = 0; i < 2 * 60; ++i)
        once.advance(fseq, 12, 12, false, dt, 1.0f);
    EXPECT_FLOAT_EQ(once.position, 39.0f);
    EXPECT_FALSE(once.running);

    const Fseq single = sequenceOf(1);
    FseqPlayhead one = runningHead();
    one.advance(single, 0, 0, false, dt, 1.0f);
    EXPECT_FLOAT_EQ(one.position, 0.0f);
    EXPECT_FALSE(one.running);
}

TEST(FseqPlayhead, SteppedAndInterpolatedFrames)
{
    Fseq fseq = sequenceOf(8);
    fseq.frames[4].voicedLevel[2] = 10;
    fseq.frames[5].voicedLevel[2] = 15;
    fseq.frames[4].pitch = 100.0f;
    fseq.frames[5].pitch = 200.0f;
    FseqPlayhead ph;
    ph.position = 4.5f;
    const FseqFrame smooth = ph.frame(fseq, true);
    EXPECT_EQ(smooth.voicedLevel[2], 13); // 12.5 rounds away from zero
    EXPECT_FLOAT_EQ(smooth.pitch, 150.0f);
    EXPECT_FLOAT_EQ(smooth.voicedFreq[0], 504.5f);
    const FseqFrame stepped = ph.frame(fseq, false);
    EXPECT_EQ(stepped.voicedLevel[2], 10);
    EXPECT_FLOAT_EQ(stepped.pitch, 100.0f);

    ph.position = 7.0f; // the last frame is never blended with anything
    EXPECT_FLOAT_EQ(ph.frame(fseq, true).voicedFreq[0], 507.0f);
    // Out-of-range and empty reads stay safe.
    ph.position = 1e30f;
    EXPECT_FLOAT_EQ(ph.frame(fseq, true).voicedFreq[0], 507.0f);
    EXPECT_FLOAT_EQ(ph.frame(Fseq{}, true).pitch, 110.0f);
}

// With "Fseq pitch" the note follows the frames' pitch against the sequence's reference note:
// a 220 Hz sequence with reference 60 played at key 60 sounds at 220 Hz, and an octave higher
// at key 72; "Key pitch" plays the key.
TEST(PartFseq, SequencePitchAgainstReferenceNote)
{
    struct Case
    {
        int key;
        int pitchMode;
        double expectedHz;
    };
    const Case cases[] = {{60, 0, 220.0},
                          {72, 0, 440.0},
                          {60, 1, 261.6256},
                          {67, 0, 220.0 * std::pow(2.0, 7 / 12.0)}};
    Fseq fseq = sequenceOf(200, 220.0f);
    fseq.note = 60;
    for (const Case& c : cases)
    {
        Part part;
        prepareDry(part);
        part.partParams.fseq = true;
        part.partParams.fseqPitchMode = c.pitchMode;
        VoiceData voice;
        voice.ops[0].level = 80;
        part.noteOn(c.key, 127, voice, part.partParams);
        const std::vector<float> out = renderVoices(part, voice, 24000, &fseq);
        const double f = part_rig::zeroCrossingFrequency(out, 2400);
        EXPECT_NEAR(part_rig::semitonesBetween(f, c.expectedHz), 0.0, 0.01)
            << "key " << c.key << " mode " << c.pitchMode;
    }
}

// An operator on the sequence takes its frequency and level from the frames: here operator 1
// in ratio mode would play the key, but on the sequence it plays the frame's formant.
TEST(PartFseq, OperatorFollowsTheFrames)
{
    Fseq fseq = sequenceOf(300);
    for (auto& f : fseq.frames)
        f.voicedFreq[3] = 1000.0f;
    Part part;
    prepareDry(part);
    part.partParams.fseq = true;
    VoiceData voice;
    voice.ops[0].level = 0; // the level parameter does not apply on the sequence
    voice.ops[0].fseq = true;
    voice.ops[0].fseqTrack = 3;
    part.noteOn(60, 127, voice, part.partParams);
    const std::vector<float> out = renderVoices(part, voice, 24000, &fseq);
    EXPECT_NEAR(part_rig::zeroCrossingFrequency(out, 4800), 1000.0, 0.5);

    // A frame level of 0 silences it.
    for (auto& f : fseq.frames)
        f.voicedLevel[3] = 0;
    const std::vector<float> quiet = renderVoices(part, voice, 4800, &fseq);
    float peak = 0.0f;
    for (size_t i = 2400; i < quiet.size(); ++i)
        peak = std::max(peak, std::fabs(quiet[i]));
    EXPECT_LT(peak, 1e-4f);
}

// The playhead starts only after the delay, runs at the speed setting, and the Formant Scratch
// controller places it directly.
TEST(PartFseq, DelaySpeedAndScratch)
{
    const Fseq fseq = sequenceOf(512);
    Part part;
    prepareDry(part);
    part.partParams.fseq = true;
    part.partParams.fseqDelay = 25; // half a second
    part.partParams.fseqSpeed = 2.0f;
    VoiceData voice;
    part.noteOn(60, 127, voice, part.partParams);
    renderVoices(part, voice, 24000 - 16, &fseq);
    EXPECT_FLOAT_EQ(part.voices[0].playhead.position, 0.0f);
    renderVoices(part, voice, 48000 + 16, &fseq);
    EXPECT_NEAR(part.voices[0].playhead.position, 252.0f, 1.0f);

    Part scratch;
    prepareDry(scratch);
    scratch.partParams.fseq = true;
    scratch.partParams.mwDest = 10;
    scratch.partParams.mwDepth = 63;
    scratch.modWheel = 0.5f;
    scratch.noteOn(60, 127, voice, scratch.partParams);
    renderVoices(scratch, voice, 4800, &fseq);
    EXPECT_FLOAT_EQ(scratch.voices[0].playhead.position, 511.0f * 0.5f);
}

// The loop comes from the sequence itself while the part's loop end is 0 ("From Fseq"), else
// from the part: its end limited to the last frame, its start clamped into the sequence.
TEST(PartFseq, LoopFromTheSequenceOrFromThePart)
{
    struct Case
    {
        const char* name;
        int partStart, partEnd, partRound;
        float low, high; // the range the position sweeps once looping
        bool backAndForth;
    };
    const Case cases[] = {
        {"sequence loop, one-way", 0, 0, 1, 5.0f, 10.0f, false},
        {"part loop, end past the last frame, one-way", 20, 100, 0, 20.0f, 39.0f, false},
        {"part loop, start below 0, round", -5, 30, 1, 0.0f, 30.0f, true},
    };
    Fseq fseq = sequenceOf(40);
    fseq.loopStart = 5;
    fseq.loopEnd = 10;
    fseq.loopMode = 0;
    for (const Case& c : cases)
    {
        Part part;
        prepareDry(part);
        part.partParams.fseq = true;
        part.partParams.fseqLoopStart = c.partStart;
        part.partParams.fseqLoopEnd = c.partEnd;
        part.partParams.fseqRound = c.partRound;
        VoiceData voice;
        voice.ops[0].eg.level[3] = 50; // keeps sounding, so the playhead keeps being driven
        part.noteOn(60, 127, voice, part.partParams);
        renderVoices(part, voice, 24000, &fseq); // half a second: well inside the loop
        float lowest = 1000.0f, highest = -1.0f;
        bool backward = false;
        for (int i = 0; i < 3000; ++i)
        {
            renderVoices(part, voice, 16, &fseq);
            backward = backward || part.voices[0].playhead.direction < 0;
            lowest = std::min(lowest, part.voices[0].playhead.position);
            highest = std::max(highest, part.voices[0].playhead.position);
        }
        EXPECT_GE(lowest, c.low - 1e-3f) << c.name;
        EXPECT_LE(lowest, c.low + 0.5f) << c.name;
        EXPECT_LE(highest, c.high + 1e-3f) << c.name;
        EXPECT_GE(highest, c.high - 0.5f) << c.name;
        EXPECT_EQ(backward, c.backAndForth) << c.name;
        EXPECT_TRUE(part.voices[0].playhead.running) << c.name;
    }
}

// On the sequence an operator's level follows the frame levels (0.75 dB a step) and the
// sequence's velocity sensitivity; its own level, velocity sensitivity and level scaling do
// not apply.
TEST(PartFseq, SequenceLevelsAndVelocity)
{
    struct Case
    {
        const char* name;
        int velocity;
        int frameLevel;
        int velLevel;
        double expectedDb; // against frame level 127 at full velocity
    };
    const double vel64 = 64.0 / 127.0 - 1.0;
    const Case cases[] = {
        {"frame level 127", 127, 127, 0, 0.0},
        {"frame level 87", 127, 87, 0, -30.0},
        {"velocity without sensitivity", 64, 127, 0, 0.0},
        {"velocity at sensitivity 7", 64, 127, 7, 7 * 0.375 * vel64},
    };
    const auto targetDb = [](int velocity, int frameLevel, int velLevel)
    {
        Fseq fseq = sequenceOf(400);
        for (auto& f : fseq.frames)
            f.voicedLevel[0] = f.unvoicedLevel[0] = static_cast<uint8_t>(frameLevel);
        Part part;
        prepareDry(part);
        part.partParams.fseq = true;
        part.partParams.fseqVelLevel = velLevel;
        VoiceData voice;
        for (int i = 0; i < 8; ++i)
            voice.ops[i].level = voice.nops[i].level = 0;
        voice.ops[0].fseq = true;
        voice.ops[0].ampVel = 7;     // not on the sequence
        voice.ops[0].rightDepth = 99; // nor this
        voice.nops[0].fseq = true;
        voice.nops[0].ampVel = 7;
        voice.nops[0].levelKeyScale = 8;
        part.noteOn(72, velocity, voice, part.partParams);
        renderVoices(part, voice, 24000, &fseq);
        PartVoice& v = part.voices[0];
        part.updateVoiceControl(v, voice, &fseq, part.partParams, 16.0f / 48000.0f);
        const auto db = [&v](int i)
        { return 20.0 * std::log10(static_cast<double>(v.opGain[i] + 16.0f * v.opGainStep[i])); };
        return std::pair<double, double>{db(0), db(8)};
    };
    const auto reference = targetDb(127, 127, 0);
    for (const Case& c : cases)
    {
        const auto got = targetDb(c.velocity, c.frameLevel, c.velLevel);
        EXPECT_NEAR(got.first - reference.first, c.expectedDb, 0.02) << c.name;
        EXPECT_NEAR(got.second - reference.second, c.expectedDb, 0.02) << c.name;
    }
}

} // namespace
