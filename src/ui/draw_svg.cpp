/*
 * Turns SVG text into a parsed document and paints it shape by shape. drawSvg() works out one
 * transform from document to view coordinates, builds each shape's path in document coordinates,
 * then fills and strokes it through that transform. Gradient fills take a separate route, which
 * moves both the path and the gradient's points into view coordinates first.
 */
#include "ui/draw_svg.h"

#include "svg/nanosvg.h"
#include "vstgui/lib/cgradient.h"
#include "vstgui/lib/cgraphicspath.h"

#include <algorithm>
#include <cmath>

namespace tidewell {

using VSTGUI::CColor;
using VSTGUI::CGradient;
using VSTGUI::CGraphicsPath;
using VSTGUI::CGraphicsTransform;
using VSTGUI::CPoint;
using VSTGUI::CRect;

NSVGimage* parseSvg(const std::string& text) {
    std::string scratch(text);
    return nsvgParse(scratch.data(), "px", 96.0f);
}

namespace {

// The parser packs colours as 0xAABBGGRR: red in the lowest byte.
CColor colorOf(unsigned int packed) {
    // For example, 0x80ff0000 gives red 0, green 0, blue 255 and alpha 128.
    return CColor(static_cast<uint8_t>(packed & 0xffu), static_cast<uint8_t>((packed >> 8) & 0xffu),
                  static_cast<uint8_t>((packed >> 16) & 0xffu),
                  static_cast<uint8_t>((packed >> 24) & 0xffu));
}

CPoint pointAt(const float* pts, int i) {
    return CPoint(static_cast<double>(pts[2 * i]), static_cast<double>(pts[2 * i + 1]));
}

// The shape's sub-paths in document coordinates.
void buildPath(CGraphicsPath& path, const NSVGshape& shape) {
    for (const NSVGpath* sub = shape.paths; sub; sub = sub->next) {
        if (!sub->pts || sub->npts < 1) continue;
        // The first point starts the sub-path and each further three make one curve: 7 points give
        // two curves, at i = 1 and i = 4.
        path.beginSubpath(pointAt(sub->pts, 0));
        // Whole cubic segments only, even if a record's count is not 1 + 3k.
        for (int i = 1; i + 2 < sub->npts; i += 3)
            path.addBezierCurve(pointAt(sub->pts, i), pointAt(sub->pts, i + 1),
                                pointAt(sub->pts, i + 2));
        if (sub->closed) path.closeSubpath();
    }
}

// The parser's `xform` maps the document to gradient space, where a linear gradient runs from y =
// 0 to y = 1 and a radial one has radius 1, so it is inverted here. With t0 = t3 = 0.1, t5 = -2
// and the rest 0, det is 0.01, inv3 is 10 and inv5 is 20: a linear gradient then runs from (0, 20)
// to (0, 30) in the document.
void fillGradient(VSTGUI::CDrawContext& context, const CGraphicsPath& path, const NSVGpaint& paint,
                  CGraphicsTransform& T, double sy) {
    const NSVGgradient* g = paint.gradient;
    if (!g) return;
    const double t0 = g->xform[0], t1 = g->xform[1], t2 = g->xform[2];
    const double t3 = g->xform[3], t4 = g->xform[4], t5 = g->xform[5];
    // Gradient space back to the document; only where (0, 0) and (0, 1) land is needed.
    const double det = t0 * t3 - t2 * t1;
    // These values stay in use when the matrix cannot be inverted: the gradient then starts at the
    // document's origin and is one unit long, and nothing is divided by zero.
    double inv2 = 0., inv3 = 1., inv4 = 0., inv5 = 0.;
    if (det != 0. && !std::isnan(det)) {
        inv2 = -t2 / det;
        inv3 = t0 / det;
        inv4 = (t2 * t5 - t3 * t4) / det;
        inv5 = (t1 * t4 - t0 * t5) / det;
    }

    CGradient* gradient = CGradient::create(CGradient::ColorStopMap());
    for (int i = 0; i < g->nstops; ++i)
        gradient->addColorStop(static_cast<double>(g->stops[i].offset), colorOf(g->stops[i].color));

    CGraphicsPath* viewPath = context.createGraphicsPath();
    if (viewPath) {
        // The fill calls below get no transform, so the path is converted here with the same `T`
        // as the gradient's points; otherwise the two would not line up.
        viewPath->addPath(path, &T);
        const CPoint start = T.transformed(CPoint(inv4, inv5));
        if (paint.type == NSVG_PAINT_LINEAR_GRADIENT) {
            const CPoint end = T.transformed(CPoint(inv2 + inv4, inv3 + inv5));
            context.fillLinearGradient(viewPath, *gradient, start, end, false, nullptr);
        } else {
            // The fill takes a single radius, so the document radius `inv3` is scaled by the
            // vertical factor alone.
            context.fillRadialGradient(viewPath, *gradient, start, inv3 * sy, CPoint(0., 0.), false,
                                       nullptr);
        }
        viewPath->forget();
    }
    // Releases the reference that create() returned; the gradient is needed only for this one
    // fill.
    gradient->forget();
}

} // namespace

void drawSvg(VSTGUI::CDrawContext* context, const NSVGimage* image, const CRect& rect, bool stretch,
             const CGraphicsTransform& transform) {
    if (!context || !image) return;
    context->setDrawMode(VSTGUI::kAntiAliasing);

    const double Wd = image->width;
    const double Hd = image->height;
    // A document without a positive, finite size cannot be fitted.
    if (!(Wd > 0.) || !(Hd > 0.) || !std::isfinite(Wd) || !std::isfinite(Hd)) return;
    const double w = rect.right - rect.left;
    const double h = rect.bottom - rect.top;
    float fx = static_cast<float>(w / Wd);
    float fy = static_cast<float>(h / Hd);
    // The smaller factor lets the whole document fit. A 20 by 10 document in a 100 by 40 rectangle
    // has factors 5 and 4; with 4 it is drawn 80 wide, leaving 10 free at each side.
    if (!stretch) fx = fy = std::min(fx, fy);
    const double sx = fx;
    const double sy = fy;

    // Scale about the document centre, apply the caller's transform about the
    // same centre, then put that centre on the centre of `rect`.
    const CGraphicsTransform& M = transform;
    const double cx = -Wd * sx / 2.;
    const double cy = -Hd * sy / 2.;
    // The offsets `cx` and `cy` pass through the caller's matrix before the rectangle's centre is
    // added, which is what makes a rotation turn about that centre.
    CGraphicsTransform T(M.m11 * sx, M.m12 * sy, M.m21 * sx, M.m22 * sy,
                         M.m11 * cx + M.m12 * cy + M.dx + rect.left + w / 2.,
                         M.m21 * cx + M.m22 * cy + M.dy + rect.top + h / 2.);

    // Shapes are painted in list order, so later ones cover earlier ones, and each shape's stroke
    // lies over its own fill.
    for (const NSVGshape* shape = image->shapes; shape; shape = shape->next) {
        CGraphicsPath* path = context->createGraphicsPath();
        if (!path) continue;
        buildPath(*path, *shape);

        switch (shape->fill.type) {
        case NSVG_PAINT_COLOR:
            context->setFillColor(colorOf(shape->fill.color));
            context->drawGraphicsPath(path, VSTGUI::CDrawContext::kPathFilled, &T);
            break;
        case NSVG_PAINT_LINEAR_GRADIENT:
        case NSVG_PAINT_RADIAL_GRADIENT:
            fillGradient(*context, *path, shape->fill, T, sy);
            break;
        // A shape without a paintable fill still goes on to its stroke.
        default:
            break;
        }

        // Gradient strokes are not drawn.
        if (shape->stroke.type == NSVG_PAINT_COLOR) {
            context->setFrameColor(colorOf(shape->stroke.color));
            context->setLineWidth(shape->strokeWidth);
            context->drawGraphicsPath(path, VSTGUI::CDrawContext::kPathStroked, &T);
        }
        path->forget();
    }
}

} // namespace tidewell
