// tidewell-snapshot: opens Tidewell's editor from the bundle as a host does
// (createView, setFrame, attached, content scale, a resize by the user) and
// writes what it shows to a PNG file.

#include "editor/editor_snapshot.h"
#include "failure.h"
#include "fx/detect.h"
#include "host/host_application.h"
#include "host/plug_frame.h"
#include "host/plugin_instance.h"
#include "plugin_path.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <cairo.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Steinberg;
using render::Failure;
using tidewell::host::queryInterface;

// Printed by parse() for -h or --help. Of the ranges given here, parse() checks only --scale and a
// positive --size; offset, fine and gain go to the plug-in as text, and the plug-in decides what
// it takes.
constexpr const char* helpText = R"(Usage: tidewell-snapshot OUT.png [options]

Opens the Tidewell editor from the plug-in bundle the way a host opens an
editor window, off-screen, and writes its pixels to OUT.png.

Options:
  --size WxH      Resize the window to W x H pixels after opening, as a user
                  dragging its edge would (the editor keeps it within its limits)
  --scale S       The host's content scale factor, 0.5 to 4 (default 1): the
                  window opens S times larger
  --offset MS     Offset in milliseconds, -10 to 10 (default 0)
  --fine MS       Fine Offset in milliseconds, -1 to 1 (default 0)
  --gain G        Gain, -1 to 1 (default 1)
  --bypass        Show the plug-in bypassed
  --hover NAME    Rest the mouse pointer on a knob, so that its caption shows
                  its value: offset, fine or gain
  --report NAME=TEXT
                  Show a Detect report as the plug-in would set it, given in
                  the plug-in's text of it (repeatable): Detected Offset (ms),
                  Detected Samples, Detected Polarity (normal or inverted),
                  Match (0 to 1), Detect State (Listening, Found, Beyond
                  range, ...) or Listening (%); e.g. --report "Match=0.93"
  --plugin PATH   The plug-in bundle (default: the build tree's, else
                  ~/.vst3/Tidewell.vst3)
  -h, --help      Show this help

Exit status: 0 done, 2 bad command line, 4 plug-in missing or failing,
5 OUT not writable.
)";

// Never returns, so callers can use it to end a branch and reportId() needs no return after it.
// main() prints the message and turns the code into the exit status.
[[noreturn]] void usage(const std::string& message) {
    throw Failure(render::exitUsage, message + " (see tidewell-snapshot --help)");
}

// Accepts text only if it is a number from end to end. from_chars stops at the first character
// that does not fit, so "1.5ms" gives 1.5 with r.ptr at the "m" and is refused; empty text and a
// leading "+" fail too.
double parseNumber(std::string_view option, std::string_view text) {
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        usage(std::string(option) + " needs a number, not '" + std::string(text) + "'");
    return v;
}

struct Options {
    std::string out;
    std::string plugin;
    // 0 means no --size was given; parse() refuses anything below 1 and sets both together, so
    // testing width alone is enough.
    int32 width = 0, height = 0;
    double scale = 1.0;
    // Applied in command-line order, so when an option is repeated the last one holds.
    std::vector<std::pair<std::string, std::string>> texts; // parameter title, value text
    bool bypass = false;
    std::string hover; // parameter title of the knob under the pointer
    std::vector<std::pair<Vst::ParamID, std::string>> reports; // report id, value text
};

