#pragma once

#include "AlgoView.h"
#include "EgView.h"
#include "FseqView.h"
#include "ScopeView.h"
#include "SpectrumView.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MorvaneProcessor;

// Every view of the editor on one 1600 x 990 canvas, laid out on the page background: the
// algorithm with its meters, the output spectrum, the four envelope editors, the voiced and
// unvoiced operator spectra and the Formant Sequence.
class ViewTestPage : public juce::Component
{
public:
    static constexpr int canvasWidth = 1600;
    static constexpr int canvasHeight = 990;

    explicit ViewTestPage(MorvaneProcessor& processor);

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Records which live views show movement from the audio thread now.
    void noteLiveMovement();
    // Whether meters, scope and playhead have each moved since the page was made.
    bool liveViewsMoved() const { return metersMoved && scopeMoved && playheadMoved; }
    // Which of them have, in words ("meters moved, scope still, playhead moved").
    juce::String movementReport() const;

    qarv::zoxt::ui::AlgoView algo;
    qarv::zoxt::ui::ScopeView scope;
    qarv::zoxt::ui::EgView ampEg, freqEg, pitchEg, filterEg;
    qarv::zoxt::ui::SpectrumView voicedSpectrum, unvoicedSpectrum;
    qarv::zoxt::ui::FseqView fseq;

private:
    bool metersMoved = false, scopeMoved = false, playheadMoved = false;
};
