/*
 * Holds an x/y pair that serves both as a position and as a size or distance. Calls that change
 * the point work in place and return it, so they can be chained, while the binary operators build
 * a new point. The compound operators and offsetInverse all end in offset(dx, dy).
 */
#pragma once

#include "vstguibase.h"

#include <cmath>

namespace VSTGUI {

struct CPoint {
    constexpr CPoint(CCoord x = 0., CCoord y = 0.) noexcept : x(x), y(y) {}

    CPoint& operator()(CCoord nx, CCoord ny) noexcept {
        x = nx;
        y = ny;
        return *this;
    }
    // Exact comparison with no tolerance, so 0.1 + 0.2 does not equal 0.3.
    constexpr bool operator==(const CPoint& o) const noexcept { return x == o.x && y == o.y; }
    constexpr bool operator!=(const CPoint& o) const noexcept { return !(*this == o); }
    CPoint& operator+=(const CPoint& o) noexcept { return offset(o.x, o.y); }
    CPoint& operator-=(const CPoint& o) noexcept { return offset(-o.x, -o.y); }
    constexpr CPoint operator+(const CPoint& o) const noexcept { return {x + o.x, y + o.y}; }
    constexpr CPoint operator-(const CPoint& o) const noexcept { return {x - o.x, y - o.y}; }
    constexpr CPoint operator-() const noexcept { return {-x, -y}; }

    CPoint& offset(CCoord dx, CCoord dy) noexcept {
        x += dx;
        y += dy;
        return *this;
    }
    CPoint& offset(const CPoint& o) noexcept { return offset(o.x, o.y); }
    CPoint& offsetInverse(const CPoint& o) noexcept { return offset(-o.x, -o.y); }
    // std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    CPoint& makeIntegral() noexcept {
        x = std::round(x);
        y = std::round(y);
        return *this;
    }

    CCoord x;
    CCoord y;
};

} // namespace VSTGUI
