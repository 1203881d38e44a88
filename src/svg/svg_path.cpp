/*
 * Turns SVG path data, point lists, rectangles and ellipses into sub-paths of cubic Bézier
 * segments, and measures tight boxes around such segments. The parsers and shape helpers drive a
 * PathBuilder, which keeps the current point, the start of the open sub-path and the list of
 * finished ones. Lines, quadratics and arcs are rewritten as cubics and reach cubicTo, which
 * appends the segments. A sub-path joins the finished list when the next move, a close or finish
 * flushes it, so finish has to be called to get the last open outline. The parsers write to the
 * builder as they read, so segments before an error stay there.
 */
#include "svg/svg_path.h"

#include "svg/svg_syntax.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tidewell::svg {

void Bounds::add(double x, double y) {
    if (empty) {
        // The first point replaces the initial zeros; otherwise a box around (5, 5) would stretch
        // back to the origin.
        minX = maxX = x;
        minY = maxY = y;
        empty = false;
        return;
    }
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
}

void Bounds::add(const Bounds& b) {
    // An empty box still has zeros in its corners, and adding those would pull in the origin.
    if (b.empty) return;
    add(b.minX, b.minY);
    add(b.maxX, b.maxY);
}

namespace {

// The four weights add up to 1, so t = 0 gives p0 and t = 1 gives p3.
double cubicAt(double p0, double p1, double p2, double p3, double t) {
    double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// Parameters in (0, 1) where one coordinate of the cubic has a turning point.
int extrema(double p0, double p1, double p2, double p3, double t[2]) {
    double d0 = p1 - p0, d1 = p2 - p1, d2 = p3 - p2;
    // The derivative divided by 3 is a*t^2 + b*t + c. For 0, 1, 1, 0 this gives a = 0, b = -2, c =
    // 1, so the turn is at t = 0.5, where the curve reaches 0.75.
    double a = d0 - 2 * d1 + d2, b = 2 * (d1 - d0), c = d0;
    double roots[2];
    int n = 0;
    // With almost no quadratic term the division by 2a would blow up, so the linear equation is
    // solved instead. If b is zero too, the slope is constant and nothing turns.
    if (std::abs(a) < 1e-12) {
        if (b != 0) roots[n++] = -c / b;
    } else {
        double disc = b * b - 4 * a * c;
        if (disc >= 0) {
            double s = std::sqrt(disc);
            roots[n++] = (-b + s) / (2 * a);
            roots[n++] = (-b - s) / (2 * a);
        }
    }
    int found = 0;
    for (int i = 0; i < n; ++i) {
        // The ends are left out because curveBounds adds the end points itself.
        if (roots[i] > 0 && roots[i] < 1) t[found++] = roots[i];
    }
    return found;
}

} // namespace

Bounds curveBounds(const double* pts, int npts) {
    Bounds b;
    if (npts < 1) return b;
    b.add(pts[0], pts[1]);
    // Neighbouring segments share a point, so the step is three points: 7 points give segments at
    // i = 0 and i = 3. An incomplete last segment is ignored.
    for (int i = 0; i + 3 < npts; i += 3) {
        const double* p = pts + 2 * i;
        b.add(p[6], p[7]);
        for (int axis = 0; axis < 2; ++axis) {
            double t[2];
            int n = extrema(p[axis], p[2 + axis], p[4 + axis], p[6 + axis], t);
            for (int k = 0; k < n; ++k) {
                // The turning point of one axis is added with both coordinates. It lies on the
                // curve, so the other coordinate cannot make the box too large.
                b.add(cubicAt(p[0], p[2], p[4], p[6], t[k]), cubicAt(p[1], p[3], p[5], p[7], t[k]));
            }
        }
    }
    return b;
}

void PathBuilder::flush() {
    // Eight numbers are a start point plus one cubic. A move with no drawing after it is shorter
    // and is dropped here.
    if (open && current.pts.size() >= 8) done.push_back(std::move(current));
    current = SubPath{};
    open = false;
}

void PathBuilder::startIfNeeded() {
    // Drawing may follow a close without a new move. The new sub-path then starts at the current
    // point, which close has set to the old start.
    if (open) return;
    current = SubPath{};
    current.pts = {curX, curY};
    startX = curX;
    startY = curY;
    open = true;
}

void PathBuilder::moveTo(double x, double y) {
    // The flush must come first: it clears open, without which startIfNeeded would return early
    // and the new start would never be stored.
    flush();
    curX = x;
    curY = y;
    startIfNeeded();
}

void PathBuilder::lineTo(double x, double y) {
    double dx = x - curX, dy = y - curY;
    // Control points at one and two thirds keep the cubic straight and evenly paced: a line from 0
    // to 9 gets controls 3 and 6.
    cubicTo(curX + dx / 3.0, curY + dy / 3.0, curX + dx * 2.0 / 3.0, curY + dy * 2.0 / 3.0, x, y);
}

void PathBuilder::cubicTo(double x1, double y1, double x2, double y2, double x, double y) {
    // Has to run before the current point changes, since that point becomes the start of a new
    // sub-path.
    startIfNeeded();
    current.pts.insert(current.pts.end(), {x1, y1, x2, y2, x, y});
    curX = x;
    curY = y;
}

void PathBuilder::quadTo(double qx, double qy, double x, double y) {
    // Raises the degree without changing the curve: each cubic control lies two thirds of the way
    // from an end to the quadratic control. From 0 via 3 to 6 the controls are 2 and 4.
    cubicTo(curX + 2.0 / 3.0 * (qx - curX), curY + 2.0 / 3.0 * (qy - curY),
            x + 2.0 / 3.0 * (qx - x), y + 2.0 / 3.0 * (qy - y), x, y);
}

void PathBuilder::arcTo(double rx, double ry, double rotationDegrees, bool largeArc, bool sweep,
                        double x, double y) {
    double x0 = curX, y0 = curY;
    if (x0 == x && y0 == y) return; // SVG omits an arc whose ends coincide
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        lineTo(x, y);
        return;
    }
    double phi = rotationDegrees * (std::numbers::pi / 180.0);
    double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // Centre parameterisation (SVG implementation notes, endpoint to centre conversion).
    double hx = (x0 - x) / 2, hy = (y0 - y) / 2;
    // Half the chord, turned into the ellipse's own axes so that the rotation drops out of the
    // equations below.
    double x1p = cosPhi * hx + sinPhi * hy;
    double y1p = -sinPhi * hx + cosPhi * hy;
    double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // Above 1 the radii are too small to join the two ends, so both grow by the same factor until
    // they just reach. Ends 10 apart with radii of 1 give lambda = 25 and radii of 5.
    if (lambda > 1) {
        double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // After that growth num is about zero and rounding can make it negative, which the square root
    // must not see.
    double coef = (den > 0 && num > 0) ? std::sqrt(num / den) : 0.0;
    // Two ellipses of this size pass through both ends; the sign picks the centre that matches the
    // flags.
    if (largeArc == sweep) coef = -coef;
    double cxp = coef * rx * y1p / ry;
    double cyp = -coef * ry * x1p / rx;
    double cx = cosPhi * cxp - sinPhi * cyp + (x0 + x) / 2;
    double cy = sinPhi * cxp + cosPhi * cyp + (y0 + y) / 2;
    double theta1 = std::atan2((y1p - cyp) / ry, (x1p - cxp) / rx);
    double theta2 = std::atan2((-y1p - cyp) / ry, (-x1p - cxp) / rx);
    double delta = theta2 - theta1;
    // The difference of two atan2 results may run the wrong way round. From 180 to -90 degrees it
    // is -270, which becomes +90 when sweep is set.
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    // Overflowing radii or coordinates leave nothing sensible to draw: fall back to a line.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(delta) ||
        !std::isfinite(theta1) || !std::isfinite(rx * ry)) {
        lineTo(x, y);
        return;
    }
    // |delta| <= 2 pi, so at most four quarter segments.
    int segments = static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-6));
    // At least one segment, because a tiny delta would give zero and the next line divides by it.
    segments = std::clamp(segments, 1, 4);
    double step = delta / segments;
    // Handle length relative to the tangent, about 0.5523 for a quarter turn. It takes the sign of
    // step, so the handles also point the right way when the angle decreases.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double t, double& px, double& py) {
        double ct = std::cos(t), st = std::sin(t);
        px = cx + rx * cosPhi * ct - ry * sinPhi * st;
        py = cy + rx * sinPhi * ct + ry * cosPhi * st;
    };
    // Derivative of point with respect to the angle; the handles lie along it so that neighbouring
    // segments join smoothly.
    auto tangent = [&](double t, double& tx, double& ty) {
        double ct = std::cos(t), st = std::sin(t);
        tx = -rx * cosPhi * st - ry * sinPhi * ct;
        ty = -rx * sinPhi * st + ry * cosPhi * ct;
    };
    double ax = x0, ay = y0;
    for (int i = 0; i < segments; ++i) {
        double ta = theta1 + step * i;
        double tb = (i + 1 == segments) ? theta1 + delta : ta + step;
        double dax, day, dbx, dby, bx, by;
        tangent(ta, dax, day);
        tangent(tb, dbx, dby);
        point(tb, bx, by);
        if (i + 1 == segments) bx = x, by = y; // the end point exactly as written
        cubicTo(ax + k * dax, ay + k * day, bx - k * dbx, by - k * dby, bx, by);
        ax = bx;
        ay = by;
    }
}

