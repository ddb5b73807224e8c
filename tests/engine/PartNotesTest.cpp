#include "PartRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace qarv::zoxt;
using part_rig::prepareDry;
using part_rig::renderVoices;

namespace
{

// One step of a note script: 'n' note on (velocity 100), 'f' note off, 'p' pedal down,
// 'u' pedal up, 'r' render 10 ms, 'a' all notes off, 'c' controller 121, 'm' mono on,
// 'l' voice limit := key.
struct Step
{
    char what;
    int key = 0;
};

struct VoiceExpect
{
    int key;
    bool gate;
    bool sustained;
};

struct ScriptCase
{
    std::string name;
    int voiceLimit;
    std::vector<Step> steps;
    // The active voices' (key, gate, sustained) in voice order.
    std::vector<VoiceExpect> expected;
};

void runScript(Part& part, const VoiceData& voice, const std::vector<Step>& steps)
{
    for (const Step& s : steps)
    {
        switch (s.what)
        {
        case 'n': part.noteOn(s.key, 100, voice, part.partParams); break;
        case 'f': part.noteOff(s.key, part.partParams); break;
        case 'p': part.setSustain(true); break;
        case 'u': part.setSustain(false); break;
        case 'r': renderVoices(part, voice, 480); break;
        case 'a': part.allNotesOff(); break;
        case 'c':
        {
            const uint8_t msg[3] = {0xb3, 121, 0};
            part.handleMidiMessage(msg, 3, voice);
            break;
        }
        case 'm': part.partParams.mono = true; break;
        case 'l': part.partParams.voices = s.key; break;
        default: break;
        }
    }
}

// A voice whose release never ends, so that released voices stay visible to the checks.
VoiceData holdingVoice()
{
    VoiceData voice;
    voice.ops[0].eg.level[3] = 50;
    return voice;
}

TEST(PartVoices, AllocationStealingSustainAndMono)
{
    const std::vector<ScriptCase> cases = {
        {"four notes in four voices",
         4,
         {{'n', 60}, {'n', 62}, {'n', 64}, {'n', 65}},
         {{60, true, false}, {62, true, false}, {64, true, false}, {65, true, false}}},
        {"fifth note steals the oldest",
         4,
         {{'n', 60}, {'n', 62}, {'n', 64}, {'n', 65}, {'n', 67}},
         {{67, true, false}, {62, true, false}, {64, true, false}, {65, true, false}}},
        {"released voices are stolen before held ones",
         4,
         {{'n', 60}, {'n', 62}, {'n', 64}, {'n', 65}, {'f', 64}, {'n', 67}},
         {{60, true, false}, {62, true, false}, {67, true, false}, {65, true, false}}},
        {"same key restarts its own voice",
         4,
         {{'n', 60}, {'n', 62}, {'f', 60}, {'n', 60}},
         {{60, true, false}, {62, true, false}}},
        {"lowered limit cuts voices above it when stealing",
         4,
         {{'n', 60}, {'n', 62}, {'n', 64}, {'n', 65}, {'l', 2}, {'n', 67}},
         {{67, true, false}, {62, true, false}}},
        {"pedal keeps released keys sustained",
         8,
         {{'p'}, {'n', 60}, {'n', 62}, {'f', 60}},
         {{60, true, true}, {62, true, false}}},
        {"pedal up releases sustained keys",
         8,
         {{'p'}, {'n', 60}, {'n', 62}, {'f', 60}, {'u'}},
         {{60, false, false}, {62, true, false}}},
        {"controller 121 releases sustained, not held",
         8,
         {{'p'}, {'n', 60}, {'n', 62}, {'f', 60}, {'c'}},
         {{60, false, false}, {62, true, false}}},
        {"all notes off releases everything",
         8,
         {{'n', 60}, {'n', 62}, {'a'}},
         {{60, false, false}, {62, false, false}}},
        {"mono: one voice follows the last key",
         8,
         {{'m'}, {'n', 60}, {'n', 64}},
         {{64, true, false}}},
        {"mono: releasing the last key returns to the held one",
         8,
         {{'m'}, {'n', 60}, {'n', 64}, {'f', 64}},
         {{60, true, false}}},
        {"mono: switching mode releases the gated voices",
         8,
         {{'n', 60}, {'n', 62}, {'m'}, {'n', 64}},
         {{64, true, false}}},
        {"mono: releasing a key not sounding changes nothing",
         8,
         {{'m'}, {'n', 60}, {'n', 64}, {'f', 60}},
         {{64, true, false}}},
    };

    const VoiceData voice = holdingVoice();
    for (const ScriptCase& c : cases)
    {
        Part part;
        prepareDry(part);
        part.partParams.voices = c.voiceLimit;
        runScript(part, voice, c.steps);

        std::vector<VoiceExpect> got;
        for (const PartVoice& v : part.voices)
            if (v.active)
                got.push_back({v.key, v.gate, v.sustained});
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(got[i].key, c.expected[i].key) << c.name << " voice " << i;
            EXPECT_EQ(got[i].gate, c.expected[i].gate) << c.name << " voice " << i;
            EXPECT_EQ(got[i].sustained, c.expected[i].sustained) << c.name << " voice " << i;
        }
    }
}

