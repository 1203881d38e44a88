#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include "fx/effect.h"
#include "fx/inline.h"
#include "fx/param_visitors.h"
#include "fx/signal_visitors.h"
#include "processor/effect_engine.h"

// The kernel's functions are flattened: define_effect and every visitor
// operation they reach are inlined, so the virtual calls resolve statically
// and the parameter names that param_vals ignores become dead code. The
// sample loops stay functions of their own (see fadeSpan).
#if defined(__GNUC__)
#define TIDEWELL_FLATTEN __attribute__((flatten))
#define TIDEWELL_NOINLINE __attribute__((noinline))
#else
#define TIDEWELL_FLATTEN
#define TIDEWELL_NOINLINE
#endif

namespace tidewell {
namespace kernel {

using int32 = std::int32_t;

// The buffers of one block, left and right.
template <typename SampleType> struct Io {
    const SampleType* inL;
    const SampleType* inR;
    SampleType* outL;
    SampleType* outR;
};

// Parameter vectors no longer than this are copied onto the stack for each
// phase: the compiler then sees that no state write can change them and
// lifts everything define_effect derives from them out of the sample loop.
inline constexpr std::size_t localValues = 8;

template <bool Local> class ChainValues;

template <> class ChainValues<true> {
public:
    // Element by element, never past the source's end: no library call.
    explicit ChainValues(const std::vector<double>& source) {
        const std::size_t n = source.size();
        for (std::size_t k = 0; k < localValues; ++k)
            values[k] = k < n ? source[k] : 0.0;
    }
    const double* data() const { return values; }

private:
    double values[localValues];
};

// Longer ones are read where they are: slower, same results.
template <> class ChainValues<false> {
public:
    explicit ChainValues(const std::vector<double>& source) : values(source.data()) {}
    const double* data() const { return values; }

private:
    const double* values;
};

// GCC resolves the chained virtual calls in define_effect (delay, then gain
// on what delay returned, then add_latency) one step per level of inlining
// it optimises through. Both uses of define_effect below therefore sit at
// least two always-inline levels under a flattened function: runChain under
// runBoth, newestValues under swapChains. The no-call test guards this.

// One stereo sample through one chain: define_effect with visitors on the stack.
FX_INLINE void runChain(const double* values, double* state, double rate, const double (&x)[2],
                        double (&y)[2]) {
    fxparams::param_vals params(values);
    fxops::stereo signal(x, rate, state);
    define_effect(params, signal);
    y[0] = signal.values[0];
    y[1] = signal.values[1];
}

// Step 3: input sample i through both chains.
template <typename SampleType>
FX_INLINE void runBoth(const Io<SampleType>& io, int32 i, const double* prevValues,
                       double* prevState, const double* currValues, double* currState, double rate,
                       double (&y1)[2], double (&y2)[2]) {
    const double x[2] = {static_cast<double>(io.inL[i]), static_cast<double>(io.inR[i])};
    runChain(prevValues, prevState, rate, x, y1);
    runChain(currValues, currState, rate, x, y2);
}

// Steps 3 and 4, from sample i while a fade runs: both chains, blended from
// chain 1 to chain 2. Returns where it stopped.
//
// The sample loops are functions of their own, never inlined, because GCC
// trusts restrict only on a function's own parameters: that the two state
// buffers overlap neither each other nor the audio lets it keep each ring
// position in a register instead of reloading it every sample.
template <bool Local, typename SampleType>
TIDEWELL_FLATTEN TIDEWELL_NOINLINE int32 fadeSpan(const Io<SampleType>& io, int32 i, int32 count,
                                                  const std::vector<double>& prevValues,
                                                  double* __restrict prevState,
                                                  const std::vector<double>& currValues,
                                                  double* __restrict currState, double rate,
                                                  int32 fade, int32& fadeRemaining) {
    const ChainValues<Local> prev(prevValues);
    const ChainValues<Local> curr(currValues);
    const double step = 1.0 / fade;
    int32 remaining = fadeRemaining;
    for (; i < count && remaining > 0; ++i, --remaining) {
        const double g = (fade - remaining) * step;
        double y1[2];
        double y2[2];
        runBoth(io, i, prev.data(), prevState, curr.data(), currState, rate, y1, y2);
        io.outL[i] = static_cast<SampleType>(y2[0] * g + y1[0] * (1.0 - g));
        io.outR[i] = static_cast<SampleType>(y2[1] * g + y1[1] * (1.0 - g));
    }
    fadeRemaining = remaining;
    return i;
}

// Steps 3 and 6, from sample i with no fade: chain 2 is heard, chain 1 runs
// only to keep its history current.
template <bool Local, typename SampleType>
TIDEWELL_FLATTEN TIDEWELL_NOINLINE void
steadySpan(const Io<SampleType>& io, int32 i, int32 count, const std::vector<double>& prevValues,
           double* __restrict prevState, const std::vector<double>& currValues,
           double* __restrict currState, double rate) {
    const ChainValues<Local> prev(prevValues);
    const ChainValues<Local> curr(currValues);
    for (; i < count; ++i) {
        double y1[2];
        double y2[2];
        runBoth(io, i, prev.data(), prevState, curr.data(), currState, rate, y1, y2);
        io.outL[i] = static_cast<SampleType>(y2[0]);
        io.outR[i] = static_cast<SampleType>(y2[1]);
    }
}

// The block path. With no fade running, chain 2 is one delay line and one
// gain (when define_effect says so, which lineShape asks it): the output is
// the input d samples late times g. Instead of the graph per sample, frames
// are written into the ring and read back in groups, in stretches where no
// ring position wraps. Every value is the same double the per-sample path
// forms (input converted to double, times g, converted back), so the output
// is the same to the bit.
//
// Both chains take every input sample at the same ring position, so their
// rings always hold the same history. While steady, only chain 2's ring is
// written (both position slots still step); the engine notes that chain 1
// shares chain 2's history, and restoreHistory copies it back before
// anything else reads chain 1's ring. A fade starting later thus reads
// exactly the history the per-sample path would have left in both.

// Chain 1's state as the per-sample path would have left it: chain 2's.
// Element by element, so that no library call replaces the loop (the
// kernel's units are built without loop-to-memcpy patterns).
FX_INLINE void restoreHistory(double* __restrict prevState, const double* __restrict currState,
                              std::size_t size) {
    for (std::size_t k = 0; k < size; ++k)
        prevState[k] = currState[k];
}

// Chain values as the block path needs them: none of its own formulas, only
// what define_effect reports through fxops::line_shape.
struct LineShape {
    bool plain;
    std::int64_t frames;
    std::int64_t delay;
    double factor;
};

FX_INLINE LineShape lineShape(const double* values, double rate) {
    fxparams::param_vals params(values);
    fxops::line_shape shape(rate);
    define_effect(params, shape);
    return {shape.plain(), shape.span.frames, shape.span.delay, shape.factor};
}

// Frames handled together. A group is exact as long as no frame it reads is
// one it writes, or one the group overwrites, which holds for any delay once
// the group reads before writing when d >= groupFrames and writes before
// reading otherwise, in a ring of at least twice as many frames.
inline constexpr std::int64_t groupFrames = 4;

// One frame, written into the ring at w and read back at r, in the order the
// per-sample path uses.
template <typename SampleType>
FX_INLINE void blockFrame(const Io<SampleType>& io, std::int64_t k, double* a, std::int64_t w,
                          std::int64_t r, double g) {
    const double l = static_cast<double>(io.inL[k]);
    const double rr = static_cast<double>(io.inR[k]);
    a[w] = l;
    a[w + 1] = rr;
    const double yl = a[r] * g;
    const double yr = a[r + 1] * g;
    io.outL[k] = static_cast<SampleType>(yl);
    io.outR[k] = static_cast<SampleType>(yr);
}

#if defined(__SSE2__)
// Four frames as the ring holds them: (left, right) in double. The
// conversions round as the scalar ones do and follow the same flush modes.
struct Frames4 {
    __m128d f[4];
};

FX_INLINE Frames4 loadFrames(const float* l, const float* r) {
    const __m128 x = _mm_loadu_ps(l);
    const __m128 y = _mm_loadu_ps(r);
    const __m128 lo = _mm_unpacklo_ps(x, y);
    const __m128 hi = _mm_unpackhi_ps(x, y);
    return {{_mm_cvtps_pd(lo), _mm_cvtps_pd(_mm_movehl_ps(lo, lo)), _mm_cvtps_pd(hi),
             _mm_cvtps_pd(_mm_movehl_ps(hi, hi))}};
}

FX_INLINE Frames4 loadFrames(const double* l, const double* r) {
    const __m128d l01 = _mm_loadu_pd(l);
    const __m128d l23 = _mm_loadu_pd(l + 2);
    const __m128d r01 = _mm_loadu_pd(r);
    const __m128d r23 = _mm_loadu_pd(r + 2);
    return {{_mm_unpacklo_pd(l01, r01), _mm_unpackhi_pd(l01, r01), _mm_unpacklo_pd(l23, r23),
             _mm_unpackhi_pd(l23, r23)}};
}

FX_INLINE void storeFrames(float* l, float* r, const Frames4& y) {
    const __m128 y01 = _mm_movelh_ps(_mm_cvtpd_ps(y.f[0]), _mm_cvtpd_ps(y.f[1]));
    const __m128 y23 = _mm_movelh_ps(_mm_cvtpd_ps(y.f[2]), _mm_cvtpd_ps(y.f[3]));
    _mm_storeu_ps(l, _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(r, _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(3, 1, 3, 1)));
}

FX_INLINE void storeFrames(double* l, double* r, const Frames4& y) {
    _mm_storeu_pd(l, _mm_unpacklo_pd(y.f[0], y.f[1]));
    _mm_storeu_pd(l + 2, _mm_unpacklo_pd(y.f[2], y.f[3]));
    _mm_storeu_pd(r, _mm_unpackhi_pd(y.f[0], y.f[1]));
    _mm_storeu_pd(r + 2, _mm_unpackhi_pd(y.f[2], y.f[3]));
}

// Four frames from k: the ring walks backwards, frame j at w - 2j.
template <bool WriteFirst, typename SampleType>
FX_INLINE void blockGroup(const Io<SampleType>& io, std::int64_t k, double* a, std::int64_t w,
                          std::int64_t r, __m128d g) {
    const Frames4 x = loadFrames(io.inL + k, io.inR + k);
    Frames4 y;
    if constexpr (!WriteFirst)
        for (int j = 0; j < 4; ++j)
            y.f[j] = _mm_loadu_pd(a + r - 2 * j);
    for (int j = 0; j < 4; ++j) {
        _mm_storeu_pd(a + w - 2 * j, x.f[j]);
    }
    if constexpr (WriteFirst)
        for (int j = 0; j < 4; ++j)
            y.f[j] = _mm_loadu_pd(a + r - 2 * j);
    for (int j = 0; j < 4; ++j)
        y.f[j] = _mm_mul_pd(y.f[j], g);
    storeFrames(io.outL + k, io.outR + k, y);
}
#endif

// Where a steady stretch stands in chain 2's ring a: w its write position
// (in doubles), r its read position, g its gain.
struct BlockPlan {
    double* a;
    std::int64_t length;
    std::int64_t w;
    std::int64_t r;
    double g;
    bool writeFirst;
};

// False when the chains are not plain delays of one ring geometry (chain 1
// must be able to take chain 2's state as its own) or the state is not what
// the per-sample path would leave.
FX_INLINE bool planBlock(BlockPlan& plan, const std::vector<double>& prevValues, double* prevState,
                         const std::vector<double>& currValues, double* currState,
                         std::size_t stateSize, double rate) {
    const LineShape heard = lineShape(currValues.data(), rate);
    const LineShape kept = lineShape(prevValues.data(), rate);
    if (!heard.plain || !kept.plain || heard.frames != kept.frames) return false;
    const std::int64_t frames = heard.frames;
    if (frames + 1 < 2 * groupFrames) return false;
    const std::int64_t length = 2 * (frames + 1);
    if (static_cast<std::uint64_t>(length) >= stateSize) return false;
    // Both rings at one whole, even position inside the ring (NaN fails).
    const double slot = currState[0];
    if (!(slot == prevState[0] && slot >= 0.0 && slot < static_cast<double>(length))) return false;
    const auto w = static_cast<std::int64_t>(slot);
    if (static_cast<double>(w) != slot || (w & 1) != 0) return false;
    std::int64_t r = w + 2 * heard.delay;
    if (r >= length) r -= length;
    plan = {currState + 1, length, w, r, heard.factor, heard.delay < groupFrames};
    return true;
}

// The end of the stretch from frame k: up to and including the frame at
// position 0 of either ring, so that no position wraps inside it.
FX_INLINE std::int64_t stretchEnd(const BlockPlan& plan, std::int64_t k, std::int64_t count) {
    std::int64_t n = count - k;
    if (plan.w / 2 + 1 < n) n = plan.w / 2 + 1;
    if (plan.r / 2 + 1 < n) n = plan.r / 2 + 1;
    return k + n;
}

FX_INLINE void advance(BlockPlan& plan, std::int64_t frames) {
    plan.w -= 2 * frames;
    if (plan.w < 0) plan.w += plan.length;
    plan.r -= 2 * frames;
    if (plan.r < 0) plan.r += plan.length;
}

// Both position slots, stepped as the per-sample path steps them.
FX_INLINE void finish(const BlockPlan& plan, double* prevState, double* currState) {
    currState[0] = static_cast<double>(plan.w);
    prevState[0] = static_cast<double>(plan.w);
}

// Frames k to end of one stretch: written from w downwards, read from r
// downwards.
template <bool WriteFirst, typename SampleType>
FX_INLINE void blockStretch(const Io<SampleType>& buffers, std::int64_t k, std::int64_t end,
                            const BlockPlan& plan) {
    // A copy the ring stores cannot alias: its pointers stay in registers.
    const Io<SampleType> io = buffers;
    double* const a = plan.a;
    std::int64_t w = plan.w;
    std::int64_t r = plan.r;
#if defined(__SSE2__)
    const __m128d g = _mm_set1_pd(plan.g);
#if defined(__GNUC__)
#pragma GCC unroll 2
#endif
    for (; end - k >= groupFrames; k += groupFrames, w -= 2 * groupFrames, r -= 2 * groupFrames)
        blockGroup<WriteFirst>(io, k, a, w, r, g);
#endif
    for (; k < end; ++k, w -= 2, r -= 2)
        blockFrame(io, k, a, w, r, plan.g);
}

// Step 6 as whole blocks, from sample i. False, with nothing written and no
// state advanced, when planBlock declines; then steadySpan runs instead.
// Chain 1's ring is left behind: it shares chain 2's history until
// restoreHistory.
template <typename SampleType>
TIDEWELL_FLATTEN TIDEWELL_NOINLINE bool
steadyBlock(const Io<SampleType>& io, int32 i, int32 count, const std::vector<double>& prevValues,
            double* __restrict prevState, const std::vector<double>& currValues,
            double* __restrict currState, std::size_t stateSize, double rate) {
    BlockPlan plan;
    if (!planBlock(plan, prevValues, prevState, currValues, currState, stateSize, rate))
        return false;
    for (std::int64_t k = i, end; k < count; advance(plan, end - k), k = end) {
        end = stretchEnd(plan, k, count);
        if (plan.writeFirst)
            blockStretch<true>(io, k, end, plan);
        else
            blockStretch<false>(io, k, end, plan);
    }
    finish(plan, prevState, currState);
    return true;
}

#if defined(__SSE2__)
#define TIDEWELL_SHADOW_RING 1

// The float shadow of chain 2's ring (EffectEngine::shadowRing), for 32-bit
// blocks: the input is stored as it comes, so a frame moves 8 bytes in and 8
// out of the ring instead of 16 and 16. The values are those the double ring
// would hold, for a float converts to double exactly; only the flag that
// reads denormal operands as zero changes the conversion, so the shadow
// stays in the mode it was entered in. Its layout is the ring's turned
// round and split by channel (lefts, then rights, the frame at ring
// position p at index half - 1 - p), so that a stretch walks both forwards
// with no shuffling.
struct Shadow {
    float* ring;
    std::size_t capacity;
    std::int64_t& length;
    bool& active;
    unsigned& mode;
};

// MXCSR's denormals-are-zero flag.
inline constexpr unsigned zeroDenormals = 0x40u;

FX_INLINE unsigned denormalMode() {
    return _mm_getcsr() & zeroDenormals;
}

// Chain 2's ring (length doubles) as the per-sample path would hold it:
// each value converted in the mode it was written in.
FX_INLINE void writeBack(double* __restrict a, const float* __restrict s, std::int64_t length,
                         unsigned mode) {
    const unsigned saved = _mm_getcsr();
    _mm_setcsr((saved & ~zeroDenormals) | mode);
    const std::int64_t half = length / 2;
    for (std::int64_t p = 0; p < half; ++p) {
        a[2 * p] = static_cast<double>(s[half - 1 - p]);
        a[2 * p + 1] = static_cast<double>(s[2 * half - 1 - p]);
    }
    _mm_setcsr(saved);
}

// Fills the shadow from the double ring; false (shadow unused) when a value
// would not come back bit for bit: one from 64-bit audio, a NaN payload
// float cannot carry, a value the flush modes would change.
FX_INLINE bool exactInFloat(double x, float& f) {
    f = static_cast<float>(x);
    return std::bit_cast<std::uint64_t>(static_cast<double>(f)) == std::bit_cast<std::uint64_t>(x);
}

FX_INLINE bool enterShadow(const double* __restrict a, float* __restrict s, std::int64_t length) {
    const std::int64_t half = length / 2;
    for (std::int64_t p = 0; p < half; ++p)
        if (!exactInFloat(a[2 * p], s[half - 1 - p]) ||
            !exactInFloat(a[2 * p + 1], s[2 * half - 1 - p]))
            return false;
    return true;
}

// Where a stretch starts in the shadow: qw written, qr read.
FX_INLINE void shadowPositions(const BlockPlan& plan, std::int64_t& qw, std::int64_t& qr) {
    const std::int64_t half = plan.length / 2;
    qw = half - 1 - plan.w / 2;
    qr = half - 1 - plan.r / 2;
}

// blockFrame on the shadow: left at q, right at q + half.
FX_INLINE void shadowFrame(const Io<float>& io, std::int64_t k, float* sl, float* sr,
                           std::int64_t qw, std::int64_t qr, double g) {
    sl[qw] = io.inL[k];
    sr[qw] = io.inR[k];
    const double yl = static_cast<double>(sl[qr]) * g;
    const double yr = static_cast<double>(sr[qr]) * g;
    io.outL[k] = static_cast<float>(yl);
    io.outR[k] = static_cast<float>(yr);
}

// float(double(x) * g), four at a time, as the scalar conversions round.
FX_INLINE __m128 scaleFloats(__m128 x, __m128d g) {
    const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(x), g);
    const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), g);
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

