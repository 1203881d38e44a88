#pragma once

#include "x11platform.h"

#include <cairo.h>
#include <xcb/xcb.h>

#include <deque>
#include <vector>

namespace VSTGUI::X11 {

/// A frame shown in a child window of a host's X window. It has its own X
/// connection, so closing the connection takes every server-side resource with
/// it, and it reads that connection only when the host's run loop reports the
/// descriptor readable. Invalidated rectangles are drawn into an off-screen
/// image and copied to the window in one go (no flicker); an Expose only copies.
/// The frame follows the size X reports for its window when someone else (the
/// host) resized it.
///
/// Two descriptors go to the host's loop: the X connection and an eventfd that
/// wakes the frame for a redraw, or for events that xcb read into its queue
/// while writing requests outside onEvent (those leave the socket unreadable).
class Frame final : public IPlatformFrame, public IEventHandler {
public:
    /// Null unless `config` is a FrameConfig with a run loop, `parent` names an
    /// existing window and the display can be reached.
    static Frame* create(IPlatformFrameCallback* frame, const CRect& size, void* parent,
                         IPlatformFrameConfig* config);

    bool invalidRect(const CRect& rect) override;
    bool setSize(const CRect& newSize) override;
    bool getSize(CRect& size) const override;
    void* getPlatformRepresentation() const override;
    PlatformType getPlatformType() const override { return PlatformType::kX11EmbedWindowID; }
    void onFrameClosed() override;

    void onEvent() override;

    /// Desktop double-click limits (GTK's defaults, which most desktops keep).
    static constexpr uint32_t kDoubleClickTime = 400;
    static constexpr int kDoubleClickDistance = 5;

private:
    Frame(IPlatformFrameCallback* frame, const CRect& size, const FrameConfig& config);
    ~Frame() noexcept override;
    bool openWindow(xcb_window_t parent);
    void teardown();
    bool makeBackBuffer();
    void setSizeHints();
    void onConfigure(const xcb_configure_notify_event_t& ev);
    /// Hands a size the host gave the window to the frame, once per batch of events.
    void followWindowSize();
    void requestRedraw();
    void wakeUp();
    /// Sends the requests written outside onEvent and keeps any events xcb read meanwhile.
    void flushOutsideEvents();
    void takeQueuedEvents();
    void dispatchPending();
    void handleEvent(const xcb_generic_event_t& event);
    void onButton(const xcb_button_press_event_t& ev, bool press);
    void onMotion(const xcb_motion_notify_event_t& ev);
    void onCrossing(const xcb_enter_notify_event_t& ev, bool enter);
    void drawAndCopy();
    void putRect(const CRect& r);

    SharedPointer<IRunLoop> runLoop;
    CPoint minSize, baseSize, maxSize;
    CRect size;
    // The window's size as last requested by us or reported by the server.
    uint32_t windowWidth{0};
    uint32_t windowHeight{0};
    // Sequence number of our last resize request: configure notifications
    // the server sent before it are stale.
    uint16_t lastConfigureSequence{0};
    bool configureSent{false};
    bool windowResized{false};
    xcb_connection_t* connection{nullptr};
    xcb_window_t window{0};
    int wakeupFd{-1};
    struct Wakeup final : IEventHandler {
        explicit Wakeup(Frame& f) : frame(f) {}
        void onEvent() override;
        Frame& frame;
    } wakeup{*this};
    std::deque<xcb_generic_event_t*> pendingEvents; // read by xcb outside onEvent
    xcb_visualtype_t* visual{nullptr};
    xcb_gcontext_t gc{0};
    uint8_t depth{0};
    bool directPut{false};
    std::vector<uint32_t> putBuffer;
    cairo_surface_t* windowSurface{nullptr};
    cairo_surface_t* backBuffer{nullptr};
    std::vector<CRect> toDraw; // invalidated: draw into the back buffer, then copy
    std::vector<CRect> toCopy; // exposed: copy from the back buffer
    bool redrawRequested{false};
    bool inOnEvent{false};
    bool handlerRegistered{false};
    bool wakeupRegistered{false};
    bool runLoopInitialised{false};
    // Double-click detection.
    uint8_t lastButton{0};
    uint32_t lastPressTime{0};
    int16_t lastPressX{0};
    int16_t lastPressY{0};
    uint32_t lastClickCount{0};
};

} // namespace VSTGUI::X11
