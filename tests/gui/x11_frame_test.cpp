// The frame in a real X11 child window, on a run loop the test turns: what is
// drawn and where, what input arrives, what is registered and what is left.

#include "gui_test_support.h"
#include "x11_test_support.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cgraphicspath.h"
#include "vstgui/lib/cvstguitimer.h"
#include "vstgui/lib/platform/linux/x11frame.h"
#include "vstgui/lib/runloop.h"

// Xlib last: its macros (None, Bool) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Xlib macros (None, Bool) after every header that may use those names.
#include "support/desktop_resources.h"

using namespace VSTGUI;
using guitest::Log;
using guitest::ManualRunLoop;

namespace {

/// Ignores X errors: the tests query windows that may already be gone.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

/// Paints an antialiased disc and a line (so that pixel equality means
/// something) and counts its draws.
class PaintView : public CView {
public:
    PaintView(const CRect& r, CColor color) : CView(r), color(color) {}
    void draw(CDrawContext* context) override {
        ++draws;
        context->setFillColor(color);
        context->drawEllipse(getViewSize(), kDrawFilled);
        context->setFrameColor(CColor(250, 240, 30, 200));
        context->setLineWidth(2.5);
        context->drawLine(getViewSize().getTopLeft(), getViewSize().getBottomRight());
    }
    void onMouseWheelEvent(MouseWheelEvent& e) override {
        char s[32];
        std::snprintf(s, sizeof s, "%d,%d", int(e.deltaX), int(e.deltaY));
        wheel.push_back(s);
        e.consumed = true;
    }
    CColor color;
    int draws{0};
    std::vector<std::string> wheel;
};

/// Takes every mouse event, and logs what the frame hands its observers.
class EventLog : public CView, public IMouseObserver {
public:
    using CView::CView;
    void onMouseDownEvent(MouseDownEvent& e) override { e.consumed = true; }
    void onMouseMoveEvent(MouseMoveEvent& e) override { e.consumed = true; }
    void onMouseUpEvent(MouseUpEvent& e) override { e.consumed = true; }
    void onMouseEntered(CView*, CFrame*) override {}
    void onMouseExited(CView*, CFrame*) override {}
    void onMouseEvent(MouseEvent& e, CFrame*) override {
        const char* names[] = {"?", "down", "move", "up", "cancel", "enter", "exit"};
        const auto t = static_cast<size_t>(e.type);
        char s[96];
        int n = std::snprintf(s, sizeof s, "%s %d,%d b%u", t < std::size(names) ? names[t] : "?",
                              int(e.mousePosition.x), int(e.mousePosition.y), e.buttonState.data);
        if (auto* d = dynamic_cast<MouseDownUpMoveEvent*>(&e); d && e.type != EventType::MouseMove)
            std::snprintf(s + n, sizeof s - size_t(n), " c%u", d->clickCount);
        log.push_back(s);
    }
    bool has(const std::string& entry) const {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
    Log log;
};

class X11FrameTest : public ::testing::Test {
protected:
    static constexpr int kParentX = 20, kParentY = 30;

    void SetUp() override {
        XSetErrorHandler(ignoreXErrors);
        display = XOpenDisplay(nullptr);
        XSERVER_OR_SKIP(display);
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), kParentX, kParentY, 700,
                                     700, 0, 0, 0x204060);
        XSelectInput(display, parent, StructureNotifyMask);
        XMapRaised(display, parent);
        for (XEvent e; XWindowEvent(display, parent, StructureNotifyMask, &e), e.type != MapNotify;)
            ;
        loop = makeOwned<ManualRunLoop>();
        config.runLoop = loop;
    }

