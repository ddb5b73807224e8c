/*
 * Builds a fresh voice's operators: voiced operator 0 at level 99, the others at 0, unvoiced ones
 * at member defaults.
 */
#include "VoiceData.h"

namespace qarv::zoxt
{

VoicedOp defaultVoicedOp(int index)
{
    VoicedOp op;
    op.level = index == 0 ? 99 : 0;
    return op;
}

UnvoicedOp defaultUnvoicedOp(int /*index*/)
{
    return UnvoicedOp{};
}

VoiceData::VoiceData()
{
    for (int i = 0; i < numOps; ++i)
    {
        ops[i] = defaultVoicedOp(i);
        nops[i] = defaultUnvoicedOp(i);
    }
}

} // namespace qarv::zoxt
