#include "RecordingAnalysis.h"
#include "ReferencePitch.h"
#include "SyntheticVoice.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace qarv::zoxt;
using morvane_test::synthVowel;

namespace
{
constexpr double twoPi = 6.283185307179586;

std::vector<float> noise(int n, float amplitude, unsigned seed = 1)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> out(static_cast<size_t>(n));
    for (auto& v : out)
        v = dist(gen);
    return out;
}

float median(std::vector<float> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool allFinite(const Fseq& fseq)
{
    for (const auto& f : fseq.frames)
    {
        if (!std::isfinite(f.pitch))
            return false;
        for (int i = 0; i < 8; ++i)
            if (!std::isfinite(f.voicedFreq[i]) || !std::isfinite(f.unvoicedFreq[i])
                || f.voicedLevel[i] > 127 || f.unvoicedLevel[i] > 127)
                return false;
    }
    return true;
}

} // namespace

struct FrameCountCase
{
    float rate;
    int samples;
    int frames;
};

// Frames = (decimated length - window) / hop, at most 512; the window is 32 ms and the hop
// 1/126 s of the decimated rate (about 16 kHz).
TEST(RecordingAnalysis, FrameCountFollowsLengthAndRate)
{
    const FrameCountCase cases[] = {
        {44100.0f, 185220, 512}, // 4.2 s: 525 possible frames, cut to 512
        {48000.0f, 48000, 121},  // D 3, window 512, hop 126.98
        {16000.0f, 8000, 58},    // D 1
        {22050.0f, 22050, 121},  // D 1, window 705, hop 175
        {8000.0f, 2048, 28},     // D 1 (0.5 rounds away from zero)
        {48000.0f, 2047, 0},     // under 2048 samples
        {96000.0f, 4000, 0},     // one frame only: fewer than three
    };
    for (const auto& c : cases)
    {
        const Fseq fseq = analyzeRecording(noise(c.samples, 0.3f), c.rate, "Test");
        EXPECT_EQ(static_cast<int>(fseq.frames.size()), c.frames)
            << c.rate << " Hz, " << c.samples << " samples";
        EXPECT_EQ(fseq.name, "Test");
        EXPECT_EQ(fseq.loopStart, 0);
        EXPECT_EQ(fseq.loopEnd, 0);
        EXPECT_EQ(fseq.loopMode, 0);
        EXPECT_TRUE(allFinite(fseq));
    }
}

TEST(RecordingAnalysis, SyntheticVowelGivesItsPitchAndFormants)
{
    for (const double rate : {44100.0, 48000.0})
    {
        const double f0 = 150.0;
        const auto x = synthVowel(rate, 1.0, f0, {{700.0, 80.0}, {1220.0, 90.0}, {2600.0, 120.0}});
        const Fseq fseq = analyzeRecording(x, static_cast<float>(rate), "Vowel");
        ASSERT_GT(fseq.frames.size(), 100u);

        std::vector<float> pitches, f1, f2, f3;
        for (size_t j = 5; j + 5 < fseq.frames.size(); ++j)
        {
            const auto& frame = fseq.frames[j];
            pitches.push_back(frame.pitch);
            f1.push_back(frame.voicedFreq[0]);
            f2.push_back(frame.voicedFreq[1]);
            f3.push_back(frame.voicedFreq[2]);
            EXPECT_GT(frame.voicedLevel[0], 100) << "frame " << j;
        }
        for (float p : pitches)
            EXPECT_NEAR(p, f0, f0 * 0.01) << rate;
        EXPECT_NEAR(median(f1), 700.0f, 70.0f) << rate;
        EXPECT_NEAR(median(f2), 1220.0f, 100.0f) << rate;
        EXPECT_NEAR(median(f3), 2600.0f, 200.0f) << rate;
        // 150 Hz lies between D3 (146.8 Hz, note 50) and D#3; rounding gives 50.
        EXPECT_EQ(fseq.note, 50);
        // A strongly voiced frame has quiet noise bands.
        EXPECT_LT(fseq.frames[50].unvoicedLevel[0], fseq.frames[50].voicedLevel[0]);
        for (int i = 0; i < 8; ++i)
        {
            const float edges[] = {1500, 2200, 3000, 4000, 5200, 6600, 8200, 10500, 14000};
            EXPECT_FLOAT_EQ(fseq.frames[0].unvoicedFreq[i], std::sqrt(edges[i] * edges[i + 1]));
        }
    }
}