    void TearDown() override {
        if (frame && frame->isOpen()) frame->close();
        if (display) {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
        EXPECT_EQ(X11::RunLoop::get(), nullptr) << "a run loop outlived the frames";
        EXPECT_EQ(RunLoop::getTimerScheduler(), nullptr);
    }

    /// A frame at 164 x 286 with a backdrop, two painted views and an event log
    /// covering the lower half; open in `parent`.
    bool openFrame(CCoord w = 164, CCoord h = 286, VSTGUIEditorInterface* editor = nullptr) {
        frame = new CFrame(CRect(0, 0, w, h), editor);
        frame->setBackgroundColor(CColor(30, 60, 90));
        a = new PaintView(CRect(10, 10, 80, 90), CColor(200, 40, 40, 220));
        b = new PaintView(CRect(90, 10, 150, 70), CColor(40, 200, 90));
        events = new EventLog(CRect(0, 100, w, h));
        frame->addView(a);
        frame->addView(b);
        frame->addView(events);
        frame->registerMouseObserver(events);
        return frame->open(reinterpret_cast<void*>(parent), PlatformType::kX11EmbedWindowID,
                           &config);
    }

    Window child() const {
        return static_cast<Window>(
            reinterpret_cast<uintptr_t>(frame->getPlatformFrame()->getPlatformRepresentation()));
    }

    std::vector<Window> childrenOf(Window w) const {
        Window root = 0, par = 0, *kids = nullptr;
        unsigned n = 0;
        std::vector<Window> out;
        if (XQueryTree(display, w, &root, &par, &kids, &n)) out.assign(kids, kids + n);
        if (kids) XFree(kids);
        return out;
    }

    /// Pixels of the child window that differ (in colour) from an off-screen
    /// render of the same frame; -1 when the window cannot be read.
    long mismatches() {
        XSync(display, False);
        const int w = int(frame->getWidth()), h = int(frame->getHeight());
        XImage* image = XGetImage(display, child(), 0, 0, w, h, AllPlanes, ZPixmap);
        if (!image) return -1;
        cairo_surface_t* snapshot = frame->renderToSurface(1.);
        const auto* data = cairo_image_surface_get_data(snapshot);
        const int stride = cairo_image_surface_get_stride(snapshot);
        long differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t want =
                    reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xffffff;
                if ((XGetPixel(image, x, y) & 0xffffff) != want) ++differ;
            }
        cairo_surface_destroy(snapshot);
        XDestroyImage(image);
        return differ;
    }

