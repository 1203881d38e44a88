// The built TidewellUI.so in a stub LV2 host under X: embedding, sizes, the
// values and gestures a real drag sends, port events, and teardown in every
// order a host may choose.

#include <dirent.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "fx/detect.h"
#include "lv2/port_table.h"
#include "lv2/ports.h"
#include "lv2/uris.h"
#include "support/ci.h"
#include "ui/layer_cache.h"
#include "ui/panel.h"
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/controls/ccontrol.h"

// Xlib last: its macros (None, Bool) break the headers above.
#include "lv2_ui_host.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace tidewell::lv2host;
namespace ports = tidewell::lv2;

namespace {

using tidewell::testing::inCI;

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

size_t openDescriptors() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// Where the panel puts a control in a window of the default size: the same
// view tree, laid out off-screen.
VSTGUI::CPoint controlCentre(int32_t tag) {
    auto* frame = new VSTGUI::CFrame(
        VSTGUI::CRect(0, 0, tidewell::panelDefaultWidth, tidewell::panelDefaultHeight), nullptr);
    const tidewell::Panel panel = tidewell::addPanelViews(*frame, nullptr);
    frame->parentSizeChanged();
    VSTGUI::CView* views[] = {panel.bypass, panel.offset, panel.fineOffset, panel.gain};
    VSTGUI::CRect r = views[tag]->getViewSize();
    r.offset(panel.root->getViewSize().left, panel.root->getViewSize().top);
    frame->forget();
    return r.getCenter();
}

// The control tagged `tag` anywhere under `container`, or null.
VSTGUI::CControl* findControl(VSTGUI::CViewContainer* container, int32_t tag) {
    VSTGUI::CControl* found = nullptr;
    container->forEachChild([&](VSTGUI::CView* view) {
        if (found) return;
        if (auto* control = dynamic_cast<VSTGUI::CControl*>(view);
            control && control->getTag() == tag)
            found = control;
        else if (auto* inner = view->asViewContainer())
            found = findControl(inner, tag);
    });
    return found;
}

// Where the panel puts the control tagged `tag` in a window of the default
// size, in window coordinates; empty when the panel has no such control.
std::optional<VSTGUI::CPoint> taggedCentre(int32_t tag) {
    auto* frame = new VSTGUI::CFrame(
        VSTGUI::CRect(0, 0, tidewell::panelDefaultWidth, tidewell::panelDefaultHeight), nullptr);
    tidewell::addPanelViews(*frame, nullptr);
    frame->parentSizeChanged();
    std::optional<VSTGUI::CPoint> centre;
    if (VSTGUI::CControl* control = findControl(frame, tag)) {
        VSTGUI::CPoint c = control->getViewSize().getCenter();
        for (VSTGUI::CView* v = control->getParentView(); v && v != frame; v = v->getParentView())
            c.offset(v->getViewSize().left, v->getViewSize().top);
        centre = c;
    }
    frame->forget();
    return centre;
}

// Pixels of `window` that differ (by more than rounding) from the panel laid
// out and rendered off-screen at the window's size; -1 when unreadable.
long panelMismatches(Display* display, Window window, int width, int height) {
    XImage* image =
        XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return -1;
    // Drawn as the UI draws it: artwork from bitmaps rasterised per size.
    tidewell::LayerCache::enabled = true;
    auto* frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, width, height), nullptr);
    const tidewell::Panel panel = tidewell::addPanelViews(*frame, nullptr);
    // The UI opens with every control at its parameter's default.
    const std::vector<ports::ControlPort> table = ports::controlPorts();
    VSTGUI::CControl* controls[] = {panel.bypass, panel.offset, panel.fineOffset, panel.gain};
    for (VSTGUI::CControl* control : controls) {
        const ports::ControlPort& port = table.at(size_t(control->getTag()));
        control->setValueNormalized(float(ports::normalizedFromPort(port, port.defaultValue)));
    }
    frame->parentSizeChanged();
    cairo_surface_t* snapshot = frame->renderToSurface(1.);
    frame->forget();
    long differ = 0;
    const auto* data = cairo_image_surface_get_data(snapshot);
    const int stride = cairo_image_surface_get_stride(snapshot);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t want = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
            const auto got = static_cast<uint32_t>(XGetPixel(image, x, y));
            for (int shift : {0, 8, 16})
                if (std::abs(int((want >> shift) & 0xff) - int((got >> shift) & 0xff)) > 2) {
                    ++differ;
                    break;
                }
        }
    cairo_surface_destroy(snapshot);
    XDestroyImage(image);
    return differ;
}