namespace
{
using Formants = std::vector<std::pair<double, double>>;
constexpr double framesPerSecond = 126.0;
constexpr double windowSeconds = 0.032;

// A recording for the pitch table: optional silence, a synthetic vowel, optional white noise.
struct PitchCase
{
    const char* what;
    double rate;
    double silenceBefore; // seconds of silence before the vowel
    double seconds;       // of the vowel
    morvane_test::PitchCurve pitch;
    Formants formants;
    double glottalHz;   // 0: bare pulses
    double noiseAfter;  // seconds of white noise after the vowel
    float noiseAmplitude;
    double tolerance;   // relative pitch error allowed in a checked frame
    double jumpAt;      // a sudden pitch change, seconds into the vowel (-1: none)
    int settleFrames;   // frames allowed to follow the jump once the window has passed it
    int note;           // the sequence's note, -1: not checked
    double fadeIn = 0.0; // seconds over which the vowel rises from nothing; frames from then
                         // on are checked
};

std::vector<float> recordingOf(const PitchCase& c)
{
    std::vector<float> x(static_cast<size_t>(c.silenceBefore * c.rate), 0.0f);
    auto vowel = synthVowel(c.rate, c.seconds, c.pitch, c.formants, 0.5f, c.glottalHz);
    const auto fadeSamples = static_cast<size_t>(c.fadeIn * c.rate);
    for (size_t i = 0; i < fadeSamples && i < vowel.size(); ++i)
        vowel[i] *= static_cast<float>(i) / static_cast<float>(fadeSamples);
    x.insert(x.end(), vowel.begin(), vowel.end());
    const auto hiss = noise(static_cast<int>(c.noiseAfter * c.rate), c.noiseAmplitude, 5);
    x.insert(x.end(), hiss.begin(), hiss.end());
    return x;
}

morvane_test::PitchCurve steady(double hz)
{
    return [hz](double) { return hz; };
}

morvane_test::PitchCurve glide(double from, double to, double seconds)
{
    return [=](double t) { return from * std::pow(to / from, t / seconds); };
}

morvane_test::PitchCurve stepAt(double seconds, double before, double after)
{
    return [=](double t) { return t < seconds ? before : after; };
}

std::vector<PitchCase> pitchCases()
{
    std::vector<PitchCase> cases;
    // A low, gliding voice whose first formant rings strongly and narrowly: its short lag (one
    // period of the formant) correlates about as well as the voice's own period, and must not
    // be taken for the pitch.
    struct Low
    {
        double from, to, f1, bandwidth;
    };
    for (const double rate : {44100.0, 48000.0})
        for (const Low& low : {Low{80.0, 100.0, 450.0, 30.0}, Low{100.0, 80.0, 480.0, 40.0},
                               Low{90.0, 110.0, 400.0, 25.0}, Low{75.0, 95.0, 300.0, 30.0}})
            cases.push_back({"low voice, strong narrow F1", rate, 0.0, 1.0,
                             glide(low.from, low.to, 1.0),
                             {{low.f1, low.bandwidth}, {1150.0, 90.0}, {2500.0, 140.0}}, 0.0, 0.0,
                             0.0f, 0.06, -1.0, 0, -1});

    const Formants a = {{700.0, 80.0}, {1220.0, 90.0}, {2600.0, 120.0}};
    const Formants openA = {{730.0, 90.0}, {1090.0, 110.0}, {2440.0, 170.0}};
    const Formants i = {{270.0, 60.0}, {2290.0, 100.0}, {3010.0, 150.0}};
    const Formants u = {{300.0, 60.0}, {870.0, 80.0}, {2240.0, 120.0}};
    // The rows below pass their pulses through a glottal low-pass, as a real voice's source is.
    // A singer leaping up an octave: the higher voice is followed within a few frames.
    for (const double rate : {48000.0, 44100.0})
        cases.push_back({"octave rise at 3 s", rate, 0.0, 4.2, stepAt(3.0, 100.0, 200.0), a, 100.0,
                         0.0, 0.0f, 0.01, 3.0, 4, -1});
    // Steady vowels: every frame within 1 %, whichever multiple of the period repeats best.
    cases.push_back({"steady i at 196 Hz", 44100.0, 0.0, 1.0, steady(196.0), i, 100.0, 0.0, 0.0f,
                     0.01, -1.0, 0, 55});
    cases.push_back({"steady u at 130.81 Hz", 16000.0, 0.0, 1.0, steady(130.81), u, 100.0, 0.0,
                     0.0f, 0.01, -1.0, 0, 48});
    // Noise after the vowel is not a voice: it keeps the vowel's pitch, and the note comes from
    // the vowel alone.
    cases.push_back({"silence, vowel at 200 Hz, noise", 48000.0, 0.5, 0.5, steady(200.0), openA,
                     400.0, 0.5, 0.2f, 0.01, -1.0, 0, 55});

    // High voices, a child's or a soprano's, up to the top of the range (500 Hz, a period of
    // 2 ms): within 2 % in every frame, also after a slow onset whose first frames are weak.
    struct High
    {
        const char* what;
        double rate, f0;
        const Formants* formants;
        double glottalHz, fadeIn;
        int note;
    };
    const Formants e = {{530.0, 60.0}, {1840.0, 100.0}, {2480.0, 120.0}};
    for (const High& high : {
             High{"steady u at 466 Hz", 48000.0, 466.0, &u, 100.0, 0.0, 70},
             High{"steady i at 370 Hz", 48000.0, 370.0, &i, 100.0, 0.0, 66},
             High{"steady i at 392 Hz", 44100.0, 392.0, &i, 100.0, 0.0, 67},
             High{"steady a at 494 Hz", 48000.0, 494.0, &a, 100.0, 0.0, 71},
             High{"steady a at 500 Hz", 16000.0, 500.0, &a, 200.0, 0.0, 71},
             High{"steady e at 500 Hz", 44100.0, 500.0, &e, 100.0, 0.0, 71},
             High{"steady u at 300 Hz", 16000.0, 300.0, &u, 100.0, 0.0, 62},
             // At 16 kHz a period of 36.4 samples: the pulses fall up to a sample late, and
             // the voice repeats exactly only every eleventh period.
             High{"steady i at 440 Hz", 16000.0, 440.0, &i, 100.0, 0.0, 69},
             High{"u at 466 Hz fading in", 48000.0, 466.0, &u, 100.0, 0.25, 70},
             High{"i at 470 Hz fading in", 16000.0, 470.0, &i, 200.0, 0.25, 70},
             High{"a at 500 Hz fading in", 44100.0, 500.0, &a, 100.0, 0.25, 71},
             High{"i at 330 Hz fading in", 48000.0, 330.0, &i, 0.0, 0.25, 64},
         })
    {
        PitchCase c{high.what, high.rate, 0.0, 1.0, steady(high.f0), *high.formants,
                    high.glottalHz, 0.0, 0.0f, 0.02, -1.0, 0, high.note};
        c.fadeIn = high.fadeIn;
        cases.push_back(c);
    }
    return cases;
}

} // namespace

