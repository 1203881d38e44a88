// tidewell_x11_screenshot OUT.png [WIDTH HEIGHT]: opens the built bundle's
// editor in the test host's window, as a Linux host does, and writes what the
// window shows to a PNG. Needs an X server (scripts/x11-screenshot starts one).

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "x11host.h"

#include <X11/Xutil.h>

using namespace tidewell::x11host;

namespace {

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

/// The host window's pixels, or null when the window cannot be read.
cairo_surface_t* capture(Display* display, Window window, int width, int height) {
    XImage* image =
        XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] =
                uint32_t(XGetPixel(image, x, y) & 0xffffff);
    cairo_surface_mark_dirty(s);
    XDestroyImage(image);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s OUT.png [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const int width = argc == 4 ? std::atoi(argv[2]) : 164;
    const int height = argc == 4 ? std::atoi(argv[3]) : 286;
    XSetErrorHandler(ignoreXErrors);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X server (DISPLAY unset or unreachable)\n");
        return 1;
    }
    int status = 1;
    {
        PollRunLoop loop;
        PluginInstance plugin;
        std::string error;
        if (!plugin.load(TIDEWELL_BUNDLE_PATH, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // Every parameter at its default, as after a host hands over the component's state.
        for (Steinberg::int32 i = 0; i < plugin.controller->getParameterCount(); ++i) {
            Steinberg::Vst::ParameterInfo info{};
            if (plugin.controller->getParameterInfo(i, info) == Steinberg::kResultOk)
                plugin.controller->setParamNormalized(info.id, info.defaultNormalizedValue);
        }
        HostWindow window(display, &loop, 0, 0, width, height);
        Steinberg::IPtr<Steinberg::IPlugView> view =
            Steinberg::owned(plugin.controller->createView(Steinberg::Vst::ViewType::kEditor));
        if (view) {
            view->setFrame(&window);
            Steinberg::ViewRect size(0, 0, width, height);
            view->checkSizeConstraint(&size);
            view->onSize(&size);
            if (view->attached(reinterpret_cast<void*>(uintptr_t(window.window)),
                               Steinberg::kPlatformTypeX11EmbedWindowID) ==
                Steinberg::kResultTrue) {
                view->getSize(&size);
                // The first exposes and the deferred updates have long run by then.
                loop.runFor(300);
                if (cairo_surface_t* shot =
                        capture(display, window.window, size.getWidth(), size.getHeight())) {
                    status =
                        cairo_surface_write_to_png(shot, argv[1]) == CAIRO_STATUS_SUCCESS ? 0 : 1;
                    cairo_surface_destroy(shot);
                }
                view->removed();
            } else {
                std::fprintf(stderr, "the editor refused the X11 window\n");
            }
            view->setFrame(nullptr);
        }
    }
    XCloseDisplay(display);
    return status;
}
