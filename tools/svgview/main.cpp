// tidewell-svgview: renders the editor's artwork, its controls or the whole
// panel to PNG, without a host or a window.

#include "svg/nanosvg.h"
#include "ui/artwork/artwork.h"
#include "ui/draw_svg.h"
#include "ui/panel.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cframe.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tidewell::Panel;
using VSTGUI::CRect;
using VSTGUI::CView;

// The window size behind the panel's default, the default size of a single control and the contact
// sheet's layout.
constexpr double defaultWindowWidth = 164.;
constexpr double defaultWindowHeight = 286.;

// Printed by main alone, whenever a mode returns 2. The sizes and default values in it are written
// out by hand and must follow the constants and arrays below.
const char* const usage =
    "usage:\n"
    "  tidewell-svgview list\n"
    "  tidewell-svgview document NAME|FILE.svg [--size WxH] [--stretch] -o OUT.png\n"
    "  tidewell-svgview control large-knob|small-knob-1|small-knob-2|switch\n"
    "                   [--size WxH] [--value V] -o OUT.png\n"
    "  tidewell-svgview panel [--size WxH] [--values OFFSET,FINE,GAIN,BYPASS]\n"
    "                   [--scale S] -o OUT.png\n"
    "  tidewell-svgview --contact-sheet OUT.png\n"
    "\n"
    "Sizes are in pixels. A document defaults to its own size at 96 dpi, a control to\n"
    "its size in the default 164 x 286 window, the panel to that window. Values are\n"
    "normalised (0 to 1); the switch is on at 1. The panel's default values are the\n"
    "parameters' defaults: 0.5, 0.5, 1, 0.\n";

// Everything reference counted is released through this.
struct Forget {
    // Drops one reference instead of deleting, since other holders may still keep the object
    // alive.
    void operator()(VSTGUI::CBaseObject* o) const {
        if (o) o->forget();
    }
};
// Stands for exactly one reference; constructing it from a raw pointer takes that reference over
// without adding one.
template <class T> using Owned = std::unique_ptr<T, Forget>;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Rounds up so that a fractional size loses no edge: 163.2 gives 164 pixels. The minimum of 1
// keeps very small sizes drawable. Returns null when cairo cannot create the surface, and the
// callers turn that into exit status 1.
Surface makeSurface(double width, double height) {
    const int w = std::max(1, static_cast<int>(std::ceil(width)));
    const int h = std::max(1, static_cast<int>(std::ceil(height)));
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return s;
}