// The pitch of every frame whose window lies in the vowel (two frames in from its edges),
// against the voice's pitch at the window's centre; frames wholly in the noise after it keep
// the vowel's last pitch.
TEST(RecordingAnalysis, PitchFollowsTheVoice)
{
    for (const auto& c : pitchCases())
    {
        const Fseq fseq = analyzeRecording(recordingOf(c), static_cast<float>(c.rate), "Pitch");
        ASSERT_GT(fseq.frames.size(), 100u) << c.what;
        const double vowelStart = c.silenceBefore + c.fadeIn + 2.0 / framesPerSecond;
        const double vowelEnd = c.silenceBefore + c.seconds - 2.0 / framesPerSecond;
        const double lastPitch = c.pitch(c.seconds);
        int checked = 0, wrong = 0;
        std::string firstWrong;
        for (size_t j = 0; j < fseq.frames.size(); ++j)
        {
            const double from = static_cast<double>(j) / framesPerSecond;
            const double to = from + windowSeconds;
            double truth = 0.0;
            if (from >= vowelStart && to <= vowelEnd)
            {
                const double jump = c.silenceBefore + c.jumpAt;
                if (c.jumpAt >= 0.0 && to > jump && from < jump + c.settleFrames / framesPerSecond)
                    continue;
                truth = c.pitch(0.5 * (from + to) - c.silenceBefore);
            }
            else if (c.noiseAfter > 0.0 && from >= c.silenceBefore + c.seconds)
                truth = lastPitch;
            else
                continue;
            ++checked;
            if (std::abs(fseq.frames[j].pitch - truth) > truth * c.tolerance)
            {
                if (++wrong <= 4)
                    firstWrong += " " + std::to_string(j) + ":"
                                  + std::to_string(fseq.frames[j].pitch) + "/"
                                  + std::to_string(truth);
            }
        }
        EXPECT_EQ(wrong, 0) << c.what << " at " << c.rate << " Hz: " << wrong << " of " << checked
                            << " frames off by more than " << c.tolerance * 100.0
                            << " % (frame:read/voice)" << firstWrong;
        if (c.note >= 0)
        {
            EXPECT_EQ(fseq.note, c.note) << c.what << " at " << c.rate << " Hz";
        }
    }
}

// Steady vowels over the upper part of the range at every rate: five vowels, a source with a
// glottal low-pass at 100 or 200 Hz or bare pulses, 300 to 500 Hz in steps of 20 Hz. Each case
// must read at least 95 % of its frames within 5 % of the voice; the failing cases are named.
// (At 16 kHz most of these periods are not whole numbers of samples, and the synthetic pulses,
// each on a whole sample, make the voice repeat exactly only after several periods.)
TEST(RecordingAnalysis, PitchOverTheHighRange)
{
    struct Vowel
    {
        const char* name;
        Formants formants;
    };
    const Vowel vowels[] = {
        {"a", {{700.0, 80.0}, {1220.0, 90.0}, {2600.0, 120.0}}},
        {"e", {{530.0, 60.0}, {1840.0, 100.0}, {2480.0, 120.0}}},
        {"i", {{270.0, 60.0}, {2290.0, 100.0}, {3010.0, 150.0}}},
        {"o", {{570.0, 70.0}, {840.0, 80.0}, {2410.0, 120.0}}},
        {"u", {{300.0, 60.0}, {870.0, 80.0}, {2240.0, 120.0}}},
    };
    constexpr double seconds = 0.6;
    int cases = 0;
    std::string failing;
    for (const double rate : {16000.0, 44100.0, 48000.0})
        for (const double glottalHz : {100.0, 200.0, 0.0})
            for (const Vowel& vowel : vowels)
                for (int f0 = 300; f0 <= 500; f0 += 20)
                {
                    const auto x =
                        synthVowel(rate, seconds, steady(f0), vowel.formants, 0.5f, glottalHz);
                    const Fseq fseq = analyzeRecording(x, static_cast<float>(rate), "Grid");
                    int steadyFrames = 0, right = 0;
                    for (size_t j = 2; j < fseq.frames.size(); ++j)
                    {
                        if (j / framesPerSecond + windowSeconds > seconds - 2.0 / framesPerSecond)
                            continue;
                        ++steadyFrames;
                        right += std::abs(fseq.frames[j].pitch - f0) <= 0.05 * f0 ? 1 : 0;
                    }
                    ++cases;
                    if (right < 0.95 * steadyFrames)
                        failing += " " + std::string(vowel.name) + "/glottal "
                                   + std::to_string(static_cast<int>(glottalHz)) + "/"
                                   + std::to_string(static_cast<int>(rate)) + " Hz/"
                                   + std::to_string(f0) + " Hz (" + std::to_string(right) + " of "
                                   + std::to_string(steadyFrames) + ")";
                }
    EXPECT_EQ(cases, 495);
    EXPECT_TRUE(failing.empty()) << "fewer than 95 % of the frames within 5 %:" << failing;
}

