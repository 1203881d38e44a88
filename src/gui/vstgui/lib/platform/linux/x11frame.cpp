#include "x11frame.h"

#include "../../cdrawcontext.h"
#include "../../events.h"

#include <cairo-xcb.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace VSTGUI::X11 {

namespace {

/// Largest window side the frame draws; beyond it the back buffer is refused.
constexpr double kMaxSide = 32767.;
/// Beyond this many separate dirty rectangles they are drawn as their union.
constexpr size_t kMaxDirtyRects = 16;

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <class T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_visualtype_t* findVisual(const xcb_setup_t* setup, xcb_visualid_t id) {
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == id) return visuals.data;
            }
        }
    }
    return nullptr;
}

/// Adds `r` to a list of disjoint-ish rectangles, merging whatever it touches.
void addDirty(std::vector<CRect>& list, CRect r) {
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = list.begin(); it != list.end(); ++it) {
            const CRect grown = CRect(*it).extend(1., 1.);
            if (grown.rectOverlap(r)) {
                r.unite(*it);
                list.erase(it);
                merged = true;
                break;
            }
        }
    }
    list.push_back(r);
    if (list.size() > kMaxDirtyRects) {
        CRect all = list.front();
        for (const CRect& d : list)
            all.unite(d);
        list.assign(1, all);
    }
}

/// Whole pixels of a rectangle, within (0, 0, width, height); empty when nothing is left.
struct PixelRect {
    int x, y, width, height;
    bool empty() const { return width <= 0 || height <= 0; }
};
PixelRect pixelsWithin(const CRect& r, int width, int height) {
    // NaN and anything below zero become 0, anything beyond the limit the limit.
    auto clamp = [](double v, int limit) {
        return v > 0. ? static_cast<int>(std::min(v, static_cast<double>(limit))) : 0;
    };
    const int left = clamp(std::floor(r.left), width), top = clamp(std::floor(r.top), height);
    const int right = clamp(std::ceil(r.right), width), bottom = clamp(std::ceil(r.bottom), height);
    return {left, top, right - left, bottom - top};
}

Modifiers modifiersFromState(uint16_t state) {
    Modifiers m;
    if (state & XCB_MOD_MASK_SHIFT) m.add(ModifierKey::Shift);
    if (state & XCB_MOD_MASK_CONTROL) m.add(ModifierKey::Control);
    if (state & XCB_MOD_MASK_1) m.add(ModifierKey::Alt);
    if (state & XCB_MOD_MASK_4) m.add(ModifierKey::Super);
    return m;
}

MouseEventButtonState buttonsFromState(uint16_t state) {
    MouseEventButtonState b;
    if (state & XCB_BUTTON_MASK_1) b.add(MouseButton::Left);
    if (state & XCB_BUTTON_MASK_2) b.add(MouseButton::Middle);
    if (state & XCB_BUTTON_MASK_3) b.add(MouseButton::Right);
    return b;
}

MouseButton buttonFromDetail(uint8_t detail) {
    switch (detail) {
    case 1:
        return MouseButton::Left;
    case 2:
        return MouseButton::Middle;
    case 3:
        return MouseButton::Right;
    case 8:
        return MouseButton::Fourth;
    case 9:
        return MouseButton::Fifth;
    default:
        return MouseButton::None;
    }
}

} // namespace

Frame* Frame::create(IPlatformFrameCallback* frame, const CRect& size, void* parent,
                     IPlatformFrameConfig* config) {
    auto* x11Config = dynamic_cast<FrameConfig*>(config);
    if (!frame || !x11Config || !x11Config->runLoop) return nullptr;
    const auto parentId = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(parent));
    if (parentId == 0 || reinterpret_cast<uintptr_t>(parent) > UINT32_MAX) return nullptr;
    auto* f = new Frame(frame, size, *x11Config);
    if (!f->openWindow(parentId)) {
        f->onFrameClosed();
        f->forget();
        return nullptr;
    }
    return f;
}

Frame::Frame(IPlatformFrameCallback* frame, const CRect& size, const FrameConfig& config)
    : IPlatformFrame(frame), runLoop(config.runLoop), minSize(config.minSize),
      baseSize(config.baseSize), maxSize(config.maxSize), size(size) {}

Frame::~Frame() noexcept {
    teardown();
}