// Reports the failure itself, so callers only need to convert the result into an exit status.
bool writePng(cairo_surface_t* surface, const std::string& path) {
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Draws `view` with the top-left corner of its rectangle at (x, y) of `cr`.
void drawViewAt(cairo_t* cr, CView& view, double x, double y) {
    cairo_save(cr);
    // Views draw at their own coordinates, so the shift is the difference: a view at left 40 that
    // should appear at x 100 moves by 60.
    cairo_translate(cr, x - view.getViewSize().left, y - view.getViewSize().top);
    Owned<VSTGUI::CDrawContext> context(new VSTGUI::CDrawContext(cr));
    view.draw(context.get());
    // Released before the restore, so that the drawing context does not outlive the cairo state it
    // was created in.
    context.reset();
    cairo_restore(cr);
}

// ---- Controls -----------------------------------------------------------

enum class Control { largeKnob, smallKnob1, smallKnob2, bypassSwitch };

// Ties the name used on the command line and the caption on the contact sheet to one kind of
// control.
struct ControlInfo {
    const char* name;
    const char* label;
    Control kind;
};

// The table behind list, the control mode's lookup and the rows of the contact sheet, which appear
// in this order. A new kind also needs a case in LaidOutPanel::views and in makeControl.
const ControlInfo controlInfos[] = {
    {"large-knob", "Offset: large knob", Control::largeKnob},
    {"small-knob-1", "Fine Offset: small knob 1 on its backdrop", Control::smallKnob1},
    {"small-knob-2", "Gain: small knob 2 on its backdrop", Control::smallKnob2},
    {"switch", "Bypass: switch", Control::bypassSwitch},
};

// The editor's whole view tree laid out in a window of the given size.
struct LaidOutPanel {
    // Builds the views without a listener, so turning a control here notifies nobody.
    LaidOutPanel(double width, double height)
        : frame(new VSTGUI::CFrame(CRect(0, 0, width, height), nullptr)) {
        panel = tidewell::addPanelViews(*frame, nullptr);
        // As the editor host does once the tree is built: lay everything out.
        frame->parentSizeChanged();
    }
    // Takes offset, fine offset, gain and bypass in that order, the same order as --values.
    void setValues(const float (&values)[4]) {
        panel.offset->setValue(values[0]);
        panel.fineOffset->setValue(values[1]);
        panel.gain->setValue(values[2]);
        panel.bypass->setValue(values[3]);
    }
    // The control and, for the small knobs, its backdrop: bottom first.
    std::vector<CView*> views(Control kind) const {
        // The control itself is the last element in each case; control() and the size lookups
        // depend on that through back().
        switch (kind) {
        case Control::largeKnob:
            return {panel.offset};
        case Control::smallKnob1:
            return {panel.fineOffsetBackdrop, panel.fineOffset};
        case Control::smallKnob2:
            return {panel.gainBackdrop, panel.gain};
        case Control::bypassSwitch:
            return {panel.bypass};
        }
        // Reached only by a value outside the enumeration; it also gives the function a result on
        // every path.
        return {};
    }
    VSTGUI::CControl* control(Control kind) const {
        return dynamic_cast<VSTGUI::CControl*>(views(kind).back());
    }

    // Keeps the view tree alive. The pointers in panel refer to views in that tree, so they must
    // not be used once the frame is gone.
    Owned<VSTGUI::CFrame> frame;
    Panel panel;
};

// The control's views standing alone in a rectangle of the given size.
std::vector<Owned<CView>> makeControl(Control kind, double width, double height, float value) {
    namespace art = tidewell::artwork;
    // All views of a control share this rectangle, with its corner at the origin, so a small knob
    // lies exactly over its backdrop.
    const CRect r(0, 0, width, height);
    std::vector<Owned<CView>> views;
    VSTGUI::CControl* control = nullptr;
    switch (kind) {
    case Control::largeKnob: {
        auto* k = new tidewell::SpecialKnob(r, nullptr, 1, art::largeKnobBodySvg,
                                            art::largeKnobCounterSvg, art::largeKnobCoverSvg,
                                            art::largeKnobPointerSvg, -150.f, 150.f, 0);
        // The vector takes the reference over; the plain pointer kept in control is only used to
        // set the value below.
        views.emplace_back(k);
        control = k;
        break;
    }
    case Control::smallKnob1:
    case Control::smallKnob2: {
        const bool first = kind == Control::smallKnob1;
        // Added before the knob because the caller draws the list from front to back of the
        // vector, which puts the backdrop underneath.
        views.emplace_back(new tidewell::Image(
            r, first ? art::smallKnob1BackdropSvg : art::smallKnob2BackdropSvg, false));
        auto* k = new tidewell::SpinKnob(r, nullptr, first ? 2 : 3,
                                         first ? art::smallKnob1Svg : art::smallKnob2Svg, -150.f,
                                         150.f, 0);
        views.emplace_back(k);
        control = k;
        break;
    }
    case Control::bypassSwitch: {
        auto* c = new tidewell::Checkbox(r, nullptr, 0, art::switchOffSvg, art::switchOnSvg);
        views.emplace_back(c);
        control = c;
        break;
    }
    }
    // Each kind has set control by now, so the value is applied in one place for knobs and switch
    // alike.
    control->setValue(value);
    return views;
}

// ---- Arguments ----------------------------------------------------------

bool parseSize(const std::string& text, double& w, double& h) {
    // Receives the separator, which may be x or X. Extraction skips blanks, so "164 x 286" as one
    // quoted argument is also accepted.
    char x = 0;
    std::istringstream in(text);
    if (!(in >> w >> x >> h) || (x != 'x' && x != 'X') || !(w > 0) || !(h > 0) || w > 16384 ||
        h > 16384)
        return false;
    // Text left after the height, as in "164x286px", makes the size invalid.
    return in.peek() == std::char_traits<char>::eof();
}

// Succeeds only if strtod used up the whole text and the result is finite. The test for an empty
// text is needed because strtod then stops at the terminator, which would look like a full match;
// "inf" and "nan" fail on isfinite.
bool parseNumber(const std::string& text, double& v) {
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && !text.empty() && std::isfinite(v);
}

// The optional members tell an option that was not given from one that was, so each mode can fill
// in its own default.
struct Args {
    std::vector<std::string> positional;
    std::optional<std::pair<double, double>> size;
    std::optional<double> value;
    std::optional<std::string> values;
    double scale{1.};
    bool stretch{false};
    std::string output;
};

// Returns nullopt for anything malformed, which main answers with the usage text. Options are not
// tied to modes here: a mode reads the ones it knows and ignores the rest.
std::optional<Args> parseArgs(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument even if it starts with a dash, and yields nullopt at the
        // end of the list.
        auto next = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--size") {
            auto t = next();
            double w, h;
            if (!t || !parseSize(*t, w, h)) return std::nullopt;
            a.size = {w, h};
        } else if (arg == "--value") {
            auto t = next();
            double v;
            if (!t || !parseNumber(*t, v)) return std::nullopt;
            a.value = v;
        } else if (arg == "--values") {
            auto t = next();
            if (!t) return std::nullopt;
            a.values = *t;
        } else if (arg == "--scale") {
            auto t = next();
            // The scale is kept above 0 and at most 16.
            if (!t || !parseNumber(*t, a.scale) || !(a.scale > 0) || a.scale > 16)
                return std::nullopt;
        } else if (arg == "--stretch") {
            a.stretch = true;
        } else if (arg == "-o" || arg == "--output") {
            auto t = next();
            if (!t) return std::nullopt;
            a.output = *t;
        } else if (arg.starts_with("-") && arg != "--contact-sheet") {
            // --contact-sheet is exempt from this and lands among the positional arguments, where
            // main finds it as the mode.
            return std::nullopt;
        } else {
            // The first entry is the mode; the second, where a mode needs one, is the document,
            // control or output name.
            a.positional.push_back(arg);
        }
    }
    return a;
}

