/*
 * Samples the processor's scope ring on a timer, turns the newest 4096 samples into smoothed
 * per-bin dB levels, and draws them as a filled curve on a log-frequency axis. The constructor
 * wires two layers: the grid layer paints the panel, the frequency grid and the title, and the
 * live layer paints only the curve from levels. tick fills levels and the silent flag, and
 * paintLive reads them at the next repaint it asks for. plot and xOf give both layers one
 * geometry, so the grid lines and the curve line up.
 */
#include "ScopeView.h"
#include "Drawing.h"
#include "FrequencyGrid.h"
#include "MorvaneProcessor.h"
#include "Palette.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace qarv::zoxt::ui
{

namespace
{
constexpr int timerMs = 50;
constexpr float plotLeft = 16.0f, plotTop = 30.0f;
constexpr float lowHz = 40.0f, highHz = 16000.0f;
constexpr float invLog2Span = 0.11568911f; // 1 / log2(16000 / 40)
constexpr float hannStep = 0.0015343556f;  // 2 pi / 4095: a Hann window over the 4096 samples
// A full-scale sine on a bin: 4096 / 2 times the Hann window's mean gain 0.5.
constexpr float fullScaleMagnitude = 1024.0f;
constexpr float riseShare = 0.6f, fallShare = 0.18f;
constexpr float activeDb = -89.0f;
// Levels from -6 dB (top) down to -90 dB (bottom).
constexpr float topDb = -6.0f, rangeDb = 84.0f;
} // namespace

ScopeView::ScopeView(MorvaneProcessor& p)
    : processor(&p), fft(std::make_unique<juce::dsp::FFT>(fftOrder))
{
    gridLayer.painter = [this](juce::Graphics& g) { paintGrid(g); };
    liveLayer.painter = [this](juce::Graphics& g) { paintLive(g); };
    addAndMakeVisible(gridLayer);
    addAndMakeVisible(liveLayer);
    startTimer(timerMs);
}

ScopeView::~ScopeView()
{
    // Stopped first, so no callback can reach tick while the layers and buffers are being
    // destroyed.
    stopTimer();
}

void ScopeView::resized()
{
    gridLayer.setBounds(getLocalBounds());
    liveLayer.setBounds(getLocalBounds());
}

juce::Rectangle<float> ScopeView::plot() const
{
    const int w = getWidth(), h = getHeight();
    const int plotW = juce::jmax(w - 32, 0);
    // The plot loses 56 pixels of height, and each subtraction is clamped at zero. A
    // 200-pixel-high view gives 144, a 40-pixel one gives 0, and a 400-pixel width gives 368.
    const int plotH = juce::jmax(juce::jmax(juce::jmax(h - 24, 0) - 18, 0) - 14, 0);
    return {plotLeft, plotTop, static_cast<float>(plotW), static_cast<float>(plotH)};
}

float ScopeView::xOf(float hz) const
{
    // 40 Hz maps to the plot's left edge and 16000 Hz to its right edge. 1000 Hz lands log2(25) ×
    // 0.1157 ≈ 0.54 of the way across.
    return plotLeft + plot().getWidth() * std::log2(hz / lowHz) * invLog2Span;
}

float ScopeView::sampleRate() const
{
    const float rate = processor->display.sampleRate.load();
    return rate > 0.0f ? rate : 48000.0f;
}

void ScopeView::tick()
{
    const auto& display = processor->display;
    const int start = display.scopeWrite.load(std::memory_order_relaxed);
    // Oldest sample first, so the window's centre lands on the middle of the last 4096.
    for (int i = 0; i < fftSize; ++i)
    {
        // Masking with scopeMask wraps the read index around the ring.
        const float sample =
            display.scope[(start + i) & DisplayState::scopeMask].load(std::memory_order_relaxed);
        fftData[static_cast<size_t>(i)] =
            sample * (0.5f - 0.5f * std::cos(static_cast<float>(i) * hannStep));
    }
    // The upper half is zeroed because the frequency-only transform works in place on a buffer
    // twice the transform size. Afterwards the first numBins entries hold magnitudes.
    std::fill(fftData.begin() + fftSize, fftData.end(), 0.0f);
    fft->performFrequencyOnlyForwardTransform(fftData.data());

    bool active = false;
    for (int i = 0; i < numBins; ++i)
    {
        const auto k = static_cast<size_t>(i);
        // Magnitudes are scaled so that a full-scale sine reads about 0 dB. The 1e-7 keeps log10
        // away from zero, so an empty bin reads -140 dB before the floor clamp.
        const float a = 20.0f * std::log10(fftData[k] / fullScaleMagnitude + 1e-7f);
        float level = levels[k];
        // A rising level moves 60% of the gap per tick and a falling one 18%. Going from -90 dB
        // toward -30 dB, one tick gives -54 dB; going from -30 dB toward -90 dB, it gives -40.8
        // dB.
        level += (a - level) * (a > level ? riseShare : fallShare);
        levels[k] = juce::jmax(level, floorDb);
        // Any bin above -89 dB, just over the -90 dB floor, keeps the view active.
        active = active || levels[k] > activeDb;
    }

    // A silent output is drawn once more (to clear the last curve) and then left alone.
    if (active || !silent)
    {
        const auto area = plot();
        // The dirty rectangle starts two pixels left of and above the plot and is four pixels
        // larger, so the stroke along the plot's border is repainted too.
        liveLayer.repaint(14, 28, juce::roundToInt(area.getWidth()) + 4,
                          juce::roundToInt(area.getHeight()) + 4);
        ++liveRepaints;
    }
    silent = !active;
}

void ScopeView::paintGrid(juce::Graphics& g)
{
    drawLcdPanel(g, getLocalBounds().toFloat(), 3.0f);
    const auto area = plot();
    drawFrequencyGrid(
        g, [this](float hz) { return xOf(hz); }, area.getY(), area.getHeight(),
        static_cast<juce::uint8>(33), static_cast<juce::uint8>(128));
    drawDotMatrixText(g, "OUTPUT SPECTRUM", 10.0f, 8.0f, 1.6f, palette::lcdInk, false, 1000);
}

void ScopeView::paintLive(juce::Graphics& g)
{
    const auto area = plot();
    const float bottom = area.getBottom();
    const float rate = sampleRate();
    juce::Path curve;
    float lastX = 0.0f;
    bool started = false;
    // Bins start at 2, skipping DC. At 48000 Hz the bins are about 11.7 Hz apart, so bin 4 (about
    // 46.9 Hz) is the first one drawn and bin 1365 (about 15996 Hz) the last.
    for (int i = 2; i < numBins; ++i)
    {
        const float hz = static_cast<float>(i) * rate / static_cast<float>(fftSize);
        if (hz < lowHz)
            continue;
        if (hz > highHz)
            break;
        const float x = xOf(hz);
        const float y =
            plotTop
            + area.getHeight()
                  * juce::jlimit(0.0f, 1.0f,
                                 topDb / rangeDb - levels[static_cast<size_t>(i)] / rangeDb);
        if (!started)
        {
            // The path opens on the bottom edge, so the filled copy, closed back down at lastX,
            // forms a solid area under the curve.
            curve.startNewSubPath(x, bottom);
            started = true;
        }
        curve.lineTo(x, y);
        lastX = x;
    }
    // When no bin falls inside 40..16000 Hz, nothing is drawn.
    if (!started)
        return;

    juce::Path filled(curve);
    filled.lineTo(lastX, bottom);
    filled.closeSubPath();
    // The fill is the ink at alpha 41 of 255. The stroke follows only the curve, not the fill's
    // closing edges.
    g.setColour(palette::lcdInk.withAlpha(static_cast<juce::uint8>(41)));
    g.fillPath(filled);
    g.setColour(palette::lcdInk);
    g.strokePath(curve, juce::PathStrokeType(1.4f, juce::PathStrokeType::mitered,
                                             juce::PathStrokeType::butt));
}

} // namespace qarv::zoxt::ui
