#include "ui/layer_cache.h"

#include "svg/nanosvg.h"
#include "ui/draw_svg.h"

#include <cmath>

namespace tidewell {

bool LayerCache::enabled = false;

namespace {

// Larger layers are drawn directly rather than held in memory.
constexpr double maxCachedSide = 8192.;

using VSTGUI::CGraphicsTransform;

// The context's mapping from its current coordinates to device pixels.
CGraphicsTransform deviceTransform(const VSTGUI::CDrawContext& context, cairo_t* cr) {
    cairo_matrix_t base;
    cairo_get_matrix(cr, &base);
    const CGraphicsTransform b(base.xx, base.xy, base.yx, base.yy, base.x0, base.y0);
    return b * context.getCurrentTransform();
}

// Turning a bitmap costs about as much per pixel as rasterising a shape or
// two: documents this simple are cheaper to draw directly when turned.
constexpr int maxShapesDrawnTurned = 2;

int shapeCount(const NSVGimage& image) {
    int n = 0;
    for (const NSVGshape* shape = image.shapes; shape && n <= maxShapesDrawnTurned;
         shape = shape->next)
        ++n;
    return n;
}

bool isRotation(const CGraphicsTransform& t) {
    return t.dx == 0. && t.dy == 0. && t.m11 == t.m22 && t.m12 == -t.m21 &&
           std::abs(t.m11 * t.m11 + t.m12 * t.m12 - 1.) < 1e-9;
}

} // namespace

LayerCache::~LayerCache() noexcept {
    clear();
}

void LayerCache::clear() {
    if (surface) cairo_surface_destroy(surface);
    surface = nullptr;
    key = Key();
}

void LayerCache::draw(VSTGUI::CDrawContext* context, const NSVGimage* image,
                      const VSTGUI::CRect& rect, bool stretch,
                      const CGraphicsTransform& transform) {
    cairo_t* cr = context ? context->getCairoContext() : nullptr;
    if (!enabled || !cr || !image || !isRotation(transform) ||
        (transform.m12 != 0. && shapeCount(*image) <= maxShapesDrawnTurned)) {
        drawSvg(context, image, rect, stretch, transform);
        return;
    }
    const CGraphicsTransform d = deviceTransform(*context, cr);
    if (d.m12 != 0. || d.m21 != 0. || d.m11 != d.m22 || !(d.m11 > 0.)) {
        drawSvg(context, image, rect, stretch, transform);
        return;
    }
    // The view's rectangle in device pixels, and the whole pixels it touches.
    const double x0 = d.m11 * rect.left + d.dx, y0 = d.m22 * rect.top + d.dy;
    const double x1 = d.m11 * rect.right + d.dx, y1 = d.m22 * rect.bottom + d.dy;
    const double px0 = std::floor(x0), py0 = std::floor(y0);
    const double w = std::ceil(x1) - px0, h = std::ceil(y1) - py0;
    if (!(w >= 1. && h >= 1. && w <= maxCachedSide && h <= maxCachedSide)) {
        drawSvg(context, image, rect, stretch, transform);
        return;
    }

    const Key wanted{image,  static_cast<int>(w), static_cast<int>(h), x0 - px0, y0 - py0, d.m11,
                     stretch};
    if (!surface || !(key == wanted)) {
        clear();
        // A size seen once (a window being resized) is not worth a bitmap;
        // the second draw at the same size starts the cache.
        if (!(seen == wanted)) {
            seen = wanted;
            drawSvg(context, image, rect, stretch, transform);
            return;
        }
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, wanted.width, wanted.height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            clear();
            drawSvg(context, image, rect, stretch, transform);
            return;
        }
        // Upright, at the same scale and sub-pixel phase as on the device.
        cairo_t* layer = cairo_create(surface);
        cairo_matrix_t m;
        cairo_matrix_init(&m, d.m11, 0., 0., d.m22, d.dx - px0, d.dy - py0);
        cairo_set_matrix(layer, &m);
        {
            VSTGUI::CDrawContext layerContext(layer);
            drawSvg(&layerContext, image, rect, stretch, CGraphicsTransform());
        }
        cairo_destroy(layer);
        cairo_surface_flush(surface);
        key = wanted;
    }

    // Paint within the context's clip, turned about the view's centre.
    VSTGUI::CRect clip;
    context->getClipRect(clip);
    d.transform(clip);
    clip.normalize();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // Whole pixels: the bitmap's edges are anti-aliased already, and a second
    // fractional clip would darken them where the clip meets them.
    clip.left = std::floor(clip.left);
    clip.top = std::floor(clip.top);
    clip.right = std::ceil(clip.right);
    clip.bottom = std::ceil(clip.bottom);
    cairo_rectangle(cr, clip.left, clip.top, clip.getWidth(), clip.getHeight());
    cairo_clip(cr);
    const bool turned = transform.m12 != 0.;
    if (turned) {
        const double cx = (x0 + x1) / 2., cy = (y0 + y1) / 2.;
        cairo_translate(cr, cx, cy);
        cairo_matrix_t r;
        cairo_matrix_init(&r, transform.m11, transform.m21, transform.m12, transform.m22, 0., 0.);
        cairo_transform(cr, &r);
        cairo_translate(cr, -cx, -cy);
    }
    cairo_set_source_surface(cr, surface, px0, py0);
    cairo_pattern_set_filter(cairo_get_source(cr),
                             turned ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
}

} // namespace tidewell
