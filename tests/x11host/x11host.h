#pragma once

// A small X11 host for the built bundle, as a Linux DAW embeds a plug-in
// editor: a top-level window, a run loop on poll() offered to the plug-in
// through the IPlugFrame (Steinberg::Linux::IRunLoop), an IPlugFrame that
// answers resizeView by resizing its window and calling onSize, and the
// controller created through the module's factory. Test-only; not a product.

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_host.h"
#include "module/host.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstplugview.h"
#include "support/host_objects.h"

namespace tidewell::x11host {

using Clock = std::chrono::steady_clock;

/// The host's user-interface loop: poll() on the registered descriptors with
/// the nearest timer as timeout. Handlers are held counted, as hosts hold them.
class PollRunLoop final : public Steinberg::Linux::IRunLoop {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
        QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Steinberg::Linux::IRunLoop)
        QUERY_INTERFACE(iid, obj, Steinberg::Linux::IRunLoop::iid, Steinberg::Linux::IRunLoop)
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
    Steinberg::uint32 PLUGIN_API release() override { return --refs; }

    Steinberg::tresult PLUGIN_API registerEventHandler(
        Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override {
        if (!handler || fd < 0) return Steinberg::kInvalidArgument;
        handlers.push_back({fd, Steinberg::shared(handler)});
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API
    unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override {
        const auto n =
            std::erase_if(handlers, [&](const Handler& h) { return h.handler == handler; });
        return n ? Steinberg::kResultTrue : Steinberg::kInvalidArgument;
    }
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval ms) override {
        if (!handler || ms == 0) return Steinberg::kInvalidArgument;
        timers.push_back(
            {Steinberg::shared(handler), ms, Clock::now() + std::chrono::milliseconds(ms)});
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API
    unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override {
        const auto n = std::erase_if(timers, [&](const Timer& t) { return t.handler == handler; });
        return n ? Steinberg::kResultTrue : Steinberg::kInvalidArgument;
    }

    /// One turn: wait for a descriptor or the next timer (at most `maxWaitMs`),
    /// then call what is ready. Handlers may (un)register anything meanwhile.
    void runOnce(long maxWaitMs) {
        std::vector<pollfd> fds;
        std::vector<Steinberg::IPtr<Steinberg::Linux::IEventHandler>> fdOwners;
        for (const Handler& h : handlers) {
            fds.push_back({h.fd, POLLIN, 0});
            fdOwners.push_back(h.handler);
        }
        const auto now = Clock::now();
        long wait = maxWaitMs;
        for (const Timer& t : timers)
            wait = std::min<long>(
                wait,
                std::max<long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(t.due - now).count()));
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(wait, 0)));
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (isRegistered(fdOwners[i].get())) fdOwners[i]->onFDIsSet(fds[i].fd);
        }
        const auto after = Clock::now();
        const auto due = timers;
        for (const Timer& t : due) {
            if (t.due > after) continue;
            auto it = std::find_if(timers.begin(), timers.end(),
                                   [&](const Timer& r) { return r.handler == t.handler; });
            if (it == timers.end()) continue;
            it->due = after + std::chrono::milliseconds(it->interval);
            t.handler->onTimer();
        }
    }
    /// Turns until `done()` or `ms` milliseconds have passed; false on timeout.
    template <class Done> bool runUntil(Done&& done, int ms = 3000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            const auto now = Clock::now();
            if (now >= end) return false;
            runOnce(std::min<long>(
                20, std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()));
        }
        return true;
    }
    void runFor(int ms) {
        runUntil([] { return false; }, ms);
    }

    bool isRegistered(Steinberg::Linux::IEventHandler* h) const {
        return std::any_of(handlers.begin(), handlers.end(),
                           [&](const Handler& r) { return r.handler == h; });
    }
    size_t handlerCount() const { return handlers.size(); }
    size_t timerCount() const { return timers.size(); }
    std::vector<Steinberg::Linux::TimerInterval> timerIntervals() const {
        std::vector<Steinberg::Linux::TimerInterval> out;
        for (const Timer& t : timers)
            out.push_back(t.interval);
        std::sort(out.begin(), out.end());
        return out;
    }

    Steinberg::uint32 refs = 1;

private:
    struct Handler {
        int fd;
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
    };
    struct Timer {
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        Steinberg::Linux::TimerInterval interval;
        Clock::time_point due;
    };
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

