// The editor as a host uses it: opening (createView, attached, first full
// draw), redrawing what one knob change invalidates (from the host, and from
// a drag that shows the value in the knob's caption) or one step of Detect's
// listening progress, and a host resize with its layout and full redraw. Release builds only give
// meaningful figures.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include "controller/plugin_controller.h"
#include "editor/editor_host.h"
#include "editor/editor_snapshot.h"
#include "editor/plugin_editor.h"
#include "fx/detect.h"
#include "host/plug_frame.h"
#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/controls/ccontrol.h"
#include "vstgui/lib/events.h"

namespace {

using namespace Steinberg;

// A controller with a stored editor size, so that createView opens at it.
struct Controller {
    explicit Controller(int32 width, int32 height) {
        edit = static_cast<Vst::IEditController*>(PluginController::createInstance(nullptr));
        tidewell::testing::restoreEditorSize(edit, width, height);
    }
    ~Controller() { edit->release(); }
    Vst::IEditController* edit;
};

// The window's pixels, redrawn where the frame was invalidated.
struct Window {
    explicit Window(PluginEditor* editor) : editor(editor) { resize(); }
    ~Window() { cairo_surface_destroy(surface); }

    void resize() {
        if (surface) cairo_surface_destroy(surface);
        const VSTGUI::CRect& size = editor->getFrame()->getViewSize();
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size.right),
                                             static_cast<int>(size.bottom));
    }
    void draw(const VSTGUI::CRect& area) {
        cairo_t* cr = cairo_create(surface);
        {
            VSTGUI::CDrawContext context(cr, editor->getFrame()->getViewSize());
            editor->getFrame()->drawRect(&context, area);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        editor->getFrame()->clearInvalidRect();
    }
    void drawInvalid() { draw(editor->getFrame()->getInvalidRect()); }
    void drawAll() { draw(editor->getFrame()->getViewSize()); }

    PluginEditor* editor;
    cairo_surface_t* surface = nullptr;
};

// The editor opened off-screen in a host frame that applies what it asks for,
// and closed as hosts close it.
struct OpenEditor {
    explicit OpenEditor(Controller& controller) : view(controller.edit->createView("editor")) {
        view->setFrame(&frame);
        view->attached(nullptr, kPlatformTypeOffscreen);
    }
    ~OpenEditor() {
        view->removed();
        view->release();
    }
    PluginEditor* editor() const { return static_cast<PluginEditor*>(view); }

    tidewell::host::PlugFrame frame;
    IPlugView* view;
};

void openAndDraw(benchmark::State& state) {
    const auto width = static_cast<int32>(state.range(0));
    const auto height = static_cast<int32>(state.range(1));
    Controller controller(width, height);
    for (auto _ : state) {
        OpenEditor open(controller);
        Window window(open.editor());
        window.drawAll();
    }
}
BENCHMARK(openAndDraw)->Args({164, 286})->Args({656, 1144})->Unit(benchmark::kMillisecond);

// Draws the editor once, then per iteration applies step (a value the host
// hands over) and redraws what it invalidated; reports the share of the
// window redrawn.
template <typename Step> void redrawAfter(benchmark::State& state, OpenEditor& open, Step step) {
    Window window(open.editor());
    window.drawAll();
    double area = 0.;
    for (auto _ : state) {
        step();
        const VSTGUI::CRect invalid = window.editor->getFrame()->getInvalidRect();
        area += invalid.getWidth() * invalid.getHeight();
        window.drawInvalid();
    }
    const VSTGUI::CRect& all = window.editor->getFrame()->getViewSize();
    state.counters["redrawn"] =
        area / static_cast<double>(state.iterations()) / (all.getWidth() * all.getHeight());
}

void knobChange(benchmark::State& state) {
    Controller controller(static_cast<int32>(state.range(0)), static_cast<int32>(state.range(1)));
    OpenEditor open(controller);
    double value = 0.25;
    redrawAfter(state, open, [&] {
        value = value == 0.25 ? 0.75 : 0.25;
        controller.edit->setParamNormalized(1, value);
    });
}
BENCHMARK(knobChange)->Args({164, 286})->Args({656, 1144})->Unit(benchmark::kMicrosecond);

// Detect listening: each step of the Listening report, as the host hands it
// over, redraws the status line with the next whole per cent.
void detectProgress(benchmark::State& state) {
    Controller controller(static_cast<int32>(state.range(0)), static_cast<int32>(state.range(1)));
    OpenEditor open(controller);
    const fxparams::detect_ids ids = fxparams::detect_layout();
    using fxparams::detect_report;
    controller.edit->setParamNormalized(
        ids.report(detect_report::state),
        fxparams::state_normalized(fxparams::detect_state::listening));
    int percent = 0;
    redrawAfter(state, open, [&] {
        percent = (percent + 1) % 100;
        controller.edit->setParamNormalized(
            ids.report(detect_report::progress),
            fxparams::report_normalized(detect_report::progress, percent));
    });
}
BENCHMARK(detectProgress)->Args({164, 286})->Args({656, 1144})->Unit(benchmark::kMicrosecond);

// One step of a drag on the Offset knob: the knob turns and its caption shows
// the new value. Every step moves the value, so both are redrawn every time.
void knobDragWithReadout(benchmark::State& state) {
    Controller controller(static_cast<int32>(state.range(0)), static_cast<int32>(state.range(1)));
    OpenEditor open(controller);
    {
        Window window(open.editor());
        VSTGUI::CFrame* frame = window.editor->getFrame();
        VSTGUI::CControl* knob = window.editor->getControl(1);
        VSTGUI::CPoint centre = knob->getViewSize().getCenter();
        knob->localToFrame(centre);
        VSTGUI::MouseDownEvent down(centre, VSTGUI::MouseButton::Left);
        frame->dispatchEvent(down);
        window.drawAll();
        window.drawAll();
        double area = 0.;
        bool upwards = true;
        for (auto _ : state) {
            // Between 0.6 and 0.8: both turned, as most values are (0.5 is upright).
            const VSTGUI::CPoint to(centre.x, centre.y + (upwards ? -60. : -20.));
            upwards = !upwards;
            VSTGUI::MouseMoveEvent move(to, VSTGUI::MouseButton::Left);
            frame->dispatchEvent(move);
            const VSTGUI::CRect invalid = frame->getInvalidRect();
            area += invalid.getWidth() * invalid.getHeight();
            window.drawInvalid();
        }
        VSTGUI::MouseUpEvent up(centre, VSTGUI::MouseButton::Left);
        frame->dispatchEvent(up);
        const VSTGUI::CRect& all = frame->getViewSize();
        state.counters["redrawn"] =
            area / static_cast<double>(state.iterations()) / (all.getWidth() * all.getHeight());
    }
}
BENCHMARK(knobDragWithReadout)->Args({164, 286})->Args({656, 1144})->Unit(benchmark::kMicrosecond);

void hostResize(benchmark::State& state) {
    Controller controller(164, 286);
    OpenEditor open(controller);
    {
        Window window(open.editor());
        ViewRect sizes[] = {ViewRect(0, 0, 328, 572), ViewRect(0, 0, 164, 286)};
        int next = 0;
        for (auto _ : state) {
            open.view->onSize(&sizes[next]);
            next ^= 1;
            window.resize();
            window.drawAll();
        }
    }
}
BENCHMARK(hostResize)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
