/*
 * Stores four edges rather than an origin and a size, so width and height are differences worked
 * out on demand and can be negative until normalize() is called. Moving shifts opposite edges
 * together, while resizing keeps left and top fixed and moves right and bottom. Setters return the
 * rectangle itself so that calls can be chained. The hit and overlap tests treat right and bottom
 * as outside, so neighbours that share an edge never both contain a point on it.
 */
#pragma once

#include "cpoint.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

/// A rectangle in its parent's coordinates; y grows downwards. The right and
/// bottom edges are exclusive.
struct CRect {
    constexpr CRect(CCoord left = 0., CCoord top = 0., CCoord right = 0.,
                    CCoord bottom = 0.) noexcept
        : left(left), top(top), right(right), bottom(bottom) {}
    // The second point is a size, not a corner: origin (10, 20) with size (30, 40) gives right 40
    // and bottom 60.
    constexpr CRect(const CPoint& origin, const CPoint& size) noexcept
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}

    CRect& operator()(CCoord l, CCoord t, CCoord r, CCoord b) noexcept {
        left = l;
        top = t;
        right = r;
        bottom = b;
        return *this;
    }
    constexpr bool operator==(const CRect& o) const noexcept {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const CRect& o) const noexcept { return !(*this == o); }

    constexpr CCoord getWidth() const noexcept { return right - left; }
    constexpr CCoord getHeight() const noexcept { return bottom - top; }
    CRect& setWidth(CCoord width) noexcept {
        right = left + width;
        return *this;
    }
    CRect& setHeight(CCoord height) noexcept {
        bottom = top + height;
        return *this;
    }

    constexpr CPoint getTopLeft() const noexcept { return {left, top}; }
    constexpr CPoint getTopRight() const noexcept { return {right, top}; }
    constexpr CPoint getBottomLeft() const noexcept { return {left, bottom}; }
    constexpr CPoint getBottomRight() const noexcept { return {right, bottom}; }
    constexpr CPoint getCenter() const noexcept {
        return {left + getWidth() / 2., top + getHeight() / 2.};
    }
    constexpr CPoint getSize() const noexcept { return {getWidth(), getHeight()}; }
    // Moves two edges and leaves right and bottom where they are, so the size changes; moveTo() is
    // the call that keeps the size.
    CRect& setTopLeft(const CPoint& p) noexcept {
        left = p.x;
        top = p.y;
        return *this;
    }
    CRect& setBottomRight(const CPoint& p) noexcept {
        right = p.x;
        bottom = p.y;
        return *this;
    }
    CRect& setSize(const CPoint& size) noexcept {
        setWidth(size.x);
        return setHeight(size.y);
    }

    CRect& offset(CCoord dx, CCoord dy) noexcept {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    CRect& offset(const CPoint& p) noexcept { return offset(p.x, p.y); }
    CRect& offsetInverse(const CPoint& p) noexcept { return offset(-p.x, -p.y); }
    // Turns the target into a distance from the current corner: with left 10, moving to x 25
    // shifts left and right by 15.
    CRect& moveTo(CCoord x, CCoord y) noexcept { return offset(x - left, y - top); }
    CRect& moveTo(const CPoint& p) noexcept { return moveTo(p.x, p.y); }
    /// Moves every edge inwards (outwards for negative values).
    CRect& inset(CCoord dx, CCoord dy) noexcept {
        // Both sides move by the full amount, so a width of 100 with dx 10 becomes 80. Nothing is
        // clamped: dx 60 would leave right 20 below left, which isEmpty() reports as empty.
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    CRect& inset(const CPoint& p) noexcept { return inset(p.x, p.y); }
    CRect& extend(CCoord dx, CCoord dy) noexcept { return inset(-dx, -dy); }
    /// Moves the origin to (0, 0), keeping the size.
    CRect& originize() noexcept { return offset(-left, -top); }
    // Needed after corners have been mapped through a mirroring transform, since the other methods
    // expect left <= right and top <= bottom.
    CRect& normalize() noexcept {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
        return *this;
    }
    // Each edge is rounded by itself, so the size can change: edges 0.5 and 2.4 become 1 and 2,
    // taking the width from 1.9 to 1. Neighbours that shared an edge still share it.
    CRect& makeIntegral() noexcept {
        left = std::round(left);
        top = std::round(top);
        right = std::round(right);
        bottom = std::round(bottom);
        return *this;
    }

    // Zero and negative extents both count as empty. The negated form also makes a NaN edge count
    // as empty.
    constexpr bool isEmpty() const noexcept { return !(right > left) || !(bottom > top); }
    constexpr bool pointInside(const CPoint& p) const noexcept {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    /// True when the two rectangles share any area.
    constexpr bool rectOverlap(const CRect& o) const noexcept {
        // Strict comparisons: spans 0..10 and 10..20 touch but do not overlap.
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    /// Limits this rectangle to `o` (the intersection; empty, not inverted, when apart).
    CRect& bound(const CRect& o) noexcept {
        left = std::max(left, o.left);
        top = std::max(top, o.top);
        right = std::min(right, o.right);
        bottom = std::min(bottom, o.bottom);
        // When the two are apart the edges cross: 0..10 bound to 20..30 gives left 20 and right
        // 10, and right is then pulled back to 20 for a width of zero.
        if (right < left) right = left;
        if (bottom < top) bottom = top;
        return *this;
    }
    /// Grows this rectangle to cover `o` as well.
    CRect& unite(const CRect& o) noexcept {
        // An empty rectangle still counts with its edges: (0, 0, 0, 0) united with (10, 10, 20,
        // 20) gives (0, 0, 20, 20).
        left = std::min(left, o.left);
        top = std::min(top, o.top);
        right = std::max(right, o.right);
        bottom = std::max(bottom, o.bottom);
        return *this;
    }

    CCoord left;
    CCoord top;
    CCoord right;
    CCoord bottom;
};

} // namespace VSTGUI
