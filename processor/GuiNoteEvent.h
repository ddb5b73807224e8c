#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace qarv::zoxt
{

// Event types of the on-screen keyboard queue.
struct GuiNoteType
{
    static constexpr int noteOn = 1;
    static constexpr int noteOff = 2;
    static constexpr int allOff = 3;
};

// One event of the on-screen keyboard (and of the power switch and preset changes, which send
// allOff).
struct GuiNoteEvent
{
    int type = 0;
    int note = 0;
    int velocity = 0;
};

// Single-producer single-consumer queue from the message thread to the audio thread. One slot
// of the ring always stays empty, so at most capacity - 1 events are pending.
class GuiNoteQueue
{
public:
    static constexpr int capacity = 256;

    // Producer side. Returns false (and drops the event) when the queue is full.
    bool push(const GuiNoteEvent& event)
    {
        const auto scope = fifo.write(1);
        if (scope.blockSize1 > 0)
        {
            slots[static_cast<size_t>(scope.startIndex1)] = event;
            return true;
        }
        if (scope.blockSize2 > 0)
        {
            slots[static_cast<size_t>(scope.startIndex2)] = event;
            return true;
        }
        return false;
    }

    // Consumer side: hands every pending event to apply, oldest first, then marks them read.
    // Wait-free and allocation-free.
    template <typename Apply>
    void drain(Apply&& apply)
    {
        const auto scope = fifo.read(fifo.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            apply(slots[static_cast<size_t>(scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            apply(slots[static_cast<size_t>(scope.startIndex2 + i)]);
    }

    int numPending() const { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo{capacity};
    std::array<GuiNoteEvent, capacity> slots{};
};

} // namespace qarv::zoxt
