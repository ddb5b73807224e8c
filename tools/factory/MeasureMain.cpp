// morvane_preset_measure [folder for renders, or "" for none] [program ...]
// morvane_preset_measure --speech <recordings folder> [folder for renders]
//
// Prints, for each factory preset (or the programs given, counting from 0), the figures of
// PresetMeasure.h plus the loudness at C3, C5 and C7 and what a 96 kHz render puts above 24 kHz
// at C7. With a folder, also writes per preset <nn>_c4.wav (a held C4 at velocity 100 as the
// preset plays) and <nn>_keys.wav (C3, C4, C5, C7, a chord, velocity 30 and 127), ready for
// `sox x.wav -n spectrogram -o x.png`.

#include "PresetMeasure.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

void writeWav(const factory::Stereo& sound, const juce::File& file)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        new juce::FileOutputStream(file), sound.rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return;
    const float* channels[2] = {sound.left.data(), sound.right.data()};
    writer->writeFromFloatArrays(channels, 2, static_cast<int>(sound.size()));
}

double keyLoudness(factory::PresetRig& rig, int program, int key)
{
    rig.load(program, false);
    rig.noteOn(key, 100);
    factory::Stereo note = rig.run(3.0);
    rig.noteOff(key);
    note.append(rig.run(0.5));
    rig.runUntilSilent(10.0);
    return factory::maxShortTermLoudness(note);
}

factory::Stereo tour(factory::PresetRig& rig, int program)
{
    factory::Stereo out;
    out.rate = rig.sampleRate();
    rig.load(program, false);
    auto strike = [&](std::initializer_list<int> keys, int velocity, double hold) {
        for (int k : keys)
            rig.noteOn(k, velocity);
        out.append(rig.run(hold));
        for (int k : keys)
            rig.noteOff(k);
        out.append(rig.run(1.0));
    };
    for (int key : {48, 60, 72, 96})
        strike({key}, 100, 1.5);
    strike({60, 64, 67, 72}, 100, 2.0);
    strike({60}, 30, 1.0);
    strike({60}, 127, 1.0);
    return out;
}

// The presets that speak a recorded phrase, the recording's file stem and the sequence's
// reference note, at which the sequence sounds at the recorded pitch.
struct SpeechRow
{
    int program;
    const char* stem;
    int note;
};
const SpeechRow speechRows[] = {
    {0, "f13_pellicor", 43},     {1, "f16_shoo_bee_doo", 46}, {2, "f17_uno_dos_tres", 41},
    {3, "f21_i_am_a_robot", 41}, {6, "f20_la_la_la", 57},     {28, "f19_synthesizer", 41},
    {29, "f14_one_two", 43},
};