class Lv2Ui : public ::testing::Test {
protected:
    void SetUp() override {
        descriptorsBefore = openDescriptors();
        XSetErrorHandler(ignoreXErrors);
        display = XOpenDisplay(nullptr);
        if (!display) {
            const char* d = std::getenv("DISPLAY");
            const std::string why = std::string("no X server at DISPLAY=") + (d ? d : "(unset)") +
                                    "; scripts/with-xvfb starts one";
            if (inCI()) FAIL() << why;
            GTEST_SKIP() << why;
        }
        // The pointer away from the editor, wherever the last test left it.
        XTestFakeMotionEvent(display, -1, DisplayWidth(display, DefaultScreen(display)) - 1,
                             DisplayHeight(display, DefaultScreen(display)) - 1, CurrentTime);
        XSync(display, False);
        module = std::make_unique<UiModule>(TIDEWELL_LV2_UI_BINARY);
        ASSERT_TRUE(module->descriptor) << module->error;
    }
    void TearDown() override {
        hosts.clear();
        module.reset();
        if (display) {
            XSync(display, False);
            XCloseDisplay(display);
        }
        // Every X connection and descriptor the UIs opened is closed again.
        if (descriptorsBefore) {
            EXPECT_EQ(openDescriptors(), descriptorsBefore);
        }
    }

    UiHost& newHost(int width = 400, int height = 400) {
        hosts.push_back(std::make_unique<UiHost>(display, width, height));
        return *hosts.back();
    }
    UiHost& open(float scale = 0.f) {
        UiHost& h = newHost();
        EXPECT_TRUE(h.instantiate(module->descriptor, TIDEWELL_LV2_URI, scale));
        h.idleFor(100);
        return h;
    }

    void pointer(int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSync(display, False);
    }
    void button(bool press) {
        XTestFakeButtonEvent(display, 1, press, CurrentTime);
        XSync(display, False);
    }
    // A left-button drag of `dy` pixels (up for positive) from the control
    // `tag`'s centre in steps of 10, idling between as a host's loop does.
    void drag(UiHost& h, int32_t tag, int dy) {
        const VSTGUI::CPoint c = controlCentre(tag);
        const int x = int(c.x), y = int(c.y);
        pointer(x, y);
        h.idleFor(afterClickMs);
        button(true);
        h.idleFor(40);
        const int step = dy > 0 ? 10 : -10;
        for (int moved = step; std::abs(moved) <= std::abs(dy); moved += step) {
            pointer(x, y - moved);
            h.idleFor(40);
        }
        button(false);
        h.idleFor(60);
    }
    void click(UiHost& h, int32_t tag) {
        const VSTGUI::CPoint c = controlCentre(tag);
        pointer(int(c.x), int(c.y));
        h.idleFor(afterClickMs);
        button(true);
        h.idleFor(40);
        button(false);
        h.idleFor(60);
    }

    // Beyond the double-click time: each press starts a gesture of its own.
    static constexpr int afterClickMs = 450;

