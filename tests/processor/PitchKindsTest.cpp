// The pitch of the recording analysis over many kinds of voice, each held against the plain
// choice of every frame's best whole-lag correlation on the same material. Per recording the
// path may have no more frames more than 20 % off than the whole-lag choice (plus 1 % of the
// recording's frames), and the note it makes must be at least as close to the voice's (a
// semitone counting as none). Per kind it must read at least as many frames within 5 % of the
// voice, no more frames more than 20 % off, and at least as many notes within a semitone; and
// some kinds must reach absolute bars. Each recording prints a line, path against whole lag.

#include "CreakyVoice.h"
#include "Degradations.h"
#include "PitchContour.h"
#include "PulseTrain.h"
#include "RecordingAnalysis.h"
#include "ReferencePitch.h"
#include "SyntheticVoice.h"
#include "WeakVoice.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace qarv::zoxt;
using morvane_test::Formants;
using morvane_test::PitchCurve;
using morvane_test::VoiceSource;

namespace
{
constexpr double framesPerSecond = 126.0;
constexpr double windowSeconds = 0.032;
constexpr double longestPeriod = 1.0 / 60.0;
constexpr double twoPi = 6.283185307179586;

// One recording of the table and what it should read: the voice's pitch at a time (0 where
// there is none to read), and the times where it changes at once (a leap, an onset, a pause),
// around which no frame is judged.
struct Row
{
    int kind;
    std::string what;
    std::vector<float> samples;
    double rate;
    PitchCurve truth;
    std::vector<double> changes;
    double tolerance = 0.05; // a frame within this (relative) of the voice reads right
    // The pitches that read right, as multiples of the truth: a voice of one period reads only
    // the truth itself; a creaky voice also each of the two periods it alternates between.
    std::vector<double> rightMultiples = {1.0};
    // For recorded speech: the reference pitch of each analysis frame (0: none), made by the
    // tool that made the recording; empty for the rows whose truth is computed here.
    std::vector<double> referenceTrack = {};
};

// How a row read: frames judged, frames within 5 %, frames more than 20 % off, whether the
// sequence's note lies within a semitone of the voice's.
// The note is the one the analysis makes (the rounded mean octave of the frames loud enough),
// and its distance the semitones between it and the nearest of the notes the voice's own
// pitches make (the same rounded mean of the truth, times each pitch that reads right). A note
// within a semitone reads right: the mean also takes in frames that no truth judges (the edges
// of a leap or a pause), and its rounding may fall either way.
struct Reading
{
    int frames = 0, right = 0, gross = 0;
    bool noteRight = false;
    long note = 0, noteDistance = 0;
    std::string wrongFrames; // the first few, as frame:read/voice