template <bool WriteFirst>
FX_INLINE void shadowGroup(const Io<float>& io, std::int64_t k, float* sl, float* sr,
                           std::int64_t qw, std::int64_t qr, __m128d g) {
    const __m128 l = _mm_loadu_ps(io.inL + k);
    const __m128 r = _mm_loadu_ps(io.inR + k);
    __m128 yl;
    __m128 yr;
    if constexpr (!WriteFirst) {
        yl = _mm_loadu_ps(sl + qr);
        yr = _mm_loadu_ps(sr + qr);
    }
    _mm_storeu_ps(sl + qw, l);
    _mm_storeu_ps(sr + qw, r);
    if constexpr (WriteFirst) {
        yl = _mm_loadu_ps(sl + qr);
        yr = _mm_loadu_ps(sr + qr);
    }
    _mm_storeu_ps(io.outL + k, scaleFloats(yl, g));
    _mm_storeu_ps(io.outR + k, scaleFloats(yr, g));
}

template <bool WriteFirst>
FX_INLINE void shadowStretch(const Io<float>& buffers, std::int64_t k, std::int64_t end,
                             const BlockPlan& plan, float* ring) {
    // A copy the ring stores cannot alias: its pointers stay in registers.
    const Io<float> io = buffers;
    float* const sl = ring;
    float* const sr = ring + plan.length / 2;
    std::int64_t qw;
    std::int64_t qr;
    shadowPositions(plan, qw, qr);
    const __m128d g = _mm_set1_pd(plan.g);
#if defined(__GNUC__)
#pragma GCC unroll 2
#endif
    for (; end - k >= groupFrames; k += groupFrames, qw += groupFrames, qr += groupFrames)
        shadowGroup<WriteFirst>(io, k, sl, sr, qw, qr, g);
    for (; k < end; ++k, ++qw, ++qr)
        shadowFrame(io, k, sl, sr, qw, qr, plan.g);
}