    // Whether the UI's window leaves `parent` within a second: it goes on
    // the UI's own X connection, which the server reads in its own time.
    bool childless(Window parent) {
        for (int i = 0; i < 100; ++i) {
            XSync(display, False);
            if (children(display, parent).empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    Display* display{nullptr};
    size_t descriptorsBefore{0};
    std::unique_ptr<UiModule> module;
    std::vector<std::unique_ptr<UiHost>> hosts;
};

TEST_F(Lv2Ui, OneDescriptorThatRefusesWhatItCannotShow) {
    const LV2UI_Descriptor* d = module->descriptor;
    EXPECT_STREQ(d->URI, TIDEWELL_LV2_UI_URI);
    EXPECT_EQ(module->second, nullptr);
    ASSERT_TRUE(d->extension_data);
    EXPECT_NE(d->extension_data(LV2_UI__idleInterface), nullptr);
    EXPECT_NE(d->extension_data(LV2_UI__resize), nullptr);
    EXPECT_EQ(d->extension_data(LV2_UI__showInterface), nullptr);
    EXPECT_EQ(d->extension_data("urn:nothing"), nullptr);
    // Another plug-in's URI, or no window to embed in: no instance.
    UiHost& h = newHost();
    EXPECT_FALSE(h.instantiate(d, "urn:another-plugin"));
    EXPECT_FALSE(h.instantiate(d, TIDEWELL_LV2_URI, 0.f, false));
    EXPECT_TRUE(children(display, h.window).empty());
}

TEST_F(Lv2Ui, EmbedsOneWindowAtTheContentScaleAndTellsTheHostItsSize) {
    const struct {
        float scale;
        int width, height;
    } cases[] = {
        {0.f, 164, 286}, // none given: the desktop's (Xvfb: 1)
        {1.f, 164, 286},  {2.f, 328, 572},
        {1.5f, 246, 429}, {0.1f, 164, 286}, // beyond what displays use: ignored
        {NAN, 164, 286},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        UiHost& h = open(c.scale);
        ASSERT_TRUE(h.instance);
        const std::vector<Window> kids = children(display, h.window);
        ASSERT_EQ(kids.size(), 1u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(h.widget), kids[0]);
        XWindowAttributes a{};
        XGetWindowAttributes(display, kids[0], &a);
        EXPECT_EQ(a.width, c.width);
        EXPECT_EQ(a.height, c.height);
        EXPECT_EQ(a.map_state, IsViewable);
        ASSERT_FALSE(h.resizes.empty());
        EXPECT_EQ(h.resizes.front(), std::make_pair(c.width, c.height));
        // The host's resize: the frame takes it, within the panel's limits.
        const LV2UI_Resize* resize =
            static_cast<const LV2UI_Resize*>(module->descriptor->extension_data(LV2_UI__resize));
        EXPECT_EQ(resize->ui_resize(h.instance, c.width + 20, c.height + 40), 0);
        h.idleFor(50);
        XGetWindowAttributes(display, kids[0], &a);
        EXPECT_EQ(a.width, c.width + 20);
        EXPECT_EQ(a.height, c.height + 40);
        h.cleanup();
        EXPECT_TRUE(childless(h.window));
    }
}

// Hosts resize the UI's window themselves, without ui:resize (Ardour to its
// toolbar's width, suil's wrappers as the user drags): the whole window shows
// the panel laid out for that size, and the host is not asked for the size it
// just gave (suil would make it the window's minimum).
TEST_F(Lv2Ui, FillsTheWindowTheHostResizesDirectly) {
    UiHost& h = newHost(1000, 1000);
    ASSERT_TRUE(h.instantiate(module->descriptor, TIDEWELL_LV2_URI, 1.f));
    const auto window = static_cast<Window>(reinterpret_cast<uintptr_t>(h.widget));
    const size_t asked = h.resizes.size();
    const struct {
        int width, height;
    } sizes[] = {{426, 286}, {365, 286}, {600, 900}, {100, 120}, {164, 286}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        // As Ardour does: its own window and the UI's.
        XResizeWindow(display, h.window, unsigned(s.width), unsigned(s.height));
        XResizeWindow(display, window, unsigned(s.width), unsigned(s.height));
        long differ = -1;
        for (int i = 0; i < 300 && differ != 0; ++i) {
            XSync(display, False);
            h.idle();
            differ = panelMismatches(display, window, s.width, s.height);
            if (differ != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(differ, 0);
    }
    EXPECT_EQ(h.resizes.size(), asked);
}

// Hosts size the window from its WM_NORMAL_HINTS (suil's wrappers do): the
// panel's design size as the minimum, its default as the natural size, both
// at the content scale, and an 8K screen as the most.
TEST_F(Lv2Ui, WindowTellsHostsItsSizesAtTheContentScale) {
    const struct {
        float scale;
        int minW, minH, baseW, baseH;
    } cases[] = {{1.f, 82, 143, 164, 286}, {2.f, 164, 286, 328, 572}, {1.5f, 123, 215, 246, 429}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        UiHost& h = open(c.scale);
        ASSERT_TRUE(h.instance);
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(display,
                                      static_cast<Window>(reinterpret_cast<uintptr_t>(h.widget)),
                                      &hints, &supplied));
        ASSERT_EQ(hints.flags & (PMinSize | PBaseSize | PMaxSize), PMinSize | PBaseSize | PMaxSize);
        EXPECT_EQ(hints.min_width, c.minW);
        EXPECT_EQ(hints.min_height, c.minH);
        EXPECT_EQ(hints.base_width, c.baseW);
        EXPECT_EQ(hints.base_height, c.baseH);
        EXPECT_EQ(hints.max_width, 7680);
        EXPECT_EQ(hints.max_height, 4320);
        h.cleanup();
    }
}

// The largest window is 7680 × 4320 unscaled pixels and an 8K screen in
// device pixels at every content scale: a host's resize beyond it (INT_MAX at
// scale 4 once asked for 3.6 GB) gets that.
TEST_F(Lv2Ui, HostResizeStopsAtAnEightKScreenAtAnyScale) {
    const LV2UI_Resize* resize =
        static_cast<const LV2UI_Resize*>(module->descriptor->extension_data(LV2_UI__resize));
    const struct {
        float scale;
        int width, height;
    } cases[] = {{1.f, 7680, 4320}, {2.f, 7680, 4320}, {4.f, 7680, 4320}, {0.5f, 3840, 2160}};
    for (const auto& [scale, width, height] : cases) {
        SCOPED_TRACE(scale);
        UiHost& h = open(scale);
        ASSERT_TRUE(h.instance);
        // Beyond the cap, yet small enough that a missing cap costs no more than 180 MB.
        EXPECT_EQ(resize->ui_resize(h.instance, 9000, 5000), 0);
        // The window changes on the UI's own connection; no idle, so nothing
        // is drawn at that size.
        XWindowAttributes a{};
        for (int i = 0; i < 200 && a.width < width; ++i) {
            if (i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            XSync(display, False);
            XGetWindowAttributes(display,
                                 static_cast<Window>(reinterpret_cast<uintptr_t>(h.widget)), &a);
        }
        EXPECT_EQ(a.width, width);
        EXPECT_EQ(a.height, height);
        h.cleanup();
    }
}

TEST_F(Lv2Ui, ADragSendsPlainPortValuesInsideOneTouchGesture) {
    const struct {
        const char* what;
        int32_t tag;
        int dy;
        float from, to; // the values the drag moves between, exclusive of `from`
    } cases[] = {
        {"Offset up", tidewell::offsetTag, 60, 0.f, 10.f},
        {"Fine Offset down", tidewell::fineOffsetTag, -40, 0.f, -1.f},
        {"Gain down", tidewell::gainTag, -30, 1.f, -1.f},
    };
    UiHost& h = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        h.clearRecords();
        drag(h, c.tag, c.dy);
        const uint32_t port = ports::storedParameterPort(uint32_t(c.tag));
        EXPECT_EQ(h.touches, (std::vector<Touch>{{port, true}, {port, false}}));
        ASSERT_GE(h.writes.size(), 2u);
        float last = c.from;
        for (const Write& w : h.writes) {
            EXPECT_EQ(w.port, port);
            // Every step moves on toward `to` and stays within the port's range.
            EXPECT_GT((w.value - last) * (c.to - c.from), 0.f) << w.value << " after " << last;
            EXPECT_LE(std::fabs(w.value), std::fabs(c.to));
            last = w.value;
        }
    }
    EXPECT_EQ(h.badWrites, 0);
}

TEST_F(Lv2Ui, TheBypassSwitchIsTheInvertedEnablePort) {
    UiHost& h = open();
    click(h, tidewell::bypassTag);
    EXPECT_EQ(h.touches, (std::vector<Touch>{{ports::firstParameterPort, true},
                                             {ports::firstParameterPort, false}}));
    ASSERT_FALSE(h.writes.empty());
    EXPECT_EQ(h.writes.back().port, ports::firstParameterPort);
    EXPECT_EQ(h.writes.back().value, 0.f); // bypassed: not processing
    // The host enables it again; the next click bypasses once more.
    h.portEvent(ports::firstParameterPort, 1.f);
    h.idleFor(50);
    h.clearRecords();
    click(h, tidewell::bypassTag);
    ASSERT_FALSE(h.writes.empty());
    EXPECT_EQ(h.writes.back().value, 0.f);
}

TEST_F(Lv2Ui, PortEventsMoveTheControlsAndNonsenseIsIgnored) {
    UiHost& h = open();
    const uint32_t offsetPort = ports::storedParameterPort(tidewell::offsetTag);
    // Nonsense the UI must ignore: other formats and sizes, audio and
    // latency ports, ports that do not exist, values that are no number.
    const float value = 3.f;
    const LV2UI_Descriptor* d = module->descriptor;
    d->port_event(h.instance, offsetPort, sizeof value, 7, &value);
    d->port_event(h.instance, offsetPort, 2, 0, &value);
    d->port_event(h.instance, offsetPort, sizeof value, 0, nullptr);
    for (uint32_t port : {0u, 1u, 2u, 3u, ports::latencyPort, 99u, 0xffffffffu})
        h.portEvent(port, 528.f);
    h.portEvent(offsetPort, NAN);
    h.portEvent(offsetPort, INFINITY);
    h.idleFor(50);
    EXPECT_TRUE(h.writes.empty());

    // From the host's 7.5 ms a drag up continues upward, beyond it.
    h.portEvent(offsetPort, 7.5f);
    h.idleFor(50);
    drag(h, tidewell::offsetTag, 20);
    ASSERT_FALSE(h.writes.empty());
    EXPECT_GT(h.writes.front().value, 7.5f);
    EXPECT_LE(h.writes.back().value, 10.f);
    // Beyond the range: the control stops at its end.
    h.portEvent(offsetPort, 50.f);
    h.clearRecords();
    drag(h, tidewell::offsetTag, 20);
    for (const Write& w : h.writes)
        EXPECT_EQ(w.value, 10.f);
}

// A host may end the UI and its window in any order.
TEST_F(Lv2Ui, TeardownInAnyOrderLeavesNothingBehind) {
    const struct {
        const char* what;
        std::function<void(UiHost&, UiHost&)> act;
    } cases[] = {
        {"cleanup, then the window goes",
         [](UiHost& a, UiHost&) {
             a.cleanup();
             a.destroyWindow();
         }},
        {"the window goes, the UI idles, then cleanup",
         [](UiHost& a, UiHost&) {
             a.destroyWindow();
             a.idleFor(100);
             a.cleanup();
         }},
        {"the window goes and cleanup follows at once",
         [](UiHost& a, UiHost&) {
             a.destroyWindow();
             a.cleanup();
         }},
        {"a storm of port events, idle, cleanup",
         [](UiHost& a, UiHost&) {
             for (int i = 0; i < 20000; ++i)
                 a.portEvent(ports::firstParameterPort + uint32_t(i % 4), float(i % 21 - 10));
             a.idleFor(100);
             a.cleanup();
         }},
        {"cleanup mid-drag",
         [this](UiHost&, UiHost& b) {
             // The second window lies on top: the drag is its UI's.
             const VSTGUI::CPoint c = controlCentre(tidewell::offsetTag);
             pointer(int(c.x), int(c.y));
             b.idleFor(40);
             button(true);
             b.idleFor(40);
             pointer(int(c.x), int(c.y) - 20);
             b.idleFor(40);
             EXPECT_FALSE(b.writes.empty());
             b.cleanup();
             button(false);
         }},
        {"two UIs, the first ends first",
         [](UiHost& a, UiHost& b) {
             a.cleanup();
             b.idleFor(100);
             b.cleanup();
         }},
        {"two UIs, the second ends first",
         [](UiHost& a, UiHost& b) {
             b.cleanup();
             a.idleFor(100);
             a.cleanup();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UiHost& a = open();
        UiHost& b = open();
        ASSERT_TRUE(a.instance && b.instance);
        c.act(a, b);
        a.cleanup();
        b.cleanup();
        for (UiHost* h : {&a, &b})
            if (h->window) {
                EXPECT_TRUE(childless(h->window));
            }
        hosts.clear();
    }
}

// A detection's result, found while the UI watched it start, is applied at
// the next idle: Offset the reported total in tenths, Fine the rest, Gain
// its magnitude with the detected sign, each port in a touch gesture of its
// own; once per detection, and never for a result that stood before.
TEST_F(Lv2Ui, AFoundDetectionIsAppliedOnceInOneTouchGesturePerPort) {
    using fxparams::detect_report;
    using fxparams::detect_state;
    const uint32_t offset = ports::storedParameterPort(tidewell::offsetTag);
    const uint32_t fine = ports::storedParameterPort(tidewell::fineOffsetTag);
    const uint32_t gain = ports::storedParameterPort(tidewell::gainTag);
    const uint32_t total = ports::reportPort(detect_report::offset);
    const uint32_t polarity = ports::reportPort(detect_report::polarity);
    const uint32_t state = ports::reportPort(detect_report::state);
    const auto is = [](detect_state s) { return static_cast<float>(s); };
    const std::vector<Touch> gestures{{offset, true}, {offset, false}, {fine, true},
                                      {fine, false},  {gain, true},    {gain, false}};
    struct Event {
        uint32_t port;
        float value;
    };
    const struct {
        const char* what;
        std::vector<Event> events;
        bool applied;
        float offset = 0.f, fine = 0.f, gain = 0.f;
    } cases[] = {
        {"found after listening",
         {{state, is(detect_state::listening)},
          {total, 5.52f},
          {polarity, 1.f},
          {state, is(detect_state::found)}},
         true,
         5.5f,
         float(double(5.52f) - 5.5),
         -0.5f},
        // Hosts may send the state before the values of the same run.
        {"found before its values, past the range's end",
         {{state, is(detect_state::analysing)},
          {state, is(detect_state::found)},
          {total, -10.99f},
          {polarity, 0.f}},
         true,
         -10.f,
         float(double(-10.99f) + 10.0),
         0.5f},
        {"a found result standing when the UI opened",
         {{total, 3.f}, {state, is(detect_state::found)}},
         false},
        {"refused after listening",
         {{state, is(detect_state::listening)},
          {total, 3.f},
          {state, is(detect_state::no_clear_match)}},
         false},
        {"found after a cancel",
         {{state, is(detect_state::listening)},
          {state, is(detect_state::cancelled)},
          {total, 3.f},
          {state, is(detect_state::found)}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UiHost& h = open();
        h.portEvent(gain, 0.5f);
        h.clearRecords();
        for (const Event& e : c.events)
            h.portEvent(e.port, e.value);
        h.idleFor(50);
        if (!c.applied) {
            EXPECT_TRUE(h.writes.empty());
            EXPECT_TRUE(h.touches.empty());
            h.cleanup();
            continue;
        }
        EXPECT_EQ(h.touches, gestures);
        ASSERT_EQ(h.writes.size(), 3u);
        EXPECT_EQ(h.writes[0].port, offset);
        EXPECT_EQ(h.writes[0].value, c.offset);
        EXPECT_EQ(h.writes[1].port, fine);
        EXPECT_EQ(h.writes[1].value, c.fine);
        EXPECT_EQ(h.writes[2].port, gain);
        EXPECT_EQ(h.writes[2].value, c.gain);
        // The same result sent again, or the host echoing the writes: nothing more.
        h.clearRecords();
        h.portEvent(state, is(detect_state::found));
        for (const Write& w : std::vector<Write>(h.writes))
            h.portEvent(w.port, w.value);
        h.portEvent(offset, c.offset);
        h.idleFor(50);
        EXPECT_TRUE(h.writes.empty());
        // The next detection applies again.
        h.portEvent(state, is(detect_state::listening));
        h.portEvent(total, 1.f);
        h.portEvent(state, is(detect_state::found));
        h.idleFor(50);
        ASSERT_EQ(h.writes.size(), 3u);
        EXPECT_EQ(h.writes[0].value, 1.f);
        EXPECT_EQ(h.writes[1].value, 0.f);
        EXPECT_EQ(h.writes[2].value, c.gain);
        h.cleanup();
    }
    EXPECT_EQ(hosts.front()->badWrites, 0);
}

// Reports are outputs: port events move the UI's values, and nothing the UI
// does writes them back.
TEST_F(Lv2Ui, ReportPortEventsNeverComeBackAsWrites) {
    UiHost& h = open();
    for (std::size_t i = 0; i < fxparams::detect_report_count; ++i)
        h.portEvent(ports::reportPort(static_cast<fxparams::detect_report>(i)), 1.f);
    h.idleFor(50);
    EXPECT_TRUE(h.writes.empty());
    EXPECT_TRUE(h.touches.empty());
}

// Each press of the Detect button turns the port over, whatever the button
// itself sends: the DSP counts every change as a press, and the port keeps
// its value after a detection ends.
TEST_F(Lv2Ui, EachDetectPressWritesTheOppositeOfThePortsValue) {
    // The look-up finds the knobs where the drags find them.
    ASSERT_EQ(taggedCentre(tidewell::offsetTag), controlCentre(tidewell::offsetTag));
    const uint32_t id = fxparams::detect_layout().switch_id;
    const std::optional<VSTGUI::CPoint> centre = taggedCentre(static_cast<int32_t>(id));
    if (!centre) GTEST_SKIP() << "the panel has no Detect control";
    UiHost& h = open();
    const auto press = [&] {
        h.clearRecords();
        pointer(int(centre->x), int(centre->y));
        h.idleFor(afterClickMs);
        button(true);
        h.idleFor(40);
        button(false);
        h.idleFor(60);
    };
    const struct {
        const char* what;
        float port; // the host's value before the press; NaN: none sent
        float written;
    } cases[] = {
        {"first press", NAN, 1.f},
        {"the host echoes it; pressed again", 1.f, 0.f},
        {"left on after a detection", 1.f, 0.f},
        {"left off", 0.f, 1.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!std::isnan(c.port)) h.portEvent(ports::detectPort, c.port);
        h.idleFor(50);
        press();
        ASSERT_EQ(h.writes.size(), 1u);
        EXPECT_EQ(h.writes[0].port, ports::detectPort);
        EXPECT_EQ(h.writes[0].value, c.written);
        EXPECT_EQ(h.touches,
                  (std::vector<Touch>{{ports::detectPort, true}, {ports::detectPort, false}}));
    }
}

} // namespace