// A voice that starts and stops out of silence: every frame loud enough to count towards the
// sequence's note and at least half in the voice reads the voice's pitch, also the first and
// last ones, whose window (and the stretch after or before it that the period is compared with)
// lies partly in the silence. A short period must not win there only because it keeps more of
// the voice in view.
TEST(RecordingAnalysis, TheEdgesOfAVoiceReadItsPitch)
{
    struct Edge
    {
        const char* who;
        const char* vowel;
        double f0;
    };
    const Edge edges[] = {
        {"man", "a", 98.0}, {"man", "u", 131.0}, {"woman", "a", 165.0}, {"woman", "e", 220.0},
        {"woman", "i", 247.0}, {"child", "o", 330.0}, {"child", "u", 392.0},
    };
    constexpr double silence = 0.2, seconds = 0.4;
    std::string failing, unjudged;
    for (const double rate : {16000.0, 22050.0, 44100.0, 48000.0})
        for (const Edge& edge : edges)
            for (const double fade : {0.0, 0.03})
            {
                const Formants* formants = nullptr;
                for (const auto& v : morvane_test::speakerVowels())
                    if (std::string(v.who) == edge.who && std::string(v.vowel) == edge.vowel)
                        formants = &v.formants;
                ASSERT_NE(formants, nullptr);
                morvane_test::VoiceSource source;
                source.seed = static_cast<unsigned>(edge.f0 * 7.0 + rate + fade * 1000.0);
                auto voice = morvane_test::synthVoice(rate, seconds, [f0 = edge.f0](double) { return f0; },
                                                      *formants, source);
                const auto fadeSamples = static_cast<size_t>(fade * rate);
                for (size_t i = 0; i < fadeSamples && i < voice.size(); ++i)
                {
                    const float gain = static_cast<float>(i) / static_cast<float>(fadeSamples);
                    voice[i] *= gain;
                    voice[voice.size() - 1 - i] *= gain;
                }
                std::vector<float> x(static_cast<size_t>(silence * rate), 0.0f);
                x.insert(x.end(), voice.begin(), voice.end());
                x.resize(x.size() + static_cast<size_t>(silence * rate), 0.0f);

                const Fseq fseq = analyzeRecording(x, static_cast<float>(rate), "Edges");
                std::string wrong;
                int inside = 0, insideJudged = 0;
                for (size_t j = 0; j < fseq.frames.size(); ++j)
                {
                    const double from = static_cast<double>(j) / framesPerSecond;
                    const double inVoice = std::min(from + windowSeconds, silence + seconds)
                                           - std::max(from, silence);
                    const bool loud = fseq.frames[j].voicedLevel[0] > 40;
                    if (inVoice >= windowSeconds - 1e-9) // (rounding of the sum above)
                    {
                        ++inside;
                        insideJudged += loud ? 1 : 0;
                    }
                    if (inVoice >= 0.5 * windowSeconds && loud
                        && std::abs(fseq.frames[j].pitch / edge.f0 - 1.0) > 0.05)
                        wrong += " " + std::to_string(j) + ":"
                                 + std::to_string(static_cast<int>(fseq.frames[j].pitch));
                }
                const std::string name = std::string(edge.who) + " " + edge.vowel + " "
                                         + std::to_string(static_cast<int>(edge.f0)) + " Hz at "
                                         + std::to_string(static_cast<int>(rate)) + " Hz, fade "
                                         + std::to_string(static_cast<int>(fade * 1000.0)) + " ms";
                // Every frame wholly in the voice is loud enough to be judged (the edges may not
                // be): a voice whose frames were not judged would pass on nothing.
                if (inside < 40 || insideJudged < inside)
                    unjudged += "\n  " + name + ": " + std::to_string(insideJudged) + " of "
                                + std::to_string(inside) + " frames wholly in the voice judged";
                if (!wrong.empty())
                    failing += "\n  " + name + " (frame:Hz)" + wrong;
            }
    EXPECT_TRUE(unjudged.empty()) << "voices whose frames were not all judged:" << unjudged;
    EXPECT_TRUE(failing.empty()) << "loud frames more than 5 % off:" << failing;
}

// Spoken phrases (tests/data/speech, made by tools/testspeech/make-test-speech.sh) of low,
// middle and high voices, held against a reference pitch that the test computes itself at the
// full rate: on the frames that make the note, at most 10 % more than 8 % off, and the note
// within a semitone of the reference's.
TEST(RecordingAnalysis, SpeechFollowsAReferencePitch)
{
    const char* phrases[] = {"low_where",     "low_uno", "middle_male", "middle_female",
                             "high_f5",       "high_f4", "high_f2"};
    const juce::File folder =
        juce::File(MORVANE_SOURCE_DIR).getChildFile("tests/data/speech");
    for (const char* phrase : phrases)
    {
        const auto recording = loadRecording(folder.getChildFile(juce::String(phrase) + ".wav"));
        ASSERT_TRUE(recording.readable) << phrase;
        const Fseq fseq = analyzeRecording(recording.mono, static_cast<float>(recording.sampleRate),
                                           phrase);
        ASSERT_GT(fseq.frames.size(), 50u) << phrase;

        // The analysis' frame j covers 32 ms from j / 126 s (its rate is about 16 kHz).
        const double rate = recording.sampleRate;
        int compared = 0, off = 0;
        double analysedOctaves = 0.0, referenceOctaves = 0.0;
        std::string worst;
        for (size_t j = 0; j < fseq.frames.size(); ++j)
        {
            const FseqFrame& frame = fseq.frames[j];
            if (frame.voicedLevel[0] <= 40)
                continue; // not part of the note
            const double centre = (static_cast<double>(j) / framesPerSecond + windowSeconds / 2) * rate;
            const auto reference = morvane_test::referencePitch(recording.mono, rate, centre);
            if (reference.hz <= 0.0 || reference.dip > 0.2)
                continue; // no clear period to compare with
            ++compared;
            analysedOctaves += std::log2(static_cast<double>(frame.pitch));
            referenceOctaves += std::log2(reference.hz);
            if (std::abs(frame.pitch - reference.hz) > 0.08 * reference.hz && ++off <= 4)
                worst += " " + std::to_string(j) + ":" + std::to_string(frame.pitch) + "/"
                         + std::to_string(reference.hz);
        }
        ASSERT_GT(compared, 20) << phrase;
        EXPECT_LE(off, compared / 10) << phrase << ": " << off << " of " << compared
                                      << " frames more than 8 % off (frame:read/reference)"
                                      << worst;
        const double analysedNote = 12.0 * (analysedOctaves / compared - std::log2(440.0)) + 69.0;
        const double referenceNote = 12.0 * (referenceOctaves / compared - std::log2(440.0)) + 69.0;
        EXPECT_NEAR(analysedNote, referenceNote, 1.0) << phrase;
        EXPECT_NEAR(fseq.note, referenceNote, 1.0) << phrase;
    }
}

TEST(RecordingAnalysis, SilenceAndNoiseAreNotLoud)
{
    // Digital silence: frames exist, every level 0, the default pitch and its note.
    const Fseq silent = analyzeRecording(std::vector<float>(48000, 0.0f), 48000.0f, "Silence");
    ASSERT_EQ(silent.frames.size(), 121u);
    for (const auto& frame : silent.frames)
    {
        EXPECT_FLOAT_EQ(frame.pitch, 120.0f);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(frame.voicedLevel[i], 0);
            EXPECT_EQ(frame.unvoicedLevel[i], 0);
        }
    }
    EXPECT_EQ(silent.note, 47);

    // A vowel followed by silence: the silent half stays at zero, the vowel half is loud.
    auto x = synthVowel(48000.0, 0.5, 200.0, {{600.0, 80.0}, {1000.0, 100.0}});
    x.resize(48000, 0.0f);
    const Fseq half = analyzeRecording(x, 48000.0f, "Half");
    EXPECT_GT(half.frames[20].voicedLevel[0], 100);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(half.frames[100].voicedLevel[i], 0);
        EXPECT_EQ(half.frames[100].unvoicedLevel[i], 0);
    }

    // White noise: unvoiced, so noise bands well up and the first voiced level below them.
    const Fseq hiss = analyzeRecording(noise(48000, 0.5f), 48000.0f, "Hiss");
    int louderNoise = 0;
    for (const auto& frame : hiss.frames)
        louderNoise += frame.unvoicedLevel[3] > frame.voicedLevel[0] ? 1 : 0;
    EXPECT_GT(louderNoise, static_cast<int>(hiss.frames.size()) * 9 / 10);
}

