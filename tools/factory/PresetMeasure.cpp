/*
 * Drives the synth's processor offline, as a host would, and turns its output into the figures
 * that describe a factory preset. PresetRig owns one processor at a fixed rate and a queue of MIDI
 * events, and run() renders that queue in 256-sample blocks into a Stereo. The free functions then
 * reduce those renders to loudness through libebur128, to levels, or to averaged spectra made with
 * a local radix-2 FFT, from which band levels, spectral reach and periodicity are read.
 * measurePreset and foldbackAtC7 chain these steps, loading the preset again before each test so
 * that no earlier note or effect tail reaches the next render.
 */
#include "PresetMeasure.h"

#include "MorvaneProcessor.h"
#include "PresetLibrary.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <optional>
#include <string>

namespace factory
{
namespace
{
// Every prepareToPlay and processBlock call uses this size, so run() durations are whole multiples
// of it.
constexpr int blockSize = 256;
constexpr double pi = 3.14159265358979323846;

// In-place iterative radix-2 forward transform with the e^(-i) sign; the size must be a power of
// two. A bit-reversal permutation comes first, then the butterflies, whose span doubles from 2 up
// to n.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // Adds one to j with its bits reversed: the set high bits are cleared from the top down,
        // then the first clear bit is set.
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j moves each pair once; a second swap would undo the first.
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        // The twiddle e^(-2πi/len); w steps through its powers across each half-span.
        const std::complex<double> step = std::polar(1.0, -2.0 * pi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

double powerToDb(double p)
{
    // The floor keeps log10 finite, so zero or negative power reads -300 dB and 1.0 reads 0 dB.
    return 10.0 * std::log10(std::max(p, 1e-30));
}

// Loudness of each 100 ms step over a window of windowMs.
double maxLoudness(const Stereo& sound, bool shortTerm)
{
    // Two channels are fed interleaved, left then right, matching how the loop below fills the
    // buffer.
    ebur128_state* state = ebur128_init(2, static_cast<unsigned long>(sound.rate),
                                        shortTerm ? EBUR128_MODE_S : EBUR128_MODE_M);
    if (state == nullptr)
        return -70.0;
    // At 48 kHz each step is 4800 frames; a trailing part shorter than a step is never fed.
    const size_t step = static_cast<size_t>(sound.rate / 10.0);
    std::vector<float> interleaved(step * 2);
    double best = -70.0;
    for (size_t start = 0; start + step <= sound.size(); start += step)
    {
        for (size_t i = 0; i < step; ++i)
        {
            interleaved[2 * i] = sound.left[start + i];
            interleaved[2 * i + 1] = sound.right[start + i];
        }
        ebur128_add_frames_float(state, interleaved.data(), step);
        // Any window not yet filled or any error leaves value not finite, so the -70 floor stays
        // in place.
        double value = -HUGE_VAL;
        const int error = shortTerm ? ebur128_loudness_shortterm(state, &value)
                                    : ebur128_loudness_momentary(state, &value);
        if (error == EBUR128_SUCCESS && std::isfinite(value))
            best = std::max(best, value);
    }
    ebur128_destroy(&state);
    return best;
}

} // namespace

// Times are converted to samples and clamped to the sound. At 48 kHz, 1.0 to 2.5 s gives samples
// 48000 to 119999, 72000 in all. If from is not below to, the result is empty.
std::vector<float> Stereo::mono(double fromSeconds, double toSeconds) const
{
    const size_t from = std::min(size(), static_cast<size_t>(std::max(0.0, fromSeconds) * rate));
    const size_t to = std::min(size(), static_cast<size_t>(std::max(0.0, toSeconds) * rate));
    std::vector<float> out;
    for (size_t i = from; i < to; ++i)
        out.push_back(0.5f * (left[i] + right[i]));
    return out;
}

void Stereo::append(const Stereo& other)
{
    left.insert(left.end(), other.left.begin(), other.left.end());
    right.insert(right.end(), other.right.begin(), other.right.end());
}

PresetRig::PresetRig(double sampleRate)
    : rate(sampleRate),
      emptyFolder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                      .getNonexistentChildFile("morvane-no-presets", ""))
{
    // The processor is built while the variable points here and not while it is restored, because
    // it reads its user presets as it is built.
    emptyFolder.createDirectory();
    // The processor reads its user presets while it is made; an empty folder keeps the
    // programs to the factory ones. The folder named before (a test runner's own) is named
    // again afterwards.
    const char* before = std::getenv("MORVANE_PRESET_DIR");
    const std::optional<std::string> previous =
        before != nullptr ? std::optional<std::string>(before) : std::nullopt;
    // setenv and unsetenv are POSIX, so the rig builds only where they exist.
    setenv("MORVANE_PRESET_DIR", emptyFolder.getFullPathName().toRawUTF8(), 1);
    processor = std::make_unique<MorvaneProcessor>();
    if (previous.has_value())
        setenv("MORVANE_PRESET_DIR", previous->c_str(), 1);
    else
        unsetenv("MORVANE_PRESET_DIR");
    // No inputs and two outputs, so processBlock receives a buffer made only of output.
    processor->setPlayConfigDetails(0, 2, rate, blockSize);
    processor->prepareToPlay(rate, blockSize);
}

PresetRig::~PresetRig()
{
    // The processor is destroyed before the folder it was built with is deleted.
    processor.reset();
    emptyFolder.deleteRecursively();
}

int PresetRig::programs() const
{
    return static_cast<int>(processor->library.size());
}

juce::String PresetRig::name(int program) const
{
    return processor->library[static_cast<size_t>(program)].name;
}

juce::String PresetRig::category(int program) const
{
    return processor->library[static_cast<size_t>(program)].category;
}

bool PresetRig::usesSequence(int program) const
{
    // The flag is stored as a float parameter, and any value above one half counts as on.
    return presetParam(program, "fseq") > 0.5f;
}

qarv::zoxt::VoiceData PresetRig::voice(int program) const
{
    return qarv::zoxt::presetFromJson(processor->library[static_cast<size_t>(program)].json).voice;
}

float PresetRig::presetParam(int program, const char* id) const
{
    // Each call parses the preset's JSON again. A value stored in the preset takes precedence;
    // otherwise the parameter's default is mapped from its normalised 0 to 1 range into plain
    // units.
    const auto preset = qarv::zoxt::presetFromJson(processor->library[static_cast<size_t>(program)].json);
    if (preset.params.contains(id))
        return static_cast<float>(static_cast<double>(preset.params[id]));
    return processor->parameters.getParameter(id)->convertFrom0to1(
        processor->parameters.getParameter(id)->getDefaultValue());
}

void PresetRig::load(int program, bool dry)
{
    // Solo goes back to every operator, so a solo left on by an earlier test cannot carry into
    // this preset.
    processor->soloMode.store(0);
    processor->loadPreset(program);
    if (dry)
    {
        setParam("var_send", 0.0f);
        setParam("rev_send", 0.0f);
    }
    // Events queued before the load are dropped instead of arriving in the 0.05 s settling render.
    pending.clear();
    run(0.05);
    // Clears effect state left by the settling render and by earlier presets, so each test starts
    // with no effect tail.
    processor->part.effects.reset();
}

void PresetRig::setParam(const char* id, float plain)
{
    auto* parameter = processor->parameters.getParameter(id);
    // Takes a plain value, such as 63 for a knob or 0 for ins_type, and converts it to the
    // normalised value the parameter stores.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

void PresetRig::noteOn(int key, int velocity)
{
    pending.push_back(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(velocity)));
}

void PresetRig::noteOff(int key)
{
    pending.push_back(juce::MidiMessage::noteOff(1, key));
}

void PresetRig::controller(int number, int value)
{
    pending.push_back(juce::MidiMessage::controllerEvent(1, number, value));
}

Stereo PresetRig::run(double seconds)
{
    Stereo out;
    out.rate = rate;
    // Block counts are rounded and never fall below one, so run(0.0) still renders one block. At
    // 48 kHz, 4.0 s gives 750 blocks (192000 samples), and 0.0107 s gives 2.006, which rounds to 2
    // blocks.
    const int blocks = std::max(1, static_cast<int>(std::lround(seconds * rate / blockSize)));
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        // Every queued event lands at sample 0 of the first block; later blocks receive an empty
        // buffer.
        for (const auto& message : pending)
            midi.addEvent(message, 0);
        pending.clear();
        juce::AudioBuffer<float> buffer(2, blockSize);
        buffer.clear();
        processor->processBlock(buffer, midi);
        out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + blockSize);
    }
    return out;
}

