// The 32-bit kernel. Each kernel has a translation unit of its own: GCC
// caps inlining by the growth of the whole unit, and a flattened kernel
// needs that budget to inline its whole per-sample chain.
#include "processor/process_kernel.h"

namespace tidewell {
namespace kernel {
TIDEWELL_KERNEL_LOOPS(, true, Steinberg::Vst::Sample32)
TIDEWELL_KERNEL_LOOPS(, false, Steinberg::Vst::Sample32)
} // namespace kernel

template bool processBlock<Steinberg::Vst::Sample32>(PluginProcessor&, Steinberg::Vst::Sample32**,
                                                     Steinberg::Vst::Sample32**, Steinberg::int32,
                                                     Steinberg::int32);

} // namespace tidewell
