// A knob's value in its caption's place, as a user meets it in a host: shown
// while the knob is hovered, dragged or wheeled, in the host's own text with
// the unit, redrawn within the caption's rectangle only, and replaced by the
// caption again once the hold time has passed on the run loop's clock.
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>

#include "controller/plugin_controller.h"
#include "editor/editor_host.h"
#include "editor/plugin_editor.h"
#include "sdk/string_convert.h"
#include "support/host_objects.h"
#include "ui/caption.h"
#include "vstgui/lib/events.h"
#include "vstgui/lib/runloop.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using tidewell::Caption;
using VSTGUI::CPoint;
using VSTGUI::CRect;
using VSTGUI::MouseButton;

namespace {

constexpr ParamID offsetId = 1, fineId = 2, gainId = 3;
// The root's children: panel, caption, Offset knob, caption, Fine backdrop,
// Fine knob, caption, Gain backdrop, Gain knob, Bypass switch, emblem.
struct KnobViews {
    uint32_t knob, caption;
};
KnobViews viewsOf(ParamID id) {
    switch (id) {
    case offsetId:
        return {2, 1};
    case fineId:
        return {5, 3};
    default:
        return {8, 6};
    }
}

std::string withPlus(const std::string& text) {
    std::string out = "+";
    out += text;
    return out;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Bounding box, in device pixels, of every pixel that differs between two
// renderings of one size; empty when none does.
CRect changedPixels(cairo_surface_t* a, cairo_surface_t* b) {
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    EXPECT_EQ(w, cairo_image_surface_get_width(b));
    EXPECT_EQ(h, cairo_image_surface_get_height(b));
    const int stride = cairo_image_surface_get_stride(a);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    int x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto* ra = reinterpret_cast<const uint32_t*>(pa + y * stride) + x;
            const auto* rb = reinterpret_cast<const uint32_t*>(pb + y * stride) + x;
            if (*ra == *rb) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y);
            x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        }
    return x0 < x1 ? CRect(x0, y0, x1, y1) : CRect();
}

class ReadoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        edit = static_cast<IEditController*>(PluginController::createInstance(nullptr));
        ASSERT_NE(edit, nullptr);
        ASSERT_EQ(edit->initialize(&hostApp), kResultOk);
        edit->setComponentHandler(&handler);
        view = edit->createView(ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        view->setFrame(&plugFrame);
        ASSERT_EQ(view->attached(nullptr, kPlatformTypeOffscreen), kResultOk);
        editor = static_cast<PluginEditor*>(view);
    }
    void TearDown() override {
        if (view) {
            view->removed();
            view->release();
        }
        edit->setComponentHandler(nullptr);
        edit->terminate();
        edit->release();
        // A readout on hold when the editor closed leaves no timer behind.
        EXPECT_EQ(VSTGUI::RunLoop::getNbRunningTimers(), 0u);
    }

    VSTGUI::CViewContainer* root() const {
        return editor->getFrame()->getView(1)->asViewContainer();
    }
    Caption* caption(ParamID id) const {
        return dynamic_cast<Caption*>(root()->getView(viewsOf(id).caption));
    }
    // A view's rectangle in frame coordinates.
    CRect inFrame(uint32_t index) const {
        CRect r = root()->getView(index)->getViewSize();
        r.offset(root()->getViewSize().left, root()->getViewSize().top);
        return r;
    }
    CPoint knobCentre(ParamID id) const { return inFrame(viewsOf(id).knob).getCenter(); }

    void dispatch(VSTGUI::Event&& event) { editor->getFrame()->dispatchEvent(event); }
    void hover(CPoint p) { dispatch(VSTGUI::MouseMoveEvent(p, MouseButton::None)); }
    void hover(ParamID id) { hover(knobCentre(id)); }
    // Over the window's margin, away from every control.
    void hoverNothing() { hover(CPoint(1, 1)); }

    // What the host shows for the parameter's current value, with its unit.
    std::string hostText(ParamID id) {
        String128 text{};
        ParameterInfo info{};
        EXPECT_EQ(edit->getParamStringByValue(id, edit->getParamNormalized(id), text), kResultOk);
        EXPECT_EQ(edit->getParameterInfo(static_cast<int32>(id), info), kResultOk);
        std::string out = tidewell::utf16ToUtf8Lenient(text, 128);
        const std::string units = tidewell::utf16ToUtf8Lenient(info.units, 128);
        return units.empty() ? out : out + " " + units;
    }

    Surface render(double scale = 1.) {
        return Surface(editor->getFrame()->renderToSurface(scale));
    }

    tidewell::testing::HostApplication hostApp;
    tidewell::testing::HostHandler handler;
    tidewell::testing::HostPlugFrame plugFrame;
    IEditController* edit = nullptr;
    IPlugView* view = nullptr;
    PluginEditor* editor = nullptr;
};

