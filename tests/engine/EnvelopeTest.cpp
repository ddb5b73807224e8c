#include "Envelopes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qarv::zoxt;

namespace
{

// One control step of 16 samples.
float stepSeconds(double sampleRate)
{
    return static_cast<float>(16.0 / sampleRate);
}

// Seconds the envelope spends in `stage` after starting, stepped at the control rate.
template <typename Envelope>
double timeInStage(Envelope& eg, int stage, float dt, double limitSeconds = 1000.0)
{
    double t = 0.0;
    while (eg.stage != stage && t < limitSeconds)
    {
        eg.step(dt);
        t += dt;
    }
    double inside = 0.0;
    while (eg.stage == stage && inside < limitSeconds)
    {
        eg.step(dt);
        inside += dt;
    }
    return inside;
}

AmpEg ampEg(int l1, int l2, int l3, int l4, int t1, int t2, int t3, int t4, int hold = 0,
            int timeScale = 0)
{
    AmpEg eg;
    eg.level[0] = l1;
    eg.level[1] = l2;
    eg.level[2] = l3;
    eg.level[3] = l4;
    eg.time[0] = t1;
    eg.time[1] = t2;
    eg.time[2] = t3;
    eg.time[3] = t4;
    eg.hold = hold;
    eg.timeScale = timeScale;
    return eg;
}

AmpEgState startedAmpEg(const AmpEg& eg, int key = 60, int attackAdd = 0, int decayAdd = 0,
                        int releaseAdd = 0)
{
    AmpEgState state;
    setupAmpEg(state, eg, key, attackAdd, decayAdd, releaseAdd);
    state.start(false);
    return state;
}

} // namespace

TEST(AmpEnvelope, FallingSegmentTimesInMillisecondsAtAnySampleRate)
{
    // A full 96 dB fall (0 dB to level 0) lasts one segment duration of the time setting;
    // the durations are on a fixed 48 kHz time base, so 96 kHz gives the same times.
    const struct
    {
        int time;
        double ms;
    } cases[] = {{0, 6.0952}, {20, 56.889}, {50, 1560.381}, {70, 14563.556}};
    for (double rate : {48000.0, 96000.0})
        for (const auto& c : cases)
        {
            AmpEgState eg = startedAmpEg(ampEg(99, 0, 0, 0, 0, c.time, 0, 0));
            const float dt = stepSeconds(rate);
            const double ms = timeInStage(eg, AmpEgState::decay1, dt) * 1000.0;
            EXPECT_NEAR(ms, c.ms, dt * 1000.0 + c.ms * 1e-4) << "time " << c.time << " at " << rate;
        }
}

TEST(AmpEnvelope, RisingSegmentsApproachExponentially)
{
    // From silence the rise starts at -53.2 dB and aims 3.8 dB above its 0 dB target with a
    // time constant of 1/16 segment: ln(57 / 3.8) / 16 of the duration, 264.1 ms at time 50.
    for (double rate : {48000.0, 96000.0})
    {
        AmpEgState eg = startedAmpEg(ampEg(99, 99, 99, 0, 50, 0, 0, 0));
        const float dt = stepSeconds(rate);
        double t = 0.0;
        float levelAtTau = 0.0f;
        while (eg.stage == AmpEgState::attack)
        {
            eg.step(dt);
            t += dt;
            if (std::fabs(t - 1.560381 / 16.0) < dt * 0.5)
                levelAtTau = eg.level;
        }
        EXPECT_NEAR(t * 1000.0, 264.10, dt * 1000.0 + 0.3) << rate;
        // After one time constant 1 - 1/e of the 57 dB distance is covered.
        EXPECT_NEAR(levelAtTau, -53.2f + 57.0f * (1.0f - std::exp(-1.0f)), 0.4f) << rate;
    }
}