    /// The window's pixels as the server holds them; empty when unreadable.
    std::vector<uint32_t> windowPixels() {
        XSync(display, False);
        const int w = int(frame->getWidth()), h = int(frame->getHeight());
        XImage* image = XGetImage(display, child(), 0, 0, w, h, AllPlanes, ZPixmap);
        if (!image) return {};
        std::vector<uint32_t> pixels;
        pixels.reserve(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.push_back(uint32_t(XGetPixel(image, x, y) & 0xffffff));
        XDestroyImage(image);
        return pixels;
    }

    /// Turns the loop until the window shows what an off-screen render shows.
    long settleAndCompare() {
        long differ = -1;
        loop->runUntil([&] { return (differ = mismatches()) == 0; }, 2000);
        return differ;
    }

    void fake(int rootX, int rootY) {
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XFlush(display);
    }
    void fakeButton(unsigned button, bool press) {
        XTestFakeButtonEvent(display, button, press, CurrentTime);
        XFlush(display);
    }
    /// Turns the loop until the event log holds `entry`.
    bool seen(const std::string& entry) {
        return loop->runUntil([&] { return events->has(entry); }, 2000);
    }

    Display* display{nullptr};
    Window parent{0};
    SharedPointer<ManualRunLoop> loop;
    X11::FrameConfig config;
    CFrame* frame{nullptr};
    PaintView* a{nullptr};
    PaintView* b{nullptr};
    EventLog* events{nullptr};
};

TEST_F(X11FrameTest, OpenNeedsARunLoopAndAnExistingParent) {
    X11::FrameConfig noLoop;
    struct Case {
        const char* name;
        void* parentWindow;
        IPlatformFrameConfig* cfg;
    } cases[] = {
        {"no config", reinterpret_cast<void*>(parent), nullptr},
        {"config without run loop", reinterpret_cast<void*>(parent), &noLoop},
        {"null parent", nullptr, &config},
        {"parent that does not exist", reinterpret_cast<void*>(uintptr_t(0x1fffffe)), &config},
    };
    for (const Case& c : cases) {
        auto f = owned(new CFrame(CRect(0, 0, 100, 100), nullptr));
        EXPECT_FALSE(f->open(c.parentWindow, PlatformType::kX11EmbedWindowID, c.cfg)) << c.name;
        EXPECT_FALSE(f->isOpen()) << c.name;
        EXPECT_EQ(f->getPlatformFrame(), nullptr) << c.name;
        EXPECT_TRUE(loop->handlers.empty()) << c.name;
    }
    EXPECT_TRUE(childrenOf(parent).empty());
}

TEST_F(X11FrameTest, OpenMapsAChildAtTheFrameSizeAndCloseLeavesNothing) {
    ASSERT_TRUE(openFrame());
    ASSERT_EQ(loop->handlers.size(), 2u) << "the X connection and the wake-up descriptor";
    XSync(display, False);
    ASSERT_EQ(childrenOf(parent), std::vector<Window>{child()});
    XWindowAttributes attr{};
    ASSERT_TRUE(XGetWindowAttributes(display, child(), &attr));
    EXPECT_EQ(attr.width, 164);
    EXPECT_EQ(attr.height, 286);
    EXPECT_EQ(attr.map_state, IsViewable);
    EXPECT_EQ(X11::RunLoop::get(), loop.get());

    frame->close();
    frame = nullptr;
    // The frame destroys its window on an X connection of its own, which the
    // server may serve after this one: wait for the window to go.
    EXPECT_TRUE(loop->runUntil([&] { return childrenOf(parent).empty(); }, 3000));
    EXPECT_TRUE(loop->handlers.empty());
    EXPECT_TRUE(loop->timers.empty());
}

TEST_F(X11FrameTest, WindowShowsTheOffScreenPixelsAndRedrawsOnlyWhatIsInvalid) {
    ASSERT_TRUE(openFrame());
    EXPECT_EQ(settleAndCompare(), 0) << "first expose";
    // (The comparison renders off-screen too, so draws are counted before it.)
    const int aDraws = a->draws, bDraws = b->draws;
    a->color = CColor(10, 10, 240, 160);
    a->invalid();
    EXPECT_TRUE(loop->runUntil([&] { return a->draws > aDraws; }));
    EXPECT_EQ(b->draws, bDraws) << "a view outside the invalid rectangle was drawn again";
    // A later invalidation of b drawn proves the loop has gone past any
    // second draw of a that was still pending.
    b->invalid();
    EXPECT_TRUE(loop->runUntil([&] { return b->draws > bDraws; }));
    EXPECT_EQ(a->draws, aDraws + 1);
    EXPECT_EQ(b->draws, bDraws + 1);
    EXPECT_EQ(settleAndCompare(), 0) << "after one view changed";

    // The server clears the window to its background: only the copy an expose
    // makes brings the picture back, and it does not draw. The picture is
    // watched in the window itself, as an off-screen render would draw.
    const std::vector<uint32_t> shown = windowPixels();
    ASSERT_FALSE(shown.empty());
    XClearArea(display, child(), 0, 0, 0, 0, True);
    XSync(display, False);
    EXPECT_GT(mismatches(), 164L * 286 / 2) << "clearing kept the picture: exposes go unchecked";
    const int draws = a->draws;
    EXPECT_TRUE(loop->runUntil([&] { return windowPixels() == shown; }, 2000))
        << "the expose did not bring the picture back";
    EXPECT_EQ(a->draws, draws);
    EXPECT_EQ(settleAndCompare(), 0) << "after an expose";
}

TEST_F(X11FrameTest, SetSizeResizesTheChildAndRedrawsAtTheNewSize) {
    ASSERT_TRUE(openFrame());
    ASSERT_EQ(settleAndCompare(), 0);
    for (const CPoint& s : {CPoint(328, 572), CPoint(164, 286)}) {
        ASSERT_TRUE(frame->setSize(s.x, s.y));
        XSync(display, False);
        XWindowAttributes attr{};
        ASSERT_TRUE(XGetWindowAttributes(display, child(), &attr));
        EXPECT_EQ(attr.width, int(s.x));
        EXPECT_EQ(attr.height, int(s.y));
        EXPECT_EQ(settleAndCompare(), 0) << s.x << "x" << s.y;
    }
}

/// An editor that logs the sizes the window system gave the frame's window.
struct WindowSizeLog : VSTGUIEditorInterface {
    void onWindowResized(CFrame& f, CCoord w, CCoord h) override {
        sizes.push_back(CPoint(w, h));
        VSTGUIEditorInterface::onWindowResized(f, w, h);
    }
    std::vector<CPoint> sizes;
};

// Hosts size the embedded window themselves (LV2 hosts do): the frame takes
// the size X reports and shows all of it. The reports of its own resizes,
// which arrive late, are not taken for the host's.
TEST_F(X11FrameTest, FollowsTheSizeTheHostGivesItsWindow) {
    WindowSizeLog editor;
    ASSERT_TRUE(openFrame(164, 286, &editor));
    ASSERT_EQ(settleAndCompare(), 0);
    auto windowSize = [&] {
        XWindowAttributes attr{};
        XGetWindowAttributes(display, child(), &attr);
        return CPoint(attr.width, attr.height);
    };
    auto frameIs = [&](CPoint s) {
        return loop->runUntil([&] { return frame->getViewSize().getSize() == s; }, 2000);
    };
    for (const CPoint& s : {CPoint(426, 286), CPoint(300, 520), CPoint(120, 100)}) {
        XResizeWindow(display, child(), unsigned(s.x), unsigned(s.y));
        XSync(display, False);
        EXPECT_TRUE(frameIs(s)) << s.x << "x" << s.y;
        EXPECT_EQ(windowSize(), s);
        EXPECT_EQ(settleAndCompare(), 0) << s.x << "x" << s.y;
    }
    editor.sizes.clear();
    ASSERT_TRUE(frame->setSize(500, 400));
    ASSERT_TRUE(frame->setSize(200, 300));
    EXPECT_TRUE(loop->runUntil(
        [&] {
            XSync(display, False);
            return windowSize() == CPoint(200, 300);
        },
        2000));
    XResizeWindow(display, child(), 250, 350);
    XSync(display, False);
    EXPECT_TRUE(frameIs(CPoint(250, 350)));
    EXPECT_EQ(editor.sizes, std::vector<CPoint>{CPoint(250, 350)});
    EXPECT_EQ(settleAndCompare(), 0);

    // The report of an earlier resize read while a later one is still on its
    // way (held back here by grabbing the server): the later one decides.
    // Small sizes, so that no copy to the window fills the socket meanwhile.
    editor.sizes.clear();
    ASSERT_TRUE(frame->setSize(60, 50));
    // The frame does not read its report yet: the loop stays still.
    for (int i = 0; i < 400 && windowSize() != CPoint(60, 50); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(windowSize(), CPoint(60, 50));
    XGrabServer(display);
    XSync(display, False);
    ASSERT_TRUE(frame->setSize(40, 30));
    // Until the frame has read everything: the X connection and its wake-up.
    EXPECT_TRUE(loop->runUntil([&] {
        std::vector<pollfd> fds;
        for (const auto& h : loop->handlers)
            fds.push_back({h.fd, POLLIN, 0});
        return ::poll(fds.data(), fds.size(), 0) == 0;
    }));
    XUngrabServer(display);
    XSync(display, False);
    EXPECT_TRUE(loop->runUntil([&] {
        return windowSize() == CPoint(40, 30) && frame->getViewSize().getSize() == CPoint(40, 30);
    }));
    EXPECT_TRUE(editor.sizes.empty()) << "an earlier size was taken for the host's";
    EXPECT_EQ(settleAndCompare(), 0);
}

// Hosts learn what the window wants from its WM_NORMAL_HINTS: the smallest,
// natural and largest size, whichever the frame was given.
TEST_F(X11FrameTest, WindowCarriesTheSizeHintsItWasGiven) {
    config.minSize = CPoint(82, 143);
    config.baseSize = CPoint(164, 286);
    config.maxSize = CPoint(7680, 4320);
    ASSERT_TRUE(openFrame());
    XSync(display, False);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, child(), &hints, &supplied));
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize | PBaseSize), PMinSize | PMaxSize | PBaseSize);
    EXPECT_EQ(CPoint(hints.min_width, hints.min_height), CPoint(82, 143));
    EXPECT_EQ(CPoint(hints.base_width, hints.base_height), CPoint(164, 286));
    EXPECT_EQ(CPoint(hints.max_width, hints.max_height), CPoint(7680, 4320));
    frame->close();
    frame = nullptr;

    config.minSize = config.baseSize = config.maxSize = CPoint();
    ASSERT_TRUE(openFrame());
    XSync(display, False);
    hints = XSizeHints{};
    EXPECT_FALSE(XGetWMNormalHints(display, child(), &hints, &supplied) &&
                 (hints.flags & (PMinSize | PMaxSize | PBaseSize)))
        << "hints nobody asked for";
}

