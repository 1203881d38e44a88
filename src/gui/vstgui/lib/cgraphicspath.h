#pragma once

#include "cgraphicstransform.h"
#include "crect.h"
#include "vstguifwd.h"

#include <vector>

namespace VSTGUI {

/// A vector path of sub-paths made of lines and cubic Bézier curves. It holds
/// plain geometry; a draw context turns it into pixels.
class CGraphicsPath : public CBaseObject {
public:
    struct Element {
        enum Type { kBeginSubpath, kLine, kBezierCurve, kCloseSubpath };
        Type type;
        /// kBeginSubpath, kLine: points[0]; kBezierCurve: control 1, control 2, end.
        CPoint points[3];
    };
    using ElementList = std::vector<Element>;

    CGraphicsPath() = default;
    CGraphicsPath(const CGraphicsPath&) = default;

    void beginSubpath(const CPoint& start);
    /// Adds a line from the current point; starts a sub-path at `to` if none is open.
    void addLine(const CPoint& to);
    void addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end);
    void addQuadCurve(const CPoint& control, const CPoint& end);
    void closeSubpath();
    /// A closed rectangle as its own sub-path.
    void addRect(const CRect& rect);
    /// A closed ellipse inscribed in `rect`, as four Bézier curves.
    void addEllipse(const CRect& rect);
    /// A closed rectangle with corners of `radius`.
    void addRoundRect(const CRect& rect, CCoord radius);
    /// Appends the elements of `path`, mapped through `transformation` if given.
    void addPath(const CGraphicsPath& path, CGraphicsTransform* transformation = nullptr);

    /// The current point: the end of the last element (after a close, the sub-path's start).
    CPoint getCurrentPosition() const;
    /// Bounds of every point, control points included.
    CRect getBoundingBox() const;

    const ElementList& getElements() const { return elements; }
    bool isEmpty() const { return elements.empty(); }
    void clear() { elements.clear(); }

private:
    ElementList elements;
};

} // namespace VSTGUI