// The voice limit: the part's setting, at most 16 with the filter in authentic mode, and
// never below 1 or above 32.
TEST(PartVoices, VoiceLimit)
{
    struct Case
    {
        int voices;
        bool filter;
        bool authentic;
        int notes;
        int expectedActive;
    };
    const Case cases[] = {
        {32, true, true, 20, 16},  {32, false, true, 20, 20}, {32, true, false, 20, 20},
        {8, true, true, 20, 8},    {0, false, false, 3, 1},   {-4, false, false, 3, 1},
        {40, false, false, 34, 32},
    };
    const VoiceData voice = holdingVoice();
    for (const Case& c : cases)
    {
        Part part;
        prepareDry(part);
        part.partParams.voices = c.voices;
        part.partParams.filter = c.filter;
        part.partParams.authentic = c.authentic;
        for (int n = 0; n < c.notes; ++n)
            part.noteOn(40 + n, 100, voice, part.partParams);
        EXPECT_EQ(part.activeVoiceCount(), c.expectedActive)
            << "voices " << c.voices << " filter " << c.filter << " authentic " << c.authentic;
        // The newest note always sounds.
        bool newest = false;
        for (const PartVoice& v : part.voices)
            newest = newest || (v.active && v.key == 40 + c.notes - 1);
        EXPECT_TRUE(newest);
    }
}

TEST(PartVoices, HeldKeyStackKeepsSixteenKeys)
{
    Part part;
    prepareDry(part);
    const VoiceData voice;
    for (int k = 0; k < 17; ++k)
        part.noteOn(40 + k, 100, voice, part.partParams);
    EXPECT_EQ(part.heldCount, 16);
    EXPECT_EQ(part.heldKeys[15], 55);
    part.noteOff(56, part.partParams); // the 17th was never recorded
    EXPECT_EQ(part.heldCount, 16);
    part.noteOff(45, part.partParams);
    EXPECT_EQ(part.heldCount, 15);
    EXPECT_EQ(part.heldKeys[5], 46);
}

// Legato in mono: the second key keeps the first key's velocity and glides (fingered
// portamento) without restarting the pitch, filter and frequency envelopes.
TEST(PartVoices, MonoLegatoGlidesWithFirstVelocity)
{
    Part part;
    prepareDry(part);
    part.partParams.mono = true;
    part.partParams.porta = true;
    part.partParams.portaFulltime = false;
    part.partParams.portaTime = 60;
    VoiceData voice;
    voice.pegLevel[0] = 50;
    voice.pegLevel[1] = 0;
    voice.pegTime[0] = 60;

    part.noteOn(60, 127, voice, part.partParams);
    renderVoices(part, voice, 4800);
    const float pegBefore = part.voices[0].pitchEg.value;
    const int pegStage = part.voices[0].pitchEg.stage;
    part.noteOn(72, 20, voice, part.partParams);

    const PartVoice& v = part.voices[0];
    EXPECT_FLOAT_EQ(v.velocity, 1.0f);
    EXPECT_EQ(v.targetNote, 72);
    EXPECT_FLOAT_EQ(v.currentNote, 60.0f);
    EXPECT_GT(v.glideRate, 0.0f);
    EXPECT_FLOAT_EQ(v.pitchEg.value, pegBefore);
    EXPECT_EQ(v.pitchEg.stage, pegStage);

    // Without legato (a fresh note in fingered mode) there is no glide.
    part.allNotesOff();
    renderVoices(part, voice, 48000);
    part.noteOn(50, 127, voice, part.partParams);
    EXPECT_FLOAT_EQ(part.voices[0].currentNote, 50.0f);
    EXPECT_EQ(part.voices[0].glideRate, 0.0f);
}