// Enters the shadow if need be; false, changing nothing, when it cannot
// serve this plan.
FX_INLINE bool shadowReady(const BlockPlan& plan, const Shadow& shadow) {
    if (shadow.active) return shadow.length == plan.length && shadow.mode == denormalMode();
    if (static_cast<std::uint64_t>(plan.length) > shadow.capacity) return false;
    if (!enterShadow(plan.a, shadow.ring, plan.length)) return false;
    shadow.active = true;
    shadow.length = plan.length;
    shadow.mode = denormalMode();
    return true;
}

// steadyBlock on the shadow, entering it first if need be. False, with
// nothing written, no state advanced and the shadow as it was, when the
// block path declines, when the ring cannot enter the shadow, or when the
// shadow no longer fits (ring length or mode changed): the caller then
// writes the shadow back and takes the double path.
bool steadyBlock(const Io<float>& io, int32 i, int32 count, const std::vector<double>& prevValues,
                 double* __restrict prevState, const std::vector<double>& currValues,
                 double* __restrict currState, std::size_t stateSize, double rate,
                 const Shadow& shadow);
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TIDEWELL_WIDE_BLOCKS 1
#define TIDEWELL_AVX __attribute__((target("avx")))

// The same with 256-bit vectors, where the processor has them (the release
// targets any x86-64, so it is chosen at run time). AVX, not AVX2: every
// operation used here is in the first.
inline bool wideBlocksUsable() {
    return __builtin_cpu_supports("avx");
}