    double share() const { return frames > 0 ? static_cast<double>(right) / frames : 1.0; }
};

// What each frame of a row should read: the pitch to judge it against (0: not judged), and
// the pitch that goes into the row's note (0: none).
struct FrameTruth
{
    std::vector<double> judged, forTheNote;
};

// Synthetic rows: the frames whose window (and the longest period after it, which the period
// measure also looks at) lies in the voice, away from any sudden change, against the pitch at
// the window's centre; every frame loud enough to make the note, against the pitch at its
// centre.
FrameTruth truthOf(const Row& row, const Fseq& fseq)
{
    FrameTruth truth;
    for (size_t j = 0; j < fseq.frames.size(); ++j)
    {
        const double from = static_cast<double>(j) / framesPerSecond;
        const double to = from + windowSeconds + longestPeriod;
        bool clear = true;
        for (const double change : row.changes)
            clear = clear && (change <= from || change >= to);
        const double centre = row.truth(from + 0.5 * windowSeconds);
        const bool inVoice = centre > 0.0 && row.truth(from) > 0.0 && row.truth(to) > 0.0;
        truth.judged.push_back(clear && inVoice ? centre : 0.0);
        truth.forTheNote.push_back(fseq.frames[j].voicedLevel[0] > 40 ? std::max(centre, 0.0) : 0.0);
    }
    return truth;
}

// Rows with a reference track made beside the recording (tools/festivalspeech): the frames
// loud enough to make the note where the track has a reference, against it.
FrameTruth trackOf(const Row& row, const Fseq& fseq)
{
    FrameTruth truth;
    for (size_t j = 0; j < fseq.frames.size(); ++j)
    {
        const double hz = j < row.referenceTrack.size() && fseq.frames[j].voicedLevel[0] > 40
                              ? row.referenceTrack[j]
                              : 0.0;
        truth.judged.push_back(hz);
        truth.forTheNote.push_back(hz);
    }
    return truth;
}

// Spoken rows: the frames loud enough to make the note where the reference finds a clear
// period, against that period.
FrameTruth referenceOf(const Row& row, const Fseq& fseq)
{
    FrameTruth truth;
    for (size_t j = 0; j < fseq.frames.size(); ++j)
    {
        double hz = 0.0;
        if (fseq.frames[j].voicedLevel[0] > 40)
        {
            const double centre =
                (static_cast<double>(j) / framesPerSecond + windowSeconds / 2) * row.rate;
            const auto reference = morvane_test::referencePitch(row.samples, row.rate, centre);
            if (reference.hz > 0.0 && reference.dip <= 0.2)
                hz = reference.hz;
        }
        truth.judged.push_back(hz);
        truth.forTheNote.push_back(hz);
    }
    return truth;
}

// How the frames of a row read against its truth; the note as the analysis makes it (the mean
// octave of the frames loud enough), against the same mean of the truth.
Reading readingOf(const Fseq& fseq, const std::vector<float>& pitches, const FrameTruth& truth,
                  const Row& row)
{
    Reading reading;
    double loudOctaves = 0.0, truthOctaves = 0.0;
    int loud = 0, truthFrames = 0;
    for (size_t j = 0; j < fseq.frames.size(); ++j)
    {
        if (fseq.frames[j].voicedLevel[0] > 40)
        {
            loudOctaves += std::log2(static_cast<double>(pitches[j]));
            ++loud;
        }
        if (truth.forTheNote[j] > 0.0)
        {
            truthOctaves += std::log2(truth.forTheNote[j]);
            ++truthFrames;
        }
        const double hz = truth.judged[j];
        if (hz <= 0.0)
            continue;
        double error = 1e9;
        for (const double ratio : row.rightMultiples)
            error = std::min(error, std::abs(pitches[j] / (hz * ratio) - 1.0));
        ++reading.frames;
        reading.right += error <= row.tolerance ? 1 : 0;
        reading.gross += error > 0.2 ? 1 : 0;
        if (error > row.tolerance && reading.frames - reading.right <= 4)
            reading.wrongFrames += " " + std::to_string(j) + ":" + std::to_string(int(pitches[j]))
                                   + "/" + std::to_string(int(hz));
    }
    if (loud > 0 && truthFrames > 0)
    {
        auto note = [](double octaves) {
            return std::lround(12.0 * (octaves - std::log2(440.0)) + 69.0);
        };
        reading.note = note(loudOctaves / loud);
        reading.noteDistance = 1000;
        for (const double ratio : row.rightMultiples)
            reading.noteDistance =
                std::min(reading.noteDistance,
                         std::labs(reading.note - note(truthOctaves / truthFrames + std::log2(ratio))));
        reading.noteRight = reading.noteDistance <= 1;
    }
    return reading;
}

// The range's lowest pitch, and the highest that reads as its floor.
constexpr double lowestPitch = 60.0;
constexpr double floorPitch = 66.0;

// The lowest pitch a row's frames are judged against (0 when none is judged).
double lowestJudged(const FrameTruth& truth)
{
    double lowest = 0.0;
    for (const double hz : truth.judged)
        if (hz > 0.0)
            lowest = lowest > 0.0 ? std::min(lowest, hz) : hz;
    return lowest;
}

// The frames found voiced that read the floor of the range.
int voicedAtTheFloor(const Fseq& fseq, const std::vector<bool>& voiced)
{
    int count = 0;
    for (size_t j = 0; j < fseq.frames.size() && j < voiced.size(); ++j)
        count += voiced[j] && fseq.frames[j].pitch <= floorPitch ? 1 : 0;
    return count;
}

std::vector<float> pitchesOf(const Fseq& fseq)
{
    std::vector<float> pitches;
    for (const auto& frame : fseq.frames)
        pitches.push_back(frame.pitch);
    return pitches;
}

PitchCurve steady(double hz)
{
    return [hz](double) { return hz; };
}

const Formants& vowel(const char* who, const char* name)
{
    for (const auto& v : morvane_test::speakerVowels())
        if (std::string(v.who) == who && std::string(v.vowel) == name)
            return v.formants;
    return morvane_test::speakerVowels().front().formants;
}

std::string rateText(double rate)
{
    return " at " + std::to_string(static_cast<int>(rate)) + " Hz";
}

// A seed of the row's own, the same on every platform.
unsigned seedOf(const std::string& what)
{
    unsigned seed = 2166136261u;
    for (const char c : what)
        seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
    return seed;
}

// A voice of a steady or moving pitch, `seconds` long, as the row's whole recording.
Row voiceRow(int kind, const std::string& what, double rate, double seconds, PitchCurve pitch,
             const Formants& formants, VoiceSource source = {}, std::vector<double> changes = {})
{
    source.seed = seedOf(what);
    Row row{kind, what, morvane_test::synthVoice(rate, seconds, pitch, formants, source), rate,
            pitch, std::move(changes)};
    row.changes.push_back(0.0);
    row.changes.push_back(seconds);
    return row;
}

// The rows of the six synthetic kinds at one rate.
std::vector<Row> syntheticRows(double rate)
{
    std::vector<Row> rows;
    constexpr double seconds = 0.5;
    const std::string at = rateText(rate);

    // 1: steady vowels over the whole range, a log grid, with and without vibrato; men's
    // vowels low, women's in the middle, children's high.
    const char* vowels[] = {"a", "i", "u"};
    for (int step = 0; step <= 7; ++step)
    {
        const double f0 = 60.0 * std::pow(500.0 / 60.0, step / 7.0);
        const char* who = f0 < 140.0 ? "man" : (f0 < 280.0 ? "woman" : "child");
        const char* name = std::string(who) == "woman" ? (step % 2 ? "e" : "i") : vowels[step % 3];
        for (const double vibrato : {0.0, 0.03})
        {
            VoiceSource source;
            source.vibratoDepth = vibrato;
            Row row = voiceRow(1,
                               std::string(who) + " " + name + " " + std::to_string(int(f0)) + " Hz"
                                   + (vibrato > 0.0 ? " vibrato" : "") + at,
                               rate, seconds, steady(f0), vowel(who, name), source);
            // The source adds the vibrato to the steady pitch it is given.
            row.truth = [f0, vibrato, hz = source.vibratoHz](double t) {
                return f0 * (1.0 + vibrato * std::sin(twoPi * hz * t));
            };
            rows.push_back(std::move(row));
        }
    }

    // 2: the first formant on the second harmonic.
    for (const double f0 : {130.0, 160.0, 190.0, 220.0, 250.0})
        for (const double bandwidth : {50.0, 90.0})
            rows.push_back(voiceRow(2,
                                    "F1 = 2 f0 at " + std::to_string(int(f0)) + " Hz, bandwidth "
                                        + std::to_string(int(bandwidth)) + at,
                                    rate, seconds, steady(f0),
                                    {{2.0 * f0, bandwidth}, {1400.0, 100.0}, {2600.0, 140.0}}));

    // 3: low voices with a strong, narrow first formant.
    for (const double f0 : {70.0, 84.0, 100.0, 125.0, 160.0, 205.0})
        for (const char* name : {"i", "u"})
        {
            Formants formants = vowel("man", name);
            formants[0].second = 40.0;
            rows.push_back(voiceRow(3,
                                    std::string("man ") + name + " " + std::to_string(int(f0))
                                        + " Hz, F1 bandwidth 40 Hz" + at,
                                    rate, seconds, steady(f0), formants));
        }

    // 4: glides up and back down over 1.5 s.
    for (const auto& [low, high] : {std::pair{150.0, 450.0}, std::pair{60.0, 500.0}})
    {
        const PitchCurve curve = [low = low, high = high](double t) {
            const double x = t < 0.75 ? t / 0.75 : (1.5 - t) / 0.75;
            return low * std::pow(high / low, x);
        };
        for (const char* who : {"man", "woman"})
            rows.push_back(voiceRow(4,
                                    std::string(who) + " a gliding " + std::to_string(int(low))
                                        + " to " + std::to_string(int(high)) + " Hz and back" + at,
                                    rate, 1.5, curve, vowel(who, "a")));
    }

    // 5: leaps up and down, legato and after short and longer pauses.
    const double bases[] = {100.0, 120.0, 150.0};
    const double ratios[] = {1.5, 2.0, 2.25, 2.5, 2.67, 3.0};
    for (size_t r = 0; r < std::size(ratios); ++r)
        for (const double pause : {0.0, 0.05, 0.2})
            for (const bool up : {true, false})
            {
                const double low = bases[r % 3];
                const double high = low * ratios[r];
                const double first = up ? low : high, second = up ? high : low;
                constexpr double note = 0.4;
                const PitchCurve curve = [=](double t) {
                    return t < note ? first : (t < note + pause ? 0.0 : second);
                };
                rows.push_back(voiceRow(5,
                                        "leap " + std::to_string(int(first)) + " to "
                                            + std::to_string(int(second)) + " Hz"
                                            + (pause > 0.0 ? ", pause " + std::to_string(int(pause * 1000)) + " ms" : ", legato")
                                            + at,
                                        rate, 2.0 * note + pause, curve,
                                        vowel(low < 140.0 ? "man" : "woman", "a"), {},
                                        {note, note + pause}));
            }

    // 6: just above the range: read at its top.
    for (const double f0 : {505.0, 520.0, 535.0, 550.0})
        for (const char* name : {"a", "u"})
        {
            Row row = voiceRow(6, std::string("child ") + name + " " + std::to_string(int(f0)) + " Hz" + at,
                               rate, seconds, steady(f0), vowel("child", name));
            row.truth = [](double) { return 500.0; };
            row.tolerance = 0.08;
            rows.push_back(std::move(row));
        }
    return rows;
}

// Kind 7: the spoken phrases of tests/data/speech (tools/testspeech/make-test-speech.sh)
// recorded at this rate, against the test's own reference pitch.
std::vector<Row> spokenRows(double rate)
{
    std::vector<Row> rows;
    const auto folder = juce::File(MORVANE_SOURCE_DIR).getChildFile("tests/data/speech");
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.wav"))
    {
        const auto recording = loadRecording(file);
        EXPECT_TRUE(recording.readable) << file.getFullPathName();
        if (!recording.readable || recording.sampleRate != rate)
            continue;
        rows.push_back({7, file.getFileName().toStdString(), recording.mono, rate, {}, {}});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.what < b.what; });
    return rows;
}

