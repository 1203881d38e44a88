#pragma once

// A small X11 host for the built bundle, as a Linux DAW embeds a plug-in
// editor: a top-level window around the host kit's frame, which answers
// resizeView by resizing the window and calling onSize and offers the kit's
// poll() run loop (Steinberg::Linux::IRunLoop), and the controller created
// through the module's factory. Test-only; not a product.

#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "host/component_handler.h"
#include "host/host_application.h"
#include "host/module.h"
#include "host/plug_frame.h"
#include "host/run_loop.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstplugview.h"

namespace tidewell::x11host {

using host::PollRunLoop;
using Clock = host::RunLoop::Clock;

/// The host's window around the editor and its IPlugFrame: a resize request
/// resizes the window and applies the size with onSize at once. The loop is
/// offered to the plug-in through the frame.
class HostWindow final : public host::PlugFrame {
public:
    HostWindow(Display* display, PollRunLoop* loop, int x, int y, int width, int height)
        : PlugFrame(loop), display(display) {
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

    Display* display;
    Window window{0};

protected:
    bool resizeWindow(const Steinberg::ViewRect& size) override {
        if (!window) return false;
        XResizeWindow(display, window, unsigned(size.getWidth()), unsigned(size.getHeight()));
        XSync(display, False);
        return true;
    }
};

/// The module, a controller created and initialised through its factory, and
/// the host's handler for its edits.
class PluginInstance {
public:
    bool load(const std::string& bundlePath, std::string& error) {
        module = host::Module::load(bundlePath, error);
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

    std::unique_ptr<host::Module> module;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    host::HostApplication hostContext;
    host::ComponentHandler handler;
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
    auto finder = host::queryInterface<Steinberg::Vst::IParameterFinder>(view);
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

// The editor's window goes on the editor's own X connection: the server may
// take a moment to carry that out before this connection sees it.
inline size_t childCountSettled(Display* display, Window parent) {
    size_t n = childCount(display, parent);
    for (int tries = 0; n != 0 && tries < 500; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        XSync(display, False);
        n = childCount(display, parent);
    }
    return n;
}

} // namespace tidewell::x11host
