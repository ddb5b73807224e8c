#pragma once

#include "MorvaneProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Shared by the view tests: a processor in a known state and plain access to its parameters.
namespace viewtest
{

// Every parameter at its default, the default voice, no sequence, nothing edited.
inline void resetProcessor(MorvaneProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
    processor.setVoice(qarv::zoxt::VoiceData{});
    processor.setFseq(qarv::zoxt::Fseq{}, "none");
    processor.edited = false;
}

inline void setParam(MorvaneProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

inline float param(MorvaneProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue(id)->load();
}

// A picture of a component as it would be drawn on screen, at one pixel per unit.
inline juce::Image render(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

// Mean brightness (0..255) of a rectangle of a picture: ink on the LCD glow reads dark.
inline double brightness(const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            sum += image.getPixelAt(x, y).getPerceivedBrightness() * 255.0;
            ++count;
        }
    return count > 0 ? sum / count : 0.0;
}

inline bool isFinite(juce::Point<float> p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace viewtest
