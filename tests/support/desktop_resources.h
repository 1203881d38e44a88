#pragma once

// The root window's resource database (where the desktop keeps Xft.dpi) set
// for the length of a test; the desktop's own database, if any, is put back
// at the end, so a developer's display is left as it was.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <string>

namespace tidewell::testing {

class DesktopResources {
public:
    explicit DesktopResources(Display* display)
        : display(display), root(DefaultRootWindow(display)) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING,
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            hadResources = type == XA_STRING;
            saved.assign(reinterpret_cast<const char*>(data), count);
        }
        if (data) XFree(data);
    }
    ~DesktopResources() { set(hadResources ? saved.c_str() : nullptr); }
    DesktopResources(const DesktopResources&) = delete;
    DesktopResources& operator=(const DesktopResources&) = delete;

    // Replaces the database with `resources`; null removes it.
    void set(const char* resources) {
        if (resources)
            XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(resources),
                            static_cast<int>(std::strlen(resources)));
        else
            XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
        XSync(display, False);
    }

private:
    Display* display;
    Window root;
    std::string saved;
    bool hadResources = false;
};

} // namespace tidewell::testing
