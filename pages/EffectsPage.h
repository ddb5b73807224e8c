#pragma once

#include "Page.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

namespace qarv::zoxt::ui
{

class ParamBox;
class ParamKnob;

// The part's effects: the signal flow drawn as an LCD-style diagram, with the insertion,
// variation and reverb dimmed while their type is off, and four cards of the effect parameters.
// Message thread only.
class EffectsPage : public Page
{
public:
    struct EffectsBlock
    {
        juce::String title;
        ParamBox* typeBox = nullptr;
        std::vector<ParamKnob*> knobs;
        juce::Rectangle<int> area;
    };

    // The diagram's nodes in drawing order.
    enum Node
    {
        part,
        insertion,
        variation,
        reverb,
        eq,
        out,
        numNodes
    };

    explicit EffectsPage(MorvaneProcessor& processor);
    ~EffectsPage() override;

    void refresh() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Whether a node is drawn dimmed: the insertion, variation or reverb while its type is the
    // first choice ("Thru" or "No Effect"), or when its type parameter is missing.
    bool isNodeDimmed(Node node) const;

    const std::vector<EffectsBlock>& getBlocks() const { return blocks; }
    juce::Rectangle<int> getDiagram() const { return diagram; }
    // The centre of a node in page coordinates.
    juce::Point<int> nodeCentre(Node node) const;

private:
    static void drawArrow(juce::Graphics& g, juce::Point<float> from, juce::Point<float> to);
    void paintDiagram(juce::Graphics& g);

    std::vector<EffectsBlock> blocks;
    juce::Rectangle<int> diagram;
    // The three type parameters; a change repaints the diagram, whoever made it.
    std::array<juce::RangedAudioParameter*, 3> typeParams{};
    std::vector<std::unique_ptr<juce::ParameterAttachment>> typeWatchers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectsPage)
};

} // namespace qarv::zoxt::ui