TEST(RecordingAnalysis, NonFiniteSamplesCountAsSilence)
{
    auto x = synthVowel(48000.0, 1.0, 180.0, {{650.0, 80.0}, {1100.0, 90.0}});
    for (size_t i = 10000; i < 12000; ++i)
        x[i] = std::numeric_limits<float>::quiet_NaN();
    x[30000] = std::numeric_limits<float>::infinity();
    x[30001] = -std::numeric_limits<float>::infinity();
    const Fseq fseq = analyzeRecording(x, 48000.0f, "Nan");
    ASSERT_EQ(fseq.frames.size(), 121u);
    EXPECT_TRUE(allFinite(fseq));
    EXPECT_GT(fseq.frames[100].voicedLevel[0], 100);
}

TEST(RecordingAnalysis, StopRequestAbandonsTheWork)
{
    const auto x = noise(48000 * 4, 0.3f);
    int asked = 0;
    const Fseq fseq = analyzeRecording(x, 48000.0f, "Stop", [&asked] { return ++asked > 10; });
    EXPECT_TRUE(fseq.frames.empty());
    EXPECT_EQ(asked, 11); // asked between frames, and nothing more after the stop
}

TEST(RecordingAnalysis, AbsurdRatesGiveNoFrames)
{
    const auto x = noise(50000, 0.3f);
    for (float rate : {0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), 1.0e9f})
        EXPECT_TRUE(analyzeRecording(x, rate, "Rate").frames.empty()) << rate;
}

// A vowel that stops abruptly inside a window, leaving only a faint hiss (or a quickly dying
// ring): the part of the window one lag on holds almost no energy, and the correlation must
// still be the plain sums over the overlap (computed here directly), not a ratio of rounding
// noise that reads as a perfect voice.
TEST(RecordingAnalysisHelpers, VoicingOfADyingVowel)
{
    constexpr double rate = 16000.0;
    for (const float after : {1e-5f, 1e-4f, 0.0f})
    {
        auto x = synthVowel(rate, 0.6, 210.0, {{650.0, 80.0}, {1100.0, 90.0}, {2500.0, 120.0}});
        const auto hiss = noise(static_cast<int>(x.size()), after, 9);
        const size_t stop = x.size() / 2;
        for (size_t i = stop; i < x.size(); ++i)
            x[i] = after > 0.0f ? hiss[i] : x[i] * std::exp(-0.05f * static_cast<float>(i - stop));
        const int length = static_cast<int>(rate * windowSeconds);
        const int lagMin = static_cast<int>(rate * 0.002), lagMax = static_cast<int>(rate / 60.0);
        std::vector<float> w(static_cast<size_t>(length));
        std::vector<double> work;
        const auto hop = static_cast<float>(rate / framesPerSecond);
        for (int j = 0; static_cast<long>(j * hop) + length <= static_cast<long>(x.size()); ++j)
        {
            const long start = static_cast<long>(static_cast<float>(j) * hop);
            for (int i = 0; i < length; ++i)
                w[static_cast<size_t>(i)] =
                    (0.54f - 0.46f * std::cos(static_cast<float>(twoPi) * static_cast<float>(i)
                                              / static_cast<float>(length - 1)))
                    * x[static_cast<size_t>(start + i)];
            float direct = 0.0f;
            for (int lag = lagMin; lag <= lagMax; ++lag)
            {
                float xy = 0.0f, head = 0.0f, tail = 0.0f;
                for (int i = 0; i + lag < length; ++i)
                {
                    xy += w[static_cast<size_t>(i)] * w[static_cast<size_t>(i + lag)];
                    head += w[static_cast<size_t>(i)] * w[static_cast<size_t>(i)];
                    tail += w[static_cast<size_t>(i + lag)] * w[static_cast<size_t>(i + lag)];
                }
                direct = std::max(direct, xy / std::sqrt(head * tail + 1e-20f));
            }
            auto voicing = [](float c) { return std::clamp((c - 0.35f) * 2.5f, 0.0f, 1.0f); };
            const float measured = bestWholeLagCorrelation(w, lagMin, lagMax, work).correlation;
            ASSERT_NEAR(voicing(measured), voicing(direct), 0.01)
                << "after the stop " << after << ", frame " << j << ": correlation " << measured
                << " against " << direct;
        }
    }
}

TEST(RecordingAnalysisHelpers, LpcRecoversAnAllPoleProcess)
{
    // x[n] = 1.3 x[n-1] - 0.6 x[n-2] + e[n]: predictor polynomial 1 - 1.3 z^-1 + 0.6 z^-2.
    std::mt19937 gen(7);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> x(20000);
    for (size_t n = 2; n < x.size(); ++n)
        x[n] = 1.3f * x[n - 1] - 0.6f * x[n - 2] + dist(gen);
    const auto a = computeLpc(x, 4);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_FLOAT_EQ(a[0], 1.0f);
    EXPECT_NEAR(a[1], -1.3f, 0.03f);
    EXPECT_NEAR(a[2], 0.6f, 0.03f);
    EXPECT_NEAR(a[3], 0.0f, 0.03f);
    EXPECT_NEAR(a[4], 0.0f, 0.03f);

    // All zeros: the recursion stays finite.
    for (float v : computeLpc(std::vector<float>(512, 0.0f), 20))
        EXPECT_TRUE(std::isfinite(v));
}