Stereo PresetRig::runUntilSilent(double maxSeconds)
{
    Stereo out;
    out.rate = rate;
    // The count is truncated, so 10 s at 48 kHz allows at most 1875 blocks, and less than one
    // block's worth renders nothing.
    const int blocks = static_cast<int>(maxSeconds * rate / blockSize);
    // The first block always renders. Voice activity is then checked before each later block, so
    // release tails end one block after the last voice goes quiet.
    for (int b = 0; b < blocks && (b == 0 || anyVoiceActive()); ++b)
        out.append(run(blockSize / rate));
    return out;
}

void PresetRig::setSolo(int mode)
{
    processor->soloMode.store(mode);
}

bool PresetRig::anyVoiceActive() const
{
    for (const auto& v : processor->part.voices)
        if (v.active)
            return true;
    return false;
}

double maxShortTermLoudness(const Stereo& sound)
{
    return maxLoudness(sound, true);
}

double maxMomentaryLoudness(const Stereo& sound)
{
    return maxLoudness(sound, false);
}

double rmsDb(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    // Mean square of the samples; an empty vector divides by one and reads -300 dB.
    return powerToDb(sum / static_cast<double>(std::max<size_t>(x.size(), 1)));
}

std::vector<double> powerSpectrumDb(const std::vector<float>& x, int size)
{
    // The size must be a power of two because fft accepts nothing else; 8192 at 48 kHz gives bins
    // 5.86 Hz wide.
    const size_t n = static_cast<size_t>(size);
    std::vector<double> power(n / 2 + 1, 0.0);
    std::vector<std::complex<double>> frame(n);
    int frames = 0;
    // Frames advance by half a frame, and a partial frame at the end is skipped. For 48000 samples
    // and a size of 8192 the starts run 0, 4096, … 36864, which makes 10 frames. A signal shorter
    // than one frame leaves every bin at -300 dB.
    for (size_t start = 0; start + n <= x.size(); start += n / 2, ++frames)
    {
        for (size_t i = 0; i < n; ++i)
        {
            // A periodic Hann window: zero at i = 0 and 1 at i = n/2.
            const double w = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(n));
            frame[i] = w * x[start + i];
        }
        fft(frame);
        for (size_t k = 0; k <= n / 2; ++k)
            power[k] += std::norm(frame[k]);
    }
    for (auto& p : power)
        p = powerToDb(p / std::max(frames, 1));
    return power;
}