// Frames j + 1 and j as one vector (the ring walks backwards).
struct FramePairs {
    __m256d f[2];
};

TIDEWELL_AVX FX_INLINE FramePairs pairUp(__m256d l, __m256d r) {
    const __m256d even = _mm256_unpacklo_pd(l, r); // L0 R0 L2 R2
    const __m256d odd = _mm256_unpackhi_pd(l, r);  // L1 R1 L3 R3
    return {{_mm256_permute2f128_pd(odd, even, 0x20), _mm256_permute2f128_pd(odd, even, 0x31)}};
}

// Back to four lefts and four rights.
TIDEWELL_AVX FX_INLINE void split(const FramePairs& y, __m256d& l, __m256d& r) {
    const __m256d even = _mm256_permute2f128_pd(y.f[0], y.f[1], 0x31); // L0 R0 L2 R2
    const __m256d odd = _mm256_permute2f128_pd(y.f[0], y.f[1], 0x20);  // L1 R1 L3 R3
    l = _mm256_unpacklo_pd(even, odd);
    r = _mm256_unpackhi_pd(even, odd);
}

TIDEWELL_AVX FX_INLINE FramePairs loadPairs(const float* l, const float* r) {
    return pairUp(_mm256_cvtps_pd(_mm_loadu_ps(l)), _mm256_cvtps_pd(_mm_loadu_ps(r)));
}
TIDEWELL_AVX FX_INLINE FramePairs loadPairs(const double* l, const double* r) {
    return pairUp(_mm256_loadu_pd(l), _mm256_loadu_pd(r));
}
TIDEWELL_AVX FX_INLINE void storePairs(float* l, float* r, const FramePairs& y) {
    __m256d left;
    __m256d right;
    split(y, left, right);
    _mm_storeu_ps(l, _mm256_cvtpd_ps(left));
    _mm_storeu_ps(r, _mm256_cvtpd_ps(right));
}
TIDEWELL_AVX FX_INLINE void storePairs(double* l, double* r, const FramePairs& y) {
    __m256d left;
    __m256d right;
    split(y, left, right);
    _mm256_storeu_pd(l, left);
    _mm256_storeu_pd(r, right);
}