/// The host's window around the editor and its IPlugFrame: a resize request
/// resizes the window and applies the size with onSize at once.
class HostWindow final : public Steinberg::IPlugFrame {
public:
    HostWindow(Display* display, PollRunLoop* loop, int x, int y, int width, int height)
        : display(display), loop(loop) {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, unsigned(width),
                                     unsigned(height), 0, 0, 0x303030);
        XSelectInput(display, window, StructureNotifyMask);
        XMapRaised(display, window);
        for (XEvent e; XWindowEvent(display, window, StructureNotifyMask, &e), e.type != MapNotify;)
            ;
    }
    ~HostWindow() { destroy(); }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    void destroy() {
        if (window) XDestroyWindow(display, window);
        window = 0;
        XSync(display, False);
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
        QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Steinberg::IPlugFrame)
        QUERY_INTERFACE(iid, obj, Steinberg::IPlugFrame::iid, Steinberg::IPlugFrame)
        if (offersRunLoop && loop &&
            Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop::iid)) {
            loop->addRef();
            *obj = loop;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
    Steinberg::uint32 PLUGIN_API release() override { return --refs; }

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                             Steinberg::ViewRect* newSize) override {
        if (!view || !newSize) return Steinberg::kInvalidArgument;
        requests.push_back(*newSize);
        if (!window || refusesResize) return Steinberg::kResultFalse;
        XResizeWindow(display, window, unsigned(newSize->getWidth()),
                      unsigned(newSize->getHeight()));
        XSync(display, False);
        return view->onSize(newSize);
    }

    Display* display;
    PollRunLoop* loop;
    Window window{0};
    bool offersRunLoop = true;
    // A host whose window keeps the size it was built with.
    bool refusesResize = false;
    std::vector<Steinberg::ViewRect> requests;
    Steinberg::uint32 refs = 1;
};

/// The module, a controller created and initialised through its factory, and
/// the host's handler for its edits.
class PluginInstance {
public:
    bool load(const std::string& bundlePath, std::string& error) {
        module = tidewell::host::Module::load(bundlePath, error);
        if (!module) return false;
        Steinberg::IPluginFactory* factory = module->factory();
        for (Steinberg::int32 i = 0; factory && i < factory->countClasses(); ++i) {
            Steinberg::PClassInfo info{};
            if (factory->getClassInfo(i, &info) != Steinberg::kResultOk ||
                std::strcmp(info.category, kVstComponentControllerClass) != 0)
                continue;
            controller = module->create<Steinberg::Vst::IEditController>(info.cid);
        }
        if (!controller) {
            error = "the factory made no edit controller";
            return false;
        }
        if (controller->initialize(&hostContext) != Steinberg::kResultOk) {
            error = "the controller refused to initialise";
            return false;
        }
        controller->setComponentHandler(&handler);
        return true;
    }
    /// Terminates and releases the controller, then unloads, as hosts do last.
    void unload() {
        if (controller) {
            controller->setComponentHandler(nullptr);
            controller->terminate();
        }
        controller = nullptr;
        module.reset();
    }
    ~PluginInstance() { unload(); }

    std::unique_ptr<tidewell::host::Module> module;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    tidewell::testing::HostApplication hostContext;
    tidewell::testing::HostHandler handler;
};

/// The plug-in's own child window inside the host window (0 when none).
inline Window onlyChild(Display* display, Window parent) {
    Window root = 0, par = 0, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(display, parent, &root, &par, &kids, &n) && n == 1) found = kids[0];
    if (kids) XFree(kids);
    return found;
}

/// Where the view's parameter finder places parameter `id`: the centre of the
/// points (on a grid of `step` pixels) it answers with that id. False when none.
inline bool locateParameter(Steinberg::IPlugView* view, Steinberg::Vst::ParamID id, int& x, int& y,
                            int step = 2) {
    auto finder = tidewell::host::queryInterface<Steinberg::Vst::IParameterFinder>(view);
    Steinberg::ViewRect size;
    if (!finder || view->getSize(&size) != Steinberg::kResultTrue) return false;
    long sx = 0, sy = 0, n = 0;
    for (Steinberg::int32 py = 0; py < size.getHeight(); py += step)
        for (Steinberg::int32 px = 0; px < size.getWidth(); px += step) {
            Steinberg::Vst::ParamID found = 0;
            if (finder->findParameter(px, py, found) == Steinberg::kResultTrue && found == id) {
                sx += px;
                sy += py;
                ++n;
            }
        }
    if (n == 0) return false;
    x = int(sx / n);
    y = int(sy / n);
    return true;
}

inline size_t childCount(Display* display, Window parent) {
    Window root = 0, par = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, parent, &root, &par, &kids, &n)) n = 0;
    if (kids) XFree(kids);
    return n;
}

} // namespace tidewell::x11host