TEST(RecordingAnalysisHelpers, RootsAndFft)
{
    // (z - 0.5)(z + 0.25)(z^2 - 2 r cos(t) z + r^2) with r 0.9, t 1 rad.
    const double r = 0.9, t = 1.0;
    const double c1 = -2.0 * r * std::cos(t), c2 = r * r;
    // (z^2 - 0.25 z - 0.125)(z^2 + c1 z + c2)
    const std::vector<float> a = {1.0f, static_cast<float>(c1 - 0.25),
                                  static_cast<float>(c2 - 0.25 * c1 - 0.125),
                                  static_cast<float>(-0.25 * c2 - 0.125 * c1),
                                  static_cast<float>(-0.125 * c2)};
    auto roots = polynomialRoots(a);
    ASSERT_EQ(roots.size(), 4u);
    std::sort(roots.begin(), roots.end(),
              [](auto p, auto q) { return p.imag() != q.imag() ? p.imag() < q.imag() : p.real() < q.real(); });
    EXPECT_NEAR(std::abs(roots[3]), r, 1e-5);
    EXPECT_NEAR(std::arg(roots[3]), t, 1e-5);
    EXPECT_NEAR(roots[1].real(), -0.25, 1e-5);
    EXPECT_NEAR(roots[2].real(), 0.5, 1e-5);

    // A cosine at bin 37 of 2048 puts n/2 in bins 37 and n - 37, nothing elsewhere.
    std::vector<std::complex<float>> buffer(2048);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = std::cos(static_cast<float>(twoPi * 37.0 * static_cast<double>(i) / 2048.0));
    fftInPlace(buffer);
    for (size_t k = 0; k < buffer.size(); ++k)
    {
        const float expected = (k == 37 || k == 2048 - 37) ? 1024.0f : 0.0f;
        EXPECT_NEAR(std::abs(buffer[k]), expected, 0.05f) << k;
    }
}

// Recordings read from files: formats, length cap, absurd headers, unreadable files.
class RecordingFiles : public ::testing::Test
{
protected:
    juce::TemporaryFile folderHolder;
    juce::File folder;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        folder.createDirectory();
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File write(const juce::String& name, juce::AudioFormat& format, double rate,
                     const std::vector<std::vector<float>>& channels, int bits = 16)
    {
        auto file = folder.getChildFile(name);
        std::unique_ptr<juce::OutputStream> stream(new juce::FileOutputStream(file));
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            stream.get(), rate, static_cast<unsigned>(channels.size()), bits, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();
        std::vector<const float*> pointers;
        for (const auto& c : channels)
            pointers.push_back(c.data());
        writer->writeFromFloatArrays(pointers.data(), static_cast<int>(pointers.size()),
                                     static_cast<int>(channels[0].size()));
        return file;
    }
};

TEST_F(RecordingFiles, FormatsAreReadMixedAndCapped)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    const auto left = synthVowel(48000.0, 6.0, 150.0, {{700.0, 80.0}});
    const std::vector<float> right(left.size(), 0.0f);

    for (auto* format : std::initializer_list<juce::AudioFormat*>{&wav, &aiff, &flac})
    {
        const auto file = write("stereo" + format->getFileExtensions()[0], *format, 48000.0,
                                {left, right}, 24);
        ASSERT_TRUE(file.existsAsFile()) << format->getFormatName();
        const auto recording = loadRecording(file);
        ASSERT_TRUE(recording.readable) << format->getFormatName();
        EXPECT_EQ(recording.sampleRate, 48000.0);
        // 4.2 s of a 6 s file, each sample the mean of both channels.
        ASSERT_EQ(recording.mono.size(), 201600u);
        for (size_t i = 1000; i < 1100; ++i)
            EXPECT_NEAR(recording.mono[i], left[i] * 0.5f, 1e-4f);
    }
}

TEST_F(RecordingFiles, OutcomeTexts)
{
    juce::WavAudioFormat wav;
    const auto good = write("Spoken Word.wav", wav, 44100.0,
                            {synthVowel(44100.0, 1.0, 120.0, {{500.0, 80.0}})});
    const auto outcome = analyzeRecordingFile(good);
    EXPECT_EQ(outcome.fseq.name, "Spoken W");
    EXPECT_EQ(outcome.status, "Fseq from Spoken Word.wav: "
                                  + juce::String(static_cast<int>(outcome.fseq.frames.size()))
                                  + " frames");
    EXPECT_GT(outcome.fseq.frames.size(), 100u);
    EXPECT_FALSE(outcome.stopped);

    const auto shortFile = write("short.wav", wav, 44100.0, {std::vector<float>(2047, 0.1f)});
    EXPECT_EQ(analyzeRecordingFile(shortFile).status, "The recording is too short to analyze");
    EXPECT_TRUE(analyzeRecordingFile(shortFile).fseq.frames.empty());

    const auto empty = write("empty.wav", wav, 44100.0, {std::vector<float>()});
    EXPECT_EQ(analyzeRecordingFile(empty).status, "The recording is too short to analyze");

    const auto text = folder.getChildFile("notes.wav");
    text.replaceWithText("This is not audio at all, whatever its name says.");
    EXPECT_EQ(analyzeRecordingFile(text).status, "Unsupported audio file: notes.wav");
    EXPECT_EQ(analyzeRecordingFile(folder.getChildFile("missing.flac")).status,
              "Unsupported audio file: missing.flac");
}