template <bool WriteFirst, typename SampleType>
TIDEWELL_AVX FX_INLINE void wideGroup(const Io<SampleType>& io, std::int64_t k, double* a,
                                      std::int64_t w, std::int64_t r, __m256d g) {
    const FramePairs x = loadPairs(io.inL + k, io.inR + k);
    FramePairs y;
    if constexpr (!WriteFirst)
        for (int j = 0; j < 2; ++j)
            y.f[j] = _mm256_loadu_pd(a + r - 2 - 4 * j);
    for (int j = 0; j < 2; ++j) {
        _mm256_storeu_pd(a + w - 2 - 4 * j, x.f[j]);
    }
    if constexpr (WriteFirst)
        for (int j = 0; j < 2; ++j)
            y.f[j] = _mm256_loadu_pd(a + r - 2 - 4 * j);
    for (int j = 0; j < 2; ++j)
        y.f[j] = _mm256_mul_pd(y.f[j], g);
    storePairs(io.outL + k, io.outR + k, y);
}

template <bool WriteFirst, typename SampleType>
TIDEWELL_AVX FX_INLINE void wideStretch(const Io<SampleType>& buffers, std::int64_t k,
                                        std::int64_t end, const BlockPlan& plan) {
    // A copy the ring stores cannot alias: its pointers stay in registers.
    const Io<SampleType> io = buffers;
    double* const a = plan.a;
    std::int64_t w = plan.w;
    std::int64_t r = plan.r;
    const __m256d g = _mm256_set1_pd(plan.g);
    // Two groups per turn: the loop's own count and jump then weigh less.
#pragma GCC unroll 2
    for (; end - k >= groupFrames; k += groupFrames, w -= 2 * groupFrames, r -= 2 * groupFrames)
        wideGroup<WriteFirst>(io, k, a, w, r, g);
    for (; k < end; ++k, w -= 2, r -= 2)
        blockFrame(io, k, a, w, r, plan.g);
}

