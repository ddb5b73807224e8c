// morvane_preset_measure [folder for renders] [program ...]
//
// Prints, for each factory preset (or the programs given, counting from 0), the figures of
// PresetMeasure.h plus the loudness at C3, C5 and C7 and what a 96 kHz render puts above 24 kHz
// at C7. With a folder, also writes per preset <nn>_c4.wav (a held C4 at velocity 100 as the
// preset plays) and <nn>_keys.wav (C3, C4, C5, C7, a chord, velocity 30 and 127), ready for
// `sox x.wav -n spectrogram -o x.png`.

#include "PresetMeasure.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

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

} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const juce::File folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[1])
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

    std::printf("%-19s %2s %6s %6s %6s %6s %5s %5s %6s %6s %6s %6s %5s %5s %5s %5s %5s\n", "preset", "ca",
                "LUFS", "C3", "C5", "C7", "8x", "vel", "brtHz", "topHz", "<40Hz", "noise", "fmnt", "fm",
                "chord", "lim%", ">24k");
    for (int p : programs)
    {
        const auto f = factory::measurePreset(rig, p);
        const double c3 = keyLoudness(rig, p, 48), c5 = keyLoudness(rig, p, 72), c7 = keyLoudness(rig, p, 96);

        rig96.load(p, true);
        rig96.setParam("ins_type", 0); // the voice's own aliasing, not the Lo-Fi's
        rig96.noteOn(96, 100);
        const auto high = rig96.run(1.5);
        rig96.noteOff(96);
        rig96.runUntilSilent(10.0);
        const double fold = factory::aboveNyquistDb(high.mono(0.1, 1.5));

        std::printf("%-19s %2s %6.1f %6.1f %6.1f %6.1f %5.1f %5.1f %6.0f %6.0f %6.1f %6.1f %5.1f %5.1f %5.2f %5.1f %5.0f%s\n",
                    rig.name(p).toRawUTF8(), rig.category(p).toRawUTF8(), f.loudness, c3, c5, c7,
                    f.strikeSpread, f.velocityRange, f.brightnessRange, f.highestHz, f.rumbleDb,
                    f.noiseShare, f.formantKnob, f.fmKnob, f.chordPeak, f.limiterShare * 100.0, fold,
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