// Exposes of a larger window can arrive after the window shrank (the host
// resized before its loop turned): the copy takes only what the smaller back
// buffer holds, and the window shows the frame at its new size.
TEST_F(X11FrameTest, ExposesQueuedAtALargerSizeAreClippedToTheBackBuffer) {
    // A host window as large as the screen, so that the first exposes are large.
    const int screen = DefaultScreen(display);
    const int bigW = std::min(3000, DisplayWidth(display, screen) - kParentX);
    const int bigH = std::min(3000, DisplayHeight(display, screen) - kParentY);
    XResizeWindow(display, parent, unsigned(bigW), unsigned(bigH));
    XSync(display, False);
    const CPoint big(bigW, bigH), small(164, 286);
    const struct {
        const char* name;
        CPoint open;
        std::vector<CPoint> sizes; // set one after another before the loop turns
    } cases[] = {
        {"shrunk right after open", big, {small}},
        {"grown then shrunk", small, {big, small}},
        {"shrunk to less than the exposed corner", big, {CPoint(100, 50), CPoint(90, 40)}},
    };
    for (const auto& c : cases) {
        for (int run = 0; run < 3; ++run) {
            ASSERT_TRUE(openFrame(c.open.x, c.open.y)) << c.name;
            for (const CPoint& s : c.sizes)
                ASSERT_TRUE(frame->setSize(s.x, s.y)) << c.name;
            EXPECT_EQ(settleAndCompare(), 0) << c.name;
            frame->close();
            frame = nullptr;
        }
    }
}

