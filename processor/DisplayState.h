#pragma once

#include <atomic>

namespace qarv::zoxt
{

// What the audio thread publishes once per block for the editor's timers. Every value is an
// atomic so the editor can poll without locks. Each value stands on its own, so all are written
// without ordering (relaxed): a reader may see one value of this block beside another of the
// previous one, and a scope ring that is partly from the previous block.
struct DisplayState
{
    static constexpr int numOperators = 16;
    static constexpr int numKeys = 128;
    static constexpr int scopeSize = 4096; // power of two: the write position wraps by masking
    static constexpr int scopeMask = scopeSize - 1;

    DisplayState()
    {
        for (auto& level : opLevels)
            level.store(0.0f);
        for (auto& lit : keyLit)
            lit.store(false);
        for (auto& sample : scope)
            sample.store(0.0f, std::memory_order_relaxed);
    }

    std::atomic<float> opLevels[numOperators]; // voiced 1..8, then unvoiced 1..8
    std::atomic<int> activeVoices{0};
    std::atomic<float> fseqPosition{-1.0f}; // frames; -1 while no voice plays a sequence
    std::atomic<bool> keyLit[numKeys];
    std::atomic<float> scope[scopeSize]; // ring of (L + R) / 2
    std::atomic<int> scopeWrite{0};      // next write position
    std::atomic<float> cpuLoad{0.0f};    // smoothed share of the block's duration spent rendering
    // The rate the scope ring was recorded at. prepareToPlay may change it while the editor
    // draws, so the editor reads it here instead of the processor's own member.
    std::atomic<float> sampleRate{48000.0f};
};

} // namespace qarv::zoxt
