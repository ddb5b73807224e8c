#pragma once

#include <atomic>

namespace qarv::zoxt
{

// Hands whole values from one writer thread (the message thread) to one reader thread (the
// audio thread) without either side ever waiting. Of the three slots one belongs to the writer,
// one to the reader and one is in exchange; `shared` holds the index of the slot in exchange
// plus a flag saying it holds a value the reader has not taken yet. The reader only ever sees
// the newest complete value; values written twice between two reads are simply superseded.
template <typename T>
class TripleBuffer
{
public:
    static constexpr int indexMask = 3;
    static constexpr int newDataFlag = 4;

    // Writer's thread. Copies may allocate (a sequence's frames); this side is never the audio
    // thread.
    void write(const T& value)
    {
        slots[writeIndex] = value;
        writeIndex = shared.exchange(writeIndex | newDataFlag) & indexMask;
    }

    // Reader's thread: wait-free, allocation-free. The reference stays valid until the next call.
    const T& read()
    {
        if ((shared.load() & newDataFlag) != 0)
            readIndex = shared.exchange(readIndex) & indexMask;
        return slots[readIndex];
    }

    T slots[3]{};
    int writeIndex = 1;
    int readIndex = 0;
    std::atomic<int> shared{2};
};

} // namespace qarv::zoxt
