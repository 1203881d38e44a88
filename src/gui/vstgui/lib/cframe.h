#pragma once

#include "cviewcontainer.h"
#include "platform/iplatformframe.h"

#include <cairo.h>

#include <deque>
#include <functional>
#include <vector>

namespace VSTGUI {

/// What a frame needs of the plug-in editor that owns it.
class VSTGUIEditorInterface {
public:
    virtual ~VSTGUIEditorInterface() noexcept = default;

    virtual void doIdleStuff() {}
    /// A control began an edit gesture on parameter `index` (after its listener was told).
    virtual void beginEdit(int32_t index) { (void)index; }
    /// A control ends an edit gesture (before its listener is told).
    virtual void endEdit(int32_t index) { (void)index; }
    /// kCircularMode, kRelativCircularMode or kLinearMode; -1 lets the frame choose (circular).
    virtual int32_t getKnobMode() const { return -1; }
    /// Device pixels per unscaled pixel: the host's content scale.
    virtual double getContentScaleFactor() const { return 1.; }
    /// Asked by CFrame::setSize before the frame takes a new size; false cancels it.
    virtual bool beforeSizeChange(const CRect& newSize, const CRect& oldSize) {
        (void)newSize;
        (void)oldSize;
        return true;
    }
    /// The window system resized the frame's window by itself (a host that
    /// sizes the embedded window directly). By default the frame takes that
    /// size through CFrame::setSize, so beforeSizeChange is asked as always.
    virtual void onWindowResized(CFrame& windowFrame, CCoord width, CCoord height);
    virtual CFrame* getFrame() const { return frame; }

protected:
    VSTGUIEditorInterface() = default;

    CFrame* frame{nullptr};
};

/// Watches the mouse over a frame; sees mouse events before the views.
class IMouseObserver {
public:
    virtual ~IMouseObserver() noexcept = default;
    virtual void onMouseEntered(CView* view, CFrame* frame) = 0;
    virtual void onMouseExited(CView* view, CFrame* frame) = 0;
    /// May set `event.consumed` to keep the event from the views.
    virtual void onMouseEvent(MouseEvent& event, CFrame* frame) = 0;
};

/// Told of every view that joins or leaves an open frame's tree.
class IViewAddedRemovedObserver {
public:
    virtual ~IViewAddedRemovedObserver() noexcept = default;
    virtual void onViewAdded(CFrame* frame, CView* view) = 0;
    virtual void onViewRemoved(CFrame* frame, CView* view) = 0;
};

/// The root of a view tree. `open` puts it on a platform frame: for
/// PlatformType::kX11EmbedWindowID a child window of the given X window, for
/// every other type an off-screen one that only records the parent handle.
/// Invalidations are collected into one rectangle (and passed to the platform
/// frame), and the tree can be drawn on request into a cairo surface.
class CFrame : public CViewContainer, public IPlatformFrameCallback {
public:
    CFrame(const CRect& size, VSTGUIEditorInterface* editor);

    /// Opens the frame in `systemWindow` (off-screen: may be null or any opaque
    /// handle; X11: the parent window's id, with an X11::FrameConfig that names
    /// the host's run loop). The view-added observer is told of every view in
    /// the tree, depth-first (a container before its children). False when
    /// already open or when the platform frame cannot be made.
    bool open(void* systemWindow, PlatformType systemWindowType = PlatformType::kDefaultNative,
              IPlatformFrameConfig* config = nullptr);
    /// Removes all views, closes the platform frame, then releases the frame's
    /// own reference (the creator's).
    void close();
    /// The window system's side of the open frame; null while closed.
    IPlatformFrame* getPlatformFrame() const { return platformFrame; }
    bool isOpen() const { return openFlag; }
    void* getSystemWindow() const { return systemWindow; }
    PlatformType getPlatformType() const { return platformType; }

    /// Resizes the frame. Nothing happens (false) when the size is unchanged or
    /// the editor's beforeSizeChange refuses.
    bool setSize(CCoord width, CCoord height);
    /// Scales the content by `zoom` and the frame's size with it. False for a
    /// zoom that is not positive and finite, or when the resize is refused.
    bool setZoom(double zoom);
    double getZoom() const { return zoomFactor; }

    VSTGUIEditorInterface* getEditor() const { return editor; }
    /// Passes a control's gesture on to the editor.
    void beginEdit(int32_t index);
    void endEdit(int32_t index);
    /// The editor's knob mode, or kCircularMode when it has no preference.
    int32_t getKnobMode() const;

