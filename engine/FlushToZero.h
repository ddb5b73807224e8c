#pragma once

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86_FP)
#include <xmmintrin.h>
#define MORVANE_HAS_MXCSR 1
#endif

#include <cstdint>

namespace qarv::zoxt
{

// Sets flush-to-zero and denormals-are-zero for the current thread while it lives, and puts
// the previous mode back afterwards. The processor's audio callback does the same with the
// framework's guard; engine code run outside it (tests, benchmarks, offline renders) takes
// this one, so decaying filter states never turn into slow subnormals there either.
class ScopedFlushToZero
{
public:
    ScopedFlushToZero()
    {
#if defined(MORVANE_HAS_MXCSR)
        saved = _mm_getcsr();
        _mm_setcsr(saved | 0x8040u); // FTZ (bit 15) and DAZ (bit 6)
#elif defined(__aarch64__)
        uint64_t fpcr;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
        saved = fpcr;
        fpcr |= (uint64_t(1) << 24); // FZ
        __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#endif
    }

    ~ScopedFlushToZero()
    {
#if defined(MORVANE_HAS_MXCSR)
        _mm_setcsr(static_cast<unsigned int>(saved));
#elif defined(__aarch64__)
        const uint64_t fpcr = saved;
        __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#endif
    }

    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
    uint64_t saved = 0;
};

} // namespace qarv::zoxt
