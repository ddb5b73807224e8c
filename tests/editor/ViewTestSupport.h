#pragma once

#include "MorvaneProcessor.h"
#include "ProcessorTestSupport.h"
#include "SysexBulk.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <vector>

// Shared by the view and page tests: a processor in a known state, plain access to its
// parameters and status, and the files the pages read.
namespace viewtest
{

// Every parameter at its default, the default voice, no sequence, nothing edited.
inline void resetProcessor(MorvaneProcessor& processor)
{
    morvane_test::resetToDefaults(processor);
    processor.edited = false;
}

// The last status text, read under the processor's lock as the editor reads it.
inline juce::String statusText(MorvaneProcessor& processor)
{
    const juce::ScopedLock hold(processor.stateLock);
    return processor.statusMessage;
}

// Writes a .syx bank of the given voices, one bulk message each, and returns the file.
inline juce::File writeVoiceBank(const juce::File& file,
                                 const std::vector<qarv::zoxt::VoiceData>& voices)
{
    std::vector<std::uint8_t> bytes;
    for (const auto& voice : voices)
    {
        const auto message = qarv::zoxt::makeBulkMessage(qarv::zoxt::voiceBulkAddress,
                                                         qarv::zoxt::encodeVoiceBulk(voice));
        bytes.insert(bytes.end(), message.begin(), message.end());
    }
    file.replaceWithData(bytes.data(), bytes.size());
    return file;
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
