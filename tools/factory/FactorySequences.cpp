// The 21 factory Formant Sequences. f01..f12 are sung vowels from makeVowelFseq; f13..f21 are
// spoken phrases (recorded by make-factory.sh with espeak-ng) run through the analysis, then
// fitted to their frame count and reference note.

#include "FactoryContent.h"

#include "FseqBulk.h"
#include "RecordingAnalysis.h"
#include "VowelFseq.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using qarv::zoxt::Fseq;

namespace factory
{
namespace
{

struct SungRow
{
    const char* file;
    const char* name;
    const char* vowels;
    float secondsPerVowel;
    float pitchHz;
    float formantScale;
    float breath;
};

// Each row's string, time per vowel and pitch give exactly the frame count (characters x
// frames per vowel), the loop (the last character, round) and the note of the factory table.
const SungRow sungRows[] = {
    {"f01_vowels_aeiou", "Vowels AEIOU", "aeiou", 0.42f, 110.0f, 1.0f, 0.0f},
    {"f02_vowels_high", "Vowels High", "aeiou", 0.42f, 220.0f, 1.15f, 0.05f},
    {"f03_ooh_aah", "Ooh Aah", "ua", 0.9f, 98.0f, 1.0f, 0.0f},
    {"f04_ee_oh", "Ee Oh", "io", 0.8f, 130.81f, 1.0f, 0.0f},
    {"f05_choir_ah", "Choir Ah", "aa", 1.2f, 146.83f, 1.0f, 0.1f},
    {"f06_choir_oo", "Choir Oo", "uu", 1.2f, 196.0f, 1.1f, 0.1f},
    {"f07_hum_mm", "Hum Mm", "mm", 1.0f, 110.0f, 1.0f, 0.0f},
    {"f08_yah_yah", "Yah Yah", "ya-ya-ya-ya-", 0.125f, 123.47f, 1.0f, 0.0f},
    {"f09_wah_wah", "Wah Wah", "ua-ua-ua", 0.16f, 110.0f, 1.0f, 0.0f},
    {"f10_robot_talk", "Robot Talk", "oaieaoui", 0.11f, 98.0f, 1.0f, 0.0f},
    {"f11_whisper_hey", "Whisper Hey", "eeyi", 0.5f, 130.81f, 1.0f, 8.0f},
    {"f12_breathy_ah", "Breathy Ah", "a", 1.5f, 164.81f, 1.0f, 0.6f},
};

struct SpokenRow
{
    const char* file;
    const char* name;
    int frames;
    int note;
    // Seconds of the phrase's soft onset to leave out, so that its first frame already sounds
    // (a sequence held at its first frame, as "Formant Scratch" does at rest, should not be
    // near silent).
    double skipOnset;
    // Tune by the last third of the voiced frames (the note a sung phrase holds) instead of all.
    bool tuneEnding;
};

// The phrase texts and espeak-ng voices are in make-factory.sh.
const SpokenRow spokenRows[] = {
    {"f13_pellicor", "Pellicor", 191, 43, 0.0, false},
    {"f14_one_two", "One Two", 313, 43, 0.12, false},
    {"f15_formant", "Formant", 173, 46, 0.0, false},
    {"f16_shoo_bee_doo", "Shoo Bee Doo", 239, 46, 0.0, false},
    {"f17_uno_dos_tres", "Uno Dos Tres", 278, 41, 0.0, false},
    {"f18_yeah", "Yeah", 128, 55, 0.0, false},
    {"f19_synthesizer", "Synthesizer", 218, 41, 0.0, false},
    {"f20_la_la_la", "La La La", 176, 57, 0.0, true},
    {"f21_i_am_a_robot", "I Am A Robot", 239, 41, 0.0, false},
};

juce::var sequenceJson(const Fseq& fseq)
{
    const auto payload = qarv::zoxt::encodeFseqBulk(fseq);
    auto* object = new juce::DynamicObject();
    object->setProperty("name", juce::String(fseq.name));
    object->setProperty("frames", static_cast<int>(fseq.frames.size()));
    object->setProperty("data", juce::Base64::toBase64(payload.data(), payload.size()));
    return juce::var(object);
}

// Cuts the phrase to what lies between its first and last sound, then pads it with silence
// to the length that the analysis turns into exactly `frames` frames.
bool fitRecording(std::vector<float>& x, double rate, int frames, double skipOnset)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::abs(v));
    const float threshold = peak * 0.01f;
    size_t first = 0, last = x.size();
    while (first < x.size() && std::abs(x[first]) < threshold)
        ++first;
    while (last > first && std::abs(x[last - 1]) < threshold)
        --last;
    const size_t lead = static_cast<size_t>(0.01 * rate);
    first = first > lead ? first - lead : 0;
    first = std::min(last, first + static_cast<size_t>(skipOnset * rate));
    std::vector<float> phrase(x.begin() + static_cast<long>(first), x.begin() + static_cast<long>(last));