// The id of the Detect report called `title`, from the effect description.
Vst::ParamID reportId(std::string_view title) {
    // The position in detect_reports is cast to detect_report, so the table and the enumeration
    // must stay in the same order. An unknown title ends in usage(), before any plug-in is loaded.
    const fxparams::detect_ids ids = fxparams::detect_layout();
    for (std::size_t i = 0; i < fxparams::detect_report_count; ++i)
        if (title == fxparams::detect_reports[i].name)
            return ids.report(static_cast<fxparams::detect_report>(i));
    usage("--report takes a Detect report's name, not '" + std::string(title) + "'");
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // Steps i past the value, so the loop resumes at the next option; call it once per option.
        // The value is not checked for a leading dash, which lets "--offset -3" through.
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) usage(std::string(name) + " needs a value");
            return argv[++i];
        };
        if (name == "-h" || name == "--help") {
            std::fputs(helpText, stdout);
            std::exit(0);
        } else if (name == "--size") {
            const std::string_view v = value();
            // For "800x600" x is 3, giving "800" and "600". The casts drop fractions, so "0.5x600"
            // becomes width 0 and is refused below.
            const auto x = v.find('x');
            if (x == std::string_view::npos) usage("--size needs WxH");
            o.width = static_cast<int32>(parseNumber(name, v.substr(0, x)));
            o.height = static_cast<int32>(parseNumber(name, v.substr(x + 1)));
            if (o.width < 1 || o.height < 1) usage("--size needs a positive width and height");
        } else if (name == "--scale") {
            o.scale = parseNumber(name, value());
            // Written as a negated range so that "nan", which from_chars accepts, is refused as
            // well: both comparisons are false for it.
            if (!(o.scale >= 0.5 && o.scale <= 4.0)) usage("--scale must lie between 0.5 and 4");
        } else if (name == "--offset" || name == "--fine" || name == "--gain") {
            const std::string_view v = value();
            // Called only to refuse what is not a number; the text itself is kept, as the plug-in
            // converts it in snapshot().
            parseNumber(name, v);
            const char* title = name == "--offset" ? "Offset"
                                : name == "--fine" ? "Fine Offset"
                                                   : "Gain";
            o.texts.emplace_back(title, std::string(v));
        } else if (name == "--hover") {
            const std::string_view v = value();
            if (v == "offset")
                o.hover = "Offset";
            else if (v == "fine")
                o.hover = "Fine Offset";
            else if (v == "gain")
                o.hover = "Gain";
            else
                usage("--hover takes offset, fine or gain, not '" + std::string(v) + "'");
        } else if (name == "--report") {
            const std::string_view v = value();
            // Splits at the first "=", so the value text may hold others. "Match=0.93" gives the
            // title "Match" and the text "0.93".
            const auto eq = v.find('=');
            if (eq == std::string_view::npos) usage("--report needs NAME=TEXT");
            o.reports.emplace_back(reportId(v.substr(0, eq)), std::string(v.substr(eq + 1)));
        } else if (name == "--bypass") {
            o.bypass = true;
        } else if (name == "--plugin") {
            o.plugin = value();
        } else if (!name.empty() && name[0] == '-') {
            // An output file whose name starts with a dash has to be given with a path, as in
            // ./-a.png.
            usage("unknown option " + std::string(name));
        } else if (o.out.empty()) {
            o.out = name;
        } else {
            usage("one output file only");
        }
    }
    if (o.out.empty()) usage("no output file");
    if (o.plugin.empty()) o.plugin = render::defaultPlugin(TIDEWELL_BUILD_BUNDLE);
    return o;
}

// The surface borrows pixels without copying, so the buffer must outlive it and match the given
// size and stride. Cairo returns an error surface rather than null on bad arguments, and writing
// that one reports its error, so the single status check covers both calls.
void writePng(const std::string& path, std::vector<unsigned char>& pixels, int32 width,
              int32 height, int32 stride) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        pixels.data(), CAIRO_FORMAT_ARGB32, width, height, stride);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw Failure(render::exitOutput,
                      "cannot write " + path + ": " + cairo_status_to_string(status));
}