// A pitch curve with pauses: silent (0 Hz) from each pair's first time to its second.
PitchCurve withPauses(PitchCurve curve, std::vector<std::pair<double, double>> pauses)
{
    return [curve = std::move(curve), pauses = std::move(pauses)](double t) {
        for (const auto& [from, to] : pauses)
            if (t >= from && t < to)
                return 0.0;
        return curve(t);
    };
}

// Kind 8: spoken phrases of a voice in the upper half of the range, 250 to 300 Hz, whose
// second harmonic (500 to 600 Hz, just above the range) passes through the first formant as
// the pitch moves; three syllables each, 50 ms pauses between them.
std::vector<Row> upperVoiceRows(double rate)
{
    struct Phrase
    {
        const char* what;
        std::vector<std::pair<double, double>> contour;
        Formants formants;
    };
    const Phrase phrases[] = {
        {"rise and fall 280-300-250 Hz, F1 560 Hz, bandwidth 45",
         {{0.0, 280.0}, {0.3, 300.0}, {0.65, 265.0}, {1.0, 250.0}},
         {{560.0, 45.0}, {1000.0, 90.0}, {2800.0, 140.0}}},
        {"arch 255-290-255 Hz, F1 520 Hz, bandwidth 40",
         {{0.0, 255.0}, {0.45, 290.0}, {1.0, 255.0}},
         {{520.0, 40.0}, {1800.0, 100.0}, {2700.0, 140.0}}},
        {"falling 300-250 Hz, F1 560 Hz, bandwidth 60",
         {{0.0, 300.0}, {1.0, 250.0}},
         {{560.0, 60.0}, {1200.0, 100.0}, {2800.0, 140.0}}},
        {"question 260-300 Hz, F1 540 Hz, bandwidth 50",
         {{0.0, 260.0}, {0.35, 265.0}, {0.8, 300.0}, {1.0, 295.0}},
         {{540.0, 50.0}, {2100.0, 100.0}, {2900.0, 150.0}}},
    };
    std::vector<Row> rows;
    for (const Phrase& phrase : phrases)
    {
        const std::vector<std::pair<double, double>> pauses = {{0.32, 0.37}, {0.65, 0.7}};
        rows.push_back(voiceRow(8, std::string("upper voice, ") + phrase.what + rateText(rate),
                                rate, 1.0, withPauses(morvane_test::contour(phrase.contour), pauses),
                                phrase.formants, {}, {0.32, 0.37, 0.65, 0.7}));
    }
    return rows;
}