// --- the text ------------------------------------------------------------------------------

struct TextCase {
    ParamID id;
    double normalized;
    const char* readout;
};

class ReadoutText : public ReadoutTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ReadoutText, IsTheHostsTextWithSignAndUnit) {
    const TextCase& c = GetParam();
    hover(c.id);
    ASSERT_TRUE(caption(c.id)->showsReadout());
    ASSERT_EQ(edit->setParamNormalized(c.id, c.normalized), kResultOk);
    EXPECT_EQ(caption(c.id)->getReadout(), c.readout);
    // The digits are the host's own: only a plus sign may come before them.
    const std::string host = hostText(c.id);
    const std::string shown = caption(c.id)->getReadout();
    EXPECT_TRUE(shown == host || shown == withPlus(host)) << shown << " / " << host;
}

INSTANTIATE_TEST_SUITE_P(
    Editor, ReadoutText,
    ::testing::Values(TextCase{offsetId, 0.775, "+5.5 ms"}, TextCase{offsetId, 0.0, "-10.0 ms"},
                      TextCase{offsetId, 1.0, "+10.0 ms"}, TextCase{offsetId, 0.5, "0.0 ms"},
                      // -0.002 ms: the host's text keeps the sign.
                      TextCase{offsetId, 0.4999, "-0.0 ms"}, TextCase{fineId, 0.1, "-0.8 ms"},
                      TextCase{fineId, 0.75, "+0.5 ms"}, TextCase{gainId, 0.0, "-1.00"},
                      TextCase{gainId, 0.625, "+0.25"}, TextCase{gainId, 0.5, "0.00"},
                      TextCase{gainId, 1.0, "+1.00"}));

// --- when it shows -------------------------------------------------------------------------

TEST_F(ReadoutTest, DragShowsEveryValueAsItChangesThenTheCaptionReturns) {
    const CPoint p = knobCentre(fineId);
    dispatch(VSTGUI::MouseDownEvent(p, MouseButton::Left));
    for (int i = 1; i <= 4; ++i) {
        dispatch(VSTGUI::MouseMoveEvent(CPoint(p.x, p.y - 60. * i), MouseButton::Left));
        // Far outside the knob by now, and still showing the value just set.
        EXPECT_EQ(caption(fineId)->getReadout(), withPlus(hostText(fineId))) << i;
    }
    dispatch(VSTGUI::MouseUpEvent(CPoint(p.x, p.y - 240.), MouseButton::Left));
    EXPECT_EQ(caption(fineId)->getReadout(), "+1.0 ms");
    EXPECT_TRUE(caption(fineId)->holdsReadout());
    // The other knobs' captions stayed.
    EXPECT_FALSE(caption(offsetId)->showsReadout());
    EXPECT_FALSE(caption(gainId)->showsReadout());
}

TEST_F(ReadoutTest, WheelShowsTheNewValue) {
    ASSERT_EQ(edit->setParamNormalized(gainId, 1.0), kResultOk);
    hover(gainId);
    EXPECT_EQ(caption(gainId)->getReadout(), "+1.00");
    EXPECT_EQ(editor->onWheel(-1.f), kResultTrue);
    EXPECT_LT(edit->getParamNormalized(gainId), 1.0);
    EXPECT_EQ(caption(gainId)->getReadout(), withPlus(hostText(gainId)));
}

