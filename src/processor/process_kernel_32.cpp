// The 32-bit kernel. Each kernel has a translation unit of its own: GCC
// caps inlining by the growth of the whole unit, and a flattened kernel
// needs that budget to inline its whole per-sample chain.
#include "processor/process_kernel.h"

namespace tidewell {
namespace kernel {
TIDEWELL_KERNEL_LOOPS(, true, float)
TIDEWELL_KERNEL_LOOPS(, false, float)
TIDEWELL_BLOCK_LOOP(, float)

#if defined(TIDEWELL_SHADOW_RING)
TIDEWELL_FLATTEN TIDEWELL_NOINLINE bool
steadyBlock(const Io<float>& io, int32 i, int32 count, const std::vector<double>& prevValues,
            double* __restrict prevState, const std::vector<double>& currValues,
            double* __restrict currState, std::size_t stateSize, double rate,
            const Shadow& shadow) {
    BlockPlan plan;
    if (!planBlock(plan, prevValues, prevState, currValues, currState, stateSize, rate) ||
        !shadowReady(plan, shadow))
        return false;
    for (std::int64_t k = i, end; k < count; advance(plan, end - k), k = end) {
        end = stretchEnd(plan, k, count);
        if (plan.writeFirst)
            shadowStretch<true>(io, k, end, plan, shadow.ring);
        else
            shadowStretch<false>(io, k, end, plan, shadow.ring);
    }
    finish(plan, prevState, currState);
    return true;
}

#if defined(TIDEWELL_WIDE_BLOCKS)
TIDEWELL_AVX TIDEWELL_FLATTEN TIDEWELL_NOINLINE bool
steadyBlockWide(const Io<float>& io, int32 i, int32 count, const std::vector<double>& prevValues,
                double* __restrict prevState, const std::vector<double>& currValues,
                double* __restrict currState, std::size_t stateSize, double rate,
                const Shadow& shadow) {
    BlockPlan plan;
    if (!planBlock(plan, prevValues, prevState, currValues, currState, stateSize, rate) ||
        !shadowReady(plan, shadow))
        return false;
    for (std::int64_t k = i, end; k < count; advance(plan, end - k), k = end) {
        end = stretchEnd(plan, k, count);
        if (plan.writeFirst)
            wideShadowStretch<true>(io, k, end, plan, shadow.ring);
        else
            wideShadowStretch<false>(io, k, end, plan, shadow.ring);
    }
    finish(plan, prevState, currState);
    return true;
}
#endif
#endif
} // namespace kernel

TIDEWELL_PROCESS_BLOCK(, float, SteadyPath::blocks)
TIDEWELL_PROCESS_BLOCK(, float, SteadyPath::perSample)

} // namespace tidewell