TEST_F(X11FrameTest, MouseArrivesInFrameCoordinatesAndADragKeepsThePointer) {
    ASSERT_TRUE(openFrame());
    ASSERT_EQ(settleAndCompare(), 0);
    fake(kParentX + 300, kParentY + 600);
    loop->runFor(30);
    events->log.clear();

    fake(kParentX + 40, kParentY + 150);
    EXPECT_TRUE(seen("enter 40,150 b0"));
    EXPECT_TRUE(seen("move 40,150 b0"));
    fakeButton(1, true);
    EXPECT_TRUE(seen("down 40,150 b2 c1"));
    // Outside the window, even outside the host's window: still ours while held.
    fake(kParentX + 600, kParentY + 650);
    EXPECT_TRUE(seen("move 600,650 b2"));
    fakeButton(1, false);
    EXPECT_TRUE(seen("up 600,650 b2 c1"));
    fake(kParentX + 40, kParentY + 200);
    EXPECT_TRUE(seen("move 40,200 b0"));
    fake(kParentX + 300, kParentY + 200);
    EXPECT_TRUE(seen("exit 300,200 b0"));
}

TEST_F(X11FrameTest, DoubleClickNeedsTheSameButtonNearbyAndInTime) {
    ASSERT_TRUE(openFrame());
    ASSERT_EQ(settleAndCompare(), 0);
    struct Case {
        const char* name;
        unsigned button2;
        int dx;
        int pauseMs;
        const char* second;
    } cases[] = {
        {"quick, same place", 1, 0, 0, "down 50,150 b2 c2"},
        {"within the distance", 1, 5, 0, "down 55,150 b2 c2"},
        {"too far", 1, 6, 0, "down 56,150 b2 c1"},
        {"too late", 1, 0, int(X11::Frame::kDoubleClickTime) + 100, "down 50,150 b2 c1"},
        {"other button", 3, 0, 0, "down 50,150 b4 c1"},
    };
    for (const Case& c : cases) {
        loop->runFor(int(X11::Frame::kDoubleClickTime) + 50); // forget the previous case
        events->log.clear();
        fake(kParentX + 50, kParentY + 150);
        fakeButton(1, true);
        fakeButton(1, false);
        ASSERT_TRUE(seen("up 50,150 b2 c1")) << c.name;
        if (c.pauseMs) loop->runFor(c.pauseMs);
        fake(kParentX + 50 + c.dx, kParentY + 150);
        fakeButton(c.button2, true);
        fakeButton(c.button2, false);
        EXPECT_TRUE(seen(c.second)) << c.name;
    }
}