template <typename SampleType>
TIDEWELL_AVX TIDEWELL_FLATTEN TIDEWELL_NOINLINE bool
steadyBlockWide(const Io<SampleType>& io, int32 i, int32 count,
                const std::vector<double>& prevValues, double* __restrict prevState,
                const std::vector<double>& currValues, double* __restrict currState,
                std::size_t stateSize, double rate) {
    BlockPlan plan;
    if (!planBlock(plan, prevValues, prevState, currValues, currState, stateSize, rate))
        return false;
    for (std::int64_t k = i, end; k < count; advance(plan, end - k), k = end) {
        end = stretchEnd(plan, k, count);
        if (plan.writeFirst)
            wideStretch<true>(io, k, end, plan);
        else
            wideStretch<false>(io, k, end, plan);
    }
    finish(plan, prevState, currState);
    return true;
}

#if defined(TIDEWELL_SHADOW_RING)
// shadowStretch with 256-bit vectors: four frames of one channel widen to
// one vector of doubles.
TIDEWELL_AVX FX_INLINE __m128 wideScale(__m128 x, __m256d g) {
    return _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(x), g));
}

template <bool WriteFirst>
TIDEWELL_AVX FX_INLINE void wideShadowGroup(const Io<float>& io, std::int64_t k, float* sl,
                                            float* sr, std::int64_t qw, std::int64_t qr,
                                            __m256d g) {
    const __m128 l = _mm_loadu_ps(io.inL + k);
    const __m128 r = _mm_loadu_ps(io.inR + k);
    __m128 yl;
    __m128 yr;
    if constexpr (!WriteFirst) {
        yl = _mm_loadu_ps(sl + qr);
        yr = _mm_loadu_ps(sr + qr);
    }
    _mm_storeu_ps(sl + qw, l);
    _mm_storeu_ps(sr + qw, r);
    if constexpr (WriteFirst) {
        yl = _mm_loadu_ps(sl + qr);
        yr = _mm_loadu_ps(sr + qr);
    }
    _mm_storeu_ps(io.outL + k, wideScale(yl, g));
    _mm_storeu_ps(io.outR + k, wideScale(yr, g));
}

template <bool WriteFirst>
TIDEWELL_AVX FX_INLINE void wideShadowStretch(const Io<float>& buffers, std::int64_t k,
                                              std::int64_t end, const BlockPlan& plan,
                                              float* ring) {
    const Io<float> io = buffers;
    float* const sl = ring;
    float* const sr = ring + plan.length / 2;
    std::int64_t qw;
    std::int64_t qr;
    shadowPositions(plan, qw, qr);
    const __m256d g = _mm256_set1_pd(plan.g);
#pragma GCC unroll 2
    for (; end - k >= groupFrames; k += groupFrames, qw += groupFrames, qr += groupFrames)
        wideShadowGroup<WriteFirst>(io, k, sl, sr, qw, qr, g);
    for (; k < end; ++k, ++qw, ++qr)
        shadowFrame(io, k, sl, sr, qw, qr, plan.g);
}

