#include "plot.h"

#include "failure.h"
#include "file_writer.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace align {

namespace {

constexpr int width = 1000;
constexpr int height = 360;
constexpr double left = 60.0, top = 40.0, bottom = 44.0;
// The whole search on the left, the samples around the peak on the right.
constexpr double plotW = 640.0;
constexpr double zoomLeft = 740.0, zoomW = 240.0;
constexpr std::int64_t zoomSamples = 16;

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

struct PngSink {
    render::FileWriter file;
    std::string error;
};

// No exception may cross cairo's C frames: a failed write is kept for later.
cairo_status_t writeToTemp(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<PngSink*>(closure);
    try {
        sink->file.write(data, length);
        return CAIRO_STATUS_SUCCESS;
    } catch (const std::exception& e) {
        sink->error = e.what();
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

} // namespace

void writePlot(const std::string& path, const Correlation& c, const Estimate& e, double rate,
               const ShiftRange& range) {
    std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    std::unique_ptr<cairo_t, ContextFree> owner(cairo_create(surface.get()));
    cairo_t* cr = owner.get();

    const double lagMs = 1000.0 * static_cast<double>(c.maxLag) / rate;
    double peak = 0.0;
    for (double v : c.values)
        peak = std::max(peak, std::fabs(v));
    const double yMax = peak > 0.0 ? peak * 1.1 : 1.0;
    const double plotH = height - top - bottom;
    const auto x = [&](double ms) { return left + (ms + lagMs) / (2.0 * lagMs) * plotW; };
    const auto y = [&](double v) { return top + (1.0 - (v + yMax) / (2.0 * yMax)) * plotH; };

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    // The plug-in's range: the lags it can undo. A track late by k samples
    // needs a move of -k.
    const double reachEarly = -1000.0 * static_cast<double>(range.latest) / rate;
    const double reachLate = -1000.0 * static_cast<double>(range.earliest) / rate;
    cairo_set_source_rgb(cr, 0.92, 0.95, 1.0);
    cairo_rectangle(cr, x(reachEarly), top, x(reachLate) - x(reachEarly), plotH);
    cairo_fill(cr);

    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12.0);
    cairo_set_line_width(cr, 1.0);
    // Axes and ticks every 10 ms.
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_move_to(cr, left, y(0.0));
    cairo_line_to(cr, left + plotW, y(0.0));
    cairo_stroke(cr);
    cairo_rectangle(cr, left, top, plotW, plotH);
    cairo_stroke(cr);
    for (int ms = -static_cast<int>(lagMs / 10) * 10; ms <= lagMs; ms += 10) {
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_move_to(cr, x(ms), top + plotH);
        cairo_line_to(cr, x(ms), top + plotH + 5);
        cairo_stroke(cr);
        char label[16];
        std::snprintf(label, sizeof label, "%+d", ms);
        cairo_text_extents_t ext;
        cairo_text_extents(cr, label, &ext);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_move_to(cr, x(ms) - ext.width / 2, top + plotH + 18);
        cairo_show_text(cr, label);
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_move_to(cr, left + plotW / 2 - 150, height - 8);
    cairo_show_text(cr, "track's lag against the reference (ms); shaded: Tidewell's range");
    char scale[32];
    std::snprintf(scale, sizeof scale, "%+.2f", yMax);
    cairo_move_to(cr, 8, top + 4);
    cairo_show_text(cr, scale);
    std::snprintf(scale, sizeof scale, "%+.2f", -yMax);
    cairo_move_to(cr, 8, top + plotH);
    cairo_show_text(cr, scale);

    // The curve.
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.7);
    for (std::int64_t k = -c.maxLag; k <= c.maxLag; ++k) {
        const double ms = 1000.0 * static_cast<double>(k) / rate;
        if (k == -c.maxLag)
            cairo_move_to(cr, x(ms), y(c.at(k)));
        else
            cairo_line_to(cr, x(ms), y(c.at(k)));
    }
    cairo_stroke(cr);

    // The peak.
    if (!c.values.empty() && e.peak > 0.0) {
        const double ms = 1000.0 * static_cast<double>(e.lag) / rate;
        const double v = c.at(e.lag);
        cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
        cairo_arc(cr, x(ms), y(v), 6.0, 0.0, 2.0 * M_PI);
        cairo_set_line_width(cr, 2.0);
        cairo_stroke(cr);
        char label[96];
        std::snprintf(label, sizeof label, "%+lld samples (%+.3f ms)%s, confidence %.2f (%s)",
                      static_cast<long long>(e.lag), ms, e.inverted ? ", inverted" : "",
                      e.confidence, e.word.c_str());
        cairo_text_extents_t ext;
        cairo_text_extents(cr, label, &ext);
        const double tx = std::clamp(x(ms) - ext.width / 2, left + 4, left + plotW - ext.width - 4);
        cairo_move_to(cr, tx, top - 12);
        cairo_show_text(cr, label);
    }

    // Every sample near the peak: the plug-in moves by whole samples.
    if (!c.values.empty() && e.peak > 0.0) {
        const std::int64_t lo = std::max(-c.maxLag, e.lag - zoomSamples);
        const std::int64_t hi = std::min(c.maxLag, e.lag + zoomSamples);
        const auto zx = [&](std::int64_t k) {
            return zoomLeft + (static_cast<double>(k - e.lag + zoomSamples) + 0.5) /
                                  (2.0 * zoomSamples + 1.0) * zoomW;
        };
        cairo_set_line_width(cr, 1.0);
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_rectangle(cr, zoomLeft, top, zoomW, plotH);
        cairo_stroke(cr);
        cairo_move_to(cr, zoomLeft, y(0.0));
        cairo_line_to(cr, zoomLeft + zoomW, y(0.0));
        cairo_stroke(cr);
        for (std::int64_t k = lo; k <= hi; ++k) {
            const bool winner = k == e.lag;
            if (winner)
                cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
            else
                cairo_set_source_rgb(cr, 0.1, 0.3, 0.7);
            cairo_move_to(cr, zx(k), y(0.0));
            cairo_line_to(cr, zx(k), y(c.at(k)));
            cairo_stroke(cr);
            cairo_arc(cr, zx(k), y(c.at(k)), winner ? 4.0 : 2.5, 0.0, 2.0 * M_PI);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        for (const std::int64_t k : {e.lag - zoomSamples, e.lag, e.lag + zoomSamples}) {
            char label[24];
            std::snprintf(label, sizeof label, "%+lld", static_cast<long long>(k));
            cairo_text_extents_t ext;
            cairo_text_extents(cr, label, &ext);
            cairo_move_to(cr, zx(k) - ext.width / 2, top + plotH + 18);
            cairo_show_text(cr, label);
        }
        cairo_move_to(cr, zoomLeft + 20, height - 8);
        cairo_show_text(cr, "lag in samples, around the peak");
    }

    cairo_surface_flush(surface.get());
    PngSink sink{render::FileWriter(path), {}};
    if (cairo_surface_write_to_png_stream(surface.get(), writeToTemp, &sink) !=
        CAIRO_STATUS_SUCCESS)
        throw render::Failure(render::exitOutput,
                              sink.error.empty() ? "cannot write " + path : sink.error);
    sink.file.commit();
}

void releasePlotCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

} // namespace align
