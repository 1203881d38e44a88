// nsvgParse: pugixml reads the XML; this file walks the tree, resolves styles, gradients and
// transforms and emits the plain records of nanosvg.h.
//
// Decisions where SVG leaves room or where this subset simplifies:
// - The outermost width/height may carry any absolute unit; a percentage resolves against the
//   viewBox size, and a missing size falls back to the viewBox size, or without a viewBox to
//   the extent of the content. preserveAspectRatio is honoured (alignment, meet, slice, none).
// - Group opacity multiplies into its descendants and folds into the paint alpha.
// - currentColor takes the inherited `color` property (black by default).
// - A radial gradient's focal point is stored in gradient space, relative to the centre, and
//   kept inside the unit circle.
// - A gradient with no stops paints nothing; one stop, a zero-length vector, a zero radius or
//   a singular matrix paint the last stop's colour. A bounding-box gradient on a shape whose
//   box has no area paints nothing.
// - Unsupported elements (text, use, image, clipPath, mask, pattern, symbol, marker, ...) are
//   skipped with their children; shapes inside defs are not drawn. CSS style sheets and class
//   selectors are ignored; the style attribute and presentation attributes are read.
// - On malformed XML the elements read before the error are drawn.
#include "svg/nanosvg.h"

#include "svg/svg_path.h"
#include "svg/svg_syntax.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