// Portamento time: the glide covers glideRate semitones per second, 8000 / e^(0.058 t).
TEST(PartVoices, PortamentoTime)
{
    for (int portaTime : {40, 80, 110})
    {
        Part part;
        prepareDry(part);
        part.partParams.porta = true;
        part.partParams.portaFulltime = true;
        part.partParams.portaTime = portaTime;
        const VoiceData voice;
        part.noteOn(48, 100, voice, part.partParams);
        part.noteOff(48, part.partParams);
        part.noteOn(60, 100, voice, part.partParams);
        const PartVoice* v = nullptr;
        for (const PartVoice& pv : part.voices)
            if (pv.active && pv.key == 60)
                v = &pv;
        ASSERT_NE(v, nullptr);
        EXPECT_FLOAT_EQ(v->currentNote, 48.0f);

        const double rate = 8000.0 / std::exp(portaTime * 0.058);
        const double glideSeconds = 12.0 / rate;
        // Half-way through the glide, then past its end.
        const int half = static_cast<int>(glideSeconds * 0.5 * part_rig::sampleRate) / 16 * 16;
        renderVoices(part, voice, std::max(half, 16));
        const double expected = 48.0 + rate * std::max(half, 16) / part_rig::sampleRate;
        EXPECT_NEAR(v->currentNote, std::min(expected, 60.0), 0.05) << "time " << portaTime;
        renderVoices(part, voice, static_cast<int>(glideSeconds * part_rig::sampleRate) + 64);
        EXPECT_FLOAT_EQ(v->currentNote, 60.0f);
        EXPECT_EQ(v->glideRate, 0.0f);
    }
}

// Where a note's pitch starts and whether it glides, for the portamento modes: key 48 is
// played first (held on or released), then key 60. Every case ends on key 60, also a fresh
// voice in Fulltime mode with a portamento time of 0, which has nothing to glide with.
TEST(PartVoices, PortamentoStartAndEnd)
{
    struct Case
    {
        const char* name;
        bool mono, porta, fulltime;
        int time;
        bool firstHeld;
        float startNote;
        bool glides;
    };
    const Case cases[] = {
        {"poly fulltime", false, true, true, 60, false, 48.0f, true},
        {"poly fulltime, time 0", false, true, true, 0, false, 60.0f, false},
        {"poly fingered", false, true, false, 60, true, 60.0f, false},
        {"poly porta off", false, false, true, 60, false, 60.0f, false},
        {"mono fingered legato", true, true, false, 60, true, 48.0f, true},
        {"mono fingered legato, time 0", true, true, false, 0, true, 60.0f, false},
        {"mono fulltime after release", true, true, true, 60, false, 48.0f, true},
        {"mono fulltime after release, time 0", true, true, true, 0, false, 60.0f, false},
    };
    for (const Case& c : cases)
    {
        Part part;
        prepareDry(part);
        part.partParams.mono = c.mono;
        part.partParams.porta = c.porta;
        part.partParams.portaFulltime = c.fulltime;
        part.partParams.portaTime = c.time;
        const VoiceData voice = holdingVoice();
        part.noteOn(48, 100, voice, part.partParams);
        renderVoices(part, voice, 480);
        if (!c.firstHeld)
            part.noteOff(48, part.partParams);
        part.noteOn(60, 100, voice, part.partParams);
        const PartVoice* v = nullptr;
        for (const PartVoice& pv : part.voices)
            if (pv.active && pv.gate && pv.key == 60)
                v = &pv;
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_FLOAT_EQ(v->currentNote, c.startNote) << c.name;
        EXPECT_EQ(v->glideRate > 0.0f, c.glides) << c.name;
        renderVoices(part, voice, 24000);
        EXPECT_FLOAT_EQ(v->currentNote, 60.0f) << c.name;
    }

    // Mono: releasing the newer key glides back to the held one when there is a time, and
    // jumps there without one.
    for (int time : {60, 0})
    {
        Part part;
        prepareDry(part);
        part.partParams.mono = true;
        part.partParams.porta = true;
        part.partParams.portaTime = time;
        const VoiceData voice = holdingVoice();
        part.noteOn(48, 100, voice, part.partParams);
        part.noteOn(60, 100, voice, part.partParams);
        renderVoices(part, voice, 24000);
        part.noteOff(60, part.partParams);
        const PartVoice& v = part.voices[0];
        EXPECT_EQ(v.key, 48);
        EXPECT_EQ(v.targetNote, 48);
        EXPECT_FLOAT_EQ(v.currentNote, time > 0 ? 60.0f : 48.0f);
        renderVoices(part, voice, 24000);
        EXPECT_FLOAT_EQ(v.currentNote, 48.0f);
        EXPECT_TRUE(v.gate);
    }
}