bool steadyBlockWide(const Io<float>& io, int32 i, int32 count,
                     const std::vector<double>& prevValues, double* __restrict prevState,
                     const std::vector<double>& currValues, double* __restrict currState,
                     std::size_t stateSize, double rate, const Shadow& shadow);
#endif
#else
inline bool wideBlocksUsable() {
    return false;
}
#endif

// Each loop is compiled once, in the kernel's own translation units
// (process_kernel_32.cpp, process_kernel_64.cpp), never in a file that merely
// includes this header: the copy the linker keeps is then always the
// flattened one built under those units' inlining budget.
#define TIDEWELL_KERNEL_LOOPS(prefix, Local, SampleType)                                           \
    prefix template int32 fadeSpan<Local, SampleType>(                                             \
        const Io<SampleType>&, int32, int32, const std::vector<double>&, double*,                  \
        const std::vector<double>&, double*, double, int32, int32&);                               \
    prefix template void steadySpan<Local, SampleType>(                                            \
        const Io<SampleType>&, int32, int32, const std::vector<double>&, double*,                  \
        const std::vector<double>&, double*, double);
#if defined(TIDEWELL_WIDE_BLOCKS)
#define TIDEWELL_WIDE_LOOP(prefix, SampleType)                                                     \
    prefix template bool steadyBlockWide<SampleType>(                                              \
        const Io<SampleType>&, int32, int32, const std::vector<double>&, double*,                  \
        const std::vector<double>&, double*, std::size_t, double);
#else
#define TIDEWELL_WIDE_LOOP(prefix, SampleType)
#endif
#define TIDEWELL_BLOCK_LOOP(prefix, SampleType)                                                    \
    prefix template bool steadyBlock<SampleType>(                                                  \
        const Io<SampleType>&, int32, int32, const std::vector<double>&, double*,                  \
        const std::vector<double>&, double*, std::size_t, double);                                 \
    TIDEWELL_WIDE_LOOP(prefix, SampleType)
TIDEWELL_KERNEL_LOOPS(extern, true, float)
TIDEWELL_KERNEL_LOOPS(extern, false, float)
TIDEWELL_KERNEL_LOOPS(extern, true, double)
TIDEWELL_KERNEL_LOOPS(extern, false, double)
TIDEWELL_BLOCK_LOOP(extern, float)
TIDEWELL_BLOCK_LOOP(extern, double)

// Chain 2's plain values from the newest normalised ones.
FX_INLINE void newestValues(const std::vector<double>& normalized, std::vector<double>& values) {
    fxparams::param_calc calc(normalized.data(), values.data());
    fxops::nothing shape;
    define_effect(calc, shape);
}

// The current chain becomes the outgoing one (storage is exchanged, nothing
// copied or cleared), and the other takes the newest values.
FX_INLINE void swapChains(std::vector<double>& prevValues, std::vector<double>& currValues,
                          std::vector<double>& prevState, std::vector<double>& currState,
                          const std::vector<double>& normalized) {
    prevValues.swap(currValues);
    prevState.swap(currState);
    newestValues(normalized, currValues);
}

} // namespace kernel

