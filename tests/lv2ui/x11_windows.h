#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace tidewell::lv2host {

/// The child windows of `parent`, as the X server lists them now.
inline std::vector<Window> children(Display* display, Window parent) {
    Window root = 0, par = 0, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(display, parent, &root, &par, &kids, &n)) out.assign(kids, kids + n);
    if (kids) XFree(kids);
    return out;
}

} // namespace tidewell::lv2host
