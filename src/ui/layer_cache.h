#pragma once

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cgraphicstransform.h"
#include "vstgui/lib/crect.h"

#include <cairo.h>

struct NSVGimage;

namespace tidewell {

// One SVG document kept rasterised at the size and sub-pixel position it is
// drawn at, so that redrawing it (a knob turning, the backdrop behind it) is
// one bitmap paint instead of rasterising every path again. A layer turned
// about its centre is rasterised upright once and painted rotated. The bitmap
// is made on the second draw at one size, so a window being resized draws
// directly.
//
// Off unless `enabled` is set: the editor switches it on for the process.
// Drawing falls back to drawSvg when the context has no cairo surface or is
// rotated, skewed or scaled unevenly, and for transforms that are no rotation.
class LayerCache {
public:
    static bool enabled;

    LayerCache() = default;
    // A copy starts with an empty cache of its own.
    LayerCache(const LayerCache&) noexcept {}
    LayerCache& operator=(const LayerCache&) = delete;
    ~LayerCache() noexcept;

    // What drawSvg(context, image, rect, stretch, transform) draws.
    void draw(VSTGUI::CDrawContext* context, const NSVGimage* image, const VSTGUI::CRect& rect,
              bool stretch, const VSTGUI::CGraphicsTransform& transform);
    void clear();

private:
    struct Key {
        const NSVGimage* image{nullptr};
        int width{0}, height{0};
        double phaseX{0.}, phaseY{0.}, scale{0.};
        bool stretch{false};
        bool operator==(const Key&) const = default;
    };

    cairo_surface_t* surface{nullptr};
    // What the bitmap holds, and what was last drawn without one.
    Key key;
    Key seen;
};

} // namespace tidewell
