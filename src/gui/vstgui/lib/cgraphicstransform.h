#pragma once

#include "crect.h"

#include <cmath>
#include <numbers>

namespace VSTGUI {

/// Affine transform: x' = m11·x + m12·y + dx, y' = m21·x + m22·y + dy.
///
/// `a * b` is the matrix product: applying it applies b first, then a.
/// translate, scale and rotate append an operation that is applied after
/// everything the transform already does.
struct CGraphicsTransform {
    double m11{1.};
    double m12{0.};
    double m21{0.};
    double m22{1.};
    double dx{0.};
    double dy{0.};

    constexpr CGraphicsTransform() = default;
    constexpr CGraphicsTransform(double m11, double m12, double m21, double m22, double dx,
                                 double dy) noexcept
        : m11(m11), m12(m12), m21(m21), m22(m22), dx(dx), dy(dy) {}

    CGraphicsTransform& translate(double x, double y) noexcept {
        dx += x;
        dy += y;
        return *this;
    }
    CGraphicsTransform& translate(const CPoint& p) noexcept { return translate(p.x, p.y); }
    CGraphicsTransform& scale(double x, double y) noexcept {
        return *this = CGraphicsTransform(x, 0., 0., y, 0., 0.) * *this;
    }
    CGraphicsTransform& scale(const CPoint& p) noexcept { return scale(p.x, p.y); }
    /// Rotates by `angle` degrees; positive turns clockwise on screen (y down).
    CGraphicsTransform& rotate(double angle) noexcept {
        const double r = angle * std::numbers::pi / 180.;
        const double c = std::cos(r);
        const double s = std::sin(r);
        return *this = CGraphicsTransform(c, -s, s, c, 0., 0.) * *this;
    }
    /// Rotates by `angle` degrees about `center`.
    CGraphicsTransform& rotate(double angle, const CPoint& center) noexcept {
        translate(-center.x, -center.y);
        rotate(angle);
        return translate(center.x, center.y);
    }
    /// Appends `t`, applied after this transform.
    CGraphicsTransform& concat(const CGraphicsTransform& t) noexcept { return *this = t * *this; }

    constexpr bool isInvariant() const noexcept {
        return m11 == 1. && m12 == 0. && m21 == 0. && m22 == 1. && dx == 0. && dy == 0.;
    }
    constexpr double determinant() const noexcept { return m11 * m22 - m12 * m21; }
    bool isInvertible() const noexcept {
        const double d = determinant();
        return d != 0. && std::isfinite(d);
    }

    void transform(CCoord& x, CCoord& y) const noexcept {
        const CCoord nx = m11 * x + m12 * y + dx;
        const CCoord ny = m21 * x + m22 * y + dy;
        x = nx;
        y = ny;
    }
    CPoint& transform(CPoint& p) const noexcept {
        transform(p.x, p.y);
        return p;
    }
    /// Maps a rectangle to the bounds of its four transformed corners.
    CRect& transform(CRect& r) const noexcept {
        CPoint a(r.left, r.top), b(r.right, r.top), c(r.left, r.bottom), d(r.right, r.bottom);
        transform(a);
        transform(b);
        transform(c);
        transform(d);
        r.left = std::min(std::min(a.x, b.x), std::min(c.x, d.x));
        r.right = std::max(std::max(a.x, b.x), std::max(c.x, d.x));
        r.top = std::min(std::min(a.y, b.y), std::min(c.y, d.y));
        r.bottom = std::max(std::max(a.y, b.y), std::max(c.y, d.y));
        return r;
    }
    CPoint transformed(CPoint p) const noexcept { return transform(p); }

    /// The inverse; the identity when the transform is singular.
    CGraphicsTransform inverse() const noexcept {
        const double d = determinant();
        if (d == 0. || !std::isfinite(d)) return {};
        const double i11 = m22 / d, i12 = -m12 / d, i21 = -m21 / d, i22 = m11 / d;
        return {i11, i12, i21, i22, -(i11 * dx + i12 * dy), -(i21 * dx + i22 * dy)};
    }

    constexpr CGraphicsTransform operator*(const CGraphicsTransform& t) const noexcept {
        return {m11 * t.m11 + m12 * t.m21,    m11 * t.m12 + m12 * t.m22,
                m21 * t.m11 + m22 * t.m21,    m21 * t.m12 + m22 * t.m22,
                m11 * t.dx + m12 * t.dy + dx, m21 * t.dx + m22 * t.dy + dy};
    }
    constexpr CGraphicsTransform operator*(const CGraphicsTransform* t) const noexcept {
        return t ? *this * *t : *this;
    }
    constexpr bool operator==(const CGraphicsTransform& o) const noexcept {
        return m11 == o.m11 && m12 == o.m12 && m21 == o.m21 && m22 == o.m22 && dx == o.dx &&
               dy == o.dy;
    }
    constexpr bool operator!=(const CGraphicsTransform& o) const noexcept { return !(*this == o); }
};

} // namespace VSTGUI
