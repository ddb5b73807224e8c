/*
 * Releases a voice's key, clearing the gate and the sequence hold and sending each envelope to
 * release, and seeds its generators from the voice index.
 */
#include "PartVoice.h"

namespace qarv::zoxt
{

void PartVoice::release()
{
    gate = false;
    for (auto& eg : ampEg)
        eg.releaseKey();
    pitchEg.releaseKey();
    filterEg.releaseKey();
    playhead.keyHeld = false;
}

void PartVoice::seedGenerators(int index)
{
    const auto v = static_cast<uint32_t>(index);
    for (int k = 0; k < numVoiced; ++k)
        nops[k].setSeed(675756u + 63352u * v + 7919u * static_cast<uint32_t>(k - 1));
    lfo1.setSeed(112746u + 104729u * v);
    lfo2.setSeed(15497977u + 15485863u * v);
}

} // namespace qarv::zoxt
