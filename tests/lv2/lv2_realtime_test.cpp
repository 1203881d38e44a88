// run() allocates nothing: malloc and its relatives are replaced in this
// binary by counting ones, which the plug-in's operator new reaches too,
// whether it brings its own C++ runtime or uses the host's.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <vector>

#include "lv2/lilv_host.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
std::atomic<long> allocations{0};
void count() {
    allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" {
void* malloc(std::size_t n) {
    count();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    count();
    return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
    count();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    count();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** p, std::size_t alignment, std::size_t n) {
    count();
    *p = __libc_memalign(alignment, n);
    return *p != nullptr ? 0 : 12; // ENOMEM
}
void free(void* p) {
    __libc_free(p);
}
}

namespace {

using tidewell::testing::Lv2Instance;

TEST(Lv2Realtime, RunAllocatesNothingWhileSettingsChange) {
    const long beforeInstance = allocations.load();
    Lv2Instance plugin(LV2_BUNDLE, 48000.0);
    // The counter sees the plug-in's own allocations (its engine's buffers).
    ASSERT_GT(allocations.load(), beforeInstance);

    std::vector<float> inL(512, 0.25f), inR(512, -0.5f), outL(512), outR(512);
    plugin.connectAudio(inL.data(), inR.data(), outL.data(), outR.data());
    const uint32_t offset = plugin.portIndex("offset");
    const uint32_t enabled = plugin.portIndex("enabled");
    const uint32_t gain = plugin.portIndex("gain");
    plugin.activate();
    const long before = allocations.load();
    for (int block = 0; block < 200; ++block) {
        // A change in most blocks, some during a fade, bypass toggled now and then.
        if (block % 3 != 0) plugin.setIndex(offset, static_cast<float>(block % 21 - 10));
        if (block % 17 == 0) plugin.setIndex(enabled, block % 34 == 0 ? 0.0f : 1.0f);
        plugin.setIndex(gain, block % 2 == 0 ? 0.5f : -1.0f);
        plugin.run(block % 5 == 0 ? 1 : 512);
    }
    plugin.run(0);
    EXPECT_EQ(allocations.load() - before, 0);
    // Reactivation reuses the buffers the instance was made with.
    plugin.deactivate();
    const long beforeActivation = allocations.load();
    plugin.activate();
    plugin.run(512);
    EXPECT_EQ(allocations.load() - beforeActivation, 0);
}

} // namespace