// What the headers of WAV, RF64 and AIFF files say decides what is read, as the framework's
// readers would read it, but never past the samples a file holds and never through a frame the
// readers cannot step through. Every file below carries the same noise in every channel.
TEST_F(RecordingFiles, HeadersDecideWhatIsRead)
{
    constexpr double rate = 48000.0;
    const auto source = noise(48000, 0.3f);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::MemoryBlock wavBytes, aiffBytes;
    ASSERT_TRUE(write("base.wav", wav, rate, {source}).loadFileAsData(wavBytes));
    ASSERT_TRUE(write("base.aiff", aiff, rate, {source}).loadFileAsData(aiffBytes));
    auto chunk = [](const juce::MemoryBlock& bytes, const char* id) {
        for (int i = 12; i + 4 < 200; ++i)
            if (std::memcmp(static_cast<const char*>(bytes.getData()) + i, id, 4) == 0)
                return i;
        return -1;
    };
    const int fmt = chunk(wavBytes, "fmt ");
    const int data = chunk(wavBytes, "data");
    const int comm = chunk(aiffBytes, "COMM");
    const int ssnd = chunk(aiffBytes, "SSND");
    ASSERT_GT(fmt, 0);
    ASSERT_GT(data, 0);
    ASSERT_GT(comm, 0);
    ASSERT_GT(ssnd, 0);
    const size_t dataStart = static_cast<size_t>(data) + 8;

    // Copies with one field overwritten (little-endian for WAV, big-endian for AIFF), or cut.
    auto patched = [](juce::MemoryBlock bytes, int offset, juce::uint32 value, int width,
                      bool bigEndian = false) {
        auto* p = static_cast<juce::uint8*>(bytes.getData()) + offset;
        for (int i = 0; i < width; ++i)
            p[bigEndian ? width - 1 - i : i] = static_cast<juce::uint8>(value >> (8 * i));
        return bytes;
    };
    auto cut = [](juce::MemoryBlock bytes, size_t keep) {
        bytes.setSize(keep);
        return bytes;
    };
    // A 16-bit PCM file built by hand: RIFF, or RF64 with its sizes in a "ds64" chunk and all
    // ones in the data chunk's own size.
    auto pcm = [&](bool rf64, int channels, size_t frames) {
        const juce::int64 dataBytes = static_cast<juce::int64>(frames) * channels * 2;
        const juce::int64 riffBytes = 4 + (rf64 ? 8 + 28 : 0) + 8 + 16 + 8 + dataBytes;
        juce::MemoryOutputStream out;
        out.write(rf64 ? "RF64" : "RIFF", 4);
        out.writeInt(rf64 ? -1 : static_cast<int>(riffBytes));
        out.write("WAVE", 4);
        if (rf64)
        {
            out.write("ds64", 4);
            out.writeInt(28);
            out.writeInt64(riffBytes);
            out.writeInt64(dataBytes);
            out.writeInt64(static_cast<juce::int64>(frames));
            out.writeInt(0); // no table
        }
        out.write("fmt ", 4);
        out.writeInt(16);
        out.writeShort(1); // PCM
        out.writeShort(static_cast<short>(channels));
        out.writeInt(static_cast<int>(rate));
        out.writeInt(static_cast<int>(rate) * channels * 2);
        out.writeShort(static_cast<short>(channels * 2));
        out.writeShort(16);
        out.write("data", 4);
        out.writeInt(rf64 ? -1 : static_cast<int>(dataBytes));
        for (size_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                out.writeShort(static_cast<short>(std::lround(source[i] * 32767.0f)));
        return out.getMemoryBlock();
    };
    const auto rf64Bytes = pcm(true, 1, 48000);
    const size_t rf64DataStart = 12 + 36 + 24 + 8;
    // The fields of a hand-built RIFF file's format chunk.
    constexpr int byteRateField = 28;
    constexpr int bitsField = 34;

    // A WAV whose format chunk says Ogg Vorbis, with an Ogg stream of the samples as its data.
    auto vorbisInWav = [&] {
        juce::MemoryBlock ogg;
        {
            juce::OggVorbisAudioFormat vorbis;
            // The writer owns its stream and finishes the Ogg stream when it goes.
            std::unique_ptr<juce::AudioFormatWriter> writer(vorbis.createWriterFor(
                new juce::MemoryOutputStream(ogg, false), rate, 1, 16, {}, 0));
            const float* channels[] = {source.data()};
            writer->writeFromFloatArrays(channels, 1, static_cast<int>(source.size()));
        }
        juce::MemoryOutputStream out;
        out.write("RIFF", 4);
        out.writeInt(static_cast<int>(4 + 8 + 16 + 8 + ogg.getSize()));
        out.write("WAVE", 4);
        out.write("fmt ", 4);
        out.writeInt(16);
        out.writeShort(0x6750); // Ogg Vorbis, mode 2
        out.writeShort(1);
        out.writeInt(static_cast<int>(rate));
        out.writeInt(16000);
        out.writeShort(1);
        out.writeShort(16);
        out.write("data", 4);
        out.writeInt(static_cast<int>(ogg.getSize()));
        out.write(ogg.getData(), ogg.getSize());
        return out.getMemoryBlock();
    };

    constexpr long refused = -1; // "Unsupported audio file: <name>"
    constexpr bool lossy = true;
    struct Case
    {
        const char* file;
        juce::MemoryBlock bytes;
        long samples;       // read from the file (refused: none, no reader)
        bool lossy = false; // each sample as written, or (lossy) the level of the whole
    };
    const Case cases[] = {
        // A data chunk that claims more than the file holds (a recording cut off by a full disk
        // or a crash, a streaming writer's placeholder size): the samples that are there.
        {"huge.wav", patched(wavBytes, data + 4, 0xfffffff0u, 4), 48000},
        {"placeholder.wav", patched(wavBytes, data + 4, 0xffffffffu, 4), 48000},
        {"cut.wav", cut(wavBytes, dataStart + 2 * 30001), 30001},
        {"cutmidsample.wav", cut(wavBytes, dataStart + 2 * 20000 + 1), 20000},
        {"rf64.wav", rf64Bytes, 48000},
        // RF64 data sizes come from "ds64", whatever the data chunk's own size says.
        {"rf64sizezero.wav", patched(rf64Bytes, rf64DataStart - 4, 0, 4), 48000},
        {"cutrf64.wav", cut(rf64Bytes, rf64DataStart + 2 * 30001 + 1), 30001},
        {"cut.aiff", cut(aiffBytes, aiffBytes.getSize() - 2 * 18000), 30000},
        // Cut off before the sample data or inside its chunk's header: a reader with nothing
        // to read, too short to analyse.
        {"nodata.wav", cut(wavBytes, static_cast<size_t>(data)), 0},
        {"cutdataheader.wav", cut(wavBytes, static_cast<size_t>(data) + 6), 0},
        {"cutds64data.wav", cut(rf64Bytes, rf64DataStart - 3), 0},
        {"nodata.aiff", cut(aiffBytes, static_cast<size_t>(ssnd)), 0},
        {"cutdataheader.aiff", cut(aiffBytes, static_cast<size_t>(ssnd) + 12), 0},
        {"smalldata.aiff", patched(aiffBytes, ssnd + 4, 4, 4, true), 0},
        // A format chunk that runs past the end, rates that are no recording's, samples the
        // readers leave as silence (12 bits; none, where the AIFF reader would divide by the
        // frame's size): refused.
        {"format.wav", patched(wavBytes, fmt + 4, 0x7ffffff0u, 4), refused},
        {"rate0.wav", patched(wavBytes, fmt + 12, 0, 4), refused},
        {"rate4e9.wav", patched(wavBytes, fmt + 12, 4000000000u, 4), refused},
        {"12bits.wav", patched(wavBytes, fmt + 22, 12, 2), refused},
        {"nobits.aiff", patched(cut(aiffBytes, static_cast<size_t>(ssnd)), comm + 14, 0, 2, true),
         refused},
        // Compressed data in a WAV goes to another reader; the data chunk's bytes do not count
        // its samples.
        {"vorbis.wav", vorbisInWav(), 48000, lossy},
        // Any number of channels the framework reads, mixed to mono...
        {"65channels.wav", pcm(false, 65, 8000), 8000},
        {"2710channels.wav", pcm(false, 2710, 100), 100},
        // ... but no frame larger than the readers' buffer (5760 bytes), whose reads never
        // return: 2711 channels of 16 bits could be more for all the reader's fields show; a
        // WAV giving more than 64 bits per sample, whose frame of 5761 bytes comes from its
        // byte rate; an AIFF of two channels of 32000 bits.
        {"2711channels.wav", pcm(false, 2711, 100), refused},
        {"byterate.wav",
         patched(patched(pcm(false, 1441, 4), bitsField, 100, 2), byteRateField,
                 static_cast<juce::uint32>(rate) * 5761u, 4),
         refused},
        {"wideframe.aiff",
         patched(patched(aiffBytes, comm + 8, 2, 2, true), comm + 14, 32000, 2, true), refused},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const auto file = folder.getChildFile(c.file);
        ASSERT_TRUE(file.replaceWithData(c.bytes.getData(), c.bytes.getSize()));
        const auto recording = loadRecording(file);
        const auto outcome = analyzeRecordingFile(file);
        if (c.samples == refused)
        {
            EXPECT_FALSE(recording.readable);
            EXPECT_EQ(outcome.status, "Unsupported audio file: " + juce::String(c.file));
            continue;
        }
        // Each row reports on its own.
        EXPECT_TRUE(recording.readable);
        EXPECT_EQ(recording.mono.size(), static_cast<size_t>(c.samples));
        if (!recording.readable || recording.mono.size() != static_cast<size_t>(c.samples))
            continue;
        EXPECT_EQ(recording.sampleRate, rate);
        float worst = 0.0f;
        double power = 0.0, sourcePower = 0.0;
        for (size_t i = 0; i < recording.mono.size(); ++i)
        {
            worst = std::max(worst, std::abs(recording.mono[i] - source[i]));
            power += static_cast<double>(recording.mono[i]) * recording.mono[i];
            sourcePower += static_cast<double>(source[i]) * source[i];
        }
        if (c.lossy)
            EXPECT_NEAR(std::sqrt(power / sourcePower), 1.0, 0.2);
        else
            EXPECT_LT(worst, 1e-4f); // 16-bit samples, mixed
        // Nothing of the silence a reader makes up for a missing part is analysed.
        const auto expected = analyzeRecording(recording.mono, static_cast<float>(rate), "x");
        EXPECT_EQ(outcome.fseq.frames.size(), expected.frames.size());
        if (expected.frames.empty())
            EXPECT_EQ(outcome.status, "The recording is too short to analyze");
        else
            EXPECT_EQ(outcome.status,
                      "Fseq from " + juce::String(c.file) + ": "
                          + juce::String(static_cast<int>(expected.frames.size())) + " frames");
    }
}

TEST_F(RecordingFiles, FloatFileWithNonFiniteSamples)
{
    juce::WavAudioFormat wav;
    auto x = synthVowel(48000.0, 1.0, 150.0, {{700.0, 80.0}});
    for (size_t i = 0; i < x.size(); i += 97)
        x[i] = (i % 2 == 0) ? std::numeric_limits<float>::quiet_NaN()
                            : std::numeric_limits<float>::infinity();
    const auto file = write("float.wav", wav, 48000.0, {x}, 32);
    const auto recording = loadRecording(file);
    ASSERT_TRUE(recording.readable);
    for (float v : recording.mono)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_TRUE(allFinite(analyzeRecordingFile(file).fseq));
}

// A frame without an admissible LPC root (here: silence) places its voiced formants at 500 Hz
// and then 1.25 times the one below, never above 0.48 of the decimated rate.
TEST(RecordingAnalysis, FramesWithoutFormantsGetTheFallbackLadder)
{
    struct Case
    {
        float rate;
        float freq[8];
    };
    const Case cases[] = {
        {48000.0f, {500.0f, 625.0f, 781.25f, 976.5625f, 1220.703125f, 1525.878906f, 1907.348633f,
                    2384.185791f}},
        {3000.0f, {500.0f, 625.0f, 781.25f, 976.5625f, 1220.703125f, 1440.0f, 1440.0f, 1440.0f}},
    };
    for (const auto& c : cases)
    {
        const Fseq fseq = analyzeRecording(std::vector<float>(static_cast<size_t>(c.rate), 0.0f),
                                           c.rate, "Ladder");
        ASSERT_GE(fseq.frames.size(), 3u) << c.rate;
        for (const auto& frame : fseq.frames)
            for (int i = 0; i < 8; ++i)
                ASSERT_FLOAT_EQ(frame.voicedFreq[i], c.freq[i]) << c.rate << " Hz, op " << i;
    }
}