// Voiced periodicity (1 to 4 kHz) of each speaking preset against its recording, its loudness
// and (cents*) the median pitch of its loud frames against the reference note: the intonation
// of a sung phrase; speech glides, and its figure says little.
int measureSpeech(const juce::File& recordings, const juce::File& renders)
{
    factory::PresetRig rig(48000.0);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::printf("%-18s %-18s %8s %8s %8s %8s\n", "preset", "recording", "source", "render", "LUFS", "cents*");
    for (const auto& row : speechRows)
    {
        const auto file = recordings.getChildFile(juce::String(row.stem) + ".wav");
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
        if (reader == nullptr)
        {
            std::fprintf(stderr, "cannot read %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        juce::AudioBuffer<float> buffer(1, static_cast<int>(reader->lengthInSamples));
        reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, false);
        const std::vector<float> source(buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples());

        rig.load(row.program, true);
        if (row.program == 29)
            rig.controller(1, 0);
        rig.noteOn(row.note, 100);
        factory::Stereo spoken = rig.run(4.0);
        rig.noteOff(row.note);
        spoken.append(rig.run(0.5));
        const double before = factory::bandPeriodicity(source, reader->sampleRate, 1000.0, 4000.0);
        const double after = factory::bandPeriodicity(spoken.mono(), 48000.0, 1000.0, 4000.0);
        // Intonation: the median pitch of the loud 40 ms frames against the reference note.
        const auto mono = spoken.mono();
        const double noteHz = 440.0 * std::exp2((row.note - 69) / 12.0);
        const size_t frame = 1920;
        std::vector<std::vector<float>> parts;
        std::vector<double> levels;
        for (size_t start = 0; start + frame < mono.size(); start += frame)
        {
            parts.emplace_back(mono.begin() + static_cast<long>(start), mono.begin() + static_cast<long>(start + frame));
            levels.push_back(factory::rmsDb(parts.back()));
        }
        const double loudest = levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
        std::vector<double> cents;
        for (size_t k = 0; k < parts.size(); ++k)
        {
            if (levels[k] < loudest - 10.0)
                continue;
            double bestCorrelation = 0.0, bestHz = 0.0;
            for (double ratio = 0.7; ratio < 1.45; ratio *= 1.05)
                if (const auto p = factory::periodicityNear(parts[k], 48000.0, noteHz * ratio); p.correlation > bestCorrelation)
                    bestCorrelation = p.correlation, bestHz = p.frequency;
            if (bestCorrelation > 0.5)
                cents.push_back(1200.0 * std::log2(bestHz / noteHz));
        }
        std::sort(cents.begin(), cents.end());
        const double medianCents = cents.empty() ? std::nan("") : cents[cents.size() / 2];
        std::printf("%-18s %-18s %8.2f %8.2f %8.1f %8.0f\n", rig.name(row.program).toRawUTF8(), row.stem, before,
                    after, factory::maxShortTermLoudness(spoken), medianCents);
        if (renders != juce::File())
            writeWav(spoken, renders.getChildFile(juce::String(row.stem) + "_render.wav"));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    if (argc > 2 && juce::String(argv[1]) == "--speech")
    {
        const auto here = juce::File::getCurrentWorkingDirectory();
        juce::File renders;
        if (argc > 3)
        {
            renders = here.getChildFile(argv[3]);
            renders.createDirectory();
        }
        return measureSpeech(here.getChildFile(argv[2]), renders);
    }
    // An empty first argument measures without writing renders.
    const juce::String folderName = argc > 1 ? argv[1] : "";
    const juce::File folder = folderName.isNotEmpty()
                                  ? juce::File::getCurrentWorkingDirectory().getChildFile(folderName)
                                  : juce::File();
    if (folder != juce::File())
        folder.createDirectory();

    factory::PresetRig rig(48000.0);
    factory::PresetRig rig96(96000.0);
    std::vector<int> programs;
    for (int i = 2; i < argc; ++i)
        programs.push_back(juce::String(argv[i]).getIntValue());
    if (programs.empty())
        for (int i = 0; i < rig.programs(); ++i)
            programs.push_back(i);

    std::printf("%-19s %2s %6s %6s %6s %6s %5s %5s %6s %6s %6s %6s %5s %5s %5s %5s %5s %5s\n", "preset", "ca",
                "LUFS", "C3", "C5", "C7", "8x", "vel", "brtHz", "topHz", "<40Hz", "noise", "fmnt", "fm",
                "chord", "lim%", "dist", ">24k");
    for (int p : programs)
    {
        const auto f = factory::measurePreset(rig, p);
        const double c3 = keyLoudness(rig, p, 48), c5 = keyLoudness(rig, p, 72), c7 = keyLoudness(rig, p, 96);

        const double fold = factory::foldbackAtC7(rig96, p);

        std::printf("%-19s %2s %6.1f %6.1f %6.1f %6.1f %5.1f %5.1f %6.0f %6.0f %6.1f %6.1f %5.1f %5.1f %5.2f %5.1f %5.1f %5.0f%s\n",
                    rig.name(p).toRawUTF8(), rig.category(p).toRawUTF8(), f.loudness, c3, c5, c7,
                    f.strikeSpread, f.velocityRange, f.brightnessRange, f.highestHz, f.rumbleDb,
                    f.noiseShare, f.formantKnob, f.fmKnob, f.chordPeak, f.limiterShare * 100.0, f.chordDistortion, fold,
                    f.finite ? "" : " NOT FINITE");
        std::fflush(stdout);

        if (folder != juce::File())
        {
            const auto stem = juce::String(p + 1).paddedLeft('0', 2);
            rig.load(p, false);
            rig.noteOn(60, 100);
            factory::Stereo c4 = rig.run(4.0);
            rig.noteOff(60);
            c4.append(rig.run(1.5));
            writeWav(c4, folder.getChildFile(stem + "_c4.wav"));
            writeWav(tour(rig, p), folder.getChildFile(stem + "_keys.wav"));
        }
    }
    return 0;
}
