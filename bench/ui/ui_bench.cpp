// Parsing the embedded artwork and drawing the editor's views with cairo, at
// the default window (164 × 286) and at four times that.
#include <benchmark/benchmark.h>

#include "svg/nanosvg.h"
#include "ui/artwork/artwork.h"
#include "ui/draw_svg.h"
#include "ui/panel.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cframe.h"

#include <cairo.h>

#include <string>
#include <vector>

namespace {

using VSTGUI::CRect;
using VSTGUI::CView;

constexpr double defaultWidth = 164.;
constexpr double defaultHeight = 286.;

// Every document parsed from a fresh copy, as each view does when the editor opens.
void parseAll(benchmark::State& state) {
    std::size_t bytes = 0;
    for (const auto& doc : tidewell::artwork::documents)
        bytes += std::string(doc.text).size();
    for (auto _ : state) {
        for (const auto& doc : tidewell::artwork::documents) {
            std::string text(doc.text);
            NSVGimage* image = tidewell::parseSvg(text);
            benchmark::DoNotOptimize(image);
            nsvgDelete(image);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(parseAll)->Unit(benchmark::kMillisecond);

void parseOne(benchmark::State& state, const char* text) {
    const std::string original(text);
    for (auto _ : state) {
        NSVGimage* image = tidewell::parseSvg(original);
        benchmark::DoNotOptimize(image);
        nsvgDelete(image);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * original.size()));
}

// The editor's view tree laid out in a window, drawing into an image surface
// of the window's size.
class Editor {
public:
    Editor(double width, double height)
        : frame(new VSTGUI::CFrame(CRect(0, 0, width, height), nullptr)),
          surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                             static_cast<int>(height))),
          cr(cairo_create(surface)),
          context(new VSTGUI::CDrawContext(cr, CRect(0, 0, width, height))) {
        panel = tidewell::addPanelViews(*frame, nullptr);
        frame->parentSizeChanged();
        panel.offset->setValue(0.3f);
        panel.fineOffset->setValue(0.6f);
        panel.gain->setValue(1.f);
        panel.bypass->setValue(1.f);
    }
    ~Editor() {
        context->forget();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        frame->forget();
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Draws `view` where it sits in the window: translated by the root's origin.
    void drawInRoot(CView* view) {
        const CRect& root = panel.root->getViewSize();
        VSTGUI::CDrawContext::Transform t(
            *context, VSTGUI::CGraphicsTransform().translate(root.left, root.top));
        view->draw(context);
    }
    void drawAll() { frame->drawTo(context); }

    tidewell::Panel panel;

private:
    VSTGUI::CFrame* frame;
    cairo_surface_t* surface;
    cairo_t* cr;
    VSTGUI::CDrawContext* context;
};

enum Subject { largeKnob, smallKnob1, smallKnob2, bypassSwitch, allControls };

std::vector<CView*> viewsOf(const tidewell::Panel& p, int subject) {
    switch (subject) {
    case largeKnob:
        return {p.offset};
    case smallKnob1:
        return {p.fineOffsetBackdrop, p.fineOffset};
    case smallKnob2:
        return {p.gainBackdrop, p.gain};
    case bypassSwitch:
        return {p.bypass};
    default:
        return {p.offset, p.fineOffsetBackdrop, p.fineOffset, p.gainBackdrop, p.gain, p.bypass};
    }
}

// One control (with its backdrop where it has one), or all of them, redrawn.
void drawControls(benchmark::State& state, int subject) {
    const double scale = static_cast<double>(state.range(0));
    Editor editor(defaultWidth * scale, defaultHeight * scale);
    const auto views = viewsOf(editor.panel, subject);
    for (auto _ : state)
        for (CView* v : views)
            editor.drawInRoot(v);
}

// The whole window: backdrop, panel, captions, emblem and controls.
void drawEditor(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0));
    Editor editor(defaultWidth * scale, defaultHeight * scale);
    for (auto _ : state)
        editor.drawAll();
}
BENCHMARK(drawEditor)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Opening the editor: every view built (each parsing its documents) and laid out.
void openEditor(benchmark::State& state) {
    for (auto _ : state) {
        Editor editor(defaultWidth, defaultHeight);
        benchmark::DoNotOptimize(editor.panel.root);
    }
}
BENCHMARK(openEditor)->Unit(benchmark::kMillisecond);

const int registered = [] {
    for (const auto& doc : tidewell::artwork::documents)
        benchmark::RegisterBenchmark((std::string("parse/") + doc.name).c_str(), parseOne, doc.text)
            ->Unit(benchmark::kMicrosecond);
    const std::pair<const char*, int> subjects[] = {{"drawControls/all", allControls},
                                                    {"drawControl/largeKnob", largeKnob},
                                                    {"drawControl/smallKnob1", smallKnob1},
                                                    {"drawControl/smallKnob2", smallKnob2},
                                                    {"drawControl/switch", bypassSwitch}};
    for (const auto& [name, subject] : subjects)
        benchmark::RegisterBenchmark(name, drawControls, subject)
            ->Arg(1)
            ->Arg(4)
            ->Unit(benchmark::kMillisecond);
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
