// Parsing helpers shared by the parser's tests.
#pragma once

#include "svg/nanosvg.h"

#include <memory>
#include <string>
#include <vector>

namespace svgtest {

struct ImageDeleter {
    void operator()(NSVGimage* image) const { nsvgDelete(image); }
};
using Image = std::unique_ptr<NSVGimage, ImageDeleter>;

// Parses a copy of `text` the way the views do: "px" at 96 dpi.
inline Image parse(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    return Image(nsvgParse(copy.data(), "px", 96.0f));
}

// Wraps `body` in a 100×100 px document without a view box: user units are pixels.
inline Image parseBody(const std::string& body) {
    return parse("<svg xmlns='http://www.w3.org/2000/svg' "
                 "xmlns:xlink='http://www.w3.org/1999/xlink' width='100' height='100'>" +
                 body + "</svg>");
}

inline std::vector<const NSVGshape*> shapes(const NSVGimage* image) {
    std::vector<const NSVGshape*> list;
    for (const NSVGshape* s = image ? image->shapes : nullptr; s; s = s->next)
        list.push_back(s);
    return list;
}

inline std::vector<const NSVGpath*> paths(const NSVGshape* shape) {
    std::vector<const NSVGpath*> list;
    for (const NSVGpath* p = shape->paths; p; p = p->next)
        list.push_back(p);
    return list;
}

struct Point {
    double x, y;
};

// Maps an output point into a gradient's space.
inline Point toGradient(const NSVGgradient* g, Point p) {
    const float* t = g->xform;
    return {t[0] * p.x + t[2] * p.y + t[4], t[1] * p.x + t[3] * p.y + t[5]};
}

// The point of a cubic segment starting at point index `i` at parameter `t`.
inline Point cubicAt(const NSVGpath* p, int i, double t) {
    const float* q = p->pts + 2 * i;
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * q[0] + b * q[2] + c * q[4] + d * q[6], a * q[1] + b * q[3] + c * q[5] + d * q[7]};
}

} // namespace svgtest