    void setViewAddedRemovedObserver(IViewAddedRemovedObserver* observer);
    IViewAddedRemovedObserver* getViewAddedRemovedObserver() const { return viewObserver; }
    void registerMouseObserver(IMouseObserver* observer);
    void unregisterMouseObserver(IMouseObserver* observer);

    /// Delivers an event in frame (window) coordinates. Mouse events go to the
    /// mouse observers first; what they leave goes to the view under the mouse
    /// (moves and the up to the view that took the down). Wheel events go to
    /// the view under the mouse; keyboard events to the view holding the mouse
    /// (during a drag) or else the view under the last mouse position, and then
    /// up its parents until one consumes it.
    void dispatchEvent(Event& event) override;
    /// Queues `func` to run once the event being dispatched is done. False (and
    /// `func` not kept) outside event dispatch.
    bool doAfterEventProcessing(std::function<void()>&& func);
    bool inEventProcessing() const { return eventDepth > 0; }
    /// The last mouse position seen, in frame coordinates.
    bool getCurrentMouseLocation(CPoint& where) const;
    /// The view the mouse is over (the deepest one), if any.
    CView* getMouseOverView() const { return mouseOverView; }

    /// Invalidates dirty views unless they invalidate themselves at once
    /// (CView::kDirtyCallAlwaysOnMainThread).
    void idle();

    void enableTooltips(bool state, uint32_t delayTimeInMs = 1000);
    bool tooltipsEnabled() const { return tooltips; }
    uint32_t getTooltipDelay() const { return tooltipDelay; }

    /// Called by views joining or leaving the open tree.
    void onViewAdded(CView* view);
    void onViewRemoved(CView* view);

    // Off-screen output
    /// Draws the whole tree with `context`, which maps frame coordinates to its surface.
    void drawTo(CDrawContext* context);
    /// Draws the whole tree into `cr` (frame coordinates under cr's current matrix).
    void drawTo(cairo_t* cr);
    /// A new ARGB32 surface of the frame's size times `scaleFactor` with the tree
    /// drawn in it; the caller destroys it. Null when the size is empty or too large.
    cairo_surface_t* renderToSurface(double scaleFactor = 1.);
    /// Renders and writes a PNG file; false on any failure.
    bool writePNG(const char* path, double scaleFactor = 1.);
    /// The union of everything invalidated since the last clearInvalidRect (frame coordinates).
    const CRect& getInvalidRect() const { return invalidArea; }
    void clearInvalidRect() { invalidArea = CRect(); }

    // CView / CViewContainer
    void invalid() override;
    void invalidRect(const CRect& rect) override;
    bool removeView(CView* view, bool withForget = true) override;
    bool removeAll(bool withForget = true) override;
    bool attached(CView* parent) override;
    CBaseObject* newCopy() const override { return nullptr; }

    // IPlatformFrameCallback
    bool platformDrawRect(CDrawContext* context, const CRect& rect) override;
    void platformOnEvent(Event& event) override;
    void platformScaleFactorChanged(double newScaleFactor) override;
    void platformOnWindowResized(const CRect& size) override;

protected:
    ~CFrame() noexcept override;
    void forgetViewPointers(CView* view) override;

private:
    void dispatchMouseEvent(MouseEvent& event);
    void dispatchWheelEvent(MouseWheelEvent& event);
    void dispatchKeyboardEvent(KeyboardEvent& event);
    CView* deepestViewAt(const CPoint& where) const;
    void updateMouseOver(const CPoint& where, const MouseEvent* source);
    void runPostEventFunctions();

    void closePlatformFrame();
    /// Adds `r` (frame coordinates) to the invalid area and tells the window system.
    void addInvalidArea(const CRect& r);

    VSTGUIEditorInterface* editor;
    SharedPointer<IPlatformFrame> platformFrame;
    IViewAddedRemovedObserver* viewObserver{nullptr};
    std::vector<IMouseObserver*> mouseObservers;
    std::deque<std::function<void()>> postEventFunctions;
    CView* mouseOverView{nullptr};
    CPoint mouseLocation;
    CRect invalidArea;
    void* systemWindow{nullptr};
    PlatformType platformType{PlatformType::kDefaultNative};
    double zoomFactor{1.};
    uint32_t tooltipDelay{1000};
    int32_t eventDepth{0};
    bool openFlag{false};
    bool tooltips{false};
};

} // namespace VSTGUI