TEST(AmpEnvelope, AttackBelowTheCurrentLevelFallsLinearly)
{
    AmpEgState eg = startedAmpEg(ampEg(50, 50, 50, 99, 20, 0, 0, 0));
    EXPECT_EQ(eg.level, 0.0f); // starts at L4 = 0 dB
    const float dt = stepSeconds(48000.0);
    // L1 = 50 is -36.75 dB: 36.75 of 96 dB at 56.889 ms per 96 dB.
    const double ms = timeInStage(eg, AmpEgState::attack, dt) * 1000.0;
    EXPECT_NEAR(ms, 56.889 * 36.75 / 96.0, dt * 1000.0);
}

TEST(AmpEnvelope, ReleaseEndsOnlyAtSilence)
{
    const float dt = stepSeconds(48000.0);
    {
        // Level 0 release: idle once it falls through -95 dB, 95/96 of the segment.
        AmpEgState eg = startedAmpEg(ampEg(99, 99, 99, 0, 0, 0, 0, 20));
        for (int i = 0; i < 100; ++i)
            eg.step(dt);
        ASSERT_EQ(eg.stage, AmpEgState::sustain);
        eg.releaseKey();
        double t = 0.0;
        while (eg.stage == AmpEgState::release)
        {
            eg.step(dt);
            t += dt;
        }
        EXPECT_EQ(eg.stage, AmpEgState::idle);
        EXPECT_EQ(eg.level, -96.0f);
        EXPECT_EQ(eg.step(dt), -96.0f);
        EXPECT_NEAR(t * 1000.0, 56.889 * 95.0 / 96.0, dt * 1000.0);
    }
    {
        // Level 50 release (-36.75 dB) holds there for ever.
        AmpEgState eg = startedAmpEg(ampEg(99, 99, 99, 50, 0, 0, 0, 20));
        for (int i = 0; i < 100; ++i)
            eg.step(dt);
        eg.releaseKey();
        for (int i = 0; i < 30000; ++i)
            eg.step(dt);
        EXPECT_EQ(eg.stage, AmpEgState::release);
        EXPECT_EQ(eg.level, -36.75f);
    }
}

TEST(AmpEnvelope, HoldKeepsTheStartLevel)
{
    const struct
    {
        int hold;
        double ms;
    } cases[] = {{0, 0.0}, {1, 3.5238}, {30, 23.333}, {99, 43692.67}};
    for (double rate : {48000.0, 96000.0})
        for (const auto& c : cases)
        {
            AmpEgState eg = startedAmpEg(ampEg(99, 99, 99, 20, 0, 0, 0, 0, c.hold));
            EXPECT_EQ(eg.stage, c.hold > 0 ? AmpEgState::hold : AmpEgState::attack);
            const float start = eg.level;
            const float dt = stepSeconds(rate);
            double t = 0.0;
            while (eg.stage == AmpEgState::hold)
            {
                EXPECT_EQ(eg.step(dt), start);
                t += dt;
            }
            // The single-precision countdown drifts a little over very long holds.
            EXPECT_NEAR(t * 1000.0, c.ms, dt * 1000.0 + c.ms * 1e-3) << "hold " << c.hold;
        }
}

TEST(AmpEnvelope, KeyScalingAndPartOffsetsChangeTheRates)
{
    // Decay time 50 is rate 31 (1.560 s); key 107 with scaling 7 adds 11 rates, key 3 takes
    // 11 away; a part decay offset of +20 lengthens it to time 70.
    const struct
    {
        int key, timeScale, decayAdd;
        double seconds;
    } cases[] = {{60, 7, 0, 1.560381}, {107, 7, 0, 0.227556}, {3, 7, 0, 10.922667},
                 {107, 0, 0, 1.560381}, {60, 0, 20, 14.563556}, {60, 0, -50, 0.0060952}};
    const float dt = stepSeconds(48000.0);
    for (const auto& c : cases)
    {
        AmpEgState eg =
            startedAmpEg(ampEg(99, 0, 0, 0, 0, 50, 0, 0, 0, c.timeScale), c.key, 0, c.decayAdd);
        EXPECT_NEAR(timeInStage(eg, AmpEgState::decay1, dt), c.seconds, dt + c.seconds * 1e-4)
            << "key " << c.key << " scale " << c.timeScale << " offset " << c.decayAdd;
    }
}

