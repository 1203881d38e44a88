// The 32-bit kernel. Each kernel has a translation unit of its own: GCC
// caps inlining by the growth of the whole unit, and a flattened kernel
// needs that budget to inline its whole per-sample chain.
#include "processor/process_kernel.h"

namespace tidewell {
namespace kernel {
TIDEWELL_KERNEL_LOOPS(, true, float)
TIDEWELL_KERNEL_LOOPS(, false, float)
TIDEWELL_BLOCK_LOOP(, float)
} // namespace kernel

TIDEWELL_PROCESS_BLOCK(, float, SteadyPath::blocks)
TIDEWELL_PROCESS_BLOCK(, float, SteadyPath::perSample)

} // namespace tidewell
