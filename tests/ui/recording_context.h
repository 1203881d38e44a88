// A draw context that records what a view asks of it instead of drawing, and
// helpers shared by the view tests.
#pragma once

#include "svg/nanosvg.h"
#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cgradient.h"
#include "vstgui/lib/cgraphicspath.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace uitest {

using VSTGUI::CColor;
using VSTGUI::CGraphicsTransform;
using VSTGUI::CPoint;
using VSTGUI::CRect;

// A path of n curves holds 1 + 3n points. A line adds just its end point, so the grouping by three
// holds only for sub-paths made of curves.
struct SubPath {
    std::vector<CPoint> points; // start point, then control 1, control 2, end per curve
    bool closed{false};
};

// One recorded request. The fields from the colour on carry meaning for the kinds named beside
// them; for other kinds they keep their initial value, except the line width, which is noted for
// every call as the context had it.
struct DrawCall {
    enum Kind { fill, stroke, linearGradient, radialGradient };
    Kind kind;
    std::vector<SubPath> subPaths; // as handed over: document or view coordinates
    CGraphicsTransform transform;  // the transformation argument (identity if none)
    VSTGUI::CDrawMode drawMode;
    CColor color;                                 // fill colour for fills, frame colour for strokes
    double lineWidth;                             // strokes
    CPoint start, end;                            // linear gradients
    CPoint center;                                // radial gradients
    double radius{0.};                            // radial gradients
    std::vector<std::pair<double, CColor>> stops; // gradients

    // The path's points in view coordinates.
    std::vector<CPoint> viewPoints() const {
        // The loop takes each point by value, so the recorded path stays in the coordinates it was
        // handed over in.
        std::vector<CPoint> out;
        for (const SubPath& s : subPaths)
            for (CPoint p : s.points)
                out.push_back(transform.transform(p));
        return out;
    }
    // Bounds of the path's points in view coordinates.
    CRect viewBounds() const {
        // Control points count as well, so a curved outline can lie well inside these bounds; for
        // straight edges with their control points on the corners they are exact. The line width
        // is not included.
        const auto pts = viewPoints();
        if (pts.empty()) return {};
        // Starts as a rectangle of no size on the first point; starting from a default one would
        // pull the origin into the bounds.
        CRect r(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
        for (const CPoint& p : pts)
            r.unite(CRect(p.x, p.y, p.x, p.y));
        return r;
    }
};

// The base class still keeps the drawing state such as colours, line width and mode. The
// overridden path methods sample it at the moment of the call, so later changes do not alter what
// was recorded, and `calls` keeps the order of drawing.
class RecordingContext : public VSTGUI::CDrawContext {
public:
    // There is no Cairo context behind it, which is why the overridden path methods must not pass
    // their calls on to the base class.
    RecordingContext() : CDrawContext(nullptr) {}

    void setDrawMode(VSTGUI::CDrawMode mode) override {
        ++drawModeChanges;
        // The base class has to be told as well, since record() reads the mode back with
        // getDrawMode(). The counter above also rises when the same mode is set again.
        CDrawContext::setDrawMode(mode);
    }
    void drawGraphicsPath(VSTGUI::CGraphicsPath* path, PathDrawMode mode,
                          CGraphicsTransform* t) override {
        // Whatever is not a stroke is recorded as a fill, even-odd fills included; those are told
        // apart by their counter alone.
        DrawCall call = record(mode == kPathStroked ? DrawCall::stroke : DrawCall::fill, path, t);
        call.color = mode == kPathStroked ? getFrameColor() : getFillColor();
        if (mode == kPathFilledEvenOdd) ++evenOddFills;
        calls.push_back(std::move(call));
    }
    void fillLinearGradient(VSTGUI::CGraphicsPath* path, const VSTGUI::CGradient& gradient,
                            const CPoint& start, const CPoint& end, bool evenOdd,
                            CGraphicsTransform* t) override {
        DrawCall call = record(DrawCall::linearGradient, path, t);
        // Start and end are stored as given, before the transformation, and viewPoints() does not
        // convert them. A test that wants them in view coordinates has to apply `transform`
        // itself.
        call.start = start;
        call.end = end;
        // The gradient is borrowed for the length of the call, so its stops are copied.
        call.stops.assign(gradient.getColorStops().begin(), gradient.getColorStops().end());
        if (evenOdd) ++evenOddFills;
        calls.push_back(std::move(call));
    }
    void fillRadialGradient(VSTGUI::CGraphicsPath* path, const VSTGUI::CGradient& gradient,
                            const CPoint& center, VSTGUI::CCoord radius, const CPoint& originOffset,
                            bool evenOdd, CGraphicsTransform* t) override {
        DrawCall call = record(DrawCall::radialGradient, path, t);
        call.center = center;
        call.radius = radius;
        call.stops.assign(gradient.getColorStops().begin(), gradient.getColorStops().end());
        // Rises by one per call, even if both conditions hold.
        if (evenOdd || originOffset != CPoint(0, 0)) ++evenOddFills;
        calls.push_back(std::move(call));
    }

