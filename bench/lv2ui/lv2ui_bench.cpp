// The LV2 UI's idle call as a host makes it about 30 times a second: with
// nothing waiting, and after a port event from the host, which moves and
// redraws a knob. Needs an X server (DISPLAY); run under scripts/with-xvfb.
// Meaningful in Release builds.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "lv2/ports.h"
#include "lv2/uris.h"

// Xlib last: its macros break the headers above.
#include "lv2_ui_host.h"

using namespace tidewell::lv2host;

namespace {

Display* runDisplay = nullptr;

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// One UI instance embedded in a host window, settled.
struct Session {
    explicit Session(benchmark::State& state)
        : module(TIDEWELL_LV2_UI_BINARY), host(runDisplay, 400, 400) {
        if (!module.descriptor || !host.instantiate(module.descriptor, TIDEWELL_LV2_URI)) {
            state.SkipWithError(("no UI: " + module.error).c_str());
            return;
        }
        host.idleFor(300);
        ok = true;
    }
    UiModule module;
    UiHost host;
    bool ok{false};
};

void BM_IdleNothingPending(benchmark::State& state) {
    Session s(state);
    if (!s.ok) return;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.host.idle());
}
BENCHMARK(BM_IdleNothingPending);

// The host moves the Offset knob: the port event and the idle call that
// draws it and sends it to the server.
void BM_PortEventThenIdle(benchmark::State& state) {
    Session s(state);
    if (!s.ok) return;
    const uint32_t port = tidewell::lv2::storedParameterPort(1);
    float value = -10.f;
    for (auto _ : state) {
        value = value >= 10.f ? -10.f : value + 0.25f;
        s.host.portEvent(port, value);
        s.host.idle();
        XSync(runDisplay, False);
    }
}
BENCHMARK(BM_PortEventThenIdle);

} // namespace

int main(int argc, char** argv) {
    XSetErrorHandler(ignoreXErrors);
    runDisplay = XOpenDisplay(nullptr);
    if (!runDisplay) {
        std::fprintf(stderr, "tidewell_bench_lv2ui: no X server (run under scripts/with-xvfb)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    XCloseDisplay(runDisplay);
    return 0;
}