double highestFrequencyWithin(const std::vector<double>& spectrumDb, double binHz, double rangeDb)
{
    // Bin 0 (DC) is left out of the peak and of the search. Because the peak bin itself passes the
    // test, the scan from the top always returns once there are two or more bins.
    const double top = *std::max_element(spectrumDb.begin() + 1, spectrumDb.end());
    for (size_t k = spectrumDb.size() - 1; k > 0; --k)
        if (spectrumDb[k] >= top - rangeDb)
            return static_cast<double>(k) * binHz;
    return 0.0;
}

double energyBelowDb(const std::vector<double>& spectrumDb, double binHz, double hz)
{
    double below = 0.0, all = 0.0;
    // Decibels are turned back into power before summing, and DC is left out of both totals.
    for (size_t k = 1; k < spectrumDb.size(); ++k)
    {
        const double p = std::pow(10.0, spectrumDb[k] / 10.0);
        all += p;
        // With 5.86 Hz bins and a 40 Hz limit, bins 1 to 6 count as below: bin 6 sits at 35.2 Hz
        // and bin 7 at 41.0 Hz.
        if (static_cast<double>(k) * binHz < hz)
            below += p;
    }
    return powerToDb(below) - powerToDb(all);
}

std::vector<double> bandLevels(const std::vector<double>& spectrumDb, double binHz)
{
    std::vector<double> bands;
    // Centres run 40·2^(n/3) for n = 0 to 25, which makes 26 bands ending near 16 kHz.
    for (double centre = 40.0; centre <= 16000.0; centre *= std::exp2(1.0 / 3.0))
    {
        // Each band spans a sixth of an octave on either side of its centre. The 40 Hz band covers
        // 35.6 to 44.9 Hz and so, with 5.86 Hz bins, holds only bin 7 (41.0 Hz). A band with no
        // bin reads -300 dB.
        const double lo = centre * std::exp2(-1.0 / 6.0), hi = centre * std::exp2(1.0 / 6.0);
        double sum = 0.0;
        for (size_t k = 1; k < spectrumDb.size(); ++k)
        {
            const double f = static_cast<double>(k) * binHz;
            if (f >= lo && f < hi)
                sum += std::pow(10.0, spectrumDb[k] / 10.0);
        }
        bands.push_back(powerToDb(sum));
    }
    return bands;
}