// Kind 9: phrases that rise an octave for 100 to 200 ms and come back: an accent peak (a
// 40 ms glide each way), a yodel (a leap each way) and a melisma (a run through the fifth),
// over the range (one to 510 Hz, which reads within 5 % at the range's top). The frames judged
// in the excursion are those whose window lies wholly on its held pitch; the glides and leaps
// themselves are not judged.
std::vector<Row> excursionRows(double rate)
{
    struct Phrase
    {
        const char* what;
        std::vector<std::pair<double, double>> contour;
        std::vector<double> changes;
        Formants formants;
    };
    const Phrase phrases[] = {
        {"accent peak 245 to 490 Hz for 120 ms",
         {{0.0, 240.0}, {0.4, 250.0}, {0.44, 490.0}, {0.56, 490.0}, {0.6, 250.0}, {0.8, 235.0}},
         {0.4, 0.44, 0.56, 0.6}, vowel("woman", "a")},
        {"yodel 255 to 510 Hz for 120 ms",
         {{0.0, 255.0}, {0.35, 255.0}, {0.35, 510.0}, {0.47, 510.0}, {0.47, 255.0}, {0.8, 250.0}},
         {0.35, 0.47}, vowel("woman", "i")},
        {"yodel 255 to 510 Hz for 150 ms",
         {{0.0, 255.0}, {0.35, 255.0}, {0.35, 510.0}, {0.5, 510.0}, {0.5, 255.0}, {0.8, 255.0}},
         {0.35, 0.5}, vowel("woman", "i")},
        {"yodel 235 to 470 Hz for 100 ms",
         {{0.0, 240.0}, {0.35, 235.0}, {0.35, 470.0}, {0.45, 470.0}, {0.45, 235.0}, {0.8, 230.0}},
         {0.35, 0.45}, vowel("woman", "e")},
        {"melisma 240 to 480 Hz for 120 ms",
         {{0.0, 240.0}, {0.3, 240.0}, {0.315, 360.0}, {0.36, 360.0}, {0.375, 480.0},
          {0.495, 480.0}, {0.51, 360.0}, {0.555, 360.0}, {0.57, 240.0}, {0.8, 240.0}},
         {0.3, 0.375, 0.495, 0.57}, vowel("woman", "i")},
        {"yodel 180 to 360 Hz for 100 ms",
         {{0.0, 185.0}, {0.4, 180.0}, {0.4, 360.0}, {0.5, 360.0}, {0.5, 180.0}, {0.8, 175.0}},
         {0.4, 0.5}, vowel("woman", "a")},
        {"accent peak 65 to 130 Hz for 200 ms",
         {{0.0, 68.0}, {0.3, 65.0}, {0.34, 130.0}, {0.54, 130.0}, {0.58, 65.0}, {0.8, 62.0}},
         {0.3, 0.34, 0.54, 0.58}, vowel("man", "u")},
    };
    std::vector<Row> rows;
    for (const Phrase& phrase : phrases)
        rows.push_back(voiceRow(9, phrase.what + rateText(rate), rate, 0.8,
                                morvane_test::contour(phrase.contour), phrase.formants, {},
                                phrase.changes));
    return rows;
}

