/*
 * Renders one operator of the edit voice offline, using the engine's grain or noise operator at a
 * fixed note and rate, and plots the result on a log-frequency grid. setOperator and markDirty
 * only set the dirty flag and ask for a repaint. paint then calls recompute, which clears the flag
 * and fills harmonicLevels or noiseLevels. The voiced path measures each harmonic with its own DFT
 * sum, while the unvoiced path averages several transformed noise blocks and smooths them across
 * frequency. Both copy the operator's settings under the processor's state lock and run their long
 * loops without it.
 */
#include "SpectrumView.h"
#include "Drawing.h"
#include "DspMath.h"
#include "FrequencyGrid.h"
#include "GrainOperator.h"
#include "MorvaneProcessor.h"
#include "NoiseOperator.h"
#include "Palette.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace qarv::zoxt::ui
{

namespace
{
constexpr float plotLeft = 16.0f, plotTop = 30.0f;
constexpr float lowHz = 50.0f, highHz = 12000.0f;
constexpr float invLog2Span = 0.12647197f; // 1 / log2(12000 / 50)
constexpr float rangeDb = 72.0f;
constexpr float silentDb = -120.0f;
// The grain operator renders this many samples; only the second half is analysed, after the
// grains have settled.
constexpr int voicedRender = 16384;
constexpr int voicedAnalysed = 8192;
constexpr float inverseOf3Point1 = 0.32258067f; // the longest formant grain, in seconds
constexpr int noiseBlocks = 6;
constexpr float noiseHannStep = 7.67084e-4f; // 2 pi / 8191
constexpr uint32_t noiseSeed = 659918;
} // namespace

SpectrumView::SpectrumView(MorvaneProcessor& p) : processor(&p) {}

void SpectrumView::setOperator(int op, bool unvoicedSide)
{
    // Out-of-range indices are clamped into 0..7 before anything reads them.
    operatorIndex = juce::jlimit(0, 7, op);
    unvoiced = unvoicedSide;
    markDirty();
}

void SpectrumView::markDirty()
{
    dirty = true;
    repaint();
}

void SpectrumView::recompute()
{
    dirty = false;
    if (unvoiced)
        recomputeUnvoiced();
    else
        recomputeVoiced();
}

void SpectrumView::recomputeVoiced()
{
    // A copy taken under the lock: a host thread may replace the voice during the render.
    const auto op = [this] {
        const juce::ScopedLock hold(processor->stateLock);
        return processor->editVoice.ops[juce::jlimit(0, 7, operatorIndex)];
    }();
    // A ratio operator runs at (220 + 2.2 × fine) Hz times coarse, with coarse 0 read as one half.
    // Coarse 2 with fine 0 gives 440 Hz; coarse 0 gives 110 Hz.
    const float carrierHz = op.fixed ? fixedFrequency(op.coarse, op.fine)
                                     : (noteHz + 2.2f * static_cast<float>(op.fine))
                                           * (op.coarse > 0 ? static_cast<float>(op.coarse) : 0.5f);
    // transpose is in semitones: +12 gives 440 Hz.
    const float noteFreq = noteHz * fastExp2(static_cast<float>(op.transpose) / 12.0f);
    // Every 8 steps of bwRes halve the width factor, which starts at 1 / 3.1 when bwRes is 0.
    const float widthFactor = inverseOf3Point1 / fastExp2(static_cast<float>(op.bwRes) / 8.0f);
    // skirt picks one of 8 windows, and forms other than frmt use the second set of 8, so the
    // index falls in 0..15.
    const int window = juce::jlimit(0, 7, op.skirt) + (op.form != GrainOperator::frmt ? 8 : 0);

    GrainOperator grain;
    std::vector<float> x(static_cast<size_t>(voicedAnalysed));
    for (int i = 0; i < voicedRender; ++i)
    {
        grain.setup(op.form, noteFreq, carrierHz, widthFactor, window, op.bwRes, renderRate);
        const float sample = grain.processSample(0.0f);
        // Only the last 8192 samples are stored, shifted down to start at index 0.
        if (i >= voicedRender - voicedAnalysed)
            x[static_cast<size_t>(i - (voicedRender - voicedAnalysed))] = sample;
    }

    // A symmetric Hann window and one DFT bin per harmonic, in double precision.
    std::vector<double> windowed(static_cast<size_t>(voicedAnalysed));
    double windowSum = 0.0;
    for (int l = 0; l < voicedAnalysed; ++l)
    {
        // Dividing by N - 1 makes the window reach zero at both the first and the last sample.
        const double w = 0.5
                         - 0.5
                               * std::cos(2.0 * juce::MathConstants<double>::pi * l
                                          / static_cast<double>(voicedAnalysed - 1));
        // windowSum is the window's total gain, used below to scale the amplitudes.
        windowSum += w;
        windowed[static_cast<size_t>(l)] = static_cast<double>(x[static_cast<size_t>(l)]) * w;
    }

    harmonicLevels.assign(static_cast<size_t>(numHarmonics), silentDb);
    // Harmonics of 220 Hz do not fall on bins of an 8192-point transform at 48000 Hz (they are
    // about 37.5 bins apart). Each one is therefore evaluated by a direct sum at its exact
    // frequency. Slot 0 keeps -120 dB.
    for (int k = 1; k < numHarmonics; ++k)
    {
        const double step =
            2.0 * juce::MathConstants<double>::pi * noteHz * k / static_cast<double>(renderRate);
        double re = 0.0, im = 0.0;
        for (int l = 0; l < voicedAnalysed; ++l)
        {
            const double v = windowed[static_cast<size_t>(l)];
            re += v * std::sin(step * l);
            im += v * std::cos(step * l);
        }
        // A sine of amplitude A gives a magnitude near A × windowSum / 2, so 2|X| / windowSum
        // recovers A, and 0 dB means full scale. The 1e-9 floor bottoms out at -180 dB.
        harmonicLevels[static_cast<size_t>(k)] = static_cast<float>(
            20.0 * std::log10(2.0 * std::sqrt(re * re + im * im) / windowSum + 1e-9));
    }
}

void SpectrumView::recomputeUnvoiced()
{
    const auto u = [this] {
        const juce::ScopedLock hold(processor->stateLock);
        return processor->editVoice.nops[juce::jlimit(0, 7, operatorIndex)];
    }();
    // "linkFO" follows the note; the other modes sit at their own fixed frequency.
    const float centre = u.mode == 1 ? noteHz : fixedFrequency(u.coarse, u.fine);

    NoiseOperator noise;
    noise.setSeed(noiseSeed);
    // The transform object is built on each recompute. Its buffer holds twice the size because the
    // frequency-only transform works in place.
    juce::dsp::FFT fft(noiseFftOrder);
    std::vector<float> buffer(static_cast<size_t>(2 * noiseFftSize));
    std::vector<double> power(static_cast<size_t>(numNoiseBins), 0.0);
    for (int block = 0; block < noiseBlocks; ++block)
    {
        for (int k = 0; k < noiseFftSize; ++k)
        {
            noise.setup(centre, u.bandwidth, u.skirt, u.resonance, renderRate);
            // Each block gets its own Hann window over its 8192 samples.
            buffer[static_cast<size_t>(k)] =
                noise.processSample()
                * (0.5f - 0.5f * std::cos(static_cast<float>(k) * noiseHannStep));
        }
        std::fill(buffer.begin() + noiseFftSize, buffer.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform(buffer.data());
        // The magnitudes in the first half are squared and summed over the 6 blocks, which evens
        // out the randomness of any single block.
        for (int i = 0; i < numNoiseBins; ++i)
        {
            const double m = buffer[static_cast<size_t>(i)];
            power[static_cast<size_t>(i)] += m * m;
        }
    }

    // The floor keeps the normalisation below from dividing by zero when the render is silent.
    double strongest = 1e-12;
    for (const double p : power)
        strongest = std::max(strongest, p);

    // A moving average over about a twelfth of an octave, the strongest bin near 0 dB.
    noiseLevels.assign(static_cast<size_t>(numNoiseBins), silentDb);
    for (int i = 1; i < numNoiseBins; ++i)
    {
        // The average spans i / 24 bins on each side, and at least one. Bin 480 (about 2812 Hz)
        // averages bins 460..500.
        const int halfWidth = juce::jmax(i / 24, 1);
        // The low edge never reaches bin 0, the DC bin: bin 1 and bin 2 both start from bin 1.
        const int lo = i - halfWidth < 2 ? 1 : i - halfWidth;
        const int hi = juce::jmin(i + halfWidth, numNoiseBins - 1);
        double sum = 0.0;
        for (int j = lo; j <= hi; ++j)
            sum += power[static_cast<size_t>(j)];
        // Power ratios use 10 log10. An average equal to the strongest bin reads 0 dB, and bin 0
        // keeps -120 dB.
        noiseLevels[static_cast<size_t>(i)] = static_cast<float>(
            10.0 * std::log10(sum / (static_cast<double>(hi - lo + 1) * strongest) + 1e-12));
    }
}

juce::Rectangle<float> SpectrumView::plot() const
{
    const int w = getWidth(), h = getHeight();
    const int plotW = juce::jmax(w - 32, 0);
    // Width minus 32 and height minus 56, with each step clamped at zero. A 300 by 200 view gives
    // a 268 by 144 plot.
    const int plotH = juce::jmax(juce::jmax(juce::jmax(h - 24, 0) - 18, 0) - 14, 0);
    return {plotLeft, plotTop, static_cast<float>(plotW), static_cast<float>(plotH)};
}

float SpectrumView::xOf(float hz) const
{
    // 50 Hz maps to the left edge of the plot and 12000 Hz to its right edge.
    return plotLeft + plot().getWidth() * std::log2(hz / lowHz) * invLog2Span;
}

float SpectrumView::yOf(float dB) const
{
    // 0 dB sits on the plot's top and -72 dB on its bottom, with values clamped. -36 dB lands
    // halfway, and the -120 dB silent level rests on the bottom.
    return plotTop + plot().getHeight() * juce::jlimit(0.0f, 1.0f, -dB / rangeDb);
}

void SpectrumView::paint(juce::Graphics& g)
{
    drawLcdPanel(g, getLocalBounds().toFloat(), 3.0f);
    // The render happens here, lazily, so several markDirty calls between paints cost only one
    // recompute.
    if (dirty)
        recompute();

    const auto area = plot();
    drawFrequencyGrid(
        g, [this](float hz) { return xOf(hz); }, area.getY(), area.getHeight(),
        static_cast<juce::uint8>(38), static_cast<juce::uint8>(140));

    g.setColour(palette::lcdInk);
    if (!unvoiced && harmonicLevels.size() == static_cast<size_t>(numHarmonics))
    {
        // Bars stop at the first harmonic above 12000 Hz, so 54 × 220 = 11880 Hz is the last one
        // drawn.
        for (int k = 1; k < numHarmonics && noteHz * static_cast<float>(k) <= highHz; ++k)
        {
            const float top = yOf(harmonicLevels[static_cast<size_t>(k)]);
            // Each bar is 3 pixels wide, centred on its harmonic, and reaches from its level down
            // to the plot's bottom.
            g.fillRect(xOf(noteHz * static_cast<float>(k)) - 1.5f, top, 3.0f,
                       area.getBottom() - top);
        }
    }
    else if (unvoiced && noiseLevels.size() == static_cast<size_t>(numNoiseBins))
    {
        juce::Path line;
        bool started = false;
        for (int i = 0; i < numNoiseBins; ++i)
        {
            // Bins are 48000 / 8192 ≈ 5.86 Hz apart. The curve runs from bin 9 (about 52.7 Hz) to
            // bin 2048, which is exactly 12000 Hz.
            const float hz = static_cast<float>(i) * renderRate / static_cast<float>(noiseFftSize);
            if (hz < lowHz || hz > highHz)
                continue;
            const juce::Point<float> point(xOf(hz), yOf(noiseLevels[static_cast<size_t>(i)]));
            if (!started)
                line.startNewSubPath(point);
            else
                line.lineTo(point);
            started = true;
        }
        g.strokePath(line, juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered,
                                                juce::PathStrokeType::butt));
    }

    const juce::String title =
        juce::String(unvoiced ? "N" : "V") + juce::String(operatorIndex + 1) + " SPECTRUM AT A3";
    drawDotMatrixText(g, title, 10.0f, 8.0f, 1.6f, palette::lcdInk, false, 1000);
}

} // namespace qarv::zoxt::ui
