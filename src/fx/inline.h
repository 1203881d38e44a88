#pragma once

// Per-sample visitor operations are forced inline so that, once the kernel
// has inlined define_effect, every virtual call resolves statically.
#if defined(__GNUC__)
#define FX_INLINE inline __attribute__((always_inline))
#else
#define FX_INLINE inline
#endif