TEST_F(X11FrameTest, WheelButtonsBecomeWheelEventsUnderThePointer) {
    ASSERT_TRUE(openFrame());
    ASSERT_EQ(settleAndCompare(), 0);
    fake(kParentX + 40, kParentY + 40); // over view a
    for (unsigned button : {4u, 5u, 6u, 7u}) {
        fakeButton(button, true);
        fakeButton(button, false);
    }
    loop->runUntil([&] { return a->wheel.size() == 4; });
    EXPECT_EQ(a->wheel, (std::vector<std::string>{"0,1", "0,-1", "1,0", "-1,0"}));
    EXPECT_TRUE(events->log.empty() || events->log.back().rfind("down", 0) != 0)
        << "a wheel button is not a click";
}

TEST_F(X11FrameTest, HostWindowDestroyedMidDragLeavesNothingBehind) {
    ASSERT_TRUE(openFrame());
    ASSERT_EQ(settleAndCompare(), 0);
    const CVSTGUITimer* running = new CVSTGUITimer([](CVSTGUITimer*) {}, 20);
    EXPECT_EQ(loop->timers.size(), 1u);
    fake(kParentX + 40, kParentY + 150);
    fakeButton(1, true);
    ASSERT_TRUE(seen("down 40,150 b2 c1"));
    XDestroyWindow(display, parent);
    XSync(display, False);
    loop->runFor(50);
    fakeButton(1, false);
    loop->runFor(20);
    frame->invalid(); // drawing into a window that is gone must be harmless
    loop->runFor(20);
    frame->close();
    frame = nullptr;
    EXPECT_TRUE(loop->handlers.empty());
    EXPECT_TRUE(loop->timers.empty());
    const_cast<CVSTGUITimer*>(running)->forget();
}