double largestBandChangeBeyond(const std::vector<double>& centre, const std::vector<double>& moved,
                               const std::vector<double>& again)
{
    // The reference is the loudest band of either render, so a band the knob raises out of the
    // noise floor still counts.
    const double top = std::max(*std::max_element(centre.begin(), centre.end()),
                                *std::max_element(moved.begin(), moved.end()));
    double change = 0.0;
    for (size_t i = 0; i < std::min({centre.size(), moved.size(), again.size()}); ++i)
        if (std::max(centre[i], moved[i]) > top - 40.0)
            change = std::max(change, std::abs(moved[i] - centre[i]) - std::abs(again[i] - centre[i]));
    return change;
}

double aboveNyquistDb(const std::vector<float>& at96k)
{
    const auto spectrum = powerSpectrumDb(at96k, 16384);
    // Bins 4097 and above lie beyond 24 kHz. The rate is fixed at 96 kHz here, whatever rate the
    // render used.
    const double binHz = 96000.0 / 16384.0;
    double top = -300.0, above = -300.0;
    for (size_t k = 1; k < spectrum.size(); ++k)
    {
        top = std::max(top, spectrum[k]);
        if (static_cast<double>(k) * binHz > 24000.0)
            above = std::max(above, spectrum[k]);
    }
    // This is at most 0 dB; with no bin above 24 kHz it reads -300 dB less the peak.
    return above - top;
}