void PathBuilder::close() {
    if (!open) return;
    // The closing line is added only if the outline has not already returned exactly to its start,
    // which avoids a zero-length segment.
    if (current.pts.size() >= 8 && (curX != startX || curY != startY)) lineTo(startX, startY);
    // Must be set before flush, which moves current into the finished list.
    current.closed = true;
    flush();
    curX = startX;
    curY = startY;
}

std::vector<SubPath> PathBuilder::finish() {
    // Collects an outline that was never closed; it is delivered with closed still false.
    flush();
    return std::move(done);
}

namespace {

bool readNumbers(Scanner& sc, double* out, int n) {
    for (int i = 0; i < n; ++i) {
        // A separator is skipped only between numbers, so a comma before the first one makes the
        // read fail. On failure the earlier entries of out may already be overwritten.
        if (i > 0) sc.skipSeparator();
        if (!sc.number(out[i])) return false;
    }
    return true;
}

bool isCommand(char c) {
    switch (c) {
    case 'M':
    case 'm':
    case 'L':
    case 'l':
    case 'H':
    case 'h':
    case 'V':
    case 'v':
    case 'C':
    case 'c':
    case 'S':
    case 's':
    case 'Q':
    case 'q':
    case 'T':
    case 't':
    case 'A':
    case 'a':
    case 'Z':
    case 'z':
        return true;
    default:
        return false;
    }
}

} // namespace