namespace tidewell::svg {
namespace {

// Deeper element nesting is not drawn: keeps the recursive walk's stack small.
constexpr int maxDepth = 128;
// Longest chain of gradient href references followed.
constexpr int maxHrefHops = 32;

// Drops a namespace prefix, so "svg:rect" is handled like "rect". The prefix itself is not
// compared with any namespace declaration.
std::string_view localName(const char* name) {
    std::string_view n(name);
    std::size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Checks the range before the cast, because converting a double outside the float range is
// undefined. On false, out keeps its old value, and the callers either substitute a default or
// give up the shape.
bool toFloat(double v, float& out) {
    if (!std::isfinite(v) || std::abs(v) > FLT_MAX) return false;
    out = static_cast<float>(v);
    return true;
}

// For values derived from finite floats (bounds): rounding may step just past the range.
float narrow(double v) {
    return static_cast<float>(std::clamp(v, -double(FLT_MAX), double(FLT_MAX)));
}

double clamp01(double v) {
    return v > 0 ? (v < 1 ? v : 1) : 0;
} // NaN becomes 0

// Scales the alpha in the top byte and leaves the other three bytes alone. Opaque at 0.5 gives
// 127.5, which lround takes to 128.
std::uint32_t withAlpha(std::uint32_t color, double alpha) {
    double a = static_cast<double>(color >> 24) * clamp01(alpha);
    auto byte = static_cast<std::uint32_t>(std::lround(std::min(a, 255.0)));
    return (color & 0x00FFFFFFu) | (byte << 24);
}

// Ids longer than 63 bytes are cut to fit the fixed field with its terminator.
void copyId(char (&dst)[64], std::string_view src) {
    std::size_t n = std::min<std::size_t>(src.size(), sizeof dst - 1);
    if (n > 0) std::memcpy(dst, src.data(), n); // an empty view may have no data pointer
    dst[n] = '\0';
}

// The size that percentages refer to, in user units. It is the view box size where there is one,
// otherwise the size of the viewport itself. The diagonal serves lengths that are neither
// horizontal nor vertical: 300 by 400 gives about 353.6.
struct Viewport {
    double w = 100, h = 100;
    double diagonal() const { return std::sqrt((w * w + h * h) / 2); }
};

enum class Axis { X, Y, Other };

// Percentages depend on the viewport in force, so the result is only good for the element it was
// resolved for. With a 200 wide viewport, 25% along X gives 50. Other units go through dpi.
double resolveLength(const Length& l, Axis axis, const Viewport& vp, double dpi) {
    if (l.unit == Unit::Percent) {
        double ref = axis == Axis::X ? vp.w : axis == Axis::Y ? vp.h : vp.diagonal();
        return l.value / 100.0 * ref;
    }
    return toPixels(l.value, l.unit, dpi);
}

// Accepts a bare number or a percentage, so "50%" and "0.5" are equal and "3" becomes 1. A value
// with a length unit such as "1px" is refused and leaves out as it was.
bool parseOpacity(std::string_view text, double& out) {
    Length l;
    if (!parseLength(text, l)) return false;
    if (l.unit == Unit::Percent)
        out = clamp01(l.value / 100.0);
    else if (l.unit == Unit::None)
        out = clamp01(l.value);
    else
        return false;
    return true;
}

// A paint as written, before references are followed. url is a view into the parsed document's
// text, so a Paint must not outlive the document.
struct Paint {
    enum class Kind { None, Color, CurrentColor, Url };
    Kind kind = Kind::None;
    std::uint32_t color = 0;
    std::string_view url;       // gradient id, for Kind::Url
    Kind fallback = Kind::None; // used when the reference does not resolve
    std::uint32_t fallbackColor = 0;
};

// Handles the forms that need no lookup. It never yields Url, which is why a fallback paint cannot
// start another reference.
bool parseSimplePaint(std::string_view v, Paint::Kind& kind, std::uint32_t& color) {
    if (v == "none") {
        kind = Paint::Kind::None;
        return true;
    }
    if (equalsIgnoreCase(v, "currentColor")) {
        kind = Paint::Kind::CurrentColor;
        return true;
    }
    if (parseColor(v, color)) {
        kind = Paint::Kind::Color;
        return true;
    }
    return false;
}

// Fills out only once the whole value is understood, so a malformed paint leaves the inherited one
// in place. "url(#a) red" gives the reference a with red as its fallback.
bool parsePaint(std::string_view v, Paint& out) {
    v = trim(v);
    Paint p;
    if (v.size() > 4 && equalsIgnoreCase(v.substr(0, 4), "url(")) {
        std::size_t close = v.find(')');
        if (close == std::string_view::npos) return false;
        std::string_view ref = trim(v.substr(4, close - 4));
        if (ref.size() >= 2 && (ref.front() == '"' || ref.front() == '\'') &&
            ref.back() == ref.front())
            ref = trim(ref.substr(1, ref.size() - 2));
        // Only references within the document; anything else resolves to nothing.
        p.kind = Paint::Kind::Url;
        // An empty url with kind Url is kept on purpose: makePaint finds no gradient for it and
        // uses the fallback.
        p.url = (!ref.empty() && ref.front() == '#') ? ref.substr(1) : std::string_view();
        std::string_view rest = trim(v.substr(close + 1));
        if (!rest.empty() && !parseSimplePaint(rest, p.fallback, p.fallbackColor)) return false;
        out = p;
        return true;
    }
    if (!parseSimplePaint(v, p.kind, p.color)) return false;
    out = p;
    return true;
}

// The properties a child takes over from its parent, starting with the defaults of SVG: black
// fill, no stroke, width 1. Each element works on its own copy. Lengths are already resolved to
// user units, so a child inherits the computed number, not the percentage.
struct Style {
    Paint fill{Paint::Kind::Color, 0xFF000000u, {}, Paint::Kind::None, 0};
    Paint stroke;
    double fillOpacity = 1, strokeOpacity = 1;
    double opacity = 1; // accumulated over the ancestors
    double strokeWidth = 1;
    double dash[8] = {};
    int dashCount = 0;
    double dashOffset = 0;
    char join = NSVG_JOIN_MITER;
    char cap = NSVG_CAP_BUTT;
    double miterLimit = 4;
    char fillRule = NSVG_FILLRULE_NONZERO;
    std::uint32_t color = 0xFF000000u;
    bool displayNone = false; // an ancestor or the element has display:none
    bool visible = true;      // the inherited visibility property
};

// Properties that belong to one element and do not inherit as such.
struct Local {
    double opacity = 1;
    bool displayNone = false;
};

// Replaces the inherited dashes only when the whole list is valid. "none", an empty list and a
// list of zeros give a solid line, while a negative or malformed entry leaves the style unchanged.
void parseDashArray(std::string_view v, Style& st, const Viewport& vp, double dpi) {
    v = trim(v);
    if (v == "none") {
        st.dashCount = 0;
        return;
    }
    double values[16];
    int n = 0;
    Scanner sc(v);
    while (true) {
        if (n > 0) sc.skipSeparator();
        sc.skipSpace();
        if (sc.atEnd()) break;
        Length l;
        // n is at most 8 when a value is stored, so doubling an odd list needs at most 14 of the
        // 16 slots.
        if (n == 8 || !scanLength(sc, l)) return; // too long or malformed: ignore the value
        double d = resolveLength(l, Axis::Other, vp, dpi);
        // Written as a negated comparison so that NaN is refused along with negative lengths.
        if (!(d >= 0)) return;
        values[n++] = d;
    }
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += values[i];
    if (n == 0 || !(sum > 0)) {
        st.dashCount = 0;
        return;
    }
    // For example "5 3 2" becomes "5 3 2 5 3 2", so dashes and gaps alternate over the whole
    // pattern.
    if (n % 2 == 1) { // an odd list repeats to make it even
        for (int i = 0; i < n; ++i)
            values[n + i] = values[i];
        n *= 2;
    }
    n = std::min(n, 8);
    for (int i = 0; i < n; ++i)
        st.dash[i] = values[i];
    st.dashCount = n;
}

// Applies one declaration, whether it came from an attribute or from the style text. Names that
// are no known property, such as "x" or "d", match no branch and are ignored. An invalid value
// generally leaves what was there before.
void applyProperty(std::string_view name, std::string_view value, Style& st, Local& local,
                   const Viewport& vp, double dpi) {
    value = trim(value);
    if (name == "fill") {
        parsePaint(value, st.fill);
    } else if (name == "stroke") {
        parsePaint(value, st.stroke);
    } else if (name == "fill-opacity") {
        parseOpacity(value, st.fillOpacity);
    } else if (name == "stroke-opacity") {
        parseOpacity(value, st.strokeOpacity);
    } else if (name == "opacity") {
        parseOpacity(value, local.opacity);
    } else if (name == "stroke-width") {
        Length l;
        // Zero is a valid width and replaces the inherited one; a negative width is ignored.
        if (parseLength(value, l) && l.value >= 0)
            st.strokeWidth = resolveLength(l, Axis::Other, vp, dpi);
    } else if (name == "stroke-dasharray") {
        parseDashArray(value, st, vp, dpi);
    } else if (name == "stroke-dashoffset") {
        Length l;
        if (parseLength(value, l)) st.dashOffset = resolveLength(l, Axis::Other, vp, dpi);
    } else if (name == "stroke-linejoin") {
        if (value == "miter" || value == "miter-clip" || value == "arcs")
            st.join = NSVG_JOIN_MITER;
        else if (value == "round")
            st.join = NSVG_JOIN_ROUND;
        else if (value == "bevel")
            st.join = NSVG_JOIN_BEVEL;
    } else if (name == "stroke-linecap") {
        if (value == "butt")
            st.cap = NSVG_CAP_BUTT;
        else if (value == "round")
            st.cap = NSVG_CAP_ROUND;
        else if (value == "square")
            st.cap = NSVG_CAP_SQUARE;
    } else if (name == "stroke-miterlimit") {
        double m = 0;
        // A miter limit below 1 is invalid in SVG, so the inherited limit stays.
        if (parseNumber(value, m) && m >= 1) st.miterLimit = m;
    } else if (name == "fill-rule") {
        if (value == "nonzero")
            st.fillRule = NSVG_FILLRULE_NONZERO;
        else if (value == "evenodd")
            st.fillRule = NSVG_FILLRULE_EVENODD;
    } else if (name == "color") {
        parseColor(value, st.color);
    } else if (name == "display") {
        // The value is assigned, not accumulated, so a style of display:inline overrides a
        // display="none" attribute on the same element. It cannot undo an ancestor's none, which
        // visit keeps.
        if (!value.empty() && value != "inherit") local.displayNone = value == "none";
    } else if (name == "visibility") {
        // Visibility is an ordinary inherited value, so a visible child inside a hidden group is
        // shown again, unlike with display.
        if (value == "visible")
            st.visible = true;
        else if (value == "hidden" || value == "collapse")
            st.visible = false;
    }
}

// Calls `fn(name, value)` for each declaration of a style attribute.
template <typename Fn> void forEachDeclaration(std::string_view style, Fn&& fn) {
    // Works on views of the attribute text without copying. The last declaration needs no
    // semicolon: find then returns npos, substr takes the rest and style becomes empty, which ends
    // the loop. A piece without a colon is skipped and the following ones still count.
    while (!style.empty()) {
        std::size_t end = style.find(';');
        std::string_view decl = style.substr(0, end);
        style = end == std::string_view::npos ? std::string_view() : style.substr(end + 1);
        std::size_t colon = decl.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = trim(decl.substr(0, colon));
        std::string_view value = trim(decl.substr(colon + 1));
        if (std::size_t bang = value.find('!'); bang != std::string_view::npos)
            value = trim(value.substr(0, bang)); // "!important" changes nothing here
        fn(name, value);
    }
}

// Presentation attributes first, then the style attribute, which takes precedence.
void applyStyle(pugi::xml_node el, Style& st, Local& local, const Viewport& vp, double dpi) {
    for (pugi::xml_attribute a : el.attributes()) {
        std::string_view name = a.name();
        if (name != "style") applyProperty(name, a.value(), st, local, vp, dpi);
    }
    forEachDeclaration(el.attribute("style").value(), [&](std::string_view n, std::string_view v) {
        applyProperty(n, v, st, local, vp, dpi);
    });
}

struct ViewBox {
    double x = 0, y = 0, w = 0, h = 0;
    bool valid = false;
};

// Needs four numbers, nothing after them and a positive width and height; otherwise the result has
// valid false and the callers act as if there were no view box. The positive size also protects
// the divisions in viewBoxTransform.
ViewBox parseViewBox(std::string_view text) {
    Scanner sc(text);
    double v[4];
    for (int i = 0; i < 4; ++i) {
        if (i > 0) sc.skipSeparator();
        if (!sc.number(v[i])) return {};
    }
    sc.skipSpace();
    if (!sc.atEnd() || !(v[2] > 0) || !(v[3] > 0)) return {};
    return {v[0], v[1], v[2], v[3], true};
}

// Maps the view box onto a w×h viewport as preserveAspectRatio says (default xMidYMid meet).
Matrix viewBoxTransform(const ViewBox& vb, std::string_view par, double w, double h) {
    // The scales that would fill each direction exactly. A view box of 100 by 50 on a 200 by 200
    // viewport gives 2 and 4: meet takes 2 and leaves 100 units of height to distribute, slice
    // takes 4 and overflows the width by 200.
    double sx = w / vb.w, sy = h / vb.h;
    Scanner sc(trim(par));
    // Takes the next word delimited by white space and returns an empty view at the end, so a
    // missing alignment or mode simply falls through to the defaults.
    auto word = [&]() {
        sc.skipSpace();
        std::string_view rest = sc.rest();
        std::size_t n = 0;
        while (n < rest.size() && rest[n] != ' ' && rest[n] != '\t' && rest[n] != '\n' &&
               rest[n] != '\r')
            ++n;
        for (std::size_t i = 0; i < n; ++i)
            sc.advance();
        return rest.substr(0, n);
    };
    std::string_view align = word();
    if (align == "defer") align = word();
    std::string_view mode = word();
    // With "none" both scales apply independently, so the content is stretched and there is no
    // spare room to align.
    if (align == "none") return Matrix::scale(sx, sy) * Matrix::translate(-vb.x, -vb.y);
    // The share of the spare room placed before the content: 0 for Min, 0.5 for Mid, 1 for Max. An
    // unknown alignment stays centred.
    double ax = 0.5, ay = 0.5;
    if (align.size() == 8 && align[0] == 'x' && align[4] == 'Y') {
        std::string_view xs = align.substr(1, 3), ys = align.substr(5, 3);
        ax = xs == "Min" ? 0.0 : xs == "Max" ? 1.0 : 0.5;
        ay = ys == "Min" ? 0.0 : ys == "Max" ? 1.0 : 0.5;
    }
    double s = mode == "slice" ? std::max(sx, sy) : std::min(sx, sy);
    // Read from right to left: move the view box corner to the origin, scale, then shift by the
    // share of the spare room. With meet in the 100 by 50 case on 200 by 200, the vertical shift
    // is (200 - 100) * 0.5 = 50.
    return Matrix::translate((w - vb.w * s) * ax, (h - vb.h * s) * ay) * Matrix::scale(s, s) *
           Matrix::translate(-vb.x, -vb.y);
}

struct StopDef {
    std::uint32_t color;
    double offset;
};

// The raw attributes of one gradient element, read once.
struct GradientDef {
    enum Attr { X1, Y1, X2, Y2, Cx, Cy, R, Fx, Fy, Units, Transform, Spread, AttrCount };
    pugi::xml_node node;
    bool radial = false;
    std::string_view href;
    const char* attrs[AttrCount] = {};
    bool stopsRead = false;
    std::vector<StopDef> stops;
};

// Indexed by GradientDef::Attr, so both lists must keep the same order.
constexpr const char* gradientAttrNames[GradientDef::AttrCount] = {"x1",
                                                                   "y1",
                                                                   "x2",
                                                                   "y2",
                                                                   "cx",
                                                                   "cy",
                                                                   "r",
                                                                   "fx",
                                                                   "fy",
                                                                   "gradientUnits",
                                                                   "gradientTransform",
                                                                   "spreadMethod"};

// A gradient with its references followed; lengths stay symbolic until a shape uses it.
struct Gradient {
    bool radial = false;
    bool userSpace = false;
    Matrix transform;
    char spread = NSVG_SPREAD_PAD;
    Length x1{0, Unit::Percent}, y1{0, Unit::Percent}, x2{100, Unit::Percent}, y2{0, Unit::Percent};
    Length cx{50, Unit::Percent}, cy{50, Unit::Percent}, r{50, Unit::Percent}, fx, fy;
    bool hasFx = false, hasFy = false;
    const std::vector<StopDef>* stops = nullptr;
};

void readStops(GradientDef& def) {
    def.stopsRead = true;
    double last = 0;
    for (pugi::xml_node s : def.node.children()) {
        if (s.type() != pugi::node_element || localName(s.name()) != "stop") continue;
        double offset = 0;
        Length l;
        if (parseLength(s.attribute("offset").value(), l)) {
            if (l.unit == Unit::Percent)
                offset = l.value / 100.0;
            else if (l.unit == Unit::None)
                offset = l.value;
        }
        // Offsets of 0.2, 0.6 and 0.4 become 0.2, 0.6 and 0.6, so the stored list is always in
        // ascending order.
        offset = std::max(clamp01(offset), last); // offsets never go back
        last = offset;
        std::uint32_t color = 0xFF000000u, current = 0xFF000000u;
        double opacity = 1;
        std::string_view colorText;
        // Only records the colour text. It is evaluated after both the attributes and the style
        // are read, because currentColor depends on a color property that may come later.
        auto apply = [&](std::string_view name, std::string_view value) {
            value = trim(value);
            if (name == "stop-color")
                colorText = value;
            else if (name == "stop-opacity")
                parseOpacity(value, opacity);
            else if (name == "color")
                parseColor(value, current);
        };
        for (pugi::xml_attribute a : s.attributes())
            apply(a.name(), a.value());
        forEachDeclaration(s.attribute("style").value(), apply);
        if (equalsIgnoreCase(colorText, "currentColor"))
            color = current;
        else
            parseColor(colorText, color);
        // stop-opacity is folded into the colour here. The opacity of the shape comes on top in
        // makePaint, as the same stops may serve several shapes.
        def.stops.push_back({withAlpha(color, opacity), offset});
    }
}

// The image under construction and the memory still allowed for it. Shapes are appended at tail,
// which keeps document order, and thus paint order, without walking the list. exhausted is sticky:
// after one refusal smaller requests fail too, so the picture ends at that point instead of losing
// single records in the middle.
struct Output {
    NSVGimage* image = nullptr;
    NSVGshape* tail = nullptr;
    std::size_t budget = 0; // bytes of records still allowed
    bool exhausted = false;

    // Zeroed storage charged to the budget; null once the budget is spent.
    void* take(std::size_t bytes) {
        if (exhausted || bytes > budget) {
            exhausted = true;
            return nullptr;
        }
        // The zeroing matters: freeShape relies on null links and null point arrays when it
        // releases a shape that was only partly built.
        void* p = std::calloc(1, bytes);
        if (!p) {
            exhausted = true;
            return nullptr;
        }
        // Nothing is ever credited back, so a shape that is dropped later still counts against the
        // budget.
        budget -= bytes;
        return p;
    }
};

// The type decides whether the paint owns a gradient block; resetting it keeps a second call from
// freeing the block again.
void freePaint(NSVGpaint& p) {
    if (p.type == NSVG_PAINT_LINEAR_GRADIENT || p.type == NSVG_PAINT_RADIAL_GRADIENT)
        std::free(p.gradient);
    p.type = NSVG_PAINT_NONE;
}

// Also accepts a shape that is only partly filled, as emitShape leaves one when it gives up. The
// next pointer of the shape is not followed; walking the list is the caller's task.
void freeShape(NSVGshape* shape) {
    NSVGpath* path = shape->paths;
    while (path) {
        NSVGpath* next = path->next;
        std::free(path->pts);
        std::free(path);
        path = next;
    }
    freePaint(shape->fill);
    freePaint(shape->stroke);
    std::free(shape);
}

// The state handed down the tree. visit copies it for each element, so changes reach the
// descendants but not the siblings or the parent.
struct Context {
    Matrix ctm; // user space to output
    Style style;
    Viewport vp;
};

// Builds one image from one document: run collects the gradients first, so that a shape may refer
// to a gradient defined after it, then walks the elements and appends a record for each shape.
// Gradients are resolved when a shape first asks for them and are cached. Keys, ids and attribute
// values are views into the document, which must therefore outlive the parser. Until run hands the
// image over, the destructor owns it.
class Parser {
public:
    Parser(double dpi, double unitScale, std::size_t budget) : dpi(dpi), unitScale(unitScale) {
        out.budget = budget;
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    ~Parser() { nsvgDelete(out.image); }

    NSVGimage* run(pugi::xml_node root);

private:
    void collectGradients(pugi::xml_node root);
    const Gradient* gradient(std::string_view id);
    void visit(pugi::xml_node el, const Context& parent, int depth);
    void visitChildren(pugi::xml_node el, const Context& ctx, int depth);
    bool enterViewport(pugi::xml_node el, Context& ctx);
    void emitShape(pugi::xml_node el, const Context& ctx, std::vector<SubPath> subs);
    void makePaint(const Paint& paint, double alpha, const Context& ctx, const Bounds& box,
                   NSVGpaint& result, char (&gradientId)[64]);
    double length(pugi::xml_node el, const char* name, Axis axis, const Viewport& vp,
                  double fallback, bool* present = nullptr) const;

    double dpi;
    double unitScale;
    Output out;
    std::vector<GradientDef> defs;
    // Maps an id to a position in defs, not to an address, because defs moves its elements while
    // collectGradients fills it.
    std::unordered_map<std::string_view, std::size_t> defIndex;
    // The gradients are held by pointer, so an address returned by gradient stays good when the
    // map grows.
    std::unordered_map<std::string_view, std::unique_ptr<Gradient>> resolved;
};

void Parser::collectGradients(pugi::xml_node root) {
    // Iterative pre-order walk: gradients count wherever they are, and depth costs no stack.
    pugi::xml_node n = root;
    while (n) {
        if (n.type() == pugi::node_element) {
            std::string_view name = localName(n.name());
            if (name == "linearGradient" || name == "radialGradient") {
                std::string_view id = n.attribute("id").value();
                if (!id.empty() && !defIndex.contains(id)) { // the first of equal ids wins
                    GradientDef def;
                    def.node = n;
                    def.radial = name == "radialGradient";
                    pugi::xml_attribute href = n.attribute("href");
                    // A plain href takes precedence over xlink:href when an element has both.
                    if (!href) href = n.attribute("xlink:href");
                    std::string_view h = trim(href.value());
                    if (!h.empty() && h.front() == '#') def.href = h.substr(1);
                    for (int i = 0; i < GradientDef::AttrCount; ++i) {
                        pugi::xml_attribute a = n.attribute(gradientAttrNames[i]);
                        if (a) def.attrs[i] = a.value();
                    }
                    defIndex.emplace(id, defs.size());
                    defs.push_back(std::move(def));
                }
            }
        }
        // Goes down first. Without a child, the loop below climbs until an ancestor has a next
        // sibling; arriving at root means that the whole tree has been seen.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != root && !n.next_sibling())
            n = n.parent();
        if (!n || n == root) break;
        n = n.next_sibling();
    }
}

// Follows the href chain and merges it into one Gradient, or returns null for an unknown id. The
// result points into defs, so defs must not change once this has been called; run sees to that by
// collecting everything beforehand.
const Gradient* Parser::gradient(std::string_view id) {
    if (auto it = resolved.find(id); it != resolved.end()) return it->second.get();
    auto found = defIndex.find(id);
    if (found == defIndex.end()) return nullptr;

    // The reference chain, without repeats: a cycle simply ends it.
    GradientDef* chain[maxHrefHops];
    int length = 0;
    for (std::size_t index = found->second; length < maxHrefHops;) {
        GradientDef* def = &defs[index];
        // If a refers to b and b back to a, the chain ends as a, b. Without this test the loop
        // would fill the array with repeats.
        if (std::find(chain, chain + length, def) != chain + length) break;
        chain[length++] = def;
        auto next = defIndex.find(def->href);
        if (def->href.empty() || next == defIndex.end()) break;
        index = next->second;
    }

    auto g = std::make_unique<Gradient>();
    g->radial = chain[0]->radial;
    // The first element of the chain that has the attribute; geometry only from the same kind.
    auto attr = [&](int which, bool geometry) -> const char* {
        for (int i = 0; i < length; ++i) {
            // A linear gradient may take its units, spread and stops from a radial one, but not
            // its coordinates, as the two have no geometry in common.
            if (geometry && chain[i]->radial != g->radial) continue;
            if (chain[i]->attrs[which]) return chain[i]->attrs[which];
        }
        return nullptr;
    };
    auto len = [&](int which, Length& target) {
        const char* v = attr(which, true);
        Length l;
        // An attribute that cannot be parsed leaves the default in target, yet it still ends the
        // search along the chain.
        if (v && parseLength(v, l)) target = l;
        return v != nullptr;
    };
    if (g->radial) {
        len(GradientDef::Cx, g->cx);
        len(GradientDef::Cy, g->cy);
        len(GradientDef::R, g->r);
        g->hasFx = len(GradientDef::Fx, g->fx);
        g->hasFy = len(GradientDef::Fy, g->fy);
    } else {
        len(GradientDef::X1, g->x1);
        len(GradientDef::Y1, g->y1);
        len(GradientDef::X2, g->x2);
        len(GradientDef::Y2, g->y2);
    }
    if (const char* u = attr(GradientDef::Units, false)) g->userSpace = trim(u) == "userSpaceOnUse";
    if (const char* t = attr(GradientDef::Transform, false)) parseTransform(t, g->transform);
    if (const char* s = attr(GradientDef::Spread, false)) {
        std::string_view sv = trim(s);
        g->spread = sv == "reflect"  ? NSVG_SPREAD_REFLECT
                    : sv == "repeat" ? NSVG_SPREAD_REPEAT
                                     : NSVG_SPREAD_PAD;
    }
    for (int i = 0; i < length; ++i) {
        if (!chain[i]->stopsRead) readStops(*chain[i]);
        // Stops are inherited as a whole list from the first element that has some, never mixed.
        // The last element is taken even when it has none, so stops is never null and makePaint
        // can use it unchecked.
        if (!chain[i]->stops.empty() || i + 1 == length) {
            g->stops = &chain[i]->stops;
            break;
        }
    }
    const Gradient* result = g.get();
    resolved.emplace(id, std::move(g));
    return result;
}

// Turns a paint into its output record. alpha is the product of the paint's own opacity and the
// accumulated group opacity, and box is the shape's outline in user space. Each early return
// leaves a complete result, either no paint or a solid colour, so the caller has nothing to check.
void Parser::makePaint(const Paint& paint, double alpha, const Context& ctx, const Bounds& box,
                       NSVGpaint& result, char (&gradientId)[64]) {
    result.type = NSVG_PAINT_NONE;
    auto solid = [&](std::uint32_t color) {
        result.type = NSVG_PAINT_COLOR;
        result.color = withAlpha(color, alpha);
    };
    Paint::Kind kind = paint.kind;
    std::uint32_t color = paint.color;
    const Gradient* g = nullptr;
    if (kind == Paint::Kind::Url) {
        // The id is recorded even when the reference does not resolve and the fallback is painted.
        copyId(gradientId, paint.url);
        g = paint.url.empty() ? nullptr : gradient(paint.url);
        if (!g) {
            kind = paint.fallback;
            color = paint.fallbackColor;
        }
    }
    switch (kind) {
    case Paint::Kind::None:
        return;
    case Paint::Kind::Color:
        solid(color);
        return;
    case Paint::Kind::CurrentColor:
        // currentColor is looked up here, with the color of the painted element, so the order in
        // which color and fill were declared makes no difference.
        solid(ctx.style.color);
        return;
    case Paint::Kind::Url:
        // Reaching this point means that g was found: an unresolved reference has been replaced by
        // its fallback, which is never Url.
        break;
    }

    const std::vector<StopDef>& stops = *g->stops;
    if (stops.empty()) return;
    // A single stop needs no geometry, so it is settled before the box is examined. It therefore
    // paints a shape whose box has no height, where two stops in bounding-box units would not.
    if (stops.size() == 1) {
        solid(stops.front().color);
        return;
    }
    Matrix units; // gradient coordinates to the element's user space
    if (!g->userSpace) {
        double w = box.maxX - box.minX, h = box.maxY - box.minY;
        if (box.empty || !(w > 0) || !(h > 0)) return;
        // Maps the unit square onto the box. For a box from (10, 20) to (30, 60), the gradient
        // point (0.5, 0.5) lands on (20, 40).
        units = Matrix::translate(box.minX, box.minY) * Matrix::scale(w, h);
    }
    // In bounding-box units 50% and 0.5 mean the same, a fraction of the box. In user space,
    // lengths resolve against the viewport of the shape that uses the gradient, which is why they
    // could not be resolved earlier.
    auto value = [&](const Length& l, Axis axis) {
        if (g->userSpace) return resolveLength(l, axis, ctx.vp, dpi);
        return l.unit == Unit::Percent ? l.value / 100.0 : l.value;
    };
    Matrix toGradient; // gradient space to gradient coordinates
    double fx = 0, fy = 0;
    if (g->radial) {
        double cx = value(g->cx, Axis::X), cy = value(g->cy, Axis::Y);
        double r = value(g->r, Axis::Other);
        // Must come before the divisions by r below.
        if (!(r > 0)) {
            solid(stops.back().color);
            return;
        }
        // The unit circle becomes the circle of radius r around (cx, cy).
        toGradient = {r, 0, 0, r, cx, cy};
        // A missing focal coordinate takes the centre and gives 0. With cx 50 and r 40, an fx of
        // 70 gives 0.5; an fx of 130 would give 2 and is pulled back to the edge below.
        fx = ((g->hasFx ? value(g->fx, Axis::X) : cx) - cx) / r;
        fy = ((g->hasFy ? value(g->fy, Axis::Y) : cy) - cy) / r;
        double d = std::hypot(fx, fy);
        if (!std::isfinite(d))
            fx = fy = 0;
        else if (d > 1)
            fx /= d, fy /= d;
    } else {
        // The direction vector fills both columns of the matrix below, once as it is and once
        // turned by 90 degrees. The y coordinate in gradient space thus runs along the gradient
        // and x runs across it. A zero vector would make that matrix singular.
        double x1 = value(g->x1, Axis::X), y1 = value(g->y1, Axis::Y);
        double dx = value(g->x2, Axis::X) - x1, dy = value(g->y2, Axis::Y) - y1;
        if (dx == 0 && dy == 0) {
            solid(stops.back().color);
            return;
        }
        // (0,0) lands on (x1,y1) and (0,1) on (x2,y2).
        toGradient = {dy, -dx, dx, dy, x1, y1};
    }
    Matrix inverse;
    float xf[6];
    // Applied from right to left: gradient space, gradient coordinates, gradientTransform, the box
    // or user space, output. The inverse is stored, so a renderer can take an output point
    // straight to its position in the gradient.
    Matrix full = ctx.ctm * units * g->transform * toGradient;
    if (!full.invert(inverse) || !toFloat(inverse.a, xf[0]) || !toFloat(inverse.b, xf[1]) ||
        !toFloat(inverse.c, xf[2]) || !toFloat(inverse.d, xf[3]) || !toFloat(inverse.e, xf[4]) ||
        !toFloat(inverse.f, xf[5])) {
        solid(stops.back().color);
        return;
    }
    // The record already has room for one stop, hence the minus one: three stops add the size of
    // two.
    std::size_t bytes = sizeof(NSVGgradient) + (stops.size() - 1) * sizeof(NSVGgradientStop);
    auto* grad = static_cast<NSVGgradient*>(out.take(bytes));
    // With the budget spent, the paint stays at none and the shape itself is still kept.
    if (!grad) return;
    std::copy(xf, xf + 6, grad->xform);
    grad->spread = g->spread;
    grad->fx = static_cast<float>(fx);
    grad->fy = static_cast<float>(fy);
    grad->nstops = static_cast<int>(stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        grad->stops[i].color = withAlpha(stops[i].color, alpha);
        grad->stops[i].offset = static_cast<float>(stops[i].offset);
    }
    result.type = g->radial ? NSVG_PAINT_RADIAL_GRADIENT : NSVG_PAINT_LINEAR_GRADIENT;
    result.gradient = grad;
}

// Maps the subpaths to output space and appends one finished shape to the image. The shape joins
// the list only at the very end, so any return before that, or an exception, drops it whole and
// leaves the list as it was.
void Parser::emitShape(pugi::xml_node el, const Context& ctx, std::vector<SubPath> subs) {
    if (subs.empty() || out.exhausted) return;
    const Matrix& m = ctx.ctm;
    // The box for bounding-box gradients is measured before the transform, since such gradients
    // are defined in the element's own coordinates and are transformed together with it.
    Bounds userBox;
    for (const SubPath& sp : subs)
        userBox.add(curveBounds(sp.pts.data(), static_cast<int>(sp.pts.size() / 2)));

    auto* shape = static_cast<NSVGshape*>(out.take(sizeof(NSVGshape)));
    if (!shape) return;
    // Frees the partly built shape with its paths on every early return and when an allocation
    // throws.
    std::unique_ptr<NSVGshape, void (*)(NSVGshape*)> guard(shape, freeShape);

    NSVGpath** link = &shape->paths;
    Bounds shapeBox;
    std::vector<double> mapped;
    for (const SubPath& sp : subs) {
        int npts = static_cast<int>(sp.pts.size() / 2);
        auto* path = static_cast<NSVGpath*>(out.take(sizeof(NSVGpath)));
        if (!path) return;
        *link = path;
        // The path is linked in before its points are allocated, so the guard reaches it if that
        // allocation fails.
        link = &path->next;
        path->pts = static_cast<float*>(out.take(sizeof(float) * 2 * npts));
        if (!path->pts) return;
        path->npts = npts;
        path->closed = sp.closed ? 1 : 0;
        mapped.resize(sp.pts.size());
        for (int i = 0; i < npts; ++i) {
            double x = sp.pts[2 * i], y = sp.pts[2 * i + 1];
            // Coordinates that do not fit a float drop the whole shape.
            if (!toFloat(m.mapX(x, y), path->pts[2 * i]) ||
                !toFloat(m.mapY(x, y), path->pts[2 * i + 1]))
                return;
            // The bounds are taken from the rounded floats, not from the exact values, so that
            // they describe the points that are stored.
            mapped[2 * i] = path->pts[2 * i];
            mapped[2 * i + 1] = path->pts[2 * i + 1];
        }
        Bounds b = curveBounds(mapped.data(), npts);
        path->bounds[0] = narrow(b.minX);
        path->bounds[1] = narrow(b.minY);
        path->bounds[2] = narrow(b.maxX);
        path->bounds[3] = narrow(b.maxY);
        shapeBox.add(b);
    }
    shape->bounds[0] = narrow(shapeBox.minX);
    shape->bounds[1] = narrow(shapeBox.minY);
    shape->bounds[2] = narrow(shapeBox.maxX);
    shape->bounds[3] = narrow(shapeBox.maxY);

    const Style& st = ctx.style;
    copyId(shape->id, el.attribute("id").value());
    // A stroke has one width, so a transform that scales the axes differently is reduced to a
    // single factor for the width and the dashes.
    double scale = m.averageScale();
    if (!toFloat(st.strokeWidth * scale, shape->strokeWidth)) shape->strokeWidth = 0;
    if (!toFloat(st.dashOffset * scale, shape->strokeDashOffset)) shape->strokeDashOffset = 0;
    int dashes = 0;
    for (int i = 0; i < st.dashCount; ++i) {
        if (!toFloat(st.dash[i] * scale, shape->strokeDashArray[i])) break;
        ++dashes;
    }
    // If one dash does not fit a float, the whole pattern is dropped and the line is solid; a
    // shortened pattern would change the rhythm.
    shape->strokeDashCount = static_cast<char>(dashes == st.dashCount ? dashes : 0);
    shape->strokeLineJoin = st.join;
    shape->strokeLineCap = st.cap;
    if (!toFloat(st.miterLimit, shape->miterLimit)) shape->miterLimit = 4;
    shape->fillRule = st.fillRule;
    // The paints below already contain this opacity in their alpha, so multiplying it in again
    // when drawing would apply it twice.
    shape->opacity = static_cast<float>(st.opacity);
    // A hidden shape is still emitted, merely without the visible flag.
    shape->flags = (!st.displayNone && st.visible) ? NSVG_FLAGS_VISIBLE : 0;
    for (int i = 0; i < 6; ++i) {
        const double v[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
        if (!toFloat(v[i], shape->xform[i])) shape->xform[i] = 0;
    }
    makePaint(st.fill, st.fillOpacity * st.opacity, ctx, userBox, shape->fill, shape->fillGradient);
    makePaint(st.stroke, st.strokeOpacity * st.opacity, ctx, userBox, shape->stroke,
              shape->strokeGradient);

    // From here the image owns the shape. Nothing between this line and the linking can throw, so
    // the shape cannot be lost.
    guard.release();
    if (out.tail)
        out.tail->next = shape;
    else
        out.image->shapes = shape;
    out.tail = shape;
}

// A missing and an unparsable attribute both give the fallback. present tells the two outcomes
// apart for callers that must distinguish a given 0 from no value.
double Parser::length(pugi::xml_node el, const char* name, Axis axis, const Viewport& vp,
                      double fallback, bool* present) const {
    Length l;
    bool ok = parseLength(el.attribute(name).value(), l);
    if (present) *present = ok;
    return ok ? resolveLength(l, axis, vp, dpi) : fallback;
}

bool Parser::enterViewport(pugi::xml_node el, Context& ctx) {
    // A nested svg: its own viewport at (x, y), optionally with a view box.
    double x = length(el, "x", Axis::X, ctx.vp, 0);
    double y = length(el, "y", Axis::Y, ctx.vp, 0);
    // A missing size means the full size of the surrounding viewport. All four lengths are
    // resolved before ctx.vp is replaced, as they refer to the outer viewport.
    double w = length(el, "width", Axis::X, ctx.vp, ctx.vp.w);
    double h = length(el, "height", Axis::Y, ctx.vp, ctx.vp.h);
    if (!(w > 0) || !(h > 0)) return false; // an empty viewport shows nothing
    ctx.ctm = ctx.ctm * Matrix::translate(x, y);
    ViewBox vb = parseViewBox(el.attribute("viewBox").value());
    if (vb.valid) {
        ctx.ctm = ctx.ctm * viewBoxTransform(vb, el.attribute("preserveAspectRatio").value(), w, h);
        // Inside a view box, percentages refer to its size and not to the size on the page: with a
        // view box 50 wide, a child's width of 100% is 50.
        ctx.vp = {vb.w, vb.h};
    } else {
        ctx.vp = {w, h};
    }
    return true;
}

void Parser::visitChildren(pugi::xml_node el, const Context& ctx, int depth) {
    for (pugi::xml_node child : el.children()) {
        if (out.exhausted) return;
        if (child.type() == pugi::node_element) visit(child, ctx, depth + 1);
    }
}

// Handles one element and its subtree: looks up its kind, derives the context from the parent's,
// then either descends or builds a path for emitShape. An element beyond the depth limit is
// skipped together with its content.
void Parser::visit(pugi::xml_node el, const Context& parent, int depth) {
    if (depth > maxDepth || out.exhausted) return;
    enum class Kind { Group, Switch, Svg, Path, Rect, Circle, Ellipse, Line, Polyline, Polygon };
    static constexpr std::pair<std::string_view, Kind> kinds[] = {
        {"g", Kind::Group},           {"a", Kind::Group},         {"switch", Kind::Switch},
        {"svg", Kind::Svg},           {"path", Kind::Path},       {"rect", Kind::Rect},
        {"circle", Kind::Circle},     {"ellipse", Kind::Ellipse}, {"line", Kind::Line},
        {"polyline", Kind::Polyline}, {"polygon", Kind::Polygon}};
    std::string_view name = localName(el.name());
    const auto* entry = std::find_if(std::begin(kinds), std::end(kinds),
                                     [&](const auto& k) { return k.first == name; });
    if (entry == std::end(kinds)) return; // unsupported: skipped with its content
    Kind kind = entry->second;

    Context ctx = parent;
    Local local;
    // Styles are read before a nested svg changes the viewport, so its own percentage stroke width
    // still refers to the outer one.
    applyStyle(el, ctx.style, local, ctx.vp, dpi);
    ctx.style.opacity *= local.opacity;
    // Children of an element with display none are visited all the same, and the flag goes down to
    // them.
    ctx.style.displayNone = ctx.style.displayNone || local.displayNone;
    if (kind == Kind::Svg) {
        if (!enterViewport(el, ctx)) return;
    } else if (pugi::xml_attribute t = el.attribute("transform")) {
        Matrix m;
        // The element's transform goes on the right, so it acts on the points before those of its
        // ancestors. One that does not parse is ignored and the element is drawn untransformed.
        if (parseTransform(t.value(), m)) ctx.ctm = ctx.ctm * m;
    }

    PathBuilder path;
    // Taken after a nested svg has set up its viewport, so the lengths below use the one that is
    // in force.
    const Viewport& vp = ctx.vp;
    switch (kind) {
    case Kind::Group:
    case Kind::Svg:
        visitChildren(el, ctx, depth);
        return;
    case Kind::Switch:
        // Draws the first child it can draw: tools put fallbacks after what they prefer.
        for (pugi::xml_node child : el.children()) {
            // The requirement for an extension is not evaluated; a child that names one is passed
            // over in favour of the next.
            if (child.type() != pugi::node_element || child.attribute("requiredExtensions"))
                continue;
            std::string_view n = localName(child.name());
            // Decided by element kind alone: once a supported child has been visited the search
            // ends, even if that child turns out to draw nothing.
            if (std::any_of(std::begin(kinds), std::end(kinds),
                            [&](const auto& k) { return k.first == n; })) {
                visit(child, ctx, depth + 1);
                break;
            }
        }
        return;
    case Kind::Path:
        parsePathData(el.attribute("d").value(), path);
        break;
    case Kind::Rect: {
        double x = length(el, "x", Axis::X, vp, 0), y = length(el, "y", Axis::Y, vp, 0);
        double w = length(el, "width", Axis::X, vp, 0), h = length(el, "height", Axis::Y, vp, 0);
        if (!(w > 0) || !(h > 0)) return;
        bool hasRx = false, hasRy = false;
        double rx = length(el, "rx", Axis::X, vp, 0, &hasRx);
        double ry = length(el, "ry", Axis::Y, vp, 0, &hasRy);
        // A negative radius counts as missing and so takes the value of the other one.
        hasRx = hasRx && rx >= 0;
        hasRy = hasRy && ry >= 0;
        if (!hasRx) rx = hasRy ? ry : 0; // a missing radius takes the other one
        if (!hasRy) ry = hasRx ? rx : 0;
        // Clamping comes after the copying. A 20 by 10 rectangle with rx 8 and no ry first gets ry
        // 8 and ends with radii 8 and 5.
        addRect(path, x, y, w, h, std::min(rx, w / 2), std::min(ry, h / 2));
        break;
    }
    case Kind::Circle: {
        double r = length(el, "r", Axis::Other, vp, 0);
        if (!(r > 0)) return;
        addEllipse(path, length(el, "cx", Axis::X, vp, 0), length(el, "cy", Axis::Y, vp, 0), r, r);
        break;
    }
    case Kind::Ellipse: {
        bool hasRx = false, hasRy = false;
        double rx = length(el, "rx", Axis::X, vp, 0, &hasRx);
        double ry = length(el, "ry", Axis::Y, vp, 0, &hasRy);
        if (!hasRx) rx = ry;
        if (!hasRy) ry = rx;
        // With both radii missing each is 0, and nothing is drawn.
        if (!(rx > 0) || !(ry > 0)) return;
        addEllipse(path, length(el, "cx", Axis::X, vp, 0), length(el, "cy", Axis::Y, vp, 0), rx,
                   ry);
        break;
    }
    case Kind::Line:
        path.moveTo(length(el, "x1", Axis::X, vp, 0), length(el, "y1", Axis::Y, vp, 0));
        path.lineTo(length(el, "x2", Axis::X, vp, 0), length(el, "y2", Axis::Y, vp, 0));
        break;
    case Kind::Polyline:
    case Kind::Polygon:
        parsePoints(el.attribute("points").value(), path, kind == Kind::Polygon);
        break;
    }
    emitShape(el, ctx, path.finish());
}

// Treats the outermost svg separately from nested ones, because its size may be unknown until the
// content has been drawn. Returns null only when not even the image record could be allocated; if
// the budget runs out later, the shapes finished so far are returned.
NSVGimage* Parser::run(pugi::xml_node root) {
    out.image = static_cast<NSVGimage*>(out.take(sizeof(NSVGimage)));
    if (!out.image) return nullptr;
    collectGradients(root);

    ViewBox vb = parseViewBox(root.attribute("viewBox").value());
    // The outermost size; a percentage resolves against the view box.
    auto size = [&](const char* name, double vbSize, double& px) {
        Length l;
        if (!parseLength(root.attribute(name).value(), l)) return false;
        if (l.unit == Unit::Percent) {
            // Without a view box there is nothing to take the percentage of, so the size counts as
            // missing.
            if (!vb.valid) return false;
            px = l.value / 100.0 * vbSize;
        } else {
            px = toPixels(l.value, l.unit, dpi);
        }
        return px > 0 && std::isfinite(px);
    };
    double w = 0, h = 0;
    // size may store a number and still reject it, so w and h mean something only while their
    // flags are set.
    bool hasW = size("width", vb.w, w), hasH = size("height", vb.h, h);
    if (vb.valid) {
        // Each side falls back on its own. With a width of 200 and a view box of 100 by 50, the
        // height becomes 50; the scales are then 2 and 1, and meet draws at 1, centred with 50 to
        // spare on either side.
        if (!hasW) w = vb.w, hasW = true;
        if (!hasH) h = vb.h, hasH = true;
    }

    Context ctx;
    // The 100 only gives percentages something to refer to; it does not become the size of the
    // picture.
    ctx.vp = {hasW ? w : 100, hasH ? h : 100};
    // Outermost in the chain, so that points, bounds and stroke widths all come out in the
    // requested unit.
    ctx.ctm = Matrix::scale(unitScale, unitScale);
    if (vb.valid) {
        ctx.ctm =
            ctx.ctm * viewBoxTransform(vb, root.attribute("preserveAspectRatio").value(), w, h);
        ctx.vp = {vb.w, vb.h};
    }
    Local local;
    applyStyle(root, ctx.style, local, ctx.vp, dpi);
    ctx.style.opacity *= local.opacity;
    ctx.style.displayNone = local.displayNone;
    visitChildren(root, ctx, 0);

    // Without a declared size the picture is as large as its content, from the origin.
    double extentX = 0, extentY = 0;
    for (NSVGshape* s = out.image->shapes; s; s = s->next) {
        extentX = std::max(extentX, static_cast<double>(s->bounds[2]));
        extentY = std::max(extentY, static_cast<double>(s->bounds[3]));
    }
    float fw = 0, fh = 0;
    // The declared size is in pixels and still needs unitScale, while the extent comes from shape
    // bounds that already include it.
    if (!toFloat(hasW ? w * unitScale : extentX, fw)) fw = 0;
    if (!toFloat(hasH ? h * unitScale : extentY, fh)) fh = 0;
    out.image->width = fw;
    out.image->height = fh;
    // Clearing out.image passes ownership to the caller; the parser's destructor then has nothing
    // to free.
    return std::exchange(out.image, nullptr);
}

// The result is always positive for a positive dpi, so the caller may divide by it. At 96 dpi "pt"
// gives about 1.33 and "in" gives 96; null and unknown names count as pixels.
double pixelsPerUnit(const char* units, double dpi) {
    std::string_view u = units ? units : "px";
    if (u == "pt") return dpi / 72.0;
    if (u == "pc") return dpi / 6.0;
    if (u == "mm") return dpi / 25.4;
    if (u == "cm") return dpi / 2.54;
    if (u == "in") return dpi;
    return 1.0;
}

} // namespace
} // namespace tidewell::svg

// Parses input in place: the text is modified and the document's strings point into it, so the
// buffer must stay alive until this returns. The records in the result are allocated separately
// and do not refer to it. The caller frees the result with nsvgDelete.
NSVGimage* nsvgParse(char* input, const char* units, float dpi) noexcept {
    using namespace tidewell::svg;
    if (!input) return nullptr;
    double d = (std::isfinite(dpi) && dpi > 0) ? static_cast<double>(dpi) : 96.0;
    // The budget is 64 times this size plus 1 MiB, so 1 KiB of text may produce 64 KiB more than
    // the fixed part. For huge sizes the product is replaced by a constant, which keeps the sum
    // from overflowing.
    std::size_t size = std::strlen(input);
    // Output records may take a fixed multiple of the input, so hostile text cannot make the
    // result (for example shapes times gradient stops) grow without bound.
    std::size_t budget =
        (size < SIZE_MAX / 128 ? size * 64 : SIZE_MAX / 2) + (std::size_t{1} << 20);
    try {
        // Declared before the parser and so destroyed after it, as the parser's maps hold views
        // into the document.
        pugi::xml_document doc;
        pugi::xml_parse_result parsed =
            doc.load_buffer_inplace(input, size, pugi::parse_default, pugi::encoding_utf8);
        // Other parse errors are let through on purpose, because the tree holds what was read up
        // to the error.
        if (parsed.status == pugi::status_out_of_memory) return nullptr;
        pugi::xml_node root = doc.document_element();
        if (!root || localName(root.name()) != "svg") return nullptr;
        // The reciprocal turns pixels into the requested unit: for "mm" at 96 dpi, 96 pixels
        // become 25.4.
        Parser parser(d, 1.0 / pixelsPerUnit(units, d), budget);
        return parser.run(root);
    } catch (...) {
        return nullptr; // out of memory: the parser's destructor released the partial image
    }
}

void nsvgDelete(NSVGimage* image) noexcept {
    if (!image) return;
    NSVGshape* shape = image->shapes;
    while (shape) {
        // Read before the shape is freed, since the link lives inside it.
        NSVGshape* next = shape->next;
        tidewell::svg::freeShape(shape);
        shape = next;
    }
    std::free(image);
}