TEST(AmpEnvelope, NoteStartsFromTheCurrentLevelButLegatoKeepsIt)
{
    const AmpEg eg = ampEg(99, 99, 99, 40, 30, 30, 30, 30, 10);
    AmpEgState state;
    setupAmpEg(state, eg, 60, 0, 0, 0);

    // From idle: up to L4 (level 40 is -44.25 dB), then hold.
    state.start(false);
    EXPECT_EQ(state.level, -44.25f);
    EXPECT_EQ(state.stage, AmpEgState::hold);

    // A voice stolen while loud continues from its level.
    state.level = -6.0f;
    state.stage = AmpEgState::decay1;
    state.start(false);
    EXPECT_EQ(state.level, -6.0f);

    // Legato below L4 keeps the level too (no jump), but hold and attack restart.
    state.level = -70.0f;
    state.stage = AmpEgState::sustain;
    state.start(true);
    EXPECT_EQ(state.level, -70.0f);
    EXPECT_EQ(state.stage, AmpEgState::hold);
    EXPECT_EQ(state.holdLeft, state.holdTime);

    // Legato onto a released envelope lifts it to L4 like a fresh note.
    state.level = -70.0f;
    state.stage = AmpEgState::release;
    state.start(true);
    EXPECT_EQ(state.level, -44.25f);
}

TEST(FrequencyEnvelope, SweepsToTheAttackValueAndBack)
{
    // Attack value 50 (24 semitones) at 24 semitones per segment: 1.560 s up, 1.560 s back.
    const int32_t feg[4] = {0, 50, 50, 50};
    for (double rate : {48000.0, 96000.0})
    {
        FreqEgState eg;
        eg.start(feg);
        EXPECT_EQ(eg.stage, FreqEgState::attack);
        const float dt = stepSeconds(rate);
        EXPECT_NEAR(timeInStage(eg, FreqEgState::attack, dt), 1.560381, 2 * dt);
        EXPECT_NEAR(timeInStage(eg, FreqEgState::decay, dt), 1.560381, 2 * dt);
        EXPECT_EQ(eg.value, 0.0f);
        EXPECT_EQ(eg.stage, FreqEgState::idle);
    }
    // From a negative initial value -25 (-12 semitones) to +12, then back to 0.
    const int32_t swing[4] = {-25, 25, 20, 0};
    FreqEgState eg;
    eg.start(swing);
    EXPECT_EQ(eg.value, -12.0f);
    const float dt = stepSeconds(48000.0);
    EXPECT_NEAR(timeInStage(eg, FreqEgState::attack, dt), 0.056889, 2 * dt);
    const int32_t flat[4] = {0, 0, 20, 20};
    eg.start(flat);
    EXPECT_EQ(eg.stage, FreqEgState::idle);
}