bool Frame::openWindow(xcb_window_t parent) {
    const double w = std::ceil(size.getWidth());
    const double h = std::ceil(size.getHeight());
    if (!(w >= 1. && h >= 1. && w <= kMaxSide && h <= kMaxSide)) return false;

    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return false;

    // The child shares the parent's visual; a parent that does not exist ends here.
    const auto attrCookie = xcb_get_window_attributes(connection, parent);
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attrCookie, nullptr));
    if (!attributes) return false;
    visual = findVisual(xcb_get_setup(connection), attributes->visual);
    if (!visual) return false;

    window = xcb_generate_id(connection);
    // A background of pixel 0 (black in true colour): what the frame has not
    // drawn yet, or cannot (beyond its largest size), shows black, never other
    // windows' stale pixels, and a cleared window really is cleared. Growing
    // keeps the picture in place.
    const uint32_t values[] = {0, XCB_GRAVITY_NORTH_WEST,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                   XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                   XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                                   XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    const auto createCookie = xcb_create_window_checked(
        connection, XCB_COPY_FROM_PARENT, window, parent, 0, 0, static_cast<uint16_t>(w),
        static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_BACK_PIXEL | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK, values);
    if (XcbReply<xcb_generic_error_t> error{xcb_request_check(connection, createCookie)}) {
        window = 0;
        return false;
    }
    windowWidth = static_cast<uint32_t>(w);
    windowHeight = static_cast<uint32_t>(h);
    setSizeHints();
    // Pixels go out as they are in the back buffer when the window's format is
    // cairo's (32 bits per pixel, 8-8-8 colour in the low bytes, host byte
    // order); any other visual goes through cairo's converting xcb surface.
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    depth = geometry ? geometry->depth : 0;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    bool formatFits = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth && f.data->bits_per_pixel == 32) formatFits = true;
    directPut = formatFits && (depth == 24 || depth == 32) &&
                setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST &&
                visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual->red_mask == 0xff0000 &&
                visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
    if (directPut) {
        gc = xcb_generate_id(connection);
        xcb_create_gc(connection, gc, window, 0, nullptr);
    }
    if (!directPut) {
        windowSurface = cairo_xcb_surface_create(connection, window, visual, static_cast<int>(w),
                                                 static_cast<int>(h));
        if (cairo_surface_status(windowSurface) != CAIRO_STATUS_SUCCESS) return false;
    }
    if (!makeBackBuffer()) return false;
    xcb_map_window(connection, window);

    wakeupFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeupFd < 0) return false;
    if (!runLoop->registerEventHandler(xcb_get_file_descriptor(connection), this)) return false;
    handlerRegistered = true;
    if (!runLoop->registerEventHandler(wakeupFd, &wakeup)) return false;
    wakeupRegistered = true;
    RunLoop::init(runLoop);
    runLoopInitialised = true;
    flushOutsideEvents();
    requestRedraw();
    return true;
}

bool Frame::makeBackBuffer() {
    const double w = std::ceil(size.getWidth());
    const double h = std::ceil(size.getHeight());
    if (backBuffer) cairo_surface_destroy(backBuffer);
    backBuffer = nullptr;
    if (!(w >= 1. && h >= 1. && w <= kMaxSide && h <= kMaxSide)) return false;
    backBuffer =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
    if (cairo_surface_status(backBuffer) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(backBuffer);
        backBuffer = nullptr;
        return false;
    }
    return true;
}

