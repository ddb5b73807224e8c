#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class MorvaneProcessor;

namespace qarv::zoxt::ui
{

// The spectrum the selected operator of the edit voice makes on its own at A3 (220 Hz). It
// renders the operator offline with the engine's own oscillators at 48000 Hz: a voiced operator
// is shown as the levels of the harmonics of 220 Hz, an unvoiced one as a smoothed averaged
// power spectrum. The render runs inside paint, and only after the voice or the operator
// changed (markDirty); other paints reuse the stored levels. Message thread.
class SpectrumView : public juce::Component
{
public:
    static constexpr float noteHz = 220.0f;
    static constexpr float renderRate = 48000.0f;
    static constexpr int numHarmonics = 60; // index = harmonic number; 0 is unused
    static constexpr int noiseFftOrder = 13;
    static constexpr int noiseFftSize = 1 << noiseFftOrder;
    static constexpr int numNoiseBins = noiseFftSize / 2;

    explicit SpectrumView(MorvaneProcessor& processor);

    // Shows operator op (0..7) of the voiced or the unvoiced side; recomputed at the next paint.
    void setOperator(int op, bool unvoicedSide);
    // The voice changed: recompute at the next paint.
    void markDirty();

    void paint(juce::Graphics& g) override;
    void recompute();

    int getOperatorIndex() const { return operatorIndex; }
    bool isUnvoiced() const { return unvoiced; }
    bool isDirty() const { return dirty; }
    // Harmonic k of 220 Hz in dB (a full-scale sine on it reads about 0 dB).
    const std::vector<float>& getHarmonicLevels() const { return harmonicLevels; }
    // Bin i of an 8192-point transform at 48000 Hz, in dB relative to the strongest bin.
    const std::vector<float>& getNoiseLevels() const { return noiseLevels; }

private:
    void recomputeVoiced();
    void recomputeUnvoiced();
    juce::Rectangle<float> plot() const;
    float xOf(float hz) const;
    float yOf(float dB) const;

    int operatorIndex = 0;
    bool unvoiced = false;
    MorvaneProcessor* processor;
    bool dirty = true;
    std::vector<float> harmonicLevels;
    std::vector<float> noiseLevels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SpectrumView)
};

} // namespace qarv::zoxt::ui