    // Frame count = (decimated length - window) / hop; aim for the middle of the length range
    // that gives `frames`.
    const int decimation = std::max(1, static_cast<int>(std::lroundf(static_cast<float>(rate) * 0.0000625f)));
    const float srd = static_cast<float>(rate) / decimation;
    const float hop = srd / 126.0f;
    const int window = static_cast<int>(srd * 0.032f);
    const long decimated = window + static_cast<long>((frames + 0.5f) * hop);
    const size_t length = static_cast<size_t>(decimated * decimation);
    if (phrase.size() > length)
    {
        std::fprintf(stderr, "phrase is %.2f s, longer than the %.2f s its frames allow\n",
                     phrase.size() / rate, length / rate);
        return false;
    }
    phrase.resize(length, 0.0f);
    x = std::move(phrase);
    return true;
}

} // namespace

bool writeSequences(const juce::File& recordings, const juce::File& resources)
{
    bool ok = true;
    for (const auto& row : sungRows)
    {
        const Fseq fseq = qarv::zoxt::makeVowelFseq(row.name, row.vowels, row.secondsPerVowel,
                                                   row.pitchHz, row.formantScale, row.breath);
        ok = writeJsonFile(sequenceJson(fseq), resources.getChildFile(juce::String(row.file) + ".json")) && ok;
        std::printf("%s: %zu frames, loop %d..%d, note %d\n", row.file, fseq.frames.size(),
                    fseq.loopStart, fseq.loopEnd, fseq.note);
    }

    for (const auto& row : spokenRows)
    {
        const auto wav = recordings.getChildFile(juce::String(row.file) + ".wav");
        auto recording = qarv::zoxt::loadRecording(wav);
        if (!recording.readable || !fitRecording(recording.mono, recording.sampleRate, row.frames, row.skipOnset))
        {
            std::fprintf(stderr, "%s: cannot use %s\n", row.file, wav.getFullPathName().toRawUTF8());
            ok = false;
            continue;
        }
        Fseq fseq = qarv::zoxt::analyzeRecording(recording.mono,
                                                 static_cast<float>(recording.sampleRate), row.name);
        if (static_cast<int>(fseq.frames.size()) != row.frames)
        {
            std::fprintf(stderr, "%s: %zu frames instead of %d\n", row.file, fseq.frames.size(), row.frames);
            ok = false;
            continue;
        }
        // Move the voice to the table's note so that the sequence's own pitch sounds at its
        // reference key: the mean pitch (in octaves) of the voiced frames goes exactly to the
        // note. The analysis' own note is rounded to a semitone and would leave a sung phrase
        // up to half a semitone out of tune.
        std::vector<double> voicedOctaves;
        for (const auto& frame : fseq.frames)
            if (frame.voicedLevel[0] > 40)
                voicedOctaves.push_back(std::log2(static_cast<double>(frame.pitch)));
        const size_t from = row.tuneEnding ? voicedOctaves.size() * 2 / 3 : 0;
        double octaves = 0.0;
        int voiced = 0;
        for (size_t k = from; k < voicedOctaves.size(); ++k, ++voiced)
            octaves += voicedOctaves[k];
        const double mean = voiced > 0 ? octaves / voiced : std::log2(440.0) + (fseq.note - 69) / 12.0;
        const float shift = static_cast<float>(std::exp2(std::log2(440.0) + (row.note - 69) / 12.0 - mean));
        for (auto& frame : fseq.frames)
            frame.pitch *= shift;
        std::printf("%s: %d frames, analysed note %d, moved to %d\n", row.file, row.frames,
                    fseq.note, row.note);
        fseq.note = row.note;
        fseq.loopStart = 0;
        fseq.loopEnd = 0;
        fseq.loopMode = 0;
        ok = writeJsonFile(sequenceJson(fseq), resources.getChildFile(juce::String(row.file) + ".json")) && ok;
    }
    return ok;
}

} // namespace factory
