#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class MorvaneProcessor;

// The editor window on its 1600 x 990 canvas.
class MorvaneEditor : public juce::AudioProcessorEditor
{
public:
    explicit MorvaneEditor(MorvaneProcessor& processor);
    ~MorvaneEditor() override;

    void paint(juce::Graphics& g) override;

private:
    MorvaneProcessor& processor;
};