TEST(PitchEnvelope, LevelsInSemitonesAndFortyEightSemitonesPerSegment)
{
    VoiceData voice;
    voice.pegRange = 0; // 8 octaves: 50 steps are 48 semitones
    voice.pegLevel[0] = 0;
    voice.pegLevel[1] = 50;
    voice.pegLevel[2] = -25;
    voice.pegLevel[3] = 0;
    voice.pegLevel[4] = 10;
    voice.pegTime[0] = 50;
    voice.pegTime[1] = 50;
    voice.pegTime[2] = 20;
    voice.pegTime[3] = 20;
    PitchEgState eg;
    startPitchEg(eg, voice, PartParams(), 1.0f);
    EXPECT_EQ(eg.level[1], 48.0f);
    EXPECT_EQ(eg.level[2], -24.0f);
    const float dt = stepSeconds(48000.0);
    EXPECT_NEAR(timeInStage(eg, PitchEgState::segment1, dt), 1.560381, dt);
    // 72 semitones down at 48 per 1.560 s.
    EXPECT_NEAR(timeInStage(eg, PitchEgState::segment2, dt), 1.560381 * 1.5, dt);
    for (int i = 0; i < 3000; ++i)
        eg.step(dt);
    EXPECT_EQ(eg.stage, PitchEgState::segment3);
    EXPECT_EQ(eg.value, 0.0f);
    eg.releaseKey();
    EXPECT_NEAR(timeInStage(eg, PitchEgState::release, dt), 0.056889 * 9.6 / 48.0, dt);
    EXPECT_FLOAT_EQ(eg.value, 9.6f);

    // The one-octave range scales the levels; soft notes shrink them with velocity sensitivity.
    voice.pegRange = 1;
    voice.pegVel = 7;
    startPitchEg(eg, voice, PartParams(), 0.5f);
    EXPECT_NEAR(eg.level[1], 12.0f * 0.5f, 1e-4f);
    EXPECT_NEAR(eg.rate[0], 48.0f / 1.560381f, 1e-3f); // rates do not follow the range

    // Part offsets: +64 initial level is +50 steps, the attack offset lengthens segment 1.
    PartParams params;
    params.pegInit = 64;
    params.pegAttack = 127;
    voice.pegVel = 0;
    startPitchEg(eg, voice, params, 1.0f);
    EXPECT_EQ(eg.value, 12.0f);
    EXPECT_EQ(eg.level[0], 12.0f);
    EXPECT_NEAR(eg.rate[0], 48.0f / 349.525333f, 1e-6f); // time 99
}

TEST(FilterEnvelope, LevelUnitsAndTimes)
{
    VoiceData voice;
    voice.fegLevel[0] = 50;
    voice.fegLevel[1] = -50;
    voice.fegLevel[2] = 25;
    voice.fegLevel[3] = 0;
    voice.fegTime[0] = 50;
    voice.fegTime[1] = 20;
    voice.fegTime[2] = 20;
    voice.fegTime[3] = 20;
    FilterEgState eg;
    startFilterEg(eg, voice, 60, 1.0f, 0);
    EXPECT_EQ(eg.value, 0.0f);
    const float dt = stepSeconds(48000.0);
    // 100 level units per segment duration: 0 to 50 is half of 1.560 s.
    EXPECT_NEAR(timeInStage(eg, FilterEgState::segment1, dt), 1.560381 * 0.5, dt);
    EXPECT_NEAR(timeInStage(eg, FilterEgState::segment2, dt), 0.056889, dt);
    for (int i = 0; i < 1000; ++i)
        eg.step(dt);
    EXPECT_EQ(eg.value, 25.0f);
    EXPECT_EQ(eg.stage, FilterEgState::segment3);
    eg.releaseKey();
    EXPECT_NEAR(timeInStage(eg, FilterEgState::release, dt), 0.056889 * 0.25, dt);
    EXPECT_EQ(eg.value, 0.0f);

    // A positive part attack offset shortens the attack (time 50 - 20 = 30); so does a hard
    // note with attack velocity sensitivity.
    startFilterEg(eg, voice, 60, 0.5f, 20);
    FilterEgState reference;
    voice.fegTime[0] = 30;
    startFilterEg(reference, voice, 60, 0.5f, 0);
    EXPECT_EQ(eg.rate[0], reference.rate[0]);
    voice.fegTime[0] = 50;
    voice.fegAttackVel = 7;
    startFilterEg(eg, voice, 60, 1.0f, 0); // 50 - round(7 * 14 * 0.5) = 1
    voice.fegAttackVel = 0;
    voice.fegTime[0] = 1;
    startFilterEg(reference, voice, 60, 1.0f, 0);
    EXPECT_EQ(eg.rate[0], reference.rate[0]);
}
