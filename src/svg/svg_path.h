// Geometry in user units: every outline becomes sub-paths of cubic Bézier segments.
#pragma once

#include <string_view>
#include <vector>

namespace tidewell::svg {

struct SubPath {
    std::vector<double> pts; // x,y pairs: start, then three points per cubic segment
    bool closed = false;
};

struct Bounds {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool empty = true;

    void add(double x, double y);
    void add(const Bounds& b);
};

// Tight bounds of the cubic segments of one point array (x,y pairs, 1 + 3k points).
Bounds curveBounds(const double* pts, int npts);

class PathBuilder {
public:
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void cubicTo(double x1, double y1, double x2, double y2, double x, double y);
    void quadTo(double qx, double qy, double x, double y);
    // SVG elliptical arc from the current point; split into segments of at most 90 degrees.
    void arcTo(double rx, double ry, double rotationDegrees, bool largeArc, bool sweep, double x,
               double y);
    void close();

    double currentX() const { return curX; }
    double currentY() const { return curY; }

    // Sub-paths with at least one segment, in order.
    std::vector<SubPath> finish();

private:
    void startIfNeeded();
    void flush();

    std::vector<SubPath> done;
    SubPath current;
    bool open = false;
    double curX = 0, curY = 0;
    double startX = 0, startY = 0;
};

// Path data ("d"). Stops at the first error and keeps what came before it, as SVG requires.
// Returns false when it stopped early.
bool parsePathData(std::string_view d, PathBuilder& path);

// Point lists of polyline and polygon; an odd trailing coordinate is dropped.
void parsePoints(std::string_view text, PathBuilder& path, bool closed);

void addRect(PathBuilder& path, double x, double y, double w, double h, double rx, double ry);
void addEllipse(PathBuilder& path, double cx, double cy, double rx, double ry);

} // namespace tidewell::svg
