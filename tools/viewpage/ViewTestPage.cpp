/*
 * Lays the processor's views out at fixed places on one canvas and keeps three flags, for the
 * meters, the scope and the playhead. Each flag only turns on, never off, so once set it stays set
 * for every later noteLiveMovement call and report.
 */
#include "ViewTestPage.h"
#include "MorvaneProcessor.h"
#include "Palette.h"

using namespace qarv::zoxt::ui;

ViewTestPage::ViewTestPage(MorvaneProcessor& processor)
    : algo(processor, true), scope(processor), ampEg(processor, ampEgModel(0, false)),
      freqEg(processor, freqEgModel(0, false)), pitchEg(processor, pitchEgModel()),
      filterEg(processor, filterEgModel()), voicedSpectrum(processor), unvoicedSpectrum(processor),
      fseq(processor)
{
    unvoicedSpectrum.setOperator(0, true);
    for (juce::Component* view : std::initializer_list<juce::Component*>{
             &algo, &scope, &ampEg, &freqEg, &pitchEg, &filterEg, &voicedSpectrum,
             &unvoicedSpectrum, &fseq})
        addAndMakeVisible(view);
    setSize(canvasWidth, canvasHeight);
}

void ViewTestPage::paint(juce::Graphics& g)
{
    g.fillAll(palette::background);
}

void ViewTestPage::resized()
{
    algo.setBounds(20, 20, 620, 330);
    scope.setBounds(660, 20, 920, 330);
    const int egWidth = 380, egTop = 370, egHeight = 200;
    ampEg.setBounds(20, egTop, egWidth, egHeight);
    // The four envelope views sit 13 pixels apart, at x 20, 413, 806 and 1199, so the last one
    // ends at 1579.
    freqEg.setBounds(20 + (egWidth + 13), egTop, egWidth, egHeight);
    pitchEg.setBounds(20 + 2 * (egWidth + 13), egTop, egWidth, egHeight);
    filterEg.setBounds(20 + 3 * (egWidth + 13), egTop, egWidth, egHeight);
    voicedSpectrum.setBounds(20, 590, 460, 380);
    unvoicedSpectrum.setBounds(500, 590, 460, 380);
    fseq.setBounds(980, 590, 600, 380);
}

void ViewTestPage::noteLiveMovement()
{
    // Checks operators 0 to 7, and any shown level with a meter share above zero counts as
    // movement.
    for (int op = 0; op < 8; ++op)
        metersMoved = metersMoved || AlgoView::meterShare(algo.getShownLevel(op)) > 0.0f;
    scopeMoved = scopeMoved || !scope.isSilent();
    // Only a playhead of zero or more counts as moved.
    playheadMoved = playheadMoved || fseq.getShownPlayhead() >= 0.0f;
}

juce::String ViewTestPage::movementReport() const
{
    const auto state = [](const char* view, bool moved) {
        return juce::String(view) + (moved ? " moved" : " still");
    };
    // For example, "meters moved, scope still, playhead still".
    return state("meters", metersMoved) + ", " + state("scope", scopeMoved) + ", " +
           state("playhead", playheadMoved);
}