TEST(PartVoices, VelocityCurve)
{
    PartParams p;
    p.velDepth = 64;
    p.velOffset = 64;
    EXPECT_FLOAT_EQ(Part::velocityCurve(100, p), 100.0f / 127.0f);
    p.velDepth = 0;
    p.velOffset = 127;
    EXPECT_FLOAT_EQ(Part::velocityCurve(1, p), 63.0f / 127.0f);
    EXPECT_FLOAT_EQ(Part::velocityCurve(127, p), 63.0f / 127.0f);
    p.velDepth = 127;
    p.velOffset = 0;
    EXPECT_FLOAT_EQ(Part::velocityCurve(1, p), 1.0f / 127.0f);
}

// A released voice ends once its carriers are silent; a release level above -95 dB never
// ends by itself.
TEST(PartVoices, ReleaseEndsTheVoice)
{
    Part part;
    prepareDry(part);
    VoiceData voice;
    voice.ops[0].eg.time[3] = 40; // a release of well under a second
    part.noteOn(60, 100, voice, part.partParams);
    renderVoices(part, voice, 4800);
    part.noteOff(60, part.partParams);
    EXPECT_EQ(part.activeVoiceCount(), 1);
    renderVoices(part, voice, 48000);
    EXPECT_EQ(part.activeVoiceCount(), 0);

    VoiceData holding = holdingVoice();
    part.noteOn(60, 100, holding, part.partParams);
    part.noteOff(60, part.partParams);
    renderVoices(part, holding, 96000);
    EXPECT_EQ(part.activeVoiceCount(), 1);
}

// A modulator does not keep a released voice alive: only carriers and noise bands do.
TEST(PartVoices, ModulatorsAloneDoNotKeepAVoice)
{
    Part part;
    prepareDry(part);
    VoiceData voice;
    voice.algorithm = 65; // algorithm 66: a chain with operator 8 the only carrier
    for (int i = 0; i < 8; ++i)
        voice.ops[i].level = 90;
    voice.ops[0].eg.level[3] = 60; // modulator 1 would sound for ever
    voice.ops[7].eg.time[3] = 30;
    part.noteOn(60, 100, voice, part.partParams);
    renderVoices(part, voice, 480);
    part.noteOff(60, part.partParams);
    renderVoices(part, voice, 96000);
    EXPECT_EQ(part.activeVoiceCount(), 0);
}

// A voice that was not sounding starts every envelope from silence, whatever level its
// envelopes were left at (here by a hard reset in the middle of a note), so the new attack
// is not skipped.
TEST(PartVoices, FreshVoiceStartsFromSilence)
{
    Part part;
    prepareDry(part);
    VoiceData voice;
    voice.ops[0].level = 80;
    voice.ops[0].eg.time[0] = 60; // an attack of about a second
    part.noteOn(60, 127, voice, part.partParams);
    renderVoices(part, voice, 96000);
    const float sustained = part.voices[0].ampEg[0].level;
    EXPECT_GT(sustained, -1.0f);

    part.resetVoices();
    part.noteOn(60, 127, voice, part.partParams);
    EXPECT_LE(part.voices[0].ampEg[0].level, -95.0f);
    const std::vector<float> start = renderVoices(part, voice, 480);
    float peak = 0.0f;
    for (float x : start)
        peak = std::max(peak, std::fabs(x));
    // The first 10 ms of a one-second attack are far below the sustained level.
    EXPECT_LT(peak, 0.02f);
}

// A stolen voice that is still sounding continues from its current level (no click).
TEST(PartVoices, StolenVoiceContinuesFromItsLevel)
{
    Part part;
    prepareDry(part);
    part.partParams.voices = 1;
    VoiceData voice;
    voice.ops[0].eg.time[0] = 60;
    part.noteOn(60, 127, voice, part.partParams);
    renderVoices(part, voice, 96000);
    const float before = part.voices[0].ampEg[0].level;
    part.noteOn(64, 127, voice, part.partParams);
    EXPECT_FLOAT_EQ(part.voices[0].ampEg[0].level, before);
}