    std::vector<DrawCall> calls;
    int drawModeChanges{0};
    // Fills asking for the even-odd rule or a moved gradient origin: there should be none.
    int evenOddFills{0};

private:
    // Gathers what all kinds of call have in common; the caller adds the colour or gradient and
    // appends the result. It changes nothing in the context itself.
    DrawCall record(DrawCall::Kind kind, const VSTGUI::CGraphicsPath* path,
                    const CGraphicsTransform* t) const {
        DrawCall call{};
        call.kind = kind;
        call.transform = t ? *t : CGraphicsTransform();
        call.drawMode = getDrawMode();
        call.lineWidth = getLineWidth();
        // A call without a path is still recorded, with its state but no sub-paths, so the number
        // of calls stays true.
        if (!path) return call;
        for (const auto& e : path->getElements()) {
            using E = VSTGUI::CGraphicsPath::Element;
            switch (e.type) {
            case E::kBeginSubpath:
                call.subPaths.push_back({{e.points[0]}, false});
                break;
            case E::kBezierCurve:
                // A curve or line without a preceding start opens a sub-path of its own, since
                // back() on an empty vector is undefined. Such a sub-path lacks its start point.
                if (call.subPaths.empty()) call.subPaths.push_back({});
                for (const CPoint& p : e.points)
                    call.subPaths.back().points.push_back(p);
                break;
            case E::kLine:
                if (call.subPaths.empty()) call.subPaths.push_back({});
                call.subPaths.back().points.push_back(e.points[0]);
                break;
            case E::kCloseSubpath:
                // Marks the latest sub-path and adds no point; a close before any sub-path is
                // ignored.
                if (!call.subPaths.empty()) call.subPaths.back().closed = true;
                break;
            }
        }
        return call;
    }
};

// Builds parsed documents by hand, for cases the parser would not produce.
class DocumentBuilder {
public:
    DocumentBuilder(float width, float height) {
        image.width = width;
        image.height = height;
    }
    // The image, shapes and paths point into the builder's own deques, so the pointers in a copy
    // would still lead to the source.
    DocumentBuilder(const DocumentBuilder&) = delete;
    DocumentBuilder& operator=(const DocumentBuilder&) = delete;

    // NanoSVG packs colours with red in the lowest byte and alpha in the highest, so opaque red is
    // 0xff0000ff.
    static NSVGpaint solid(unsigned int color) {
        NSVGpaint p{};
        p.type = NSVG_PAINT_COLOR;
        p.color = color;
        return p;
    }
    static NSVGpaint none() {
        NSVGpaint p{};
        p.type = NSVG_PAINT_NONE;
        return p;
    }
    NSVGpaint gradient(NSVGpaintType type, const float (&xform)[6],
                       std::vector<NSVGgradientStop> stops) {
        // The stops follow the gradient's header in the same block, so header and stops are
        // allocated together, with room for one stop more than needed. The bytes start at zero,
        // which leaves the fields not set below at 0. The paint returned merely points at this
        // block and is valid while the builder lives.
        auto& storage = gradients.emplace_back(sizeof(NSVGgradient) +
                                               sizeof(NSVGgradientStop) * (stops.size() + 1));
        auto* g = reinterpret_cast<NSVGgradient*>(storage.data());
        for (int i = 0; i < 6; ++i)
            g->xform[i] = xform[i];
        g->nstops = static_cast<int>(stops.size());
        for (std::size_t i = 0; i < stops.size(); ++i)
            g->stops[i] = stops[i];
        NSVGpaint p{};
        p.type = static_cast<signed char>(type);
        p.gradient = g;
        return p;
    }

