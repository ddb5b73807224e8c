#pragma once

#include "Layer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class MorvaneProcessor;

namespace juce::dsp
{
class FFT;
}

namespace qarv::zoxt::ui
{

// The live spectrum of the synthesizer's output. Every 50 ms the newest 4096 samples of the
// processor's scope ring are windowed and transformed, and the bin levels follow with a fast
// rise and a slow fall. The panel, grid and title sit on a cached layer; only the curve's layer
// is repainted, and not at all once the output has stayed silent. Message thread.
class ScopeView : public juce::Component, private juce::Timer
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2;
    static constexpr float floorDb = -90.0f;

    explicit ScopeView(MorvaneProcessor& processor);
    ~ScopeView() override;

    void resized() override;

    // One analysis step, as the timer runs it.
    void tick();

    void paintGrid(juce::Graphics& g);
    void paintLive(juce::Graphics& g);

    // Smoothed level of bin i in dB (the bin's centre is i * sampleRate / 4096).
    float levelOfBin(int i) const { return levels[static_cast<size_t>(i)]; }
    bool isSilent() const { return silent; }
    // How often the curve's layer was asked to repaint: the view idles while this stays put.
    int getLiveRepaintCount() const { return liveRepaints; }
    // The rate the ring was recorded at; 48000 when the processor reports none.
    float sampleRate() const;

private:
    void timerCallback() override { tick(); }
    juce::Rectangle<float> plot() const;
    float xOf(float hz) const;

    MorvaneProcessor* processor;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::array<float, 2 * fftSize> fftData{};
    std::array<float, numBins> levels{};
    bool silent = false;
    int liveRepaints = 0;
    Layer gridLayer{true};
    Layer liveLayer{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScopeView)
};

} // namespace qarv::zoxt::ui
