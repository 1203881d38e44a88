// The built bundle's editor in a real X11 window, driven as a Linux host
// drives it: the host's run loop, its window, synthetic input through XTest.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "controller/plugin_controller.h"
#include "editor/editor_host.h"
#include "editor/plugin_editor.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "support/ci.h"
#include "support/desktop_resources.h"
#include "support/host_objects.h"
#include "vstgui/lib/cframe.h"
#include "x11host.h"

// Xlib last: its macros (None, Bool, Status) clash with names above.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace Steinberg;
using Steinberg::Vst::ParamID;
using namespace tidewell::x11host;

namespace {

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

using tidewell::testing::inCI;

constexpr ParamID offsetId = 1;

/// The same editor off-screen, linked in, for the pixels the window must show.
class HeadlessEditor {
public:
    HeadlessEditor() {
        controller = Steinberg::owned(new PluginController);
        controller->initialize(&context);
        view = Steinberg::owned(controller->createView(Vst::ViewType::kEditor));
        view->setFrame(&plugFrame);
        plugFrame.answerWithOnSize = true;
        attachedOk = view->attached(nullptr, kPlatformTypeOffscreen) == kResultOk;
    }
    ~HeadlessEditor() {
        if (view) view->removed();
        view = nullptr;
        controller->terminate();
    }
    /// An ARGB32 render at `width` x `height`; the caller destroys it.
    cairo_surface_t* render(int32 width, int32 height) {
        ViewRect r(0, 0, width, height);
        view->onSize(&r);
        return static_cast<PluginEditor*>(view.get())->getFrame()->renderToSurface(1.);
    }

    tidewell::testing::HostApplication context;
    tidewell::testing::HostPlugFrame plugFrame;
    IPtr<PluginController> controller;
    IPtr<IPlugView> view;
    bool attachedOk{false};
};

class X11Host : public ::testing::Test {
protected:
    void SetUp() override {
        XSetErrorHandler(ignoreXErrors);
        display = XOpenDisplay(nullptr);
        if (!display) {
            const char* d = std::getenv("DISPLAY");
            const std::string why = std::string("no X server at DISPLAY=") + (d ? d : "(unset)") +
                                    "; scripts/test starts one (Xvfb)";
            if (inCI()) FAIL() << why;
            GTEST_SKIP() << why;
        }
        std::string error;
        ASSERT_TRUE(plugin.load(TIDEWELL_BUNDLE_PATH, error)) << error;
        window = std::make_unique<HostWindow>(display, &loop, 0, 0, 164, 286);
        // The pointer away from the editor, wherever the last test left it: a
        // knob under it would show its value in its caption.
        XTestFakeMotionEvent(display, -1, DisplayWidth(display, DefaultScreen(display)) - 1,
                             DisplayHeight(display, DefaultScreen(display)) - 1, CurrentTime);
        XFlush(display);
        view = Steinberg::owned(plugin.controller->createView(Vst::ViewType::kEditor));
        ASSERT_TRUE(view);
        ASSERT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        EXPECT_NE(view->isPlatformTypeSupported("WaylandSurfaceID"), kResultTrue);
        view->setFrame(window.get());
    }

    void TearDown() override {
        if (view) {
            if (attached) view->removed();
            view->setFrame(nullptr);
        }
        view = nullptr;
        window.reset();
        if (plugin.module) {
            EXPECT_EQ(loop.handlerCount(), 0u);
            EXPECT_EQ(loop.timerCount(), 0u);
        }
        plugin.unload();
        if (display) XCloseDisplay(display);
    }

    void* parentHandle() const { return reinterpret_cast<void*>(uintptr_t(window->window)); }

