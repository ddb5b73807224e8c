#pragma once

// Plays the factory presets through the processor as a host would and measures what a sound
// designer listens for: loudness (ITU-R BS.1770, through libebur128), the level of repeated
// strikes, velocity response, pitch, spectral reach, rumble, aliasing and the knobs. Shared by
// the measuring tool (morvane_preset_measure) and the preset sound test.

#include "VoiceData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

class MorvaneProcessor;

namespace factory
{

struct Stereo
{
    double rate = 48000.0;
    std::vector<float> left, right;

    size_t size() const { return left.size(); }
    std::vector<float> mono(double fromSeconds = 0.0, double toSeconds = 1e9) const;
    void append(const Stereo& other);
};

// A processor prepared at one sample rate with an empty user preset folder, so that its
// programs are the 32 factory presets.
class PresetRig
{
public:
    explicit PresetRig(double sampleRate = 48000.0);
    ~PresetRig();

    int programs() const;
    juce::String name(int program) const;
    juce::String category(int program) const;
    bool usesSequence(int program) const;
    qarv::zoxt::VoiceData voice(int program) const;
    // The preset's value of a part parameter (its table default when the preset leaves it).
    float presetParam(int program, const char* id) const;

    // Loads a program and renders until its all-off has passed. dry: effect sends at 0.
    void load(int program, bool dry);
    void setParam(const char* id, float plain);
    // 0 every operator, 1 voiced only, 2 unvoiced only (as the front panel's solo button).
    void setSolo(int mode);

    void noteOn(int key, int velocity);
    void noteOff(int key);
    void controller(int number, int value);
    // Renders the queued events at the start of the first block, then silence in.
    Stereo run(double seconds);
    // Renders until no voice sounds (at most maxSeconds) and returns what it rendered.
    Stereo runUntilSilent(double maxSeconds);
    bool anyVoiceActive() const;
    double sampleRate() const { return rate; }

private:
    double rate;
    juce::File emptyFolder;
    std::unique_ptr<MorvaneProcessor> processor;
    std::vector<juce::MidiMessage> pending;
};

// Loudness in LUFS: the largest short-term (3 s) or momentary (400 ms) loudness, in 100 ms
// steps. -70 for silence.
double maxShortTermLoudness(const Stereo& sound);
double maxMomentaryLoudness(const Stereo& sound);

double rmsDb(const std::vector<float>& x);

// Averaged power spectrum in dB (Hann, half overlap) of bins 0..size/2, bin width rate / size.
std::vector<double> powerSpectrumDb(const std::vector<float>& x, int size);

// Highest frequency whose bin lies within rangeDb of the strongest bin.
double highestFrequencyWithin(const std::vector<double>& spectrumDb, double binHz, double rangeDb);
// Energy below hz relative to the whole, in dB.
double energyBelowDb(const std::vector<double>& spectrumDb, double binHz, double hz);
// Third-octave band levels (dB) from 40 Hz to 16 kHz.
std::vector<double> bandLevels(const std::vector<double>& spectrumDb, double binHz);
// The largest change of a band from centre to moved, less what a second render at the centre
// (again) already changes in that same band, among the bands within 40 dB of the loudest.
double largestBandChangeBeyond(const std::vector<double>& centre, const std::vector<double>& moved,
                               const std::vector<double>& again);

// Strongest component of a 96 kHz render above 24 kHz, relative to its strongest component:
// what a 48 kHz render folds back below the Nyquist frequency.
double aboveNyquistDb(const std::vector<float>& at96k);

// Pitch of a steady tone: the frequency of the best normalised autocorrelation within 3 % of
// the expected period, with its correlation.
struct Periodicity
{
    double correlation = 0.0;
    double frequency = 0.0;
};
Periodicity periodicityNear(const std::vector<float>& x, double rate, double expectedHz);

// How periodic the signal is between lowHz and highHz: the normalised autocorrelation at the
// best lag of 2.5 to 15 ms in 40 ms frames, averaged over the frames within 20 dB of the
// loudest, weighted by their energy. Voiced speech in 1 to 4 kHz scores high, whisper low.
double bandPeriodicity(const std::vector<float>& x, double rate, double lowHz, double highHz);

// Everything the tool and the test look at for one preset.
struct PresetFigures
{
    double loudness = -70.0;     // max short-term LUFS, C4 velocity 100 held 4 s, as the preset sets it
    double strikeSpread = 0.0;   // dB between the loudest and softest of eight C4 strikes, dry
    double velocityRange = 0.0;  // momentary loudness at velocity 127 minus velocity 30, dry
    double brightnessRange = 0.0; // change of the highest partial within 40 dB, 127 vs 30 (Hz)
    double highestHz = 0.0;      // highest frequency within 40 dB of the strongest, C4 held
    double rumbleDb = -200.0;    // energy below 40 Hz relative to the whole, C4 held
    double noiseShare = -200.0;  // unvoiced share of the held note, dB (solo unvoiced vs both)
    double formantKnob = 0.0;    // largest third-octave change with the Formant knob at +63
    double fmKnob = 0.0;         // the same for the FM knob
    double chordPeak = 0.0;      // peak of a C4 E4 G4 C5 chord at velocity 100
    double limiterShare = 0.0;   // fraction of that chord's samples in the soft limiter (> 0.8)
    double chordDistortion = 0.0; // that chord's share above 8 kHz against 12 dB quieter, dB
    bool finite = true;
};

// The measurements without the 96 kHz render (foldback is measured separately).
PresetFigures measurePreset(PresetRig& rig, int program);

// What a held C7 (dry, insertion effect off) puts above 24 kHz in rig96, a rig at 96 kHz.
double foldbackAtC7(PresetRig& rig96, int program);

} // namespace factory