// ---- Modes --------------------------------------------------------------

const char* findDocument(const std::string& name) {
    // Compares exactly, including case; null tells renderDocument to try the name as a file path.
    for (const auto& d : tidewell::artwork::documents)
        if (name == d.name) return d.text;
    return nullptr;
}

int listDocuments() {
    for (const auto& d : tidewell::artwork::documents) {
        // nanosvg parses in place, so it is given a writable copy and the embedded text stays
        // intact.
        std::string text(d.text);
        NSVGimage* image = tidewell::parseSvg(text);
        if (image)
            std::printf("%-24s %8.2f x %8.2f px\n", d.name, image->width, image->height);
        else
            std::printf("%-24s (does not parse)\n", d.name);
        // Also reached with a null image after a failed parse, which nsvgDelete accepts.
        nsvgDelete(image);
    }
    for (const auto& c : controlInfos)
        std::printf("control %-16s %s\n", c.name, c.label);
    return 0;
}

// Returns 2 for a wrong command line, which makes main print the usage text, and 1 for a failure
// while reading, parsing or writing. renderControl and renderPanel follow the same convention.
int renderDocument(const Args& a) {
    if (a.positional.size() != 2 || a.output.empty()) return 2;
    std::string text;
    // Embedded documents take precedence over a file of the same name; a path such as ./name still
    // reaches the file.
    if (const char* embedded = findDocument(a.positional[1])) {
        text = embedded;
    } else {
        std::ifstream in(a.positional[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "no document or file named %s (try: list)\n",
                         a.positional[1].c_str());
            return 1;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Created with an empty rectangle because the document's own size is known only after parsing;
    // the real rectangle follows in setViewSize.
    tidewell::Image image(CRect(), text.c_str(), a.stretch);
    const NSVGimage* doc = image.getDocument();
    if (!doc) {
        std::fprintf(stderr, "%s does not parse as SVG\n", a.positional[1].c_str());
        return 1;
    }
    // Without --size the document's size is rounded up, so 40.5 by 20 gives an image of 41 by 20
    // pixels.
    const double w = a.size ? a.size->first : std::ceil(doc->width);
    const double h = a.size ? a.size->second : std::ceil(doc->height);
    image.setViewSize(CRect(0, 0, w, h));
    Surface surface = makeSurface(w, h);
    if (!surface) return 1;
    cairo_t* cr = cairo_create(surface.get());
    drawViewAt(cr, image, 0, 0);
    // Ends the drawing before the file is written; the surface lives on through its own reference.
    cairo_destroy(cr);
    return writePng(surface.get(), a.output) ? 0 : 1;
}

int renderControl(const Args& a) {
    if (a.positional.size() != 2 || a.output.empty()) return 2;
    const ControlInfo* info = nullptr;
    for (const auto& c : controlInfos)
        if (a.positional[1] == c.name) info = &c;
    if (!info) {
        std::fprintf(stderr, "no control named %s (try: list)\n", a.positional[1].c_str());
        return 1;
    }
    CRect r;
    if (a.size) {
        r = CRect(0, 0, a.size->first, a.size->second);
    } else {
        // Lays out a complete default panel just to learn how large this control is in it. Only
        // the rectangle is copied out, so the panel can go at the end of the block.
        LaidOutPanel layout(defaultWindowWidth, defaultWindowHeight);
        r = layout.views(info->kind).back()->getViewSize();
    }
    // The views are built at the chosen size rather than drawn scaled, so artwork and control
    // adapt as they would in the editor.
    const auto views = makeControl(info->kind, r.getWidth(), r.getHeight(),
                                   static_cast<float>(a.value.value_or(0.5)));
    Surface surface = makeSurface(r.getWidth(), r.getHeight());
    if (!surface) return 1;
    cairo_t* cr = cairo_create(surface.get());
    // Bottom first, as makeControl returns them; drawing in another order would hide the knob
    // behind its backdrop.
    for (const auto& v : views)
        drawViewAt(cr, *v, 0, 0);
    cairo_destroy(cr);
    return writePng(surface.get(), a.output) ? 0 : 1;
}

// Wants exactly four numbers: "0.5,0.5,1,0" fills all four places. An empty item fails as a
// number. On failure the array may be partly overwritten, so the caller must not use it.
bool parseValues(const std::string& text, float (&values)[4]) {
    std::istringstream in(text);
    std::string item;
    int n = 0;
    while (std::getline(in, item, ',')) {
        double v;
        // The count is tested first, so a fifth item is refused before it could be written past
        // the end of the array.
        if (n == 4 || !parseNumber(item, v)) return false;
        values[n++] = static_cast<float>(v);
    }
    return n == 4;
}

int renderPanel(const Args& a) {
    if (a.positional.size() != 1 || a.output.empty()) return 2;
    // The parameters' defaults, used unless --values replaces all four.
    float values[4] = {0.5f, 0.5f, 1.f, 0.f};
    if (a.values && !parseValues(*a.values, values)) return 2;
    const auto [w, h] = a.size.value_or(std::pair{defaultWindowWidth, defaultWindowHeight});
    LaidOutPanel layout(w, h);
    layout.setValues(values);
    // The scale is passed on to the writer and the layout keeps its size, so --scale changes the
    // resolution while --size changes the arrangement.
    if (!layout.frame->writePNG(a.output.c_str(), a.scale)) {
        std::fprintf(stderr, "cannot render or write %s\n", a.output.c_str());
        return 1;
    }
    return 0;
}

// ---- Contact sheet ------------------------------------------------------

constexpr double margin = 24.;
// Separates neighbouring cells, rows, sections and panels.
constexpr double gap = 16.;
// Room for one caption line; it has to exceed the 11 and 12 pixel text drawn into it.
constexpr double labelHeight = 18.;
constexpr double titleHeight = 30.;

// Here y is the top of the text, not its baseline.
void label(cairo_t* cr, double x, double y, const std::string& text, double size = 12.,
           bool bold = false) {
    cairo_save(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_set_source_rgb(cr, 0.85, 0.86, 0.88);
    // Cairo places text by its baseline, so the font size is added to y. At y 18 and size 20 the
    // baseline lies at 38.
    cairo_move_to(cr, x, y + size);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

// A format with a single placeholder works too, since printf ignores surplus arguments. Results
// longer than 63 characters are cut off.
std::string format(const char* fmt, double a, double b = 0.) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, a, b);
    return buffer;
}

// Draws (when `cr` is set) or only measures one section of controls for a
// window of the given size; returns the section's height and widest row.
std::pair<double, double> controlSection(cairo_t* cr, double x, double y, double windowW,
                                         double windowH) {
    // The same code serves measuring and drawing, so the space reserved on the sheet matches what
    // is drawn. Every step that moves top must therefore stay outside the checks on cr.
    LaidOutPanel layout(windowW, windowH);
    double top = y;
    double widest = 0.;
    if (cr) label(cr, x, top, format("Controls in a %g x %g window", windowW, windowH), 15., true);
    top += titleHeight;
    for (const auto& info : controlInfos) {
        const bool isSwitch = info.kind == Control::bypassSwitch;
        // The switch is shown in its two states, a knob at five positions across its range.
        const std::vector<float> values = isSwitch
                                              ? std::vector<float>{0.f, 1.f}
                                              : std::vector<float>{0.f, 0.25f, 0.5f, 0.75f, 1.f};
        const std::vector<CView*> views = layout.views(info.kind);
        const CRect r = views.back()->getViewSize();
        // The minimum of 64 leaves room for captions under narrow controls. A control 50 wide gets
        // a cell of 64 + 16 = 80, one 100.4 wide gets 101 + 16 = 117.
        const double cell = std::max(std::ceil(r.getWidth()), 64.) + gap;
        if (cr) label(cr, x, top, info.label, 12., true);
        top += labelHeight;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double cx = x + static_cast<double>(i) * cell;
            if (cr) {
                // One control is reused for the whole row: it is set, drawn, then set again, so
                // the drawing has to happen before the next value.
                layout.control(info.kind)->setValue(values[i]);
                for (CView* v : views)
                    drawViewAt(cr, *v, cx, top);
                label(cr, cx, top + std::ceil(r.getHeight()) + 2.,
                      isSwitch ? (values[i] == 1.f ? "on" : "off") : format("%.2f", values[i]),
                      11.);
            }
        }
        // Counts the gap after the last cell as well; five cells of 80 make a row of 400.
        widest = std::max(widest, static_cast<double>(values.size()) * cell);
        // A control 50 high takes 50 + 2 + 18 + 16 = 86: the control, the space above its caption,
        // the caption and the gap.
        top += std::ceil(r.getHeight()) + 2. + labelHeight + gap;
    }
    // Relative to the starting y, so measuring at 0 gives the same height as drawing further down.
    return {top - y, widest};
}

int contactSheet(const std::string& path) {
    const double scales[] = {1., 2.};
    // Measure first: the controls on the left, the panels on the right.
    double leftW = 0., leftH = 0.;
    for (double s : scales) {
        const auto [h, w] =
            controlSection(nullptr, 0, 0, defaultWindowWidth * s, defaultWindowHeight * s);
        // The sections stand one above the other: the widest sets the column's width, and the
        // heights add up.
        leftW = std::max(leftW, w);
        leftH += h + gap;
    }
    // Two default-size panels side by side above one at twice the size.
    const double rightW = defaultWindowWidth * 2. + gap;
    // Three default heights, because the lower panel is twice as tall: 30 + 858 + 36 + 32 = 956.
    const double rightH = titleHeight + defaultWindowHeight * 3. + labelHeight * 2. + gap * 2.;
    // Three margins: at the left edge, between the columns and at the right edge.
    const double width = margin * 3. + leftW + rightW;
    const double height = margin * 2. + titleHeight + std::max(leftH, rightH);

    Surface surface = makeSurface(width, height);
    if (!surface) return 1;
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 0.16, 0.17, 0.19);
    cairo_paint(cr);
    label(cr, margin, margin - 6., "Tidewell editor: controls and panel", 20., true);

    // Starts below the sheet's title and advances by section height plus gap, exactly as the
    // measuring loop added them up.
    double y = margin + titleHeight;
    for (double s : scales)
        y += controlSection(cr, margin, y, defaultWindowWidth * s, defaultWindowHeight * s).first +
             gap;

    // The whole panel with the parameters' defaults, at the default window and at 2×.
    const double px = margin * 2. + leftW;
    double py = margin + titleHeight;
    label(cr, px, py, "The whole editor (default values)", 15., true);
    py += titleHeight;
    const float defaults[4] = {0.5f, 0.5f, 1.f, 0.f};
    // Values away from the defaults, with bypass on, so the sheet also shows turned knobs and the
    // other switch state.
    const float turned[4] = {0.8f, 0.2f, 0.35f, 1.f};
    struct Shot {
        double w, h;
        // A reference to one of the arrays above, not a copy; they are locals that outlive the
        // shots.
        const float (&values)[4];
        double x, y;
        const char* caption;
    };
    const Shot shots[] = {
        {defaultWindowWidth, defaultWindowHeight, defaults, px, py, "164 x 286"},
        {defaultWindowWidth, defaultWindowHeight, turned, px + defaultWindowWidth + gap, py,
         "164 x 286, turned, bypassed"},
        {defaultWindowWidth * 2., defaultWindowHeight * 2., defaults, px,
         py + defaultWindowHeight + labelHeight + gap, "328 x 572 (2x)"},
    };
    for (const Shot& shot : shots) {
        // A fresh layout for each shot, built at the shot's size, so the large panel shows the
        // real arrangement at 328 x 572 rather than an enlarged picture.
        LaidOutPanel layout(shot.w, shot.h);
        layout.setValues(shot.values);
        cairo_save(cr);
        // The frame draws from its own origin, so the shift puts it in its place; the restore
        // takes the shift back before the caption uses sheet coordinates.
        cairo_translate(cr, shot.x, shot.y);
        layout.frame->drawTo(cr);
        cairo_restore(cr);
        label(cr, shot.x, shot.y + shot.h + 2., shot.caption, 11.);
    }
    cairo_destroy(cr);
    return writePng(surface.get(), path) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const auto args = parseArgs(argc, argv);
    // Stays 2, the usage status, unless a mode runs; a missing or unknown mode and a contact sheet
    // without its file name all end here.
    int result = 2;
    if (args && !args->positional.empty()) {
        const std::string& mode = args->positional[0];
        if (mode == "list")
            result = listDocuments();
        else if (mode == "document")
            result = renderDocument(*args);
        else if (mode == "control")
            result = renderControl(*args);
        else if (mode == "panel")
            result = renderPanel(*args);
        else if (mode == "--contact-sheet" && args->positional.size() == 2)
            result = contactSheet(args->positional[1]);
    }
    // The single place where usage is printed, whether parsing failed or a mode returned 2.
    if (result == 2) std::fputs(usage, stderr);
    // Drops cairo's and fontconfig's caches, so leak checkers see only real leaks.
    cairo_debug_reset_static_data();
    // Comes after cairo's reset because cairo's font cache holds fontconfig objects. Both calls
    // need the surfaces and contexts to be gone, which holds here since the modes have returned.
    FcFini();
    return result;
}
