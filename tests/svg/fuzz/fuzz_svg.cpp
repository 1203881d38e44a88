// libFuzzer entry: any byte string goes through the parser the way the views use it, and the
// result is walked so that every record is touched.
#include "svg/nanosvg.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void walk(const NSVGimage* image) {
    check(std::isfinite(image->width) && std::isfinite(image->height));
    for (const NSVGshape* s = image->shapes; s; s = s->next) {
        check(std::isfinite(s->strokeWidth) && s->id[sizeof s->id - 1] == '\0');
        check(s->strokeDashCount >= 0 && s->strokeDashCount <= 8);
        for (const NSVGpath* p = s->paths; p; p = p->next) {
            check(p->npts >= 4 && (p->npts - 1) % 3 == 0);
            for (int i = 0; i < 2 * p->npts; ++i)
                check(std::isfinite(p->pts[i]));
        }
        for (const NSVGpaint* paint : {&s->fill, &s->stroke}) {
            if (paint->type != NSVG_PAINT_LINEAR_GRADIENT &&
                paint->type != NSVG_PAINT_RADIAL_GRADIENT)
                continue;
            const NSVGgradient* g = paint->gradient;
            check(g->nstops >= 2);
            for (float v : g->xform)
                check(std::isfinite(v));
            for (int i = 0; i < g->nstops; ++i) {
                check(g->stops[i].offset >= 0 && g->stops[i].offset <= 1);
                check(i == 0 || g->stops[i].offset >= g->stops[i - 1].offset);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    NSVGimage* image = nsvgParse(text.data(), "px", 96.0f);
    if (image) walk(image);
    nsvgDelete(image);
    return 0;
}
