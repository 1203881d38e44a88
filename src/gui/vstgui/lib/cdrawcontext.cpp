/*
 * Draws paths, gradients, lines, rectangles and ellipses through cairo, using colours, line width,
 * draw mode and clip kept in a state object. Setters only change that state; cairo sees it when a
 * drawing method runs. Each drawing goes through beginCairo, which saves cairo's state and applies
 * clip and transform, and ends with endCairo, which restores it. The clip is stored in surface
 * coordinates, before the base matrix, so it stays put when the transform changes. State and
 * transforms have separate stacks.
 */
#include "cdrawcontext.h"

#include "cgradient.h"
#include "cgraphicspath.h"

#include <cmath>

namespace VSTGUI {

namespace {

/// Clip used when the surface size is not known: well inside cairo's fixed-point range.
constexpr CCoord kUnboundedClip = 1e6;

bool finite(const CPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// cairo takes its matrix column by column, hence m21 before m12: x' = m11 * x + m12 * y + dx.
cairo_matrix_t toCairo(const CGraphicsTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.m11, t.m21, t.m12, t.m22, t.dx, t.dy);
    return m;
}

/// Axis-aligned lines of odd integral width are centred on pixel centres in integral mode.
bool wantsHalfPixelOffset(const CDrawMode& mode, CCoord width) {
    // Width 3 qualifies; 2 is even and 1.5 is not integral, so neither does.
    if (!mode.integralMode() || !std::isfinite(width)) return false;
    const CCoord w = std::round(width);
    return w == width && std::fmod(w, 2.) == 1.;
}

} // namespace

CDrawContext::CDrawContext(cairo_t* cr, const CRect& surfaceRect, double scaleFactor)
    : cr(cr), surfaceRect(surfaceRect), scaleFactor(scaleFactor) {
    if (cr) {
        // The context holds its own reference, released in the destructor, so the caller may drop
        // its one earlier.
        cairo_reference(cr);
        // Read once here; beginCairo goes back to this matrix for each drawing, whatever matrix cr
        // has by then.
        cairo_get_matrix(cr, &baseMatrix);
    } else {
        cairo_matrix_init_identity(&baseMatrix);
    }
    resetClipRect();
}

CDrawContext::~CDrawContext() noexcept {
    if (cr) cairo_destroy(cr);
}

void CDrawContext::setDrawMode(CDrawMode mode) {
    state.drawMode = mode;
}

void CDrawContext::setLineWidth(CCoord width) {
    state.lineWidth = width;
}

void CDrawContext::setFillColor(const CColor& color) {
    state.fillColor = color;
}

void CDrawContext::setFrameColor(const CColor& color) {
    state.frameColor = color;
}

// Replaces the current clip rather than intersecting with it. The rectangle is given in the
// coordinates of the current transform and stored in surface coordinates.
void CDrawContext::setClipRect(const CRect& clip) {
    CRect r(clip);
    currentTransform.transform(r);
    r.normalize();
    state.clipRect = r;
    state.clipped = true;
}

// Maps the stored clip back through the inverse, so the answer depends on the transform in force
// now, not the one at setClipRect.
CRect& CDrawContext::getClipRect(CRect& clip) const {
    clip = state.clipRect;
    currentTransform.inverse().transform(clip);
    return clip.normalize();
}

void CDrawContext::resetClipRect() {
    if (surfaceRect.isEmpty()) {
        // beginCairo clips to this rectangle even when clipped is false, so it has to be a real,
        // non-empty one.
        state.clipRect = CRect(-kUnboundedClip, -kUnboundedClip, kUnboundedClip, kUnboundedClip);
        state.clipped = false;
    } else {
        state.clipRect = surfaceRect;
        state.clipped = true;
    }
}

void CDrawContext::saveGlobalState() {
    stateStack.push_back(state);
}

// Brings back colours, line width, draw mode and clip together, but leaves the transform alone.
// Without a matching save it does nothing.
void CDrawContext::restoreGlobalState() {
    if (stateStack.empty()) return;
    state = stateStack.back();
    stateStack.pop_back();
}

void CDrawContext::pushTransform(const CGraphicsTransform& t) {
    transformStack.push_back(currentTransform);
    currentTransform = currentTransform * t;
}

void CDrawContext::popTransform() {
    if (transformStack.empty()) return;
    currentTransform = transformStack.back();
    transformStack.pop_back();
}

// The context keeps no pointer to the new path; it is the caller's to release.
CGraphicsPath* CDrawContext::createGraphicsPath() {
    return new CGraphicsPath();
}

// On false nothing has been saved, so callers must return without calling endCairo; on true they
// must call it exactly once.
bool CDrawContext::beginCairo() {
    if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
    const CRect& clip = state.clipRect;
    // A singular matrix would put cr into an error state that cairo never clears, and all later
    // drawing would be lost.
    if (clip.isEmpty() || !currentTransform.isInvertible()) return false;
    cairo_save(cr);
    cairo_set_matrix(cr, &baseMatrix);
    // cairo_save does not cover the current path, so leftovers would otherwise become part of the
    // clip.
    cairo_new_path(cr);
    cairo_rectangle(cr, clip.left, clip.top, clip.getWidth(), clip.getHeight());
    cairo_clip(cr);
    // Applied after the clip, because clipRect is already in surface coordinates and would be
    // transformed twice.
    const cairo_matrix_t m = toCairo(currentTransform);
    cairo_transform(cr, &m);
    cairo_set_antialias(cr,
                        state.drawMode.aliasing() ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
    return true;
}

void CDrawContext::endCairo() {
    cairo_new_path(cr);
    cairo_restore(cr);
}

// Applies t to copies of the points instead of to cairo's matrix, so a stroke keeps its line width
// however t scales the path. Returns false with an empty cairo path if a used point is not finite.
bool CDrawContext::buildCairoPath(const CGraphicsPath& path, const CGraphicsTransform* t) {
    cairo_new_path(cr);
    for (const auto& e : path.getElements()) {
        CPoint p[3] = {e.points[0], e.points[1], e.points[2]};
        // Only the points this element type uses are transformed and checked; the rest of the
        // array may hold anything.
        const int n = e.type == CGraphicsPath::Element::kBezierCurve    ? 3
                      : e.type == CGraphicsPath::Element::kCloseSubpath ? 0
                                                                        : 1;
        for (int i = 0; i < n; ++i) {
            if (t) t->transform(p[i]);
            if (!finite(p[i])) {
                cairo_new_path(cr);
                return false;
            }
        }
        switch (e.type) {
        case CGraphicsPath::Element::kBeginSubpath:
            cairo_move_to(cr, p[0].x, p[0].y);
            break;
        case CGraphicsPath::Element::kLine:
            cairo_line_to(cr, p[0].x, p[0].y);
            break;
        case CGraphicsPath::Element::kBezierCurve:
            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case CGraphicsPath::Element::kCloseSubpath:
            cairo_close_path(cr);
            break;
        }
    }
    return true;
}

void CDrawContext::setCairoSource(const CColor& color) {
    cairo_set_source_rgba(cr, color.normRed(), color.normGreen(), color.normBlue(),
                          color.normAlpha());
}

namespace {

// Turns a NaN, infinite or negative width into 0, which callers read back from cairo to skip the
// stroke.
void setLineWidthChecked(cairo_t* cr, CCoord width) {
    cairo_set_line_width(cr, std::isfinite(width) && width > 0. ? width : 0.);
}

void addStops(cairo_pattern_t* pattern, const CGradient& gradient) {
    for (const auto& [offset, color] : gradient.getColorStops()) {
        if (!std::isfinite(offset)) continue;
        cairo_pattern_add_color_stop_rgba(pattern, offset, color.normRed(), color.normGreen(),
                                          color.normBlue(), color.normAlpha());
    }
}

// Fills cairo's current path with a gradient pattern, padded beyond its ends, and
// destroys the pattern. The pattern's geometry goes through the same transform
// as the path.
void fillWithGradient(cairo_t* cr, cairo_pattern_t* pattern, const CGradient& gradient,
                      bool evenOdd, const CGraphicsTransform* transformation) {
    // A pattern matrix maps drawing coordinates to pattern coordinates, so it needs the inverse.
    // With a path scaled by 2, the point at x = 20 looks up the colour at x = 10.
    if (transformation) {
        const cairo_matrix_t m = toCairo(transformation->inverse());
        cairo_pattern_set_matrix(pattern, &m);
    }
    addStops(pattern, gradient);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) {
        cairo_set_source(cr, pattern);
        cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
    // Drops the creator's reference; cairo holds its own while the pattern is the source.
    cairo_pattern_destroy(pattern);
}

} // namespace

void CDrawContext::drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode,
                                    CGraphicsTransform* transformation) {
    if (!path || !beginCairo()) return;
    if (buildCairoPath(*path, transformation)) {
        if (mode == kPathStroked) {
            setCairoSource(state.frameColor);
            setLineWidthChecked(cr, state.lineWidth);
            if (cairo_get_line_width(cr) > 0.) cairo_stroke(cr);
        } else {
            setCairoSource(state.fillColor);
            cairo_set_fill_rule(cr, mode == kPathFilledEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                               : CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
        }
    }
    // Runs even if the path was rejected, to balance the save in beginCairo.
    endCairo();
}

void CDrawContext::fillLinearGradient(CGraphicsPath* path, const CGradient& gradient,
                                      const CPoint& startPoint, const CPoint& endPoint,
                                      bool evenOdd, CGraphicsTransform* transformation) {
    if (!path || !finite(startPoint) || !finite(endPoint)) return;
    // fillWithGradient inverts this transform. Checking before beginCairo keeps the early return
    // free of clean-up.
    if (transformation && !transformation->isInvertible()) return;
    if (!beginCairo()) return;
    if (buildCairoPath(*path, transformation)) {
        cairo_pattern_t* pattern =
            cairo_pattern_create_linear(startPoint.x, startPoint.y, endPoint.x, endPoint.y);
        fillWithGradient(cr, pattern, gradient, evenOdd, transformation);
    }
    endCairo();
}

void CDrawContext::fillRadialGradient(CGraphicsPath* path, const CGradient& gradient,
                                      const CPoint& center, CCoord radius,
                                      const CPoint& originOffset, bool evenOdd,
                                      CGraphicsTransform* transformation) {
    if (!path || !finite(center) || !finite(originOffset) || !std::isfinite(radius)) return;
    if (transformation && !transformation->isInvertible()) return;
    // A negative radius (a mirrored gradient) describes the same circle.
    const CCoord r = std::abs(radius);
    if (!beginCairo()) return;
    if (buildCairoPath(*path, transformation)) {
        // Colours run from a point at the offset origin to the full circle. Center (50, 50),
        // offset (10, 0) and radius 40 start at (60, 50) and end on the circle of radius 40 around
        // (50, 50).
        cairo_pattern_t* pattern = cairo_pattern_create_radial(
            center.x + originOffset.x, center.y + originOffset.y, 0., center.x, center.y, r);
        fillWithGradient(cr, pattern, gradient, evenOdd, transformation);
    }
    endCairo();
}

void CDrawContext::drawLine(const CPoint& start, const CPoint& end) {
    // beginCairo is tested last, so a rejected point leaves no saved state behind.
    if (!finite(start) || !finite(end) || !beginCairo()) return;
    // Without a transform, a line of width 1 at y = 10 would cover 9.5 to 10.5 and blur over two
    // pixel rows; moved by 0.5 it covers 10 to 11.
    const CCoord o = wantsHalfPixelOffset(state.drawMode, state.lineWidth) ? 0.5 : 0.;
    cairo_move_to(cr, start.x + o, start.y + o);
    cairo_line_to(cr, end.x + o, end.y + o);
    setCairoSource(state.frameColor);
    setLineWidthChecked(cr, state.lineWidth);
    if (cairo_get_line_width(cr) > 0.) cairo_stroke(cr);
    endCairo();
}

void CDrawContext::drawRect(const CRect& rect, const CDrawStyle drawStyle) {
    CRect r(rect);
    r.normalize();
    if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.right) ||
        !std::isfinite(r.bottom) || !beginCairo())
        return;
    // Fill comes before frame, so the frame stays visible on top; a style that is neither purely
    // stroked nor purely filled gets both.
    if (drawStyle != kDrawStroked) {
        cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
        setCairoSource(state.fillColor);
        cairo_fill(cr);
    }
    if (drawStyle != kDrawFilled) {
        // The frame lies inside the rectangle.
        const CCoord lw =
            std::isfinite(state.lineWidth) && state.lineWidth > 0. ? state.lineWidth : 0.;
        if (lw > 0.) {
            // cairo centres a stroke on its path, hence the inset by half the width. For a
            // rectangle from 0 to 10 and width 2, the path runs from 1 to 9 and the frame covers 0
            // to 2 and 8 to 10.
            cairo_rectangle(cr, r.left + lw / 2., r.top + lw / 2., r.getWidth() - lw,
                            r.getHeight() - lw);
            setCairoSource(state.frameColor);
            cairo_set_line_width(cr, lw);
            cairo_stroke(cr);
        }
    }
    endCairo();
}

void CDrawContext::drawEllipse(const CRect& rect, const CDrawStyle drawStyle) {
    CRect r(rect);
    r.normalize();
    CGraphicsPath path;
    if (drawStyle != kDrawStroked) {
        path.addEllipse(r);
        drawGraphicsPath(&path, kPathFilled);
    }
    if (drawStyle != kDrawFilled) {
        const CCoord lw =
            std::isfinite(state.lineWidth) && state.lineWidth > 0. ? state.lineWidth : 0.;
        // Without this the stroke would also outline the ellipse added for the fill.
        path.clear();
        // Inset by half the line width to keep the outline inside the rectangle, as drawRect does.
        // With width 0 drawGraphicsPath strokes nothing.
        path.addEllipse(CRect(r).inset(lw / 2., lw / 2.));
        drawGraphicsPath(&path, kPathStroked);
    }
}

} // namespace VSTGUI
