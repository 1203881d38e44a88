#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
TIDEWELL_KERNEL_LOOPS(extern, true, float)
TIDEWELL_KERNEL_LOOPS(extern, false, float)
TIDEWELL_KERNEL_LOOPS(extern, true, double)
TIDEWELL_KERNEL_LOOPS(extern, false, double)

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
template <typename SampleType>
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
    std::int32_t i = 0;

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

    // 6. No fade: the rest of the block is chain 2 alone.
    if (i < sampleCount) {
        if (local)
            steadySpan<true>(io, i, sampleCount, p.prevValues, p.prevState.data(), p.currValues,
                             p.currState.data(), rate);
        else
            steadySpan<false>(io, i, sampleCount, p.prevValues, p.prevState.data(), p.currValues,
                              p.currState.data(), rate);
    }
    return true;
}

extern template bool processBlock<float>(EffectEngine&, float**, float**, std::int32_t,
                                         std::int32_t);
extern template bool processBlock<double>(EffectEngine&, double**, double**, std::int32_t,
                                          std::int32_t);

} // namespace tidewell