    /// attached, then the run loop turned until the editor's window shows
    /// something other than nothing.
    void attach() {
        ASSERT_EQ(view->attached(parentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
        attached = true;
        ASSERT_TRUE(loop.runUntil([&] { return onlyChild(display, window->window) != 0; }));
    }
    void remove() {
        ASSERT_EQ(view->removed(), kResultOk);
        attached = false;
    }
    Window child() const { return onlyChild(display, window->window); }

    // The editor sizes its window on its own X connection: turn the loop until
    // this connection sees the size wanted (a second at most), and answer what
    // it sees then.
    XWindowAttributes childAttributes(int width, int height) {
        XWindowAttributes attr{};
        for (int tries = 0; tries < 200; ++tries) {
            XSync(display, False);
            if (XGetWindowAttributes(display, child(), &attr) && attr.width == width &&
                attr.height == height)
                break;
            loop.runFor(5);
        }
        return attr;
    }

    /// Pixels of the editor's window that differ from `reference`, within
    /// `area` (frame coordinates; empty: everywhere).
    long mismatches(cairo_surface_t* reference, VSTGUI::CRect area = {}) {
        const int w = cairo_image_surface_get_width(reference);
        const int h = cairo_image_surface_get_height(reference);
        if (area.isEmpty()) area = VSTGUI::CRect(0, 0, w, h);
        XImage* image =
            XGetImage(display, child(), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!image) return -1;
        const auto* data = cairo_image_surface_get_data(reference);
        const int stride = cairo_image_surface_get_stride(reference);
        long differ = 0;
        for (int y = std::max(0, int(area.top)); y < std::min(h, int(area.bottom)); ++y)
            for (int x = std::max(0, int(area.left)); x < std::min(w, int(area.right)); ++x)
                if ((XGetPixel(image, x, y) & 0xffffff) !=
                    (reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xffffff))
                    ++differ;
        XDestroyImage(image);
        return differ;
    }
    long settleAgainst(cairo_surface_t* reference, VSTGUI::CRect area = {}) {
        long differ = -1;
        loop.runUntil([&] { return (differ = mismatches(reference, area)) == 0; });
        return differ;
    }

    void moveTo(int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
    }
    void button(bool press) {
        XTestFakeButtonEvent(display, 1, press, CurrentTime);
        XFlush(display);
    }
    /// A left-button drag from (x, y) upwards by `pixels` in four steps. Each
    /// step waits for its edit to reach the host (three seconds at most): the
    /// begin for the press, one more perform per move, the end for the release.
    void dragUp(int x, int y, int pixels, bool release = true) {
        const auto count = [&](const char* kind) {
            const auto edits = plugin.handler.edits();
            return std::count_if(edits.begin(), edits.end(),
                                 [&](const std::string& e) { return e.rfind(kind, 0) == 0; });
        };
        const auto begins = count("begin"), performs = count("perform"), ends = count("end");
        moveTo(x, y);
        button(true);
        loop.runUntil([&] { return count("begin") > begins; });
        for (int i = 1; i <= 4; ++i) {
            moveTo(x, y - pixels * i / 4);
            loop.runUntil([&] { return count("perform") >= performs + i; });
        }
        if (release) {
            button(false);
            loop.runUntil([&] { return count("end") > ends; });
        }
    }
    /// Pixels in a square of `r` around (x, y) in the editor's window.
    std::vector<unsigned long> patch(int x, int y, int r) {
        std::vector<unsigned long> out;
        XImage* image = XGetImage(display, child(), x - r, y - r, unsigned(2 * r), unsigned(2 * r),
                                  AllPlanes, ZPixmap);
        if (!image) return out;
        for (int j = 0; j < 2 * r; ++j)
            for (int i = 0; i < 2 * r; ++i)
                out.push_back(XGetPixel(image, i, j));
        XDestroyImage(image);
        return out;
    }

    Display* display{nullptr};
    PollRunLoop loop;
    PluginInstance plugin;
    std::unique_ptr<HostWindow> window;
    IPtr<IPlugView> view;
    bool attached{false};
};

TEST_F(X11Host, AttachRegistersWithTheHostLoopAndShowsTheOffScreenPixels) {
    attach();
    EXPECT_EQ(loop.handlerCount(), 2u) << "the X connection and the wake-up descriptor";
    const auto intervals = loop.timerIntervals();
    EXPECT_NE(std::find(intervals.begin(), intervals.end(), 33u), intervals.end())
        << "the deferred-update timer";
    EXPECT_NE(std::find(intervals.begin(), intervals.end(), 300u), intervals.end())
        << "the idle timer";

    HeadlessEditor headless;
    ASSERT_TRUE(headless.attachedOk);
    for (const auto& [w, h] : {std::pair{164, 286}, std::pair{328, 572}, std::pair{164, 286}}) {
        // Host-driven, as a user dragging the window's edge.
        ViewRect r(0, 0, w, h);
        ASSERT_EQ(view->checkSizeConstraint(&r), kResultTrue);
        XResizeWindow(display, window->window, unsigned(w), unsigned(h));
        ASSERT_EQ(view->onSize(&r), kResultTrue);
        const XWindowAttributes attr = childAttributes(w, h);
        EXPECT_EQ(attr.width, w);
        EXPECT_EQ(attr.height, h);
        cairo_surface_t* reference = headless.render(w, h);
        ASSERT_TRUE(reference);
        EXPECT_EQ(settleAgainst(reference), 0) << w << "x" << h;
        cairo_surface_destroy(reference);
    }
}

// A desktop at 192 dpi and a host that sets no content scale: the window
// opens at twice the size, and the size saved with the project is unscaled.
// A host's own factor, once given, wins.
TEST_F(X11Host, WithoutAHostScaleTheDesktopScaleApplies) {
    tidewell::testing::DesktopResources desktop(display);
    desktop.set("Xft.dpi:\t192\n");

    attach();
    ViewRect size;
    view->getSize(&size);
    EXPECT_EQ(size.getWidth(), 328);
    EXPECT_EQ(size.getHeight(), 572);
    EXPECT_EQ(childAttributes(328, 572).width, 328);

    auto scaling = Steinberg::FUnknownPtr<IPlugViewContentScaleSupport>(view);
    ASSERT_TRUE(scaling);
    EXPECT_EQ(scaling->setContentScaleFactor(1.f), kResultTrue);
    view->getSize(&size);
    EXPECT_EQ(size.getWidth(), 164);
}

// A host that refuses every resize built its window from getSize: the
// editor draws at that size, whatever the desktop's scale asks for.
TEST_F(X11Host, AHostRefusingResizeGetsTheEditorAtItsWindowsSize) {
    tidewell::testing::DesktopResources desktop(display);
    desktop.set("Xft.dpi:\t192\n");
    window->refusesResize = true;

    attach();
    EXPECT_FALSE(window->requests.empty()) << "the desktop's scale was asked for";
    ViewRect size;
    view->getSize(&size);
    EXPECT_EQ(size.getWidth(), 164);
    EXPECT_EQ(size.getHeight(), 286);
    const XWindowAttributes attr = childAttributes(164, 286);
    EXPECT_EQ(attr.width, 164);
    EXPECT_EQ(attr.height, 286);
    HeadlessEditor headless;
    cairo_surface_t* reference = headless.render(164, 286);
    EXPECT_EQ(settleAgainst(reference), 0);
    cairo_surface_destroy(reference);
}

// A host that resizes before its run loop has turned once: exposes for the
// larger window are still on their way when the back buffer shrinks. The
// window shows the editor at the last size, and nothing is read past the
// smaller back buffer (AddressSanitizer in the sanitizer build).
TEST_F(X11Host, ResizesBeforeTheLoopTurnsShowTheLastSize) {
    const int screen = DefaultScreen(display);
    const int32 big =
        std::min({3000, DisplayWidth(display, screen), DisplayHeight(display, screen)});
    auto hostSize = [&](int32 w, int32 h) {
        XResizeWindow(display, window->window, unsigned(w), unsigned(h));
        ViewRect r(0, 0, w, h);
        ASSERT_EQ(view->onSize(&r), kResultTrue);
    };
    auto scale = tidewell::host::queryInterface<IPlugViewContentScaleSupport>(view);
    ASSERT_TRUE(scale);
    const struct {
        const char* name;
        std::function<void()> beforeAttach, afterAttach;
        int32 width, height; // the last size
    } cases[] = {
        {"onSize right after attached", [&] { hostSize(big, big); }, [&] { hostSize(164, 286); },
         164, 286},
        {"grown then shrunk", [&] { hostSize(164, 286); },
         [&] {
             hostSize(big, big);
             hostSize(164, 286);
         },
         164, 286},
        {"content scale halved", [&] { hostSize(big, big); },
         [&] { ASSERT_EQ(scale->setContentScaleFactor(0.5f), kResultTrue); }, big / 2, big / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drawn once, as the window is: the artwork cache paints later draws.
        HeadlessEditor headless;
        ASSERT_EQ(scale->setContentScaleFactor(1.f), kResultTrue);
        c.beforeAttach();
        ASSERT_EQ(view->attached(parentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
        attached = true;
        c.afterAttach();
        ViewRect size;
        view->getSize(&size);
        EXPECT_EQ(size.getWidth(), c.width);
        EXPECT_EQ(size.getHeight(), c.height);
        cairo_surface_t* reference = headless.render(c.width, c.height);
        EXPECT_EQ(settleAgainst(reference), 0);
        cairo_surface_destroy(reference);
        remove();
    }
}

TEST_F(X11Host, WithoutAHostRunLoopAttachedRefuses) {
    window->offersRunLoop = false;
    EXPECT_EQ(view->attached(parentHandle(), kPlatformTypeX11EmbedWindowID), kResultFalse);
    XSync(display, False);
    EXPECT_EQ(childCountSettled(display, window->window), 0u);
}

TEST_F(X11Host, DraggingTheOffsetKnobEditsAndRedrawsAndADoubleClickResets) {
    // Start away from the default, as a host restoring a project does.
    plugin.controller->setParamNormalized(offsetId, 0.25);
    attach();
    int x = 0, y = 0;
    ASSERT_TRUE(locateParameter(view, offsetId, x, y));
    HeadlessEditor headless;
    headless.controller->setParamNormalized(offsetId, 0.25);
    cairo_surface_t* reference = headless.render(164, 286);
    ASSERT_EQ(settleAgainst(reference), 0);
    cairo_surface_destroy(reference);
    const auto before = patch(x, y, 12);

    dragUp(x, y, 40);
    // One gesture, as the host sees it: four moves, four performs.
    EXPECT_EQ(plugin.handler.edits(),
              (std::vector<std::string>{"begin 1", "perform 1", "perform 1", "perform 1",
                                        "perform 1", "end 1"}));
    // Linear dragging, 200 pixels for the whole range: the pointer's pixels
    // arrived unscaled and unshifted.
    EXPECT_NEAR(plugin.controller->getParamNormalized(offsetId), 0.25 + 40. / 200., 1e-6);
    loop.runUntil([&] { return patch(x, y, 12) != before; });
    EXPECT_NE(patch(x, y, 12), before) << "the knob looks the same after the drag";

    // The first click of a double click edits nothing; the second resets.
    // (Waiting first: the drag's press and a click at once would pair up.)
    Vst::ParameterInfo info{};
    ASSERT_EQ(plugin.controller->getParameterInfo(offsetId, info), kResultOk);
    loop.runFor(500);
    moveTo(x, y);
    button(true);
    button(false);
    loop.runFor(30);
    plugin.handler.calls.clear();
    button(true);
    button(false);
    loop.runUntil([&] { return plugin.handler.edits().size() >= 3; }, 1000);
    EXPECT_EQ(plugin.handler.edits(), (std::vector<std::string>{"begin 1", "perform 1", "end 1"}));
    EXPECT_EQ(plugin.controller->getParamNormalized(offsetId), info.defaultNormalizedValue);

    // Only the knob was drawn again; elsewhere the window keeps its first
    // draw, which the editor's artwork cache need not repeat bit for bit.
    headless.controller->setParamNormalized(offsetId, info.defaultNormalizedValue);
    reference = headless.render(164, 286);
    EXPECT_EQ(settleAgainst(reference, VSTGUI::CRect(x - 30, y - 30, x + 30, y + 30)), 0)
        << "the reset knob, drawn as off-screen";
    cairo_surface_destroy(reference);
}

TEST_F(X11Host, TheEditorsOwnSizeRequestResizesTheHostWindow) {
    attach();
    auto scale = tidewell::host::queryInterface<IPlugViewContentScaleSupport>(view);
    ASSERT_TRUE(scale);
    ASSERT_EQ(scale->setContentScaleFactor(2.f), kResultTrue);
    ASSERT_FALSE(window->requests.empty());
    EXPECT_EQ(window->requests.back().getWidth(), 328);
    EXPECT_EQ(window->requests.back().getHeight(), 572);
    const XWindowAttributes attr = childAttributes(328, 572);
    EXPECT_EQ(attr.width, 328);
    EXPECT_EQ(attr.height, 572);
}

TEST_F(X11Host, AttachRemoveCyclesLeaveNothingRegistered) {
    for (int cycle = 0; cycle < 10; ++cycle) {
        attach();
        ASSERT_EQ(loop.handlerCount(), 2u) << cycle;
        remove();
        EXPECT_EQ(childCountSettled(display, window->window), 0u) << cycle;
        EXPECT_EQ(loop.handlerCount(), 0u) << cycle;
        EXPECT_EQ(loop.timerCount(), 0u) << cycle;
    }
    // And once more, drawn in full.
    attach();
    HeadlessEditor headless;
    cairo_surface_t* reference = headless.render(164, 286);
    EXPECT_EQ(settleAgainst(reference), 0);
    cairo_surface_destroy(reference);
}

TEST_F(X11Host, ClosingTheHostWindowMidDragLeavesNothingBehind) {
    attach();
    int x = 0, y = 0;
    ASSERT_TRUE(locateParameter(view, offsetId, x, y));
    dragUp(x, y, 30, false);
    ASSERT_FALSE(plugin.handler.edits().empty());
    EXPECT_EQ(plugin.handler.edits().front(), "begin 1");
    window->destroy();
    loop.runUntil([&] { return plugin.handler.edits().back() == "end 1"; });
    EXPECT_EQ(plugin.handler.edits().back(), "end 1") << "the gesture ends with the window";
    button(false);
    remove();
    EXPECT_EQ(loop.handlerCount(), 0u);
    EXPECT_EQ(loop.timerCount(), 0u);
    const auto edits = plugin.handler.edits();
    EXPECT_EQ(std::count(edits.begin(), edits.end(), "begin 1"),
              std::count(edits.begin(), edits.end(), "end 1"));
}

} // namespace