// Kind 10: bare pulse trains, each pulse split between two samples, through five formants of
// the standard vowels, 300 to 500 Hz.
std::vector<Row> pulseTrainRows(double rate)
{
    const std::pair<char, double> vowels[] = {
        {'i', 300.0}, {'i', 360.0}, {'i', 420.0}, {'i', 440.0},
        {'i', 480.0}, {'e', 360.0}, {'a', 420.0}, {'u', 480.0},
    };
    constexpr double seconds = 0.3;
    std::vector<Row> rows;
    for (const auto& [name, f0] : vowels)
    {
        const std::string what = std::string("bare pulses /") + name + "/ "
                                 + std::to_string(static_cast<int>(f0)) + " Hz" + rateText(rate);
        rows.push_back({10, what,
                        morvane_test::fractionalPulseVowel(rate, seconds, f0,
                                                           morvane_test::fiveFormants(name)),
                        rate, steady(f0), {0.0, seconds}});
    }
    return rows;
}

// Kind 11: creaky voice, 65 to 110 Hz, its periods alternately 10 to 30 % longer and shorter
// than the mean, with jitter and shimmer. What such a voice should read: it holds two periods
// at once, and a listener hears its pitch at either of them or between, so a frame reads right
// within 5 % of the long period, of the short one, or of their mean (the truth). The pair of
// the two, the only period after which the wave repeats, lies below the range (under 55 Hz)
// for every voice here and cannot be read. Anything else, such as two cycles of the first
// formant's ringing, is wrong.
std::vector<Row> creakyRows(double rate)
{
    struct Creak
    {
        char vowel;
        double f0, alternation;
    };
    const Creak creaks[] = {
        {'a', 95.0, 0.2}, {'a', 65.0, 0.3}, {'i', 75.0, 0.3},
        {'i', 85.0, 0.3}, {'e', 85.0, 0.2}, {'o', 65.0, 0.2},
    };
    constexpr double seconds = 0.4;
    std::vector<Row> rows;
    for (const Creak& creak : creaks)
    {
        const std::string what = std::string("creaky /") + creak.vowel + "/ "
                                 + std::to_string(static_cast<int>(creak.f0)) + " Hz, periods "
                                 + std::to_string(static_cast<int>(creak.alternation * 100.0))
                                 + " % longer and shorter" + rateText(rate);
        morvane_test::CreakySource source;
        source.alternation = creak.alternation;
        source.seed = seedOf(what);
        Row row{11, what,
                morvane_test::creakyVoice(rate, seconds, creak.f0,
                                          morvane_test::fiveFormants(creak.vowel), source),
                rate, steady(creak.f0), {0.0, seconds}};
        row.rightMultiples = {1.0, 1.0 / (1.0 + creak.alternation), 1.0 / (1.0 - creak.alternation)};
        rows.push_back(std::move(row));
    }
    return rows;
}