    // Appends a shape; `subPaths` are point lists (x, y, x, y, ...) with their closed flags.
    NSVGshape& addShape(NSVGpaint fill, NSVGpaint stroke, float strokeWidth,
                        const std::vector<std::pair<std::vector<float>, bool>>& subPaths) {
        NSVGshape& s = shapes.emplace_back();
        s = NSVGshape{};
        s.fill = fill;
        s.stroke = stroke;
        s.strokeWidth = strokeWidth;
        s.opacity = 1.f;
        s.flags = NSVG_FLAGS_VISIBLE;
        // Points at the pointer to fill next: first the shape's own, then the `next` of each path
        // in turn. This keeps the paths in the given order without a special case for the first,
        // and an empty list leaves the shape with null.
        NSVGpath** link = &s.paths;
        for (const auto& [pts, closed] : subPaths) {
            // The points are copied into the builder because NanoSVG paths hold a bare pointer,
            // and the caller's list is often a temporary. A deque does not move its elements when
            // it grows at the end, so earlier pointers stay valid.
            auto& buffer = points.emplace_back(pts);
            NSVGpath& p = paths.emplace_back();
            p = NSVGpath{};
            p.pts = buffer.data();
            // Counts points and not numbers: the 26 floats from rect() make 13 points.
            p.npts = static_cast<int>(buffer.size() / 2);
            p.closed = closed ? 1 : 0;
            *link = &p;
            link = &p.next;
        }
        // Hooks the new shape onto the one before it; the first shape has none and is reached
        // through `image.shapes`.
        if (shapes.size() > 1) shapes[shapes.size() - 2].next = &s;
        image.shapes = &shapes.front();
        return s;
    }
    // A closed rectangle as one cubic sub-path of straight segments.
    static std::pair<std::vector<float>, bool> rect(float l, float t, float r, float b,
                                                    bool closed = true) {
        // One start point and four curves of three points each. Both control points of a curve sit
        // on its ends, so each edge is straight: the top one runs (l, t), (l, t), (r, t), (r, t).
        return {{l, t, l, t, r, t, r, t, r, t, r, b, r, b, r, b, l, b, l, b, l, b, l, t, l, t},
                closed};
    }

    // The image still belongs to the builder. It must not go to nsvgDelete(), which would free
    // memory that the deques own.
    const NSVGimage* get() const { return &image; }

private:
    NSVGimage image{};
    std::deque<NSVGshape> shapes;
    std::deque<NSVGpath> paths;
    std::deque<std::vector<float>> points;
    std::deque<std::vector<unsigned char>> gradients;
};

struct ImageDeleter {
    void operator()(NSVGimage* image) const { nsvgDelete(image); }
};
using ParsedImage = std::unique_ptr<NSVGimage, ImageDeleter>;

// Takes the text by value because nsvgParse() writes into its input while parsing. Lengths are
// resolved to pixels at 96 per inch.
inline ParsedImage parse(std::string text) {
    return ParsedImage(nsvgParse(text.data(), "px", 96.f));
}

// An ARGB32 surface with a context drawing into it, for the cases only pixels show.
class Canvas {
public:
    // Members are initialised in the order of their declaration, and each one needs the one before
    // it, so that order must stay. A new Cairo image surface starts out fully transparent, which
    // blank() relies on.
    Canvas(int width, int height)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          cr(cairo_create(surface)),
          context(new VSTGUI::CDrawContext(cr, CRect(0, 0, width, height))) {}
    // Goes in the reverse order of construction, so that nothing is released while something built
    // on it still exists.
    ~Canvas() {
        context->forget();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    VSTGUI::CDrawContext* get() const { return context; }

    // Straight (unpremultiplied) colour of pixel (x, y).
    CColor pixel(int x, int y) {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        uint32_t v;
        // A pixel is one 32-bit word in the machine's byte order, so it is read as a whole and
        // split by shifts rather than by byte position.
        std::memcpy(&v, data + y * stride + x * 4, 4);
        const auto a = static_cast<uint8_t>(v >> 24);
        // Undoes the multiplication by alpha, rounding to nearest: with alpha 128 a stored 64
        // gives (16320 + 64) / 128 = 128. Alpha 0 gives black and avoids the division.
        auto channel = [a](uint32_t c) {
            return static_cast<uint8_t>(a ? (c * 255 + a / 2) / a : 0);
        };
        return CColor(channel((v >> 16) & 0xff), channel((v >> 8) & 0xff), channel(v & 0xff), a);
    }
    // True when each byte of each pixel is zero, alpha included, so even opaque black counts as
    // drawn. Padding at the row ends is not looked at.
    bool blank() {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(surface) * 4; ++x)
                if (data[y * stride + x]) return false;
        return true;
    }

private:
    cairo_surface_t* surface;
    cairo_t* cr;
    VSTGUI::CDrawContext* context;
};

} // namespace uitest