double bandPeriodicity(const std::vector<float>& x, double rate, double lowHz, double highHz)
{
    // The signal is zero-padded up to the next power of two for the FFT.
    size_t n = 1;
    while (n < x.size())
        n <<= 1;
    std::vector<std::complex<double>> spectrum(n);
    for (size_t i = 0; i < x.size(); ++i)
        spectrum[i] = x[i];
    fft(spectrum);
    for (size_t k = 0; k < n; ++k)
    {
        // min(k, n−k) folds the upper half onto negative frequencies, so each kept bin and its
        // mirror stay together and the band-passed signal stays real.
        const double f = static_cast<double>(std::min(k, n - k)) * rate / static_cast<double>(n);
        spectrum[k] = (f >= lowHz && f <= highHz) ? std::conj(spectrum[k]) : 0.0;
    }
    // Transforming the conjugate again gives n times the conjugate of the inverse; its real part,
    // divided by n below, is the filtered signal.
    fft(spectrum); // the inverse, through the conjugate
    std::vector<double> band(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        band[i] = spectrum[i].real() / static_cast<double>(n);

    // At 48 kHz: frames of 1920 samples, a hop of 480, and lags of 120 to 720 samples. The loop
    // bound leaves room for the largest lag.
    const size_t frame = static_cast<size_t>(0.04 * rate), hop = static_cast<size_t>(0.01 * rate);
    const size_t lagMin = static_cast<size_t>(0.0025 * rate), lagMax = static_cast<size_t>(0.015 * rate);
    std::vector<std::pair<double, double>> frames; // energy, periodicity
    for (size_t start = 0; start + frame + lagMax < band.size(); start += hop)
    {
        double energy = 0.0;
        for (size_t i = 0; i < frame; ++i)
            energy += band[start + i] * band[start + i];
        double best = 0.0;
        for (size_t lag = lagMin; lag <= lagMax; ++lag)
        {
            double xy = 0.0, yy = 0.0;
            for (size_t i = 0; i < frame; ++i)
            {
                xy += band[start + i] * band[start + i + lag];
                yy += band[start + i + lag] * band[start + i + lag];
            }
            // Correlation normalised by the energies of both segments. The small constant keeps
            // silent frames at 0 and prevents a division by zero.
            best = std::max(best, xy / std::sqrt(energy * yy + 1e-30));
        }
        frames.emplace_back(energy, best);
    }
    double loudest = 0.0;
    for (const auto& f : frames)
        loudest = std::max(loudest, f.first);
    double sum = 0.0, weight = 0.0;
    for (const auto& f : frames)
        if (f.first >= loudest * 0.01)
        {
            sum += f.first * f.second;
            weight += f.first;
        }
    // Returns 0 when the signal is too short for any frame or when it is silent.
    return weight > 0.0 ? sum / weight : 0.0;
}

Periodicity periodicityNear(const std::vector<float>& x, double rate, double expectedHz)
{
    // For C4 (261.63 Hz) at 48 kHz the period is 183.47 samples, so lags 176 to 190 are searched,
    // and at least 760 samples are needed.
    const double period = rate / expectedHz;
    const int lo = static_cast<int>(period * 0.97) - 1;
    const int hi = static_cast<int>(period * 1.03) + 2;
    if (x.size() < static_cast<size_t>(hi) * 4)
        return {};
    // Sums stop hi + 1 samples short of the end, so the interpolation below can also read at lag
    // hi + 1.
    const size_t n = x.size() - static_cast<size_t>(hi) - 1;
    auto c = [&](int lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double a = x[i], b = x[i + static_cast<size_t>(lag)];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        return xy / std::sqrt(xx * yy + 1e-30);
    };
    Periodicity best;
    int bestLag = lo;
    // Correlation starts at 0, so if no lag correlates positively bestLag stays at lo and the
    // correlation reported is 0.
    for (int lag = lo; lag <= hi; ++lag)
        if (const double v = c(lag); v > best.correlation)
        {
            best.correlation = v;
            bestLag = lag;
        }
    const double a = c(bestLag - 1), b = best.correlation, d = c(bestLag + 1);
    // The vertex of the parabola through the three correlations around the peak, clamped to within
    // one lag, gives a period between whole samples.
    const double shift = 0.5 * (a - d) / (a - 2.0 * b + d - 1e-30);
    best.frequency = rate / (bestLag + std::clamp(shift, -1.0, 1.0));
    return best;
}

namespace
{
bool allFinite(const Stereo& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i]))
            return false;
    return true;
}

// A held C4 at velocity 100, dry, from..to seconds after the key went down, as mono.
std::vector<float> heldTone(PresetRig& rig, int program, double from = 1.0, double to = 2.5)
{
    rig.load(program, true);
    rig.noteOn(60, 100);
    const Stereo held = rig.run(to);
    rig.noteOff(60);
    rig.runUntilSilent(10.0);
    return held.mono(from, to);
}