// Kinds 12 and 13: phrases of Festival's diphone and HTS voices (tools/festivalspeech), each
// at its own rate, against the frames where two of three published pitch trackers agree within
// 3 %; and each again with one of four degradations and with 60 Hz hum or a DC offset (in turn
// by the phrase's place in the list), against the same reference.
std::vector<Row> festivalRows(double rate)
{
    std::vector<Row> rows;
    const auto folder = juce::File(MORVANE_SOURCE_DIR).getChildFile("tests/data/festival");
    auto files = folder.findChildFiles(juce::File::findFiles, false, "*.wav");
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    const morvane_test::Degradation degradations[] = {
        morvane_test::Degradation::pinkNoise, morvane_test::Degradation::hum,
        morvane_test::Degradation::telephone, morvane_test::Degradation::clipping};
    for (int index = 0; index < files.size(); ++index)
    {
        const auto& file = files.getReference(index);
        const auto recording = loadRecording(file);
        EXPECT_TRUE(recording.readable) << file.getFullPathName();
        if (!recording.readable || recording.sampleRate != rate)
            continue;
        Row row{12, file.getFileName().toStdString() + rateText(rate), recording.mono, rate, {}, {}};
        juce::StringArray lines;
        lines.addLines(file.withFileExtension("pitch").loadFileAsString());
        for (const auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens(line, " ", "");
            if (fields.size() == 5)
                row.referenceTrack.push_back(fields[4].getDoubleValue());
        }
        EXPECT_GT(row.referenceTrack.size(), 100u) << row.what << ": no reference track";
        for (const auto degradation :
             {degradations[index % 4], index % 2 == 0 ? morvane_test::Degradation::hum60
                                                      : morvane_test::Degradation::dcOffset})
        {
            Row worse = row;
            worse.kind = 13;
            worse.what += std::string(", ") + morvane_test::nameOf(degradation);
            worse.samples = morvane_test::degraded(row.samples, rate, degradation);
            rows.push_back(std::move(worse));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Kind 14: phrases whose vowel passes twice through a quiet voiced consonant (a murmur 25 dB
// below the vowel, 90 ms), under 50 Hz hum or pink noise, at pitches from a man's to a
// child's. In the consonant the hum or the noise outweighs the voice, which goes on underneath:
// the consonant's frames should read near the voice around them, not at the hum or the floor of
// the range.
std::vector<Row> quietConsonantRows(double rate)
{
    struct Voice
    {
        const char* who;
        const char* vowel;
        double f0;
    };
    const Voice voices[] = {
        {"man", "a", 150.0}, {"woman", "a", 220.0}, {"child", "o", 300.0}, {"child", "a", 440.0}};
    constexpr double seconds = 1.1;
    std::vector<Row> rows;
    for (const Voice& voice : voices)
        for (const auto degradation :
             {morvane_test::Degradation::hum, morvane_test::Degradation::pinkNoise})
        {
            const double f0 = voice.f0;
            const PitchCurve pitch =
                morvane_test::contour({{0.0, f0}, {0.55, 1.05 * f0}, {seconds, 0.95 * f0}});
            const std::string what = std::string(voice.who) + " " + voice.vowel + " "
                                     + std::to_string(static_cast<int>(f0))
                                     + " Hz through quiet voiced consonants, "
                                     + morvane_test::nameOf(degradation) + rateText(rate);
            VoiceSource source;
            source.breath = 0.03;
            source.seed = seedOf(what);
            const auto clean = morvane_test::phraseWithQuietConsonants(
                rate, seconds, pitch, vowel(voice.who, voice.vowel), source, -25.0, {0.3, 0.7},
                0.09);
            rows.push_back({14, what, morvane_test::degraded(clean, rate, degradation), rate, pitch,
                            {0.0, seconds}});
        }
    return rows;
}

// Kind 15: a child's voice rising out of a whisper: the voice grows over 80 ms from the start
// and rises a little in pitch, while a whisper twice its peak fades out over 0.3 s (or 0.1 s).
// The frames judged are those from the voice's first 30 ms on; the whisper's frames count
// towards the note. The voice's first frames are not to commit it to a multiple of its period,
// or to the floor, that the frames after them do not confirm.
std::vector<Row> whisperOnsetRows(double rate)
{
    struct Voice
    {
        const char* vowel;
        double f0, breath, whisperSeconds;
    };
    const Voice voices[] = {{"u", 300.0, 0.03, 0.3},
                            {"o", 250.0, 0.03, 0.3},
                            {"a", 250.0, 0.3, 0.3},
                            {"a", 350.0, 0.03, 0.1}};
    constexpr double seconds = 0.9;
    std::vector<Row> rows;
    for (const Voice& voice : voices)
    {
        const double f0 = voice.f0;
        const PitchCurve pitch =
            morvane_test::contour({{0.0, 0.9 * f0}, {0.18, f0}, {seconds, 0.97 * f0}});
        const std::string what = std::string("child ") + voice.vowel + " "
                                 + std::to_string(static_cast<int>(f0)) + " Hz"
                                 + (voice.breath > 0.1 ? ", breathy," : "")
                                 + " rising out of a whisper"
                                 + (voice.whisperSeconds < 0.2 ? " of 0.1 s" : "") + rateText(rate);
        VoiceSource source;
        source.breath = voice.breath;
        source.seed = seedOf(what);
        rows.push_back({15, what,
                        morvane_test::riseOutOfWhisper(rate, seconds, pitch,
                                                       vowel("child", voice.vowel), source, 2.0,
                                                       voice.whisperSeconds, 0.08),
                        rate, pitch, {0.03, seconds}});
    }
    return rows;
}

// Kind 16: four syllables of one voice, a man's, a woman's or a child's, separated by pauses
// of 30 to 150 ms, each syllable falling a little and the phrase falling from one to the next;
// plain, and with the first three syllables ending in 60 ms of mild creak (periods 10 % longer
// and shorter, at 0.85 of the syllable's last pitch). After each pause the voice resumes where
// it is, not at twice its period, and the creak's frames do not drag the phrase's note.
std::vector<Row> resumingSpeechRows(double rate)
{
    struct Voice
    {
        const char* who;
        const char* vowels[4];
        double f0;
    };
    const Voice voices[] = {{"man", {"a", "u", "i", "a"}, 110.0},
                            {"woman", {"e", "a", "i", "a"}, 210.0},
                            {"child", {"o", "a", "u", "a"}, 320.0}};
    const double pauses[][3] = {{0.03, 0.15, 0.06}, {0.1, 0.04, 0.12}};
    const double seconds[] = {0.2, 0.24, 0.18, 0.26};
    const double peaks[] = {0.5, 0.35, 0.45, 0.3};
    constexpr double creakSeconds = 0.06, creakAlternation = 0.1, creakShare = 0.85;
    std::vector<Row> rows;
    for (const Voice& voice : voices)
        for (const bool creaky : {false, true})
        {
            const std::string what = std::string(voice.who) + " "
                                     + std::to_string(static_cast<int>(voice.f0))
                                     + " Hz, four syllables after short pauses"
                                     + (creaky ? ", ending creaky" : "") + rateText(rate);
            std::vector<morvane_test::Syllable> syllables;
            std::vector<std::pair<double, double>> spans; // each syllable's start and end
            double start = 0.0;
            for (int s = 0; s < 4; ++s)
            {
                const double startHz = voice.f0 * std::exp2(0.15 - 0.1 * s);
                const double endHz = startHz * std::exp2(-0.12);
                const double pause = s < 3 ? pauses[creaky ? 1 : 0][s] : 0.0;
                morvane_test::Syllable syllable{vowel(voice.who, voice.vowels[s]), seconds[s],
                                                startHz, endHz, pause};
                if (creaky && s < 3)
                {
                    syllable.creakSeconds = creakSeconds;
                    syllable.creakHz = creakShare * endHz;
                }
                syllables.push_back(syllable);
                // Where the syllable lies in the recording, to the sample.
                const double end = start + static_cast<int>(rate * seconds[s]) / rate;
                spans.push_back({start, end});
                start = end + static_cast<double>(static_cast<size_t>(pause * rate)) / rate;
            }
            VoiceSource source;
            source.jitter = 0.015;
            source.breath = 0.04;
            source.seed = seedOf(what);
            morvane_test::CreakySource creak;
            creak.alternation = creakAlternation;
            const auto samples = morvane_test::syllablesWithPauses(
                rate, syllables, std::vector<double>(std::begin(peaks), std::end(peaks)), source,
                creak);
            const PitchCurve truth = [syllables, spans](double t) {
                for (size_t s = 0; s < spans.size(); ++s)
                {
                    const auto& [from, to] = spans[s];
                    const auto& syllable = syllables[s];
                    if (t < from || t >= to)
                        continue;
                    if (t >= to - syllable.creakSeconds)
                        return syllable.creakHz;
                    return morvane_test::contour(
                        {{0.0, syllable.startHz}, {syllable.seconds, syllable.endHz}})(t - from);
                }
                return 0.0;
            };
            Row row{16, what, samples, rate, truth, {}};
            for (size_t s = 0; s < spans.size(); ++s)
            {
                row.changes.push_back(spans[s].first);
                row.changes.push_back(spans[s].second);
                if (syllables[s].creakSeconds > 0.0)
                    row.changes.push_back(spans[s].second - syllables[s].creakSeconds);
            }
            if (creaky)
                row.rightMultiples = {1.0, 1.0 / (1.0 + creakAlternation),
                                      1.0 / (1.0 - creakAlternation)};
            rows.push_back(std::move(row));
        }
    return rows;
}

struct Tally
{
    int frames = 0, right = 0, gross = 0, notes = 0, rows = 0;
    void add(const Reading& r)
    {
        frames += r.frames;
        right += r.right;
        gross += r.gross;
        notes += r.noteRight ? 1 : 0;
        ++rows;
    }
    double share() const { return frames > 0 ? static_cast<double>(right) / frames : 1.0; }
};

class PitchKinds : public ::testing::TestWithParam<double>
{
};

} // namespace

// Kinds: 1 steady vowels, 2 the first formant on the second harmonic, 3 low voices with a
// narrow first formant, 4 glides, 5 leaps, 6 just above the range, 7 the spoken phrases,
// 8 an upper voice whose second harmonic carries a formant, 9 short excursions of an octave,
// 10 bare pulse trains, 11 creaky voice, 12 Festival's voices, 13 the same degraded, 14 quiet
// voiced consonants under hum or noise, 15 a voice rising out of a whisper, 16 syllables resuming
// after short pauses.
// Besides, over the recordings of voices an octave or more above the range's floor (every
// frame judged at 120 Hz or more), the frames found voiced that read the floor (66 Hz or less):
// where a frame's own periodicity is weak, its reading should follow the voice around it, not
// the hum or the noise, so the path may read the floor no more often than the whole-lag choice.
TEST_P(PitchKinds, ThePathReadsEveryKindAtLeastAsWellAsTheBestWholeLag)
{
    const double rate = GetParam();
    constexpr int kinds = 16;
    Tally path[kinds + 1], plain[kinds + 1];
    std::string shortRows, worseRows, floorRows;
    int pathFloor = 0, plainFloor = 0;
    std::vector<Row> rows = syntheticRows(rate);
    for (auto* more : {spokenRows, upperVoiceRows, excursionRows, pulseTrainRows, creakyRows,
                       festivalRows, quietConsonantRows, whisperOnsetRows, resumingSpeechRows})
        for (Row& row : more(rate))
            rows.push_back(std::move(row));
    for (const Row& row : rows)
    {
        const auto r = static_cast<float>(row.rate);
        std::vector<bool> voiced;
        const Fseq ours = analyzeRecording(row.samples, r, "Kind", {}, PitchChoice::periodPath,
                                           &voiced);
        const Fseq theirs = analyzeRecording(row.samples, r, "Kind", {}, PitchChoice::bestWholeLag);
        // The voicing and levels, and so the frames judged, do not depend on the pitch choice.
        const FrameTruth truth = row.kind == 7                  ? referenceOf(row, ours)
                                 : !row.referenceTrack.empty() ? trackOf(row, ours)
                                                               : truthOf(row, ours);
        const Reading a = readingOf(ours, pitchesOf(ours), truth, row);
        const Reading b = readingOf(theirs, pitchesOf(theirs), truth, row);
        path[row.kind].add(a);
        plain[row.kind].add(b);
        const std::string line =
            "kind " + std::to_string(row.kind) + ", " + row.what + ": path "
            + std::to_string(a.right) + "/" + std::to_string(a.frames) + " within 5 %, "
            + std::to_string(a.gross) + " gross, note " + std::to_string(a.note) + " ("
            + std::to_string(a.noteDistance) + " off); whole lag " + std::to_string(b.right) + "/"
            + std::to_string(b.frames) + ", " + std::to_string(b.gross) + " gross, note "
            + std::to_string(b.note) + " (" + std::to_string(b.noteDistance) + " off)";
        std::printf("%s\n", line.c_str());
        if (a.share() < b.share() || a.gross > b.gross || (b.noteRight && !a.noteRight))
            shortRows += "\n  " + line + ";" + a.wrongFrames;
        if (a.gross > b.gross + 0.01 * a.frames
            || std::max(a.noteDistance, 1L) > std::max(b.noteDistance, 1L))
            worseRows += "\n  " + line + ";" + a.wrongFrames;
        if (lowestJudged(truth) >= 2.0 * lowestPitch)
        {
            const int pathAtFloor = voicedAtTheFloor(ours, voiced);
            const int plainAtFloor = voicedAtTheFloor(theirs, voiced);
            pathFloor += pathAtFloor;
            plainFloor += plainAtFloor;
            if (pathAtFloor > plainAtFloor)
                floorRows += "\n  " + row.what + ": path " + std::to_string(pathAtFloor)
                             + ", whole lag " + std::to_string(plainAtFloor);
        }
    }
    std::printf("voiced frames at the floor (66 Hz or less) at %6.0f Hz, in voices of 120 Hz and"
                " more: path %d, whole lag %d\n",
                rate, pathFloor, plainFloor);
    EXPECT_LE(pathFloor, plainFloor)
        << "voiced frames read at the floor (recordings where the path reads it more often):"
        << floorRows;
    EXPECT_TRUE(worseRows.empty())
        << "recordings with more frames more than 20 % off than the whole-lag choice (plus 1 % of"
           " the frames), or a note further from the voice's (frame:read/voice):"
        << worseRows;
    for (int kind = 1; kind <= kinds; ++kind)
    {
        // A kind without rows (phrases that failed to load, say) would pass on nothing.
        EXPECT_GT(path[kind].rows, 0) << "kind " << kind << " has no rows at this rate";
        if (path[kind].rows == 0)
            continue;
        const Tally& a = path[kind];
        const Tally& b = plain[kind];
        std::printf("kind %d at %6.0f Hz: path %5.1f %% within 5 %%, %3d gross, notes %2d/%2d;"
                    " whole lag %5.1f %%, %3d gross, notes %2d/%2d (%d frames)\n",
                    kind, rate, 100.0 * a.share(), a.gross, a.notes, a.rows, 100.0 * b.share(),
                    b.gross, b.notes, b.rows, a.frames);
        EXPECT_GE(a.share(), b.share()) << "kind " << kind << shortRows;
        EXPECT_LE(a.gross, b.gross) << "kind " << kind << shortRows;
        EXPECT_GE(a.notes, b.notes) << "kind " << kind << shortRows;
    }
    EXPECT_GE(path[1].share(), 0.97) << shortRows;
    EXPECT_GE(path[3].share(), 0.95) << shortRows;
    EXPECT_EQ(path[3].notes, path[3].rows) << shortRows;
    EXPECT_GE(path[4].share(), 0.97) << shortRows;
    EXPECT_GE(path[5].share(), 0.97) << shortRows;
    EXPECT_EQ(path[6].right, path[6].frames) << shortRows;
}

INSTANTIATE_TEST_SUITE_P(Rates, PitchKinds,
                         ::testing::Values(16000.0, 22050.0, 44100.0, 48000.0, 96000.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return std::to_string(static_cast<int>(info.param)) + "Hz";
                         });
