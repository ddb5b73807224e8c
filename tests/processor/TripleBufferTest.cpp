/*
 * Tests the single-writer, single-reader TripleBuffer and the GuiNoteQueue ring. The buffer tests
 * check that the reader gets the newest written value and keeps its slot when nothing new was
 * written, that the write, read and exchange slots stay distinct, and that on two threads the
 * reader never sees a torn or older payload. The queue test checks its capacity of 255 and
 * first-in-first-out order, also after the ring has wrapped.
 */
#include "GuiNoteEvent.h"
#include "TripleBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

using qarv::zoxt::GuiNoteEvent;
using qarv::zoxt::GuiNoteQueue;
using qarv::zoxt::TripleBuffer;

TEST(TripleBuffer, ReaderSeesTheNewestValueAndKeepsItsSlotWithoutWrites)
{
    TripleBuffer<int> buffer;
    // A read before any write returns the default-constructed int in the reader's slot.
    EXPECT_EQ(buffer.read(), 0); // nothing written: the reader's default slot

    buffer.write(1);
    buffer.write(2); // supersedes 1 before the reader looked
    EXPECT_EQ(buffer.read(), 2);

    // Reading again with no write in between must return the same address, not swap slots.
    const int* slot = &buffer.read();
    EXPECT_EQ(&buffer.read(), slot) << "no write: the reader keeps its slot";
    EXPECT_EQ(*slot, 2);

    buffer.write(3);
    EXPECT_EQ(buffer.read(), 3);
    buffer.write(4);
    buffer.write(5);
    buffer.write(6);
    EXPECT_EQ(buffer.read(), 6);
}

TEST(TripleBuffer, SlotsStayDistinctThroughEveryExchange)
{
    TripleBuffer<int> buffer;
    for (int i = 0; i < 50; ++i)
    {
        buffer.write(i);
        if (i % 3 == 0)
            buffer.read();
        // The slot held in the exchange is the part of the shared atomic that indexMask selects.
        const int inExchange = buffer.shared.load() & TripleBuffer<int>::indexMask;
        EXPECT_NE(buffer.writeIndex, buffer.readIndex);
        EXPECT_NE(buffer.writeIndex, inExchange);
        EXPECT_NE(buffer.readIndex, inExchange);
    }
}

// A writer and a reader on two threads: the reader never sees a torn value and never goes
// back in time.
TEST(TripleBuffer, TwoThreadStressNeverTearsOrGoesBack)
{
    // Sixty-four copies of one number: a reader that catches a slot half overwritten would see two
    // different values.
    struct Payload
    {
        std::array<int, 64> values{};
    };
    TripleBuffer<Payload> buffer;
    constexpr int writes = 200000;
    std::atomic<bool> done{false};

    std::thread writer([&] {
        Payload p;
        for (int i = 1; i <= writes; ++i)
        {
            p.values.fill(i);
            buffer.write(p);
        }
        done = true;
    });

    int last = 0;
    int torn = 0;
    int backwards = 0;
    int reads = 0;
    // Keeps reading until the writer is done and the last value has been seen. The reads > writes
    // * 4 check below caps the loop in case the final value never shows up.
    while (!done.load() || last < writes)
    {
        const Payload& p = buffer.read();
        const int first = p.values[0];
        for (int v : p.values)
            torn += v != first ? 1 : 0;
        // Values only grow, so seeing a smaller first value than before means an older slot came
        // back.
        backwards += first < last ? 1 : 0;
        last = std::max(last, first);
        ++reads;
        if (done.load() && reads > writes * 4)
            break;
    }
    writer.join();
    EXPECT_EQ(buffer.read().values[0], writes) << "the last value arrives";
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
}

TEST(GuiNoteQueue, HoldsAtMost255EventsInOrder)
{
    GuiNoteQueue queue;
    int accepted = 0;
    // Offers 300 events; push returns false once 255 are pending, so exactly 255 are accepted.
    for (int i = 0; i < 300; ++i)
        accepted += queue.push(GuiNoteEvent{1, i, 100}) ? 1 : 0;
    EXPECT_EQ(accepted, 255);

    int expected = 0;
    queue.drain([&expected](const GuiNoteEvent& e) { EXPECT_EQ(e.note, expected++); });
    EXPECT_EQ(expected, 255);
    EXPECT_EQ(queue.numPending(), 0);

    // After a drain the ring wraps and takes a full load again, oldest first.
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE(queue.push(GuiNoteEvent{2, 1000 + i, 0}));
    // Full again after 255 pushes, so the queue refuses a 256th event after wrapping too.
    EXPECT_FALSE(queue.push(GuiNoteEvent{2, 0, 0}));
    expected = 1000;
    queue.drain([&expected](const GuiNoteEvent& e) { EXPECT_EQ(e.note, expected++); });
    EXPECT_EQ(expected, 1255);
}
