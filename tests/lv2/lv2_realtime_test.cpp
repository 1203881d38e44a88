// run() allocates nothing: malloc and its relatives are replaced in this
// binary by counting ones, which the plug-in's operator new reaches too,
// whether it brings its own C++ runtime or uses the host's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <thread>
#include <vector>

#include "fx/detect.h"
#include "lv2/lilv_host.h"
#include "lv2/ports.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
std::atomic<long> allocations{0};
// Those made on a thread while it is in run(), whatever other threads do.
std::atomic<long> runAllocations{0};
thread_local bool inRun = false;
void count() {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (inRun) runAllocations.fetch_add(1, std::memory_order_relaxed);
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

using tidewell::testing::HostWorker;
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

// Listening, a full window handed to the worker, the result read back,
// presses and cancels: run() allocates nothing, with the host's worker
// thread or the detector's own (which may allocate on their threads).
TEST(Lv2Realtime, RunAllocatesNothingWhileDetecting) {
    for (const HostWorker worker : {HostWorker::none, HostWorker::threaded}) {
        SCOPED_TRACE(worker == HostWorker::none ? "no worker" : "threaded worker");
        Lv2Instance plugin(LV2_BUNDLE, 48000.0, worker);
        std::vector<float> inL(512), inR(512), sc(512), outL(512), outR(512);
        plugin.connectAudio(inL.data(), inR.data(), outL.data(), outR.data());
        plugin.connectSideChain(sc.data(), sc.data());
        const uint32_t detect = plugin.portIndex("detect");
        const uint32_t state = tidewell::lv2::reportPort(fxparams::detect_report::state);
        plugin.activate();
        std::uint32_t seed = 1;
        const auto run = [&](uint32_t frames) {
            for (uint32_t i = 0; i < frames; ++i) {
                seed = seed * 1664525u + 1013904223u;
                sc[i] = static_cast<float>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0) *
                        (i % 2048 < 512 ? 0.5f : 0.0f);
                inL[i] = inR[i] = sc[i];
            }
            inRun = true;
            plugin.run(frames);
            inRun = false;
        };
        runAllocations.store(0);
        run(512);
        float pressed = 1.0f;
        plugin.setIndex(detect, pressed);
        // Past the 3 s window, until the outcome stands (ten seconds at most).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int block = 0; std::chrono::steady_clock::now() < deadline; ++block) {
            run(block % 7 == 0 ? 1 : 512);
            const auto s = static_cast<fxparams::detect_state>(std::lround(plugin.output(state)));
            if (block > 300 && s != fxparams::detect_state::listening &&
                s != fxparams::detect_state::analysing)
                break;
            if (block > 300) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(plugin.output(state), static_cast<float>(fxparams::detect_state::found));
        // Again, cancelled while listening.
        plugin.setIndex(detect, pressed = 0.0f);
        for (int block = 0; block < 20; ++block)
            run(512);
        plugin.setIndex(detect, pressed = 1.0f);
        run(512);
        EXPECT_EQ(plugin.output(state), static_cast<float>(fxparams::detect_state::cancelled));
        EXPECT_EQ(runAllocations.load(), 0);
    }
}

} // namespace