// Timers go to the run loop of the open X11 frames, and back when they close.
TEST_F(X11FrameTest, TimersRunOnTheHostLoopWhileAFrameIsOpen) {
    int fired = 0;
    auto before = owned(new CVSTGUITimer([&](CVSTGUITimer*) { ++fired; }, 40));
    ASSERT_TRUE(openFrame());
    ASSERT_EQ(loop->timers.size(), 1u) << "a timer running at open moves to the host";
    EXPECT_EQ(loop->timers[0].interval, 40u);
    EXPECT_EQ(RunLoop::advance(1000), 0u) << "nor does the pumpable loop fire it";

    auto after = owned(new CVSTGUITimer([&](CVSTGUITimer*) { fired += 10; }, 33));
    EXPECT_EQ(loop->timers.size(), 2u);
    loop->fireTimers();
    EXPECT_EQ(fired, 11);
    after->setFireTime(300);
    ASSERT_EQ(loop->timers.size(), 2u);
    EXPECT_EQ(loop->timers.back().interval, 300u);
    after->stop();
    EXPECT_EQ(loop->timers.size(), 1u);
    after->start();
    EXPECT_EQ(loop->timers.size(), 2u);
    after = nullptr; // released while running
    EXPECT_EQ(loop->timers.size(), 1u);

    // A timer that releases itself from its own callback.
    auto* once = new CVSTGUITimer([&](CVSTGUITimer* t) { ++fired, t->forget(); }, 10);
    fired = 0;
    loop->fireTimers();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(loop->timers.size(), 1u);
    (void)once;

    frame->close();
    frame = nullptr;
    EXPECT_TRUE(loop->timers.empty());
    fired = 0;
    EXPECT_EQ(RunLoop::advance(40), 1u) << "back on the pumpable loop";
    EXPECT_EQ(fired, 1);
}

TEST_F(X11FrameTest, TimersMoveToTheNextLoopWhenTheFirstLoopsFramesClose) {
    auto second = makeOwned<ManualRunLoop>();
    X11::FrameConfig secondConfig;
    secondConfig.runLoop = second;
    ASSERT_TRUE(openFrame());
    auto other = owned(new CFrame(CRect(0, 0, 50, 50), nullptr));
    other->remember(); // close() releases one reference
    ASSERT_TRUE(other->open(reinterpret_cast<void*>(parent), PlatformType::kX11EmbedWindowID,
                            &secondConfig));
    auto timer = owned(new CVSTGUITimer([](CVSTGUITimer*) {}, 100));
    EXPECT_EQ(loop->timers.size(), 1u);
    EXPECT_TRUE(second->timers.empty());

    frame->close();
    frame = nullptr;
    EXPECT_TRUE(loop->timers.empty());
    EXPECT_EQ(second->timers.size(), 1u);
    EXPECT_EQ(X11::RunLoop::get(), second.get());

    other->close();
    EXPECT_TRUE(second->timers.empty());
    EXPECT_TRUE(second->handlers.empty());
    EXPECT_EQ(RunLoop::getNbRunningTimers(), 1u);
}

TEST(X11DesktopScale, ComesFromXftDpi) {
    XSetErrorHandler(ignoreXErrors);
    Display* display = XOpenDisplay(nullptr);
    XSERVER_OR_SKIP(display);
    {
        tidewell::testing::DesktopResources desktop(display);
        struct Case {
            const char* resources; // null: no resource database at all
            double scale;
        } cases[] = {
            {nullptr, 1.},
            {"Xft.dpi:\t144\n", 1.5},
            {"Xft.antialias:\t1\nXft.dpi:  192\nXft.hinting:\t1\n", 2.},
            {"Xft.dpi:\t120.0\n", 1.25},
            {"Xft.dpi:\tlots\n", 1.},
            {"Xft.dpix:\t200\n", 1.},
            {"Xft.dpi:\t0\n", 1.},
        };
        for (const Case& c : cases) {
            desktop.set(c.resources);
            EXPECT_DOUBLE_EQ(X11::getDesktopScaleFactor(), c.scale)
                << (c.resources ? c.resources : "(none)");
        }
    }
    XCloseDisplay(display);
}

} // namespace