// One block of stereo audio through both chains, cross-fading from the
// outgoing chain (prev) to the current one (curr) whenever a fade runs.
// The adapter serialises calls with every change to the engine. Outputs may alias inputs: every
// output sample is written after both chains have read its input.
template <typename SampleType, SteadyPath steady>
TIDEWELL_FLATTEN bool processBlock(EffectEngine& engine, SampleType** inputs, SampleType** outputs,
                                   std::int32_t sampleCount, std::int32_t channelCount) {
    using kernel::fadeSpan;
    using kernel::steadySpan;
    EffectEngine& p = engine;

    // 1. Only a stereo pair with all four buffers present is processed;
    //    otherwise nothing is written and no state advances.
    if (channelCount != 2) return false;
    if (inputs == nullptr || outputs == nullptr) return false;
    const kernel::Io<SampleType> io{inputs[0], inputs[1], outputs[0], outputs[1]};
    if (io.inL == nullptr || io.inR == nullptr || io.outL == nullptr || io.outR == nullptr)
        return false;

    // 2. Fade length read once per block (the step is derived from it).
    const std::int32_t fade = p.fadeLength;
    const double rate = p.sampleRate;
    const bool local = p.prevValues.size() <= kernel::localValues;
    const std::size_t stateSize =
        p.prevState.size() < p.currState.size() ? p.prevState.size() : p.currState.size();
    std::int32_t i = 0;

    // Chain 2's ring takes back the values its float shadow holds before
    // anything but the 32-bit block path may read it.
    auto leaveShadow = [&] {
#if defined(TIDEWELL_SHADOW_RING)
        if (!p.shadowActive) return;
        kernel::writeBack(p.currState.data() + 1, p.shadowRing.data(), p.shadowLength,
                          p.shadowMode);
        p.shadowActive = false;
#endif
    };
    if constexpr (sizeof(SampleType) != sizeof(float)) leaveShadow();

    // Chain 1 takes back its own history before anything but the block path
    // may read it.
    auto restore = [&] {
        leaveShadow();
        if (!p.historyShared) return;
        kernel::restoreHistory(p.prevState.data(), p.currState.data(), stateSize);
        p.historyShared = false;
    };
    if (steady != SteadyPath::blocks || p.fadeRemaining != 0 || p.paramsChanged) restore();

    // 3, 4. A fade under way: blend from chain 1 to chain 2.
    if (p.fadeRemaining > 0) {
        i = local ? fadeSpan<true>(io, i, sampleCount, p.prevValues, p.prevState.data(),
                                   p.currValues, p.currState.data(), rate, fade, p.fadeRemaining)
                  : fadeSpan<false>(io, i, sampleCount, p.prevValues, p.prevState.data(),
                                    p.currValues, p.currState.data(), rate, fade, p.fadeRemaining);
    }

    // 5. New values waiting and no fade running (tested even when the fade
    //    used up the block): the current chain becomes the outgoing one, the
    //    other takes the newest values, and a fade starts.
    if (p.fadeRemaining == 0 && p.paramsChanged) {
        kernel::swapChains(p.prevValues, p.currValues, p.prevState, p.currState, p.normalized);
        p.fadeRemaining = fade;
        p.paramsChanged = false;
        i = local ? fadeSpan<true>(io, i, sampleCount, p.prevValues, p.prevState.data(),
                                   p.currValues, p.currState.data(), rate, fade, p.fadeRemaining)
                  : fadeSpan<false>(io, i, sampleCount, p.prevValues, p.prevState.data(),
                                    p.currValues, p.currState.data(), rate, fade, p.fadeRemaining);
    }

    // 6. No fade: the rest of the block is chain 2 alone, as whole blocks
    //    where the effect is a plain delay.
    if (i < sampleCount) {
        if (steady == SteadyPath::blocks) {
#if defined(TIDEWELL_SHADOW_RING)
            if constexpr (sizeof(SampleType) == sizeof(float)) {
                const kernel::Shadow shadow{p.shadowRing.data(), p.shadowRing.size(),
                                            p.shadowLength, p.shadowActive, p.shadowMode};
#if defined(TIDEWELL_WIDE_BLOCKS)
                const bool inShadow =
                    kernel::wideBlocksUsable()
                        ? kernel::steadyBlockWide(io, i, sampleCount, p.prevValues,
                                                  p.prevState.data(), p.currValues,
                                                  p.currState.data(), stateSize, rate, shadow)
                        : kernel::steadyBlock(io, i, sampleCount, p.prevValues, p.prevState.data(),
                                              p.currValues, p.currState.data(), stateSize, rate,
                                              shadow);
#else
                const bool inShadow =
                    kernel::steadyBlock(io, i, sampleCount, p.prevValues, p.prevState.data(),
                                        p.currValues, p.currState.data(), stateSize, rate, shadow);
#endif
                if (inShadow) {
                    p.historyShared = true;
                    return true;
                }
                leaveShadow();
            }
#endif
#if defined(TIDEWELL_WIDE_BLOCKS)
            const bool done =
                kernel::wideBlocksUsable()
                    ? kernel::steadyBlockWide(io, i, sampleCount, p.prevValues, p.prevState.data(),
                                              p.currValues, p.currState.data(), stateSize, rate)
                    : kernel::steadyBlock(io, i, sampleCount, p.prevValues, p.prevState.data(),
                                          p.currValues, p.currState.data(), stateSize, rate);
#else
            const bool done =
                kernel::steadyBlock(io, i, sampleCount, p.prevValues, p.prevState.data(),
                                    p.currValues, p.currState.data(), stateSize, rate);
#endif
            if (done) {
                p.historyShared = true;
                return true;
            }
            restore();
        }
        if (local)
            steadySpan<true>(io, i, sampleCount, p.prevValues, p.prevState.data(), p.currValues,
                             p.currState.data(), rate);
        else
            steadySpan<false>(io, i, sampleCount, p.prevValues, p.prevState.data(), p.currValues,
                              p.currState.data(), rate);
    }
    return true;
}

#define TIDEWELL_PROCESS_BLOCK(prefix, SampleType, steady)                                         \
    prefix template bool processBlock<SampleType, steady>(                                         \
        EffectEngine&, SampleType**, SampleType**, std::int32_t, std::int32_t);
TIDEWELL_PROCESS_BLOCK(extern, float, SteadyPath::blocks)
TIDEWELL_PROCESS_BLOCK(extern, float, SteadyPath::perSample)
TIDEWELL_PROCESS_BLOCK(extern, double, SteadyPath::blocks)
TIDEWELL_PROCESS_BLOCK(extern, double, SteadyPath::perSample)

} // namespace tidewell