TEST_F(ReadoutTest, HostChangesShowNothingUnlessTheKnobIsInUse) {
    hoverNothing();
    editor->getFrame()->clearInvalidRect();
    ASSERT_EQ(edit->setParamNormalized(offsetId, 0.9), kResultOk);
    EXPECT_FALSE(caption(offsetId)->showsReadout());
    EXPECT_FALSE(
        editor->getFrame()->getInvalidRect().rectOverlap(inFrame(viewsOf(offsetId).caption)));
}

// The caption is replaced in its own rectangle and nowhere else, at the
// window's size and at twice its pixels; after the hold time it is back, pixel
// for pixel, driven by the run loop's clock alone.
class ReadoutPixels : public ReadoutTest, public ::testing::WithParamInterface<double> {};

TEST_P(ReadoutPixels, OnlyTheCaptionChangesAndReturnsAfterTheHoldTime) {
    const double scale = GetParam();
    ASSERT_EQ(edit->setParamNormalized(offsetId, 0.775), kResultOk);
    hoverNothing();
    // Twice: the layer caches start on the second draw at one size.
    render(scale);
    const Surface before = render(scale);
    const CRect captionRect = inFrame(viewsOf(offsetId).caption);
    editor->getFrame()->clearInvalidRect();

    hover(offsetId);
    ASSERT_EQ(caption(offsetId)->getReadout(), "+5.5 ms");
    const CRect& invalid = editor->getFrame()->getInvalidRect();
    EXPECT_EQ(invalid, captionRect);
    const Surface shown = render(scale);
    CRect changed = changedPixels(before.get(), shown.get());
    ASSERT_FALSE(changed.isEmpty());
    CRect allowed = captionRect;
    allowed.left = std::floor(allowed.left * scale), allowed.top = std::floor(allowed.top * scale);
    allowed.right = std::ceil(allowed.right * scale);
    allowed.bottom = std::ceil(allowed.bottom * scale);
    EXPECT_TRUE(changed.left >= allowed.left && changed.top >= allowed.top &&
                changed.right <= allowed.right && changed.bottom <= allowed.bottom)
        << "changed " << changed.left << "," << changed.top << " " << changed.right << ","
        << changed.bottom;
    // The value is drawn, not a blank: a good part of the caption's width changes.
    EXPECT_GT(changed.getWidth(), captionRect.getHeight() * scale * 2.);

    hoverNothing();
    EXPECT_TRUE(caption(offsetId)->holdsReadout());
    editor->getFrame()->clearInvalidRect();
    VSTGUI::RunLoop::advance(Caption::holdMilliseconds - 1);
    EXPECT_TRUE(caption(offsetId)->showsReadout());
    EXPECT_TRUE(editor->getFrame()->getInvalidRect().isEmpty());
    VSTGUI::RunLoop::advance(1);
    EXPECT_FALSE(caption(offsetId)->showsReadout());
    EXPECT_EQ(editor->getFrame()->getInvalidRect(), captionRect);
    const Surface after = render(scale);
    EXPECT_TRUE(changedPixels(before.get(), after.get()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Editor, ReadoutPixels, ::testing::Values(1., 2.), [](const auto& info) {
    return info.param == 1. ? std::string("AtWindowSize") : std::string("AtTwiceThePixels");
});

TEST_F(ReadoutTest, HoveringAgainBeforeTheCaptionReturnsKeepsTheValue) {
    hover(offsetId);
    hoverNothing();
    VSTGUI::RunLoop::advance(Caption::holdMilliseconds / 2);
    hover(offsetId);
    EXPECT_FALSE(caption(offsetId)->holdsReadout());
    VSTGUI::RunLoop::advance(Caption::holdMilliseconds * 2);
    EXPECT_TRUE(caption(offsetId)->showsReadout());
}

TEST_F(ReadoutTest, ClosingWhileAValueIsHeldStopsItsTimer) {
    hover(gainId);
    hoverNothing();
    ASSERT_TRUE(caption(gainId)->holdsReadout());
    view->removed();
    view->release();
    view = nullptr;
    // TearDown finds no timer running; advancing fires nothing of the closed editor.
    EXPECT_EQ(VSTGUI::RunLoop::advance(Caption::holdMilliseconds * 2), 0u);
}

} // namespace
