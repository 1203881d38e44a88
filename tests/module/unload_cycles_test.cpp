// The shipped binaries loaded, used and unloaded over and over, as hosts do
// when they rescan or close and reopen an editor. Each carries its own copy of
// the C++ runtime, whose start-up takes memory that unloading never gives
// back; the binaries therefore stay loaded after the first load, and a
// process that cycles them must not grow.

#include <gtest/gtest.h>

#include <array>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <unistd.h>

#include "host/host_application.h"
#include "host/module.h"
#include "host/plugin_instance.h"
#include "lv2/ports.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

namespace {

constexpr int cycles = 200;

// Bytes the heap hands out now, wherever the allocation came from.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Opens the binary as LV2 hosts do, or fails the test.
void* openBinary(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    return handle;
}

// Still mapped after the host let go of it?
bool stillLoaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

void vst3Cycle() {
    tidewell::host::HostApplication host;
    tidewell::host::Module module(TIDEWELL_BUNDLE_PATH);
    tidewell::host::PluginInstance plugin(module, &host);
    plugin.start(48000.0, 256);
    plugin.stop();
}

void lv2Cycle() {
    void* handle = openBinary(TIDEWELL_LV2_BUNDLE_PATH "/Tidewell.so");
    if (!handle) return;
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle, "lv2_descriptor"));
    ASSERT_NE(entry, nullptr);
    const LV2_Descriptor* descriptor = entry(0);
    ASSERT_NE(descriptor, nullptr);
    LV2_Handle instance =
        descriptor->instantiate(descriptor, 48000.0, TIDEWELL_LV2_BUNDLE_PATH, nullptr);
    ASSERT_NE(instance, nullptr);
    std::array<std::array<float, 64>, tidewell::lv2::portCount> ports{};
    for (uint32_t p = 0; p < tidewell::lv2::portCount; ++p)
        descriptor->connect_port(instance, p, ports[p].data());
    descriptor->activate(instance);
    descriptor->run(instance, 64);
    descriptor->deactivate(instance);
    descriptor->cleanup(instance);
    dlclose(handle);
}

// The UI needs a host window to instantiate; what a load costs does not.
void lv2UiCycle() {
    void* handle = openBinary(TIDEWELL_LV2_BUNDLE_PATH "/TidewellUI.so");
    if (!handle) return;
    const auto entry =
        reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(handle, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry(0), nullptr);
    dlclose(handle);
}

struct Binary {
    const char* name;
    std::string path;
    std::function<void()> cycle;
};

class UnloadCycles : public ::testing::TestWithParam<Binary> {};

TEST_P(UnloadCycles, StayLoadedAndDoNotGrow) {
    const Binary& binary = GetParam();
    binary.cycle();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_TRUE(stillLoaded(binary.path))
        << binary.path << " was unloaded when the host let go of it";

    const std::size_t heapBefore = heapInUse();
    const long residentBefore = residentKiB();
    for (int i = 0; i < cycles && !::testing::Test::HasFatalFailure(); ++i)
        binary.cycle();
    const long heapGrowth = static_cast<long>(heapInUse()) - static_cast<long>(heapBefore);
    const long residentGrowth = residentKiB() - residentBefore;
    std::printf("%s: %d cycles, heap %+ld bytes, resident %+ld KiB\n", binary.name, cycles,
                heapGrowth, residentGrowth);
#ifndef TIDEWELL_SANITIZED // the sanitizers keep freed memory in quarantine
    // One cycle's worth of runtime start-up (72 kB) shows well above this.
    EXPECT_LT(heapGrowth, 16 * 1024) << binary.name << " leaks when loaded and unloaded";
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, UnloadCycles,
    ::testing::Values(Binary{"vst3", tidewell::host::bundleBinary(TIDEWELL_BUNDLE_PATH).string(),
                             vst3Cycle},
                      Binary{"lv2", TIDEWELL_LV2_BUNDLE_PATH "/Tidewell.so", lv2Cycle},
                      Binary{"lv2ui", TIDEWELL_LV2_BUNDLE_PATH "/TidewellUI.so", lv2UiCycle}),
    [](const ::testing::TestParamInfo<Binary>& info) { return std::string(info.param.name); });

} // namespace
