#include "cgraphicspath.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace {

/// Control-point distance for a quarter circle of radius 1 drawn as a cubic Bézier.
constexpr double kKappa = 0.5522847498307936;

} // namespace

void CGraphicsPath::beginSubpath(const CPoint& start) {
    elements.push_back({Element::kBeginSubpath, {start, {}, {}}});
}

void CGraphicsPath::addLine(const CPoint& to) {
    if (elements.empty() || elements.back().type == Element::kCloseSubpath) {
        beginSubpath(to);
        return;
    }
    elements.push_back({Element::kLine, {to, {}, {}}});
}

void CGraphicsPath::addBezierCurve(const CPoint& control1, const CPoint& control2,
                                   const CPoint& end) {
    if (elements.empty() || elements.back().type == Element::kCloseSubpath) beginSubpath(control1);
    elements.push_back({Element::kBezierCurve, {control1, control2, end}});
}

void CGraphicsPath::addQuadCurve(const CPoint& control, const CPoint& end) {
    const CPoint start = elements.empty() ? control : getCurrentPosition();
    // The cubic with the same shape: controls two thirds of the way to the quadratic's.
    const CPoint c1(start.x + 2. / 3. * (control.x - start.x),
                    start.y + 2. / 3. * (control.y - start.y));
    const CPoint c2(end.x + 2. / 3. * (control.x - end.x), end.y + 2. / 3. * (control.y - end.y));
    addBezierCurve(c1, c2, end);
}

void CGraphicsPath::closeSubpath() {
    if (elements.empty() || elements.back().type == Element::kCloseSubpath) return;
    elements.push_back({Element::kCloseSubpath, {}});
}

void CGraphicsPath::addRect(const CRect& rect) {
    beginSubpath(CPoint(rect.left, rect.top));
    addLine(CPoint(rect.right, rect.top));
    addLine(CPoint(rect.right, rect.bottom));
    addLine(CPoint(rect.left, rect.bottom));
    closeSubpath();
}

void CGraphicsPath::addEllipse(const CRect& rect) {
    const double cx = (rect.left + rect.right) / 2.;
    const double cy = (rect.top + rect.bottom) / 2.;
    const double rx = (rect.right - rect.left) / 2.;
    const double ry = (rect.bottom - rect.top) / 2.;
    const double kx = rx * kKappa;
    const double ky = ry * kKappa;
    beginSubpath(CPoint(cx + rx, cy));
    addBezierCurve(CPoint(cx + rx, cy + ky), CPoint(cx + kx, cy + ry), CPoint(cx, cy + ry));
    addBezierCurve(CPoint(cx - kx, cy + ry), CPoint(cx - rx, cy + ky), CPoint(cx - rx, cy));
    addBezierCurve(CPoint(cx - rx, cy - ky), CPoint(cx - kx, cy - ry), CPoint(cx, cy - ry));
    addBezierCurve(CPoint(cx + kx, cy - ry), CPoint(cx + rx, cy - ky), CPoint(cx + rx, cy));
    closeSubpath();
}

void CGraphicsPath::addRoundRect(const CRect& rect, CCoord radius) {
    const double r = std::clamp(
        radius, 0., std::min(std::abs(rect.getWidth()), std::abs(rect.getHeight())) / 2.);
    if (!(r > 0.)) {
        addRect(rect);
        return;
    }
    const double k = r * (1. - kKappa);
    const double l = rect.left, t = rect.top, ri = rect.right, b = rect.bottom;
    beginSubpath(CPoint(l + r, t));
    addLine(CPoint(ri - r, t));
    addBezierCurve(CPoint(ri - k, t), CPoint(ri, t + k), CPoint(ri, t + r));
    addLine(CPoint(ri, b - r));
    addBezierCurve(CPoint(ri, b - k), CPoint(ri - k, b), CPoint(ri - r, b));
    addLine(CPoint(l + r, b));
    addBezierCurve(CPoint(l + k, b), CPoint(l, b - k), CPoint(l, b - r));
    addLine(CPoint(l, t + r));
    addBezierCurve(CPoint(l, t + k), CPoint(l + k, t), CPoint(l + r, t));
    closeSubpath();
}

void CGraphicsPath::addPath(const CGraphicsPath& path, CGraphicsTransform* transformation) {
    if (&path == this) {
        const CGraphicsPath copy(path);
        addPath(copy, transformation);
        return;
    }
    elements.reserve(elements.size() + path.elements.size());
    for (Element e : path.elements) {
        if (transformation)
            for (auto& p : e.points)
                transformation->transform(p);
        elements.push_back(e);
    }
}

CPoint CGraphicsPath::getCurrentPosition() const {
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        switch (it->type) {
        case Element::kBeginSubpath:
        case Element::kLine:
            return it->points[0];
        case Element::kBezierCurve:
            return it->points[2];
        case Element::kCloseSubpath:
            // Back to where this sub-path began.
            for (auto b = it; b != elements.rend(); ++b)
                if (b->type == Element::kBeginSubpath) return b->points[0];
            return {};
        }
    }
    return {};
}

CRect CGraphicsPath::getBoundingBox() const {
    bool any = false;
    CRect r;
    auto add = [&](const CPoint& p) {
        if (!any) {
            r = CRect(p.x, p.y, p.x, p.y);
            any = true;
            return;
        }
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    };
    for (const auto& e : elements) {
        switch (e.type) {
        case Element::kBeginSubpath:
        case Element::kLine:
            add(e.points[0]);
            break;
        case Element::kBezierCurve:
            for (const auto& p : e.points)
                add(p);
            break;
        case Element::kCloseSubpath:
            break;
        }
    }
    return r;
}

} // namespace VSTGUI
