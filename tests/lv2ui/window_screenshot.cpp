// Writes a PNG of a top-level X window, found by its name, once it shows an
// embedded editor of the default size: scripts/jalv-screenshot's camera.
// Usage: tidewell_window_screenshot OUT.png WINDOW-NAME [TIMEOUT-SECONDS]

#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ui/panel.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x11_windows.h"

namespace {

bool showsEditor(Display* display, Window w) {
    for (Window child : tidewell::lv2host::children(display, w)) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, child, &a) && a.map_state == IsViewable &&
            a.width == tidewell::panelDefaultWidth && a.height == tidewell::panelDefaultHeight &&
            tidewell::lv2host::children(display, child).empty())
            return true;
        if (showsEditor(display, child)) return true;
    }
    return false;
}

Window findShown(Display* display, const std::string& name) {
    for (Window w : tidewell::lv2host::children(display, DefaultRootWindow(display))) {
        char* title = nullptr;
        const bool match = XFetchName(display, w, &title) && title && name == title;
        if (title) XFree(title);
        if (match && showsEditor(display, w)) return w;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.png WINDOW-NAME [TIMEOUT-SECONDS]\n", argv[0]);
        return 2;
    }
    const int timeout = argc > 3 ? std::atoi(argv[3]) : 20;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    Window window = 0;
    for (int i = 0; i < timeout * 10 && !window; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        window = findShown(display, argv[2]);
    }
    if (!window) {
        std::fprintf(stderr, "no window \"%s\" showing the editor\n", argv[2]);
        return 1;
    }
    // Time for the first drawing to reach the window.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    XWindowAttributes a{};
    XGetWindowAttributes(display, window, &a);
    XImage* image =
        XGetImage(display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image || image->bits_per_pixel != 32) {
        std::fprintf(stderr, "cannot read the window's pixels\n");
        return 1;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(image->data), CAIRO_FORMAT_RGB24, a.width, a.height,
        image->bytes_per_line);
    const bool ok = cairo_surface_write_to_png(surface, argv[1]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    XCloseDisplay(display);
    return ok ? 0 : 1;
}
