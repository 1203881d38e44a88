// The editor in an X11 window, timed as a host sees it: from attached to the
// first complete expose on screen, and one knob drag step from the pointer
// event to the redrawn pixels flushed to the server. Needs an X server
// (DISPLAY); run under scripts/with-xvfb. Meaningful in Release builds.
//
// The run keeps one connection of its own to the server from start to end:
// a server that resets when its last client disconnects (Xvfb without
// -noreset, as a plain xvfb-run starts it) would otherwise reset between two
// benchmarks, while the next one connects.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "x11host.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace tidewell::x11host;
using Steinberg::kResultTrue;

namespace {

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

/// The run's connection, open from main's start to its end.
Display* runDisplay = nullptr;

/// Xlib's answer to a lost connection; it must not return.
int serverLost(Display*) {
    std::fprintf(stderr, "tidewell_bench_x11: the X server went away in the middle of the run\n");
    std::_Exit(2);
}

/// One host window with the bundle's editor, at `width` x `height`, on the
/// run's connection.
struct Session {
    explicit Session(benchmark::State& state, int width, int height) : display(runDisplay) {
        std::string error;
        if (!plugin.load(TIDEWELL_BUNDLE_PATH, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        window = std::make_unique<HostWindow>(display, &loop, 0, 0, width, height);
        // A colour the editor never paints, to see when its pixels arrive.
        XSetWindowBackground(display, window->window, kHostColour);
        XClearWindow(display, window->window);
        view = Steinberg::owned(plugin.controller->createView(Steinberg::Vst::ViewType::kEditor));
        if (!view) {
            state.SkipWithError("no editor");
            return;
        }
        view->setFrame(window.get());
        Steinberg::ViewRect size(0, 0, width, height);
        view->onSize(&size);
        ok = true;
    }
    ~Session() {
        if (attached) view->removed();
        if (view) view->setFrame(nullptr);
        view = nullptr;
        window.reset();
        plugin.unload();
        XSync(display, False);
    }

    bool attach() {
        attached = view->attached(reinterpret_cast<void*>(uintptr_t(window->window)),
                                  Steinberg::kPlatformTypeX11EmbedWindowID) == kResultTrue;
        return attached;
    }
    void remove() {
        view->removed();
        attached = false;
    }
    /// The pixel at (x, y) of the host window, as the server has it.
    unsigned long pixel(int x, int y) {
        XImage* image = XGetImage(display, window->window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return kHostColour;
        const unsigned long p = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return p;
    }

    static constexpr unsigned long kHostColour = 0xff00ff;
    Display* display{nullptr};
    PollRunLoop loop;
    PluginInstance plugin;
    std::unique_ptr<HostWindow> window;
    Steinberg::IPtr<Steinberg::IPlugView> view;
    bool attached{false};
    bool ok{false};
};

using Clock = std::chrono::steady_clock;

// attached, then the run loop turned until the last corner of the editor's
// window (the copy goes out in one request) shows the editor's pixels.
void BM_AttachedToFirstExpose(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Session s(state, w, h);
    if (!s.ok) return;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!s.attach()) {
            state.SkipWithError("attached refused the X11 window");
            return;
        }
        if (!s.loop.runUntil([&] { return s.pixel(w - 1, h - 1) != Session::kHostColour; })) {
            state.SkipWithError("the editor's pixels never arrived");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        s.remove();
        XClearWindow(s.display, s.window->window);
        XSync(s.display, False);
    }
}
BENCHMARK(BM_AttachedToFirstExpose)
    ->Args({164, 286})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The Offset knob held with the left button; each step moves the pointer one
// pixel (the value changes, the knob is invalidated and redrawn). Timed from
// the synthetic event to the run loop's return from the plug-in's handler,
// which has drawn the knob and flushed the copy to the server.
void BM_KnobDragStep(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Session s(state, w, h);
    if (!s.ok) return;
    if (!s.attach()) {
        state.SkipWithError("attached refused the X11 window");
        return;
    }
    s.loop.runFor(200);
    int x = 0, y = 0;
    if (!locateParameter(s.view, 1, x, y, 4)) {
        state.SkipWithError("no Offset knob found");
        return;
    }
    XTestFakeMotionEvent(s.display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(s.display, 1, True, CurrentTime);
    XFlush(s.display);
    s.loop.runFor(50);
    int offset = 0;
    for (auto _ : state) {
        offset = offset == 0 ? -1 : 0;
        const size_t before = s.plugin.handler.performed.size();
        const auto start = Clock::now();
        XTestFakeMotionEvent(s.display, -1, x, y + offset, CurrentTime);
        XFlush(s.display);
        while (s.plugin.handler.performed.size() == before)
            s.loop.runOnce(100);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    XTestFakeButtonEvent(s.display, 1, False, CurrentTime);
    XFlush(s.display);
    s.loop.runFor(50);
}
BENCHMARK(BM_KnobDragStep)
    ->Args({164, 286})
    ->Args({656, 1144})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    XSetErrorHandler(ignoreXErrors);
    XSetIOErrorHandler(serverLost);
    // A server may still be resetting after its launcher's own clients left.
    for (int attempt = 0; attempt < 50 && !runDisplay; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        runDisplay = XOpenDisplay(nullptr);
    }
    if (!runDisplay) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr,
                     "tidewell_bench_x11: no X server at DISPLAY=%s; run it under "
                     "scripts/with-xvfb\n",
                     name ? name : "(unset)");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    XCloseDisplay(runDisplay);
    return 0;
}
