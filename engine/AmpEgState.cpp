/*
 * Turns an operator's envelope settings, the key's rate scaling and the part's offsets into the
 * per-segment speeds and targets that AmpEgState::step reads, plus the hold time in seconds.
 */
#include "AmpEgState.h"

namespace qarv::zoxt
{

void setupAmpEg(AmpEgState& state, const AmpEg& eg, int key, int attackAdd, int decayAdd,
                int releaseAdd)
{
    const int keyRate = egKeyRate(key, eg.timeScale);
    const int times[4] = {eg.time[0] + attackAdd, eg.time[1] + decayAdd, eg.time[2] + decayAdd,
                          eg.time[3] + releaseAdd};
    for (int s = 1; s <= 4; ++s)
    {
        int rate = egTimeToRate(times[s - 1]) + keyRate;
        rate = rate < 0 ? 0 : (rate > 63 ? 63 : rate);
        const float duration = egRate(rate);
        // A falling segment crosses the full 96 dB range in duration seconds. A rising one uses a
        // time constant of a sixteenth of that.
        state.slope[s] = 96.0f / duration;
        state.tau[s] = duration * 0.0625f;
        state.target[s] = egLevelToDb(eg.level[s - 1]);
    }

    if (eg.hold <= 0)
    {
        state.holdTime = 0.0f;
    }
    else
    {
        // The + 4 comes before egRate's clamp to 63; hold has no key scaling and no offset.
        const int hold = eg.hold < 99 ? eg.hold : 99;
        state.holdTime = egRate((((99 - hold) * 164) >> 8) + 4) * 0.25f + 0.002f;
    }
}

} // namespace qarv::zoxt
