// Every factory preset, as it stands in this tree, played as a chord through the processor:
// the voices rendered side by side in SIMD lanes sound as they do rendered one by one.

#include "LaneRender.h"
#include "MorvaneProcessor.h"
#include "PresetFolders.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{

// Two seconds of a nine-note chord (one group of eight lanes plus one voice, or two of four plus
// one), then a second of release.
std::vector<float> playChord(MorvaneProcessor& p)
{
    std::vector<float> out;
    const int blocks = static_cast<int>(3.0 * morvane_test::rate / morvane_test::block);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        for (int k = 0; k < 9; ++k)
        {
            const int key = 43 + 4 * k;
            if (b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(60 + 6 * k)),
                              7 * k);
            if (b == blocks * 2 / 3)
                midi.addEvent(juce::MidiMessage::noteOff(1, key), 11 * k);
        }
        const auto buffer = morvane_test::renderBlock(p, midi);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            out.push_back(buffer.getSample(0, i));
            out.push_back(buffer.getSample(1, i));
        }
    }
    return out;
}

} // namespace

TEST(FactoryPresetLanes, EveryPresetSoundsTheSameInLanes)
{
    const morvane_test::TempFolder folder;
    const morvane_test::ScopedPresetFolder onlyFactoryPresets(folder.get());
    // A fresh processor for every render, so the effect and generator states start alike.
    const auto fresh = [](int laneWidth)
    {
        auto p = morvane_test::preparedProcessor();
        p->part.setLaneWidth(laneWidth);
        return p;
    };

    std::vector<int> widths{4};
    if (qarv::zoxt::lane_render::widestLanes() >= 8)
        widths.push_back(8);

    const int programs = fresh(1)->getNumPrograms();
    ASSERT_GT(programs, 0);
    for (int i = 0; i < programs; ++i)
    {
        auto reference = fresh(1);
        reference->loadPreset(i);
        const juce::String name = reference->library[static_cast<size_t>(i)].name;
        const std::vector<float> b = playChord(*reference);
        double energy = 0.0;
        for (float x : b)
            energy += static_cast<double>(x) * x;
        ASSERT_GT(energy, 1e-3) << name;

        for (int width : widths)
        {
            auto lanes = fresh(width);
            lanes->loadPreset(i);
            const std::vector<float> a = playChord(*lanes);
            double error = 0.0;
            for (size_t k = 0; k < a.size(); ++k)
            {
                const double d = static_cast<double>(a[k]) - b[k];
                error += d * d;
            }
            const double db = error > 0.0 ? 10.0 * std::log10(error / energy) : -400.0;
            EXPECT_LT(db, -100.0) << name << ", " << width << " lanes";
        }
    }
}