void snapshot(const Options& o) {
    // Locals are destroyed in reverse order, so the module outlives the plug-in instance and the
    // view made from it.
    tidewell::host::Module module(o.plugin);
    tidewell::host::HostApplication host("tidewell-render",
                                         tidewell::host::HostApplication::Objects::offered);
    tidewell::host::PluginInstance plugin(module, &host);
    Vst::IEditController& controller = plugin.controller();
    for (const auto& [title, text] : o.texts) {
        const auto info = plugin.findParameter(title);
        // Empty both for an unknown title and for text the plug-in refuses; info is dereferenced
        // only when it was found.
        const auto value = info ? plugin.valueFromText(info->id, text) : std::nullopt;
        if (!value) usage("the plug-in does not take " + text + " for " + title);
        controller.setParamNormalized(info->id, *value);
    }
    if (o.bypass) {
        // 1.0 is the top of the normalized range, which is "on" for a switch. A plug-in without a
        // bypass parameter is left as it is.
        if (const auto info = plugin.findBypass()) controller.setParamNormalized(info->id, 1.0);
    }
    // As the host hands the controller the processor's reports.
    for (const auto& [id, text] : o.reports) {
        const auto value = plugin.valueFromText(id, text);
        if (!value || controller.setParamNormalized(id, *value) != kResultOk)
            usage("the plug-in does not take " + text + " for report " + std::to_string(id));
    }

    // Applies every size the editor asks for, as a host window does.
    tidewell::host::PlugFrame window;
    // createView returns a reference the caller owns; owned() takes it over without adding
    // another. The view is declared after window, so the frame it points to outlives it.
    IPtr<IPlugView> view = owned(controller.createView("editor"));
    if (!view) throw Failure(render::exitPlugin, "the plug-in has no editor");
    // The frame is set before attaching, so that the editor can already ask for a size while it
    // opens.
    view->setFrame(&window);
    if (view->attached(nullptr, kPlatformTypeOffscreen) != kResultOk)
        throw Failure(render::exitPlugin, "the editor cannot open off-screen");
    // Runs on every way out, including the throws below, while view and window still exist. It is
    // set up only once attached() has succeeded, so a view that failed to attach gets no
    // removed().
    struct Detach {
        IPlugView* v;
        ~Detach() {
            v->removed();
            v->setFrame(nullptr);
        }
    } detach{view};

    if (o.scale != 1.0) {
        // The interface is optional; an editor without it stays at its own scale. Scaling precedes
        // the resize, so --size acts on the window as already scaled.
        if (auto scaling = queryInterface<IPlugViewContentScaleSupport>(view))
            scaling->setContentScaleFactor(static_cast<float>(o.scale));
    }
    if (o.width > 0) {
        ViewRect size(0, 0, o.width, o.height);
        // May change size to the nearest one the editor allows; onSize() then gets the adjusted
        // rectangle, so the result can differ from --size.
        view->checkSizeConstraint(&size);
        view->onSize(&size);
    }

    if (!o.hover.empty()) {
        // Done after scaling and resizing, so the pointer is placed in the layout that gets drawn.
        const auto info = plugin.findParameter(o.hover);
        auto pointer = queryInterface<IEditorPointer>(view);
        if (!info || !pointer || pointer->pointAtParameter(info->id) != kResultTrue)
            throw Failure(render::exitPlugin, "the editor cannot show the pointer on " + o.hover);
    }

    // Asked of the view again, because scale, limits or the editor itself may have settled on
    // another size than the options gave.
    ViewRect size;
    view->getSize(&size);
    auto snapshotFace = queryInterface<IEditorSnapshot>(view);
    if (!snapshotFace) throw Failure(render::exitPlugin, "the editor offers no snapshot");
    // Cairo sets the row length in bytes: a width of 800 gives 3200, and 600 rows make 1,920,000
    // bytes. The factors are widened before multiplying so that the product cannot overflow int32.
    const int32 stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, size.getWidth());
    std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) *
                                      static_cast<std::size_t>(size.getHeight()));
    if (snapshotFace->drawSnapshot(pixels.data(), size.getWidth(), size.getHeight(), stride) !=
        kResultTrue)
        throw Failure(render::exitPlugin, "the editor could not draw itself");
    writePng(o.out, pixels, size.getWidth(), size.getHeight(), stride);
    // Reports the size really drawn, not the one requested.
    std::printf("%s: %d x %d\n", o.out.c_str(), size.getWidth(), size.getHeight());
}

} // namespace

int main(int argc, char** argv) {
    try {
        // parse() finishes first, so a malformed command line fails before the plug-in is loaded.
        snapshot(parse(argc, argv));
        return 0;
    } catch (const Failure& f) {
        std::fprintf(stderr, "tidewell-snapshot: %s\n", f.what());
        return f.code;
    } catch (const std::exception& e) {
        // Exceptions other than Failure carry no exit status and are counted as plug-in failures.
        std::fprintf(stderr, "tidewell-snapshot: %s\n", e.what());
        return render::exitPlugin;
    }
}