// C4 E4 G4 C5 at velocity 100 on the loaded preset, held 2 s; released until silent.
Stereo playChord(PresetRig& rig)
{
    for (int key : {60, 64, 67, 72})
        rig.noteOn(key, 100);
    const Stereo chord = rig.run(2.0);
    for (int key : {60, 64, 67, 72})
        rig.noteOff(key);
    rig.runUntilSilent(10.0);
    return chord;
}

} // namespace

PresetFigures measurePreset(PresetRig& rig, int program)
{
    PresetFigures f;
    // The width of a bin in every 8192-point spectrum below: 5.86 Hz at 48 kHz.
    const double binHz = rig.sampleRate() / 8192.0;

    // Loudness as the preset plays, effects included.
    rig.load(program, false);
    rig.noteOn(60, 100);
    Stereo note = rig.run(4.0);
    rig.noteOff(60);
    // One more second after release takes the tail and any effects into the loudness.
    note.append(rig.run(1.0));
    f.finite = allFinite(note);
    f.loudness = maxShortTermLoudness(note);

    // Eight strikes of the same key, each after the last has died away, held for slightly
    // different times as a player would: oscillators that are not restarted by a note then
    // meet the restarted ones at another phase each time.
    rig.load(program, true);
    std::vector<double> strikes;
    for (int s = 0; s < 8; ++s)
    {
        rig.noteOn(60, 100);
        Stereo strike = rig.run(0.6);
        // The extra hold grows with s: one block for s = 0, two for s = 1, and fourteen for s = 7
        // at 48 kHz.
        rig.run(0.0107 * s);
        // Every strike is cut to its first 0.5 s, so the different hold times do not change the
        // length measured.
        strike.left.resize(static_cast<size_t>(0.5 * rig.sampleRate()));
        strike.right.resize(static_cast<size_t>(0.5 * rig.sampleRate()));
        rig.noteOff(60);
        rig.runUntilSilent(12.0);
        // A short settling render after silence makes the next strike begin after the voice has
        // fully finished.
        rig.run(0.05);
        strikes.push_back(rmsDb(strike.mono()));
        f.finite = f.finite && allFinite(strike);
    }
    f.strikeSpread = *std::max_element(strikes.begin(), strikes.end())
                     - *std::min_element(strikes.begin(), strikes.end());

    // Velocity 30 against 127: level and brightness of the first second.
    double loud[2] = {}, top[2] = {};
    const int velocities[2] = {30, 127};
    for (int v = 0; v < 2; ++v)
    {
        rig.load(program, true);
        rig.noteOn(60, velocities[v]);
        const Stereo hit = rig.run(1.0);
        rig.noteOff(60);
        rig.runUntilSilent(12.0);
        loud[v] = maxMomentaryLoudness(hit);
        // The reach of each velocity is measured over its first second, where a struck sound is
        // still brightest.
        top[v] = highestFrequencyWithin(powerSpectrumDb(hit.mono(0.0, 1.0), 8192), binHz, 40.0);
    }
    f.velocityRange = loud[1] - loud[0];
    f.brightnessRange = top[1] - top[0];

    // The held tone's spectrum; its reach over the first second, where a struck sound is
    // still bright.
    const auto tone = heldTone(rig, program);
    // tone also serves below as the reference level for the noise share, over the same 1.0 to 2.5
    // s window.
    f.rumbleDb = energyBelowDb(powerSpectrumDb(tone, 8192), binHz, 40.0);
    const auto early = powerSpectrumDb(heldTone(rig, program, 0.1, 1.1), 8192);
    f.highestHz = highestFrequencyWithin(early, binHz, 40.0);

    // What the noise bands add: the held tone with the unvoiced operators alone.
    {
        rig.load(program, true);
        // Mode 2 keeps only the unvoiced operators; the next load would clear it as well.
        rig.setSolo(2);
        rig.noteOn(60, 100);
        const Stereo noise = rig.run(2.5);
        rig.noteOff(60);
        rig.runUntilSilent(10.0);
        rig.setSolo(0);
        f.noiseShare = rmsDb(noise.mono(1.0, 2.5)) - rmsDb(tone);
    }

    // The knobs at full against their centre, band by band less what a second render with the
    // knobs at their centre already changes in that band (noise bands, random phases), over the
    // first second (where a struck sound still sounds).
    const auto centre = bandLevels(early, binHz);
    // A second render at the centre, made independently of early, which shows how much the bands
    // change with nothing moved.
    const auto again = bandLevels(powerSpectrumDb(heldTone(rig, program, 0.1, 1.1), 8192), binHz);
    for (const char* knob : {"formant", "fm"})
    {
        rig.load(program, true);
        rig.setParam(knob, 63.0f);
        rig.noteOn(60, 100);
        const Stereo held = rig.run(1.1);
        rig.noteOff(60);
        rig.runUntilSilent(10.0);
        // The two knob names differ in their second letter, so "fo" selects the formant figure and
        // anything else the FM figure.
        const auto moved = bandLevels(powerSpectrumDb(held.mono(0.1, 1.1), 8192), binHz);
        (knob[0] == 'f' && knob[1] == 'o' ? f.formantKnob : f.fmKnob) =
            std::max(0.0, largestBandChangeBeyond(centre, moved, again));
    }

    // A four-note chord as the preset plays.
    rig.load(program, false);
    const Stereo chord = playChord(rig);
    size_t limited = 0;
    for (size_t i = 0; i < chord.size(); ++i)
    {
        // Each sample takes the louder channel, and a sample counts as limited when that channel
        // exceeds 0.8.
        const float a = std::max(std::abs(chord.left[i]), std::abs(chord.right[i]));
        f.chordPeak = std::max(f.chordPeak, static_cast<double>(a));
        limited += a > 0.8f ? 1 : 0;
    }
    // The divisor is never below one, so an empty render gives 0 and not a division by zero.
    f.limiterShare = static_cast<double>(limited) / static_cast<double>(std::max<size_t>(chord.size(), 1));

    // What the soft limiter adds to the chord: its share of energy above 8 kHz against the same
    // chord 12 dB quieter (half the volume), both without the insertion effect, whose drive is
    // meant to depend on the level.
    double highShare[2] = {};
    for (int quiet = 0; quiet < 2; ++quiet)
    {
        rig.load(program, false);
        rig.setParam("ins_type", 0);
        if (quiet == 1)
            rig.setParam("volume", 0.5f * rig.presetParam(program, "volume"));
        const Stereo played = playChord(rig);
        const auto spectrum = powerSpectrumDb(played.mono(), 8192);
        double below = 0.0, above = 0.0;
        for (size_t k = 1; k < spectrum.size(); ++k)
            (static_cast<double>(k) * rig.sampleRate() / 8192.0 < 8000.0 ? below : above) +=
                std::pow(10.0, spectrum[k] / 10.0);
        highShare[quiet] = powerToDb(above) - powerToDb(above + below);
    }
    // Positive when the loud chord puts a larger share of its energy above 8 kHz than the quiet
    // one does.
    f.chordDistortion = highShare[0] - highShare[1];
    return f;
}

double foldbackAtC7(PresetRig& rig96, int program)
{
    rig96.load(program, true);
    rig96.setParam("ins_type", 0); // the voice's own aliasing, not the Lo-Fi's
    // Key 96 is C7. The rig must run at 96 kHz, because aboveNyquistDb reads bins on that scale.
    rig96.noteOn(96, 100);
    const auto high = rig96.run(1.5);
    rig96.noteOff(96);
    rig96.runUntilSilent(10.0);
    // The first 0.1 s is dropped, so the attack does not enter the spectrum.
    return aboveNyquistDb(high.mono(0.1, 1.5));
}

} // namespace factory