void Frame::setSizeHints() {
    // WM_NORMAL_HINTS as ICCCM lays it out: flags, four obsolete fields, the
    // minimum, maximum, increment, two aspects, base size and gravity.
    constexpr uint32_t minFlag = 1u << 4, maxFlag = 1u << 5, baseFlag = 1u << 8;
    auto side = [](CCoord v) {
        return v >= 1. ? static_cast<uint32_t>(std::min(std::ceil(v), kMaxSide)) : 0u;
    };
    uint32_t hints[18] = {};
    auto put = [&](const CPoint& p, uint32_t flag, int index) {
        if (side(p.x) == 0 || side(p.y) == 0) return;
        hints[0] |= flag;
        hints[index] = side(p.x);
        hints[index + 1] = side(p.y);
    };
    put(minSize, minFlag, 5);
    put(maxSize, maxFlag, 7);
    put(baseSize, baseFlag, 15);
    if (hints[0] == 0) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

void Frame::teardown() {
    if (handlerRegistered) runLoop->unregisterEventHandler(this);
    handlerRegistered = false;
    if (wakeupRegistered) runLoop->unregisterEventHandler(&wakeup);
    wakeupRegistered = false;
    if (wakeupFd >= 0) ::close(wakeupFd);
    wakeupFd = -1;
    for (xcb_generic_event_t* e : pendingEvents)
        std::free(e);
    pendingEvents.clear();
    if (runLoopInitialised) RunLoop::exit(runLoop);
    runLoopInitialised = false;
    if (backBuffer) cairo_surface_destroy(backBuffer);
    backBuffer = nullptr;
    if (windowSurface) {
        // cairo keeps per-connection state; it must let go before the connection closes.
        cairo_device_t* device = cairo_surface_get_device(windowSurface);
        cairo_surface_destroy(windowSurface);
        if (device) cairo_device_finish(device);
    }
    windowSurface = nullptr;
    if (connection) {
        if (window) xcb_destroy_window(connection, window);
        // Closing the connection frees every resource it made on the server.
        xcb_disconnect(connection);
    }
    connection = nullptr;
    window = 0;
    toDraw.clear();
    toCopy.clear();
}

void Frame::onFrameClosed() {
    frame = nullptr;
    teardown();
}

bool Frame::invalidRect(const CRect& rect) {
    if (!connection) return false;
    CRect r(rect);
    r.left = std::floor(r.left);
    r.top = std::floor(r.top);
    r.right = std::ceil(r.right);
    r.bottom = std::ceil(r.bottom);
    r.bound(CRect(0., 0., std::ceil(size.getWidth()), std::ceil(size.getHeight())));
    if (r.isEmpty()) return true;
    addDirty(toDraw, r);
    requestRedraw();
    return true;
}

void Frame::requestRedraw() {
    // Inside onEvent everything invalidated is drawn before it returns; outside,
    // the host's loop calls back soon, and all invalidations until then are
    // drawn together.
    if (redrawRequested || inOnEvent || !connection) return;
    redrawRequested = true;
    wakeUp();
}

void Frame::wakeUp() {
    const uint64_t one = 1;
    if (wakeupFd >= 0) (void)!::write(wakeupFd, &one, sizeof one);
}

void Frame::Wakeup::onEvent() {
    uint64_t count = 0;
    if (frame.wakeupFd >= 0) (void)!::read(frame.wakeupFd, &count, sizeof count);
    frame.onEvent();
}

void Frame::takeQueuedEvents() {
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(connection))
        pendingEvents.push_back(e);
}

void Frame::flushOutsideEvents() {
    if (!connection) return;
    xcb_flush(connection);
    takeQueuedEvents();
    if (!pendingEvents.empty()) wakeUp();
}

void Frame::dispatchPending() {
    while (connection && !pendingEvents.empty()) {
        XcbReply<xcb_generic_event_t> event(pendingEvents.front());
        pendingEvents.pop_front();
        handleEvent(*event);
    }
}

bool Frame::setSize(const CRect& newSize) {
    if (!connection) return false;
    const CRect old = size;
    size = newSize;
    const double w = std::ceil(size.getWidth());
    const double h = std::ceil(size.getHeight());
    if (!makeBackBuffer()) {
        size = old;
        makeBackBuffer();
        return false;
    }
    const uint32_t values[] = {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    // A size the host gave the window itself needs no request.
    if (window && (values[0] != windowWidth || values[1] != windowHeight)) {
        const xcb_void_cookie_t cookie = xcb_configure_window(
            connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        lastConfigureSequence = static_cast<uint16_t>(cookie.sequence);
        configureSent = true;
        windowWidth = values[0];
        windowHeight = values[1];
    }
    windowResized = false;
    if (windowSurface)
        cairo_xcb_surface_set_size(windowSurface, static_cast<int>(w), static_cast<int>(h));
    toDraw.clear();
    toCopy.clear();
    addDirty(toDraw, CRect(0., 0., w, h));
    requestRedraw();
    flushOutsideEvents(); // the host sees the new size at once
    return true;
}

bool Frame::getSize(CRect& s) const {
    s = size;
    return true;
}

void* Frame::getPlatformRepresentation() const {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window));
}

void Frame::onEvent() {
    if (!connection) return;
    // An event may make the editor close this frame; stay alive to the end.
    SharedPointer<Frame> guard(this);
    inOnEvent = true;
    redrawRequested = false;
    dispatchPending();
    while (connection) {
        XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(connection));
        if (!event) break;
        handleEvent(*event);
    }
    followWindowSize();
    if (connection && xcb_connection_has_error(connection)) {
        // The server is gone: the descriptor would stay readable for ever.
        if (handlerRegistered) runLoop->unregisterEventHandler(this);
        handlerRegistered = false;
        inOnEvent = false;
        return;
    }
    // Drawing flushes, and xcb may read events meanwhile: handle them too.
    for (int round = 0; connection && round < 8; ++round) {
        drawAndCopy();
        if (!connection) break;
        takeQueuedEvents();
        if (pendingEvents.empty()) break;
        dispatchPending();
        followWindowSize();
    }
    inOnEvent = false;
    if (connection && (!pendingEvents.empty() || !toDraw.empty())) wakeUp();
}