// What a note leaves in its voice's operators (grain clocks, the odd forms' alternation) must
// not carry into the next note on that voice: a note after any history sounds as the same note
// on a fresh part. Each case plays its history on voice 0 until the voice has ended, then the
// note, which takes voice 0 again.
TEST(PartVoices, NoteSoundsTheSameWhateverPlayedBefore)
{
    auto silentVoice = [] {
        VoiceData v;
        for (int i = 0; i < 8; ++i)
        {
            v.ops[i].level = 0;
            v.nops[i].level = 0;
        }
        return v;
    };
    // Grain forms at different ratios leave the operators' grain clocks at different points.
    VoiceData grainForms = silentVoice();
    const int ratios[4] = {1, 2, 3, 5};
    for (int i = 0; i < 4; ++i)
    {
        grainForms.ops[i].form = 1;
        grainForms.ops[i].coarse = ratios[i];
        grainForms.ops[i].level = 90;
    }
    // Four formants on the harmonics 1, 3, 5 and 7: their grains all start at the note's pitch.
    VoiceData formants = silentVoice();
    for (int i = 0; i < 4; ++i)
    {
        formants.ops[i].form = 7;
        formants.ops[i].coarse = 2 * i + 1;
        formants.ops[i].bwRes = 30;
        formants.ops[i].level = 90;
    }
    // An odd form and a sine on the same pitch, both key-synced: which of the odd form's
    // alternating grains comes first sets its polarity against the sine. The history lengths
    // below differ by about half a grain period, leaving the alternation in either state.
    VoiceData oddAndSine = silentVoice();
    oddAndSine.ops[0].form = 4;
    oddAndSine.ops[0].keySync = true;
    oddAndSine.ops[0].level = 90;
    oddAndSine.ops[1].keySync = true;
    oddAndSine.ops[1].level = 90;

    struct Case
    {
        const char* name;
        const VoiceData& before;
        int heldSamples; // the history note's length before its key goes up
        const VoiceData& note;
    };
    const Case cases[] = {
        {"formants after grain forms", grainForms, 4800, formants},
        {"odd form and sine, history 1", oddAndSine, 4800, oddAndSine},
        {"odd form and sine, history 2", oddAndSine, 4846, oddAndSine},
        {"odd form and sine, history 3", oddAndSine, 4892, oddAndSine},
    };

    constexpr int key = 60;
    constexpr int length = 24000;
    constexpr size_t settled = 2400; // grains of the history note have ended by 50 ms
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Part fresh;
        prepareDry(fresh);
        fresh.noteOn(key, 100, c.note, fresh.partParams);
        const std::vector<float> expected = renderVoices(fresh, c.note, length);

        Part played;
        prepareDry(played);
        played.noteOn(key, 100, c.before, played.partParams);
        renderVoices(played, c.before, c.heldSamples);
        played.noteOff(key, played.partParams);
        for (int i = 0; i < 100 && played.activeVoiceCount() > 0; ++i)
            renderVoices(played, c.before, 4800);
        ASSERT_EQ(played.activeVoiceCount(), 0);
        played.noteOn(key, 100, c.note, played.partParams);
        ASSERT_TRUE(played.voices[0].active);
        const std::vector<float> got = renderVoices(played, c.note, length);

        double signal = 0.0, difference = 0.0;
        for (size_t i = settled; i < expected.size(); ++i)
        {
            signal += static_cast<double>(expected[i]) * expected[i];
            const double d = static_cast<double>(got[i]) - expected[i];
            difference += d * d;
        }
        ASSERT_GT(signal, 0.0);
        EXPECT_LT(10.0 * std::log10(std::max(difference, 1e-30) / signal), -80.0)
            << "difference from the fresh note, dB against it";
    }
}

