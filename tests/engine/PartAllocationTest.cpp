// Counts heap allocations while the part renders and takes notes: the audio path must not
// allocate once the part is prepared. This file replaces the global allocation functions for
// the whole engine test program; they only count while a test arms them.

#include "PartRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

using namespace qarv::zoxt;

// The counter itself works (otherwise the test below would pass for nothing).
TEST(PartAllocation, CounterSeesAllocations)
{
    allocations = 0;
    counting = true;
    auto* probe = new std::vector<float>(16);
    counting = false;
    delete probe;
    EXPECT_GE(allocations.load(), 2);
}

TEST(PartAllocation, AudioPathDoesNotAllocate)
{
    Part part;
    part.prepare(48000.0, 512);
    VoiceData voice;
    voice.name = "A name far too long for the small-string buffer of any library";
    voice.algorithm = 11;
    voice.feedback = 6;
    for (int i = 0; i < 8; ++i)
    {
        voice.ops[i].level = 80;
        voice.ops[i].form = i;
        voice.ops[i].fseq = i % 2 == 0;
        voice.nops[i].level = 70;
    }
    Fseq fseq;
    fseq.name = "Another name far too long for the small-string buffer of a library";
    fseq.frames.resize(64);
    fseq.loopEnd = 40;
    part.partParams.fseq = true;
    part.partParams.fseqSmooth = true;
    std::vector<float> left(1024), right(1024);

    allocations = 0;
    counting = true;
    for (int block = 0; block < 40; ++block)
    {
        if (block % 4 == 0)
            part.noteOn(48 + block, 100, voice, part.partParams);
        if (block % 6 == 5)
            part.noteOff(48 + block - 5, part.partParams);
        const uint8_t bend[3] = {0xe0, 0x10, 0x50};
        part.handleMidiMessage(bend, 3, voice);
        part.partParams.mono = block >= 20;
        part.render(left.data(), right.data(), 300 + block * 17, voice, &fseq);
    }
    part.setSustain(true);
    part.allNotesOff();
    part.setSustain(false);
    part.resetVoices();
    part.render(left.data(), right.data(), 1024, voice, nullptr);
    counting = false;

    EXPECT_EQ(allocations.load(), 0);
}

} // namespace
