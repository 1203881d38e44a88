// The 64-bit kernel. Each kernel has a translation unit of its own: GCC
// caps inlining by the growth of the whole unit, and a flattened kernel
// needs that budget to inline its whole per-sample chain.
#include "processor/process_kernel.h"

namespace tidewell {
namespace kernel {
TIDEWELL_KERNEL_LOOPS(, true, double)
TIDEWELL_KERNEL_LOOPS(, false, double)
TIDEWELL_BLOCK_LOOP(, double)
} // namespace kernel

TIDEWELL_PROCESS_BLOCK(, double, SteadyPath::blocks)
TIDEWELL_PROCESS_BLOCK(, double, SteadyPath::perSample)

} // namespace tidewell
