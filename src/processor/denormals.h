#pragma once

// Denormal numbers cost the delay and gain arithmetic several times the time
// of normal ones, and are far below anything audible. While a FlushDenormals
// lives, the floating-point unit reads denormal operands as zero and writes
// zero for denormal results; the caller's mode comes back when it ends.
// Cheap enough for every block: one read and two writes of a control register.

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#include <cstdint>

namespace tidewell {

class FlushDenormals {
public:
#if defined(__SSE2__) || defined(_M_X64)
    // MXCSR: flush-to-zero (bit 15) and denormals-are-zero (bit 6).
    static constexpr unsigned int flushBits = 0x8040u;
    FlushDenormals() noexcept : saved(_mm_getcsr()) {
        _mm_setcsr(saved | flushBits);
    }
    ~FlushDenormals() {
        _mm_setcsr(saved);
    }

private:
    unsigned int saved;
#elif defined(__aarch64__)
    // FPCR: flush-to-zero (bit 24) covers both inputs and results.
    static constexpr std::uint64_t flushBits = std::uint64_t(1) << 24;
    FlushDenormals() noexcept {
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(saved));
        const std::uint64_t flushed = saved | flushBits;
        __asm__ __volatile__("msr fpcr, %0" : : "r"(flushed));
    }
    ~FlushDenormals() {
        __asm__ __volatile__("msr fpcr, %0" : : "r"(saved));
    }

private:
    std::uint64_t saved;
#else
    // Elsewhere the mode is left as the host set it.
    FlushDenormals() noexcept {}
#endif

public:
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;
};

} // namespace tidewell