bool parsePathData(std::string_view d, PathBuilder& path) {
    Scanner sc(d);
    char cmd = 0;
    // The previous segment's last control point, for the smooth S and T commands.
    enum class Prev { None, Cubic, Quad } prev = Prev::None;
    // Kept in absolute coordinates, even for relative commands, and meaningful only while prev is
    // not None.
    double ctrlX = 0, ctrlY = 0;
    while (true) {
        sc.skipSpace();
        if (sc.atEnd()) return true;
        char c = sc.peek();
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            if (!isCommand(c)) return false;
            // Path data has to begin with a move.
            if (cmd == 0 && c != 'M' && c != 'm') return false;
            sc.advance();
            cmd = c;
            if (c == 'Z' || c == 'z') {
                path.close();
                prev = Prev::None;
                continue;
            }
        } else {
            // Another group of numbers repeats the command; a comma may separate the groups.
            if (cmd == 0 || cmd == 'Z' || cmd == 'z') return false;
            if (c == ',') sc.advance();
        }
        // Lower-case letters come after upper-case ones in ASCII. The origin is read once per
        // group, so all pairs of one curve are relative to the start of that segment.
        bool rel = cmd >= 'a';
        double ox = rel ? path.currentX() : 0, oy = rel ? path.currentY() : 0;
        double v[7];
        switch (cmd) {
        case 'M':
        case 'm':
            if (!readNumbers(sc, v, 2)) return false;
            path.moveTo(ox + v[0], oy + v[1]);
            // "m 1 1 2 2" therefore moves to (1, 1) and draws a line to (3, 3).
            cmd = rel ? 'l' : 'L'; // further pairs are lines
            prev = Prev::None;
            break;
        case 'L':
        case 'l':
            if (!readNumbers(sc, v, 2)) return false;
            path.lineTo(ox + v[0], oy + v[1]);
            prev = Prev::None;
            break;
        case 'H':
        case 'h':
            if (!readNumbers(sc, v, 1)) return false;
            // The unchanged coordinate comes from the builder, not from oy, which is 0 for an
            // absolute command.
            path.lineTo(ox + v[0], path.currentY());
            prev = Prev::None;
            break;
        case 'V':
        case 'v':
            if (!readNumbers(sc, v, 1)) return false;
            path.lineTo(path.currentX(), oy + v[0]);
            prev = Prev::None;
            break;
        case 'C':
        case 'c':
            if (!readNumbers(sc, v, 6)) return false;
            path.cubicTo(ox + v[0], oy + v[1], ox + v[2], oy + v[3], ox + v[4], oy + v[5]);
            ctrlX = ox + v[2];
            ctrlY = oy + v[3];
            prev = Prev::Cubic;
            break;
        case 'S':
        case 's': {
            if (!readNumbers(sc, v, 4)) return false;
            double cx = path.currentX(), cy = path.currentY();
            // Mirrors the last control about the current point: current 10 and control 8 give 12.
            // After anything but C or S the current point itself is used.
            double x1 = prev == Prev::Cubic ? 2 * cx - ctrlX : cx;
            double y1 = prev == Prev::Cubic ? 2 * cy - ctrlY : cy;
            path.cubicTo(x1, y1, ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
            ctrlX = ox + v[0];
            ctrlY = oy + v[1];
            prev = Prev::Cubic;
            break;
        }
        case 'Q':
        case 'q':
            if (!readNumbers(sc, v, 4)) return false;
            path.quadTo(ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
            ctrlX = ox + v[0];
            ctrlY = oy + v[1];
            prev = Prev::Quad;
            break;
        case 'T':
        case 't': {
            if (!readNumbers(sc, v, 2)) return false;
            double cx = path.currentX(), cy = path.currentY();
            double qx = prev == Prev::Quad ? 2 * cx - ctrlX : cx;
            double qy = prev == Prev::Quad ? 2 * cy - ctrlY : cy;
            path.quadTo(qx, qy, ox + v[0], oy + v[1]);
            // The mirrored control is stored, so a run of T commands keeps reflecting from one to
            // the next.
            ctrlX = qx;
            ctrlY = qy;
            prev = Prev::Quad;
            break;
        }
        case 'A':
        case 'a': {
            bool large = false, sweep = false;
            if (!readNumbers(sc, v, 3)) return false;
            // Flags are single characters, so they are not read as numbers: in "a5 5 0 0110 10"
            // the flags are 0 and 1 and the end is 10 10.
            sc.skipSeparator();
            if (!sc.flag(large)) return false;
            sc.skipSeparator();
            if (!sc.flag(sweep)) return false;
            sc.skipSeparator();
            if (!readNumbers(sc, v + 3, 2)) return false;
            path.arcTo(v[0], v[1], v[2], large, sweep, ox + v[3], oy + v[4]);
            prev = Prev::None;
            break;
        }
        default:
            return false;
        }
    }
}

void parsePoints(std::string_view text, PathBuilder& path, bool closed) {
    Scanner sc(text);
    bool first = true;
    while (true) {
        double v[2];
        if (!first) sc.skipSeparator();
        // Ends the list at the end of the text or at the first bad number. A lone last coordinate
        // fails on its second half and is never used.
        if (!readNumbers(sc, v, 2)) break;
        if (first)
            path.moveTo(v[0], v[1]);
        else
            path.lineTo(v[0], v[1]);
        first = false;
    }
    if (closed) path.close();
}

void addRect(PathBuilder& path, double x, double y, double w, double h, double rx, double ry) {
    // One radius of zero or less is enough to make all the corners square.
    if (rx <= 0 || ry <= 0) {
        path.moveTo(x, y);
        path.lineTo(x + w, y);
        path.lineTo(x + w, y + h);
        path.lineTo(x, y + h);
        path.close();
        return;
    }
    // Clockwise from the end of the top-left corner, one quarter arc per corner; the straight
    // edges vanish when the radii take half the side.
    auto edge = [&](double ex, double ey) {
        if (ex != path.currentX() || ey != path.currentY()) path.lineTo(ex, ey);
    };
    // Expects radii of at most half the matching side; larger ones would make the edges run
    // backwards. In a 10 by 10 box with radii of 5, each edge call finds itself already at its
    // target.
    path.moveTo(x + rx, y);
    edge(x + w - rx, y);
    path.arcTo(rx, ry, 0, false, true, x + w, y + ry);
    edge(x + w, y + h - ry);
    path.arcTo(rx, ry, 0, false, true, x + w - rx, y + h);
    edge(x + rx, y + h);
    path.arcTo(rx, ry, 0, false, true, x, y + h - ry);
    edge(x, y + ry);
    path.arcTo(rx, ry, 0, false, true, x + rx, y);
    path.close();
}

void addEllipse(PathBuilder& path, double cx, double cy, double rx, double ry) {
    // Quarter arcs are used because a single full arc would begin and end at the same point, which
    // arcTo skips. The last one ends exactly at the start, so close adds no line.
    path.moveTo(cx + rx, cy);
    path.arcTo(rx, ry, 0, false, true, cx, cy + ry);
    path.arcTo(rx, ry, 0, false, true, cx - rx, cy);
    path.arcTo(rx, ry, 0, false, true, cx, cy - ry);
    path.arcTo(rx, ry, 0, false, true, cx + rx, cy);
    path.close();
}

} // namespace tidewell::svg