void Frame::handleEvent(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
    case XCB_EXPOSE: {
        const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
        addDirty(toCopy, CRect(e.x, e.y, e.x + e.width, e.y + e.height));
        break;
    }
    case XCB_BUTTON_PRESS:
        onButton(reinterpret_cast<const xcb_button_press_event_t&>(event), true);
        break;
    case XCB_BUTTON_RELEASE:
        onButton(reinterpret_cast<const xcb_button_press_event_t&>(event), false);
        break;
    case XCB_MOTION_NOTIFY:
        onMotion(reinterpret_cast<const xcb_motion_notify_event_t&>(event));
        break;
    case XCB_ENTER_NOTIFY:
        onCrossing(reinterpret_cast<const xcb_enter_notify_event_t&>(event), true);
        break;
    case XCB_LEAVE_NOTIFY:
        onCrossing(reinterpret_cast<const xcb_enter_notify_event_t&>(event), false);
        break;
    case XCB_DESTROY_NOTIFY: {
        // The host destroyed its window and ours with it: nothing to draw into.
        // A gesture in progress cannot finish; let the views end it now.
        const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (e.window != window) break;
        window = 0;
        if (frame) {
            MouseCancelEvent cancel;
            frame->platformOnEvent(cancel);
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY:
        onConfigure(reinterpret_cast<const xcb_configure_notify_event_t&>(event));
        break;
    default:
        break; // errors of requests on a window that is gone, mapping
    }
}

void Frame::onConfigure(const xcb_configure_notify_event_t& ev) {
    if (ev.window != window || ev.width == 0 || ev.height == 0) return;
    // Sent before the server saw our last resize: that request decides the size.
    if (configureSent &&
        static_cast<int16_t>(static_cast<uint16_t>(ev.sequence - lastConfigureSequence)) < 0)
        return;
    if (ev.width == windowWidth && ev.height == windowHeight) return;
    windowWidth = ev.width;
    windowHeight = ev.height;
    windowResized = true;
}

void Frame::followWindowSize() {
    if (!windowResized || !connection) return;
    windowResized = false;
    if (windowWidth == static_cast<uint32_t>(std::ceil(size.getWidth())) &&
        windowHeight == static_cast<uint32_t>(std::ceil(size.getHeight())))
        return;
    if (frame) frame->platformOnWindowResized(CRect(0., 0., windowWidth, windowHeight));
}

void Frame::onButton(const xcb_button_press_event_t& ev, bool press) {
    if (!frame) return;
    if (ev.detail >= 4 && ev.detail <= 7) {
        if (!press) return;
        MouseWheelEvent wheel;
        wheel.mousePosition = CPoint(ev.event_x, ev.event_y);
        wheel.modifiers = modifiersFromState(ev.state);
        wheel.timestamp = ev.time;
        if (ev.detail == 4) wheel.deltaY = 1.;
        if (ev.detail == 5) wheel.deltaY = -1.;
        if (ev.detail == 6) wheel.deltaX = 1.;
        if (ev.detail == 7) wheel.deltaX = -1.;
        frame->platformOnEvent(wheel);
        return;
    }
    const MouseButton button = buttonFromDetail(ev.detail);
    if (button == MouseButton::None) return;
    const CPoint where(ev.event_x, ev.event_y);
    if (press) {
        const bool near = std::abs(ev.event_x - lastPressX) <= kDoubleClickDistance &&
                          std::abs(ev.event_y - lastPressY) <= kDoubleClickDistance;
        const bool quick = static_cast<uint32_t>(ev.time - lastPressTime) <= kDoubleClickTime;
        lastClickCount = (ev.detail == lastButton && near && quick && lastClickCount == 1) ? 2 : 1;
        lastButton = ev.detail;
        lastPressTime = ev.time;
        lastPressX = ev.event_x;
        lastPressY = ev.event_y;

        MouseDownEvent down(where, buttonsFromState(ev.state));
        down.buttonState.add(button);
        down.modifiers = modifiersFromState(ev.state);
        down.clickCount = lastClickCount;
        down.timestamp = ev.time;
        frame->platformOnEvent(down);
    } else {
        MouseUpEvent up(where, button);
        up.modifiers = modifiersFromState(ev.state);
        up.clickCount = ev.detail == lastButton ? lastClickCount : 1;
        up.timestamp = ev.time;
        frame->platformOnEvent(up);
    }
}

void Frame::onMotion(const xcb_motion_notify_event_t& ev) {
    if (!frame) return;
    MouseMoveEvent move(CPoint(ev.event_x, ev.event_y), buttonsFromState(ev.state));
    move.modifiers = modifiersFromState(ev.state);
    move.timestamp = ev.time;
    frame->platformOnEvent(move);
}

void Frame::onCrossing(const xcb_enter_notify_event_t& ev, bool enter) {
    // Crossings made by grabs starting or ending are not the pointer moving.
    if (!frame || ev.mode != XCB_NOTIFY_MODE_NORMAL) return;
    auto deliver = [&](MouseEvent&& e) {
        e.mousePosition = CPoint(ev.event_x, ev.event_y);
        e.buttonState = buttonsFromState(ev.state);
        e.modifiers = modifiersFromState(ev.state);
        e.timestamp = ev.time;
        frame->platformOnEvent(e);
    };
    if (enter)
        deliver(MouseEnterEvent());
    else
        deliver(MouseExitEvent());
}

void Frame::drawAndCopy() {
    if (!connection || !backBuffer || (!directPut && !windowSurface) ||
        (toDraw.empty() && toCopy.empty()))
        return;
    const CRect bounds(0., 0., cairo_image_surface_get_width(backBuffer),
                       cairo_image_surface_get_height(backBuffer));
    std::vector<CRect> drawn;
    drawn.swap(toDraw);
    if (frame && !drawn.empty()) {
        cairo_t* cr = cairo_create(backBuffer);
        for (const CRect& r : drawn) {
            // Same start as an off-screen render: transparent, then the tree.
            cairo_save(cr);
            cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_fill(cr);
            cairo_restore(cr);
            CDrawContext context(cr, bounds);
            frame->platformDrawRect(&context, r);
        }
        cairo_destroy(cr);
        cairo_surface_flush(backBuffer);
    }
    if (!connection || !backBuffer) return; // closed while drawing
    for (const CRect& r : toCopy)
        addDirty(drawn, r);
    toCopy.clear();
    if (!window) return;
    if (directPut) {
        for (const CRect& r : drawn)
            putRect(r);
    } else {
        cairo_t* cr = cairo_create(windowSurface);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, backBuffer, 0., 0.);
        for (const CRect& r : drawn) {
            const PixelRect p = pixelsWithin(r, cairo_image_surface_get_width(backBuffer),
                                             cairo_image_surface_get_height(backBuffer));
            if (!p.empty()) cairo_rectangle(cr, p.x, p.y, p.width, p.height);
        }
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(windowSurface);
    }
    xcb_flush(connection);
}

