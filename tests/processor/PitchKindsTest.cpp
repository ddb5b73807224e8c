// The pitch of the recording analysis over many kinds of voice, each held against the plain
// choice of every frame's best whole-lag correlation on the same material. Per recording the
// path may have no more frames more than 20 % off than the whole-lag choice (plus 1 % of the
// recording's frames), and the note it makes must be at least as close to the voice's (a
// semitone counting as none). Per kind it must read at least as many frames within 5 % of the
// voice, no more frames more than 20 % off, and at least as many notes within a semitone; and
// some kinds must reach absolute bars. Each recording prints a line, path against whole lag.

#include "Degradations.h"
#include "RecordingAnalysis.h"
#include "ReferencePitch.h"
#include "SyntheticVoice.h"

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
    // For recorded speech: the reference pitch of each analysis frame (0: none), made by the
    // tool that made the recording; empty for the rows whose truth is computed here.
    std::vector<double> referenceTrack = {};
};

// How a row read: frames judged, frames within 5 %, frames more than 20 % off, whether the
// sequence's note lies within a semitone of the voice's.
// The note is the one the analysis makes (the rounded mean octave of the frames loud enough),
// and its distance the semitones between it and the note the voice's own pitches make (the
// same rounded mean of the truth). A note within a semitone reads right: the mean also takes in frames that no truth judges (the edges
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
        const double error = std::abs(pitches[j] / hz - 1.0);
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
        reading.noteDistance = std::labs(reading.note - note(truthOctaves / truthFrames));
        reading.noteRight = reading.noteDistance <= 1;
    }
    return reading;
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

// Kinds 8 and 9: phrases of Festival's diphone and HTS voices (tools/festivalspeech), each
// at its own rate, against the frames where two of three published pitch trackers agree within
// 3 %; and each again with one of three degradations (in turn by the phrase's place in the
// list), against the same reference.
std::vector<Row> festivalRows(double rate)
{
    std::vector<Row> rows;
    const auto folder = juce::File(MORVANE_SOURCE_DIR).getChildFile("tests/data/festival");
    auto files = folder.findChildFiles(juce::File::findFiles, false, "*.wav");
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    const morvane_test::Degradation degradations[] = {
        morvane_test::Degradation::pinkNoise, morvane_test::Degradation::telephone,
        morvane_test::Degradation::clipping};
    for (int index = 0; index < files.size(); ++index)
    {
        const auto& file = files.getReference(index);
        const auto recording = loadRecording(file);
        EXPECT_TRUE(recording.readable) << file.getFullPathName();
        if (!recording.readable || recording.sampleRate != rate)
            continue;
        Row row{8, file.getFileName().toStdString() + rateText(rate), recording.mono, rate, {}, {}};
        juce::StringArray lines;
        lines.addLines(file.withFileExtension("pitch").loadFileAsString());
        for (const auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens(line, " ", "");
            if (fields.size() == 5)
                row.referenceTrack.push_back(fields[4].getDoubleValue());
        }
        EXPECT_GT(row.referenceTrack.size(), 100u) << row.what << ": no reference track";
        const auto degradation = degradations[index % 3];
        Row worse = row;
        worse.kind = 9;
        worse.what += std::string(", ") + morvane_test::nameOf(degradation);
        worse.samples = morvane_test::degraded(row.samples, rate, degradation);
        rows.push_back(std::move(row));
        rows.push_back(std::move(worse));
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
// 8 Festival's voices, 9 the same degraded.
TEST_P(PitchKinds, ThePathReadsEveryKindAtLeastAsWellAsTheBestWholeLag)
{
    const double rate = GetParam();
    constexpr int kinds = 9;
    Tally path[kinds + 1], plain[kinds + 1];
    std::string shortRows, worseRows;
    std::vector<Row> rows = syntheticRows(rate);
    for (auto* more : {spokenRows, festivalRows})
        for (Row& row : more(rate))
            rows.push_back(std::move(row));
    for (const Row& row : rows)
    {
        const auto r = static_cast<float>(row.rate);
        const Fseq ours = analyzeRecording(row.samples, r, "Kind");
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
    }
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
