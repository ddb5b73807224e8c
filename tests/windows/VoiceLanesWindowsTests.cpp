// The voices in SIMD lanes on Windows: the eight-lane kernel is compiled for AVX2, whose 32-byte
// values Windows' 16-byte stack alignment does not guarantee; rendered under Wine it must run
// and give exactly the samples of the voice-by-voice loop.

#include "LaneRender.h"
#include "Part.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qarv::zoxt;

namespace
{

std::vector<float> renderChord(int laneWidth)
{
    VoiceData voice;
    voice.algorithm = 11; // feedback from operator 5 into operator 3
    voice.feedback = 6;
    voice.filterType = 0;
    voice.inputGain = 6;
    voice.lfo1Pmd = 30;
    voice.lfo1Speed = 60;
    for (int i = 0; i < 8; ++i)
    {
        voice.ops[i].form = (i * 3) % 8;
        voice.ops[i].level = 85 + i;
        voice.ops[i].coarse = 1 + i % 3;
        voice.ops[i].pitchMod = 2;
        voice.nops[i].level = i % 2 == 0 ? 80 : 0;
        voice.nops[i].coarse = 24 + i;
    }
    Part part;
    part.prepare(48000.0, 256);
    part.setLaneWidth(laneWidth, 1);
    part.partParams.voices = 32;
    for (int k = 0; k < 19; ++k)
        part.noteOn(36 + 2 * k, 50 + 3 * k, voice, part.partParams);
    std::vector<float> left(4096), right(4096);
    for (int o = 0; o < 4096; o += 256)
        part.render(left.data() + o, right.data() + o, 256, voice, nullptr);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

TEST(WindowsVoiceLanes, LanesGiveTheVoiceByVoiceSamples)
{
    const std::vector<float> reference = renderChord(1);
    std::vector<int> widths{4};
    if (lane_render::widestLanes() >= 8)
        widths.push_back(8);
    for (int width : widths)
    {
        const std::vector<float> lanes = renderChord(width);
        ASSERT_EQ(lanes.size(), reference.size());
        for (size_t i = 0; i < lanes.size(); ++i)
            ASSERT_EQ(lanes[i], reference[i]) << width << " lanes, sample " << i;
    }
}

} // namespace