void Frame::putRect(const CRect& r) {
    // Exposes queued while the window was larger may reach past the back
    // buffer, which always has the window's size: copy only what it holds.
    const PixelRect p = pixelsWithin(r, cairo_image_surface_get_width(backBuffer),
                                     cairo_image_surface_get_height(backBuffer));
    if (p.empty()) return;
    const int x = p.x, y = p.y, w = p.width, h = p.height;
    const unsigned char* data = cairo_image_surface_get_data(backBuffer);
    const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(backBuffer));
    // Rows per request, within the server's request size (less the header).
    const size_t maxBytes =
        static_cast<size_t>(xcb_get_maximum_request_length(connection)) * 4 - 64;
    const int rowsPerPut = std::max(1, static_cast<int>(maxBytes / (static_cast<size_t>(w) * 4)));
    for (int top = y; top < y + h; top += rowsPerPut) {
        const int rows = std::min(rowsPerPut, y + h - top);
        putBuffer.resize(static_cast<size_t>(w) * static_cast<size_t>(rows));
        for (int j = 0; j < rows; ++j)
            std::memcpy(&putBuffer[static_cast<size_t>(j) * static_cast<size_t>(w)],
                        data + static_cast<size_t>(top + j) * stride + static_cast<size_t>(x) * 4,
                        static_cast<size_t>(w) * 4);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<uint16_t>(w),
                      static_cast<uint16_t>(rows), static_cast<int16_t>(x),
                      static_cast<int16_t>(top), 0, depth,
                      static_cast<uint32_t>(putBuffer.size() * 4),
                      reinterpret_cast<const uint8_t*>(putBuffer.data()));
    }
}

} // namespace VSTGUI::X11
