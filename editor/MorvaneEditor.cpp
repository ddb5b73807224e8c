#include "MorvaneEditor.h"
#include "MorvaneProcessor.h"

MorvaneEditor::MorvaneEditor(MorvaneProcessor& p) : juce::AudioProcessorEditor(p), processor(p)
{
    setSize(1600, 990);
}

MorvaneEditor::~MorvaneEditor() = default;

void MorvaneEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff11161c));
}