// The same key struck again while its note sounds restarts the voice it sounds in. The
// restart must not cut a grain that is still sounding: a grain cut mid-window is a step in
// the wave, a click. Each row restarts one operator at many points of its note; the
// largest step from the last sample before the restart on must stay within the largest step
// of the same note held without a restart. The amplitude envelope holds its full level, so
// the restart changes nothing else that could step. The formant sits on the note's third
// harmonic, where its overlapping grains already add in phase.
TEST(PartVoices, RestartOnASoundingVoiceCutsNoGrain)
{
    struct Row
    {
        const char* name;
        int form;
        bool keySync;
        int coarse;
        int bwRes;
    };
    const Row rows[] = {
        {"all1, key sync", GrainOperator::all1, true, 1, 0},
        {"all1", GrainOperator::all1, false, 1, 0},
        {"odd1, key sync", GrainOperator::odd1, true, 1, 0},
        {"odd1", GrainOperator::odd1, false, 1, 0},
        {"res1, key sync", GrainOperator::res1, true, 1, 2},
        {"res1", GrainOperator::res1, false, 1, 2},
        {"frmt, key sync", GrainOperator::frmt, true, 3, 0},
        {"frmt", GrainOperator::frmt, false, 3, 0},
    };

    constexpr int key = 57;                    // 220 Hz
    constexpr double period = 48000.0 / 220.0; // samples
    constexpr int settle = 4800;               // the note has reached its full level
    constexpr int after = 2000;                // samples judged after each restart
    constexpr float margin = 1.02f;
    // Restart points across two periods, so that the younger grain is in either slot.
    constexpr int points = 64;

    const auto largestStep = [](float before, const std::vector<float>& x) {
        float largest = 0.0f;
        float last = before;
        for (float s : x)
        {
            largest = std::max(largest, std::fabs(s - last));
            last = s;
        }
        return largest;
    };

    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        VoiceData voice;
        for (int i = 0; i < 8; ++i)
        {
            voice.ops[i].level = 0;
            voice.nops[i].level = 0;
        }
        VoicedOp& op = voice.ops[0];
        op.form = row.form;
        op.keySync = row.keySync;
        op.coarse = row.coarse;
        op.bwRes = row.bwRes;
        op.level = 99;

        Part held;
        prepareDry(held);
        held.noteOn(key, 100, voice, held.partParams);
        const std::vector<float> warm = renderVoices(held, voice, settle);
        const float heldStep = largestStep(warm.back(), renderVoices(held, voice, 4 * after));
        ASSERT_GT(heldStep, 0.001f);

        float worst = 0.0f;
        int worstPoint = -1;
        for (int k = 0; k < points; ++k)
        {
            Part part;
            prepareDry(part);
            part.noteOn(key, 100, voice, part.partParams);
            const int lead = settle + static_cast<int>(2.0 * period * k / points);
            const std::vector<float> before = renderVoices(part, voice, lead);
            part.noteOn(key, 100, voice, part.partParams);
            ASSERT_EQ(part.activeVoiceCount(), 1);
            const float step = largestStep(before.back(), renderVoices(part, voice, after));
            if (step > worst)
            {
                worst = step;
                worstPoint = k;
            }
        }
        EXPECT_LE(worst, heldStep * margin)
            << "largest step " << worst << " after a restart at " << worstPoint << "/" << points
            << " of two periods, " << heldStep << " while held";
    }
}

TEST(PartMidi, ControllersAndPressure)
{
    Part part;
    prepareDry(part);
    const VoiceData voice;
    const auto send = [&](uint8_t a, uint8_t b, uint8_t c)
    {
        const uint8_t msg[3] = {a, b, c};
        part.handleMidiMessage(msg, 3, voice);
    };
    send(0xe5, 0x00, 0x60); // (0x60 << 7) = 12288
    EXPECT_FLOAT_EQ(part.pitchBend, 0.5f);
    send(0xb0, 1, 127);
    EXPECT_FLOAT_EQ(part.modWheel, 1.0f);
    const uint8_t pressure[2] = {0xd2, 64};
    part.handleMidiMessage(pressure, 2, voice);
    EXPECT_FLOAT_EQ(part.aftertouch, 64.0f / 127.0f);
    send(0xa1, 60, 127);
    EXPECT_FLOAT_EQ(part.aftertouch, 1.0f);
    send(0xb0, 64, 100);
    EXPECT_TRUE(part.sustain);
    send(0x97, 60, 90);
    EXPECT_EQ(part.activeVoiceCount(), 1);
    send(0x97, 60, 0); // note on with velocity 0 is a note off
    EXPECT_TRUE(part.voices[0].sustained);
    send(0xb0, 121, 0);
    EXPECT_FLOAT_EQ(part.pitchBend, 0.0f);
    EXPECT_FLOAT_EQ(part.modWheel, 0.0f);
    EXPECT_FLOAT_EQ(part.aftertouch, 0.0f);
    EXPECT_FALSE(part.sustain);
    EXPECT_FALSE(part.voices[0].gate);

    // Truncated messages are ignored.
    const uint8_t shortNote[2] = {0x90, 64};
    part.handleMidiMessage(shortNote, 2, voice);
    part.handleMidiMessage(nullptr, 3, voice);
    EXPECT_EQ(part.heldCount, 0);
}

} // namespace
