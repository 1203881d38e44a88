#pragma once

#include "crect.h"
#include "events.h"
#include "vstguifwd.h"

namespace VSTGUI {

/// A rectangle of the user interface. Its size is kept in its parent's
/// coordinates; it draws in those coordinates too (the parent translates the
/// draw context to its own origin).
class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    /// Copies size and flags; the copy has no parent and one reference.
    CView(const CView& other);
    CView& operator=(const CView&) = delete;
    ~CView() noexcept override;

    /// When true, setDirty(true) invalidates the view at once instead of
    /// leaving it for the frame's next idle(). Process-wide.
    static bool kDirtyCallAlwaysOnMainThread;

    // Drawing
    virtual void draw(CDrawContext* context);
    /// Draws the part `updateRect` (parent coordinates); the default draws all.
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);
    virtual bool checkUpdate(const CRect& updateRect) const;

    // Size
    const CRect& getViewSize() const { return size; }
    CCoord getWidth() const { return size.getWidth(); }
    CCoord getHeight() const { return size.getHeight(); }
    virtual void setViewSize(const CRect& rect, bool invalid = true);
    /// Told that the parent's size has changed; only views with a parent get it.
    virtual void parentSizeChanged();
    /// The area that takes mouse events: the view size.
    virtual CRect getMouseableArea() const { return size; }
    /// The view size in frame coordinates.
    CRect getVisibleViewSize() const;

    // Dirty state and invalidation
    virtual bool isDirty() const { return dirty; }
    virtual void setDirty(bool state = true);
    /// Asks for a redraw of the whole view.
    virtual void invalid() { invalidRect(size); }
    /// Asks for a redraw of `rect` (parent coordinates).
    virtual void invalidRect(const CRect& rect);

    // Flags
    virtual void setMouseEnabled(bool state = true) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }
    virtual void setTransparency(bool state) { transparent = state; }
    bool getTransparency() const { return transparent; }
    virtual void setVisible(bool state);
    bool isVisible() const { return visible; }

    // Hierarchy
    CView* getParentView() const { return parentView; }
    CFrame* getFrame() const { return parentFrame; }
    bool isAttached() const { return attachedFlag; }
    virtual CViewContainer* asViewContainer() { return nullptr; }
    virtual const CViewContainer* asViewContainer() const { return nullptr; }
    /// Called when the view becomes part of an open frame's tree.
    virtual bool attached(CView* parent);
    /// Called when the view leaves an open frame's tree.
    virtual bool removed(CView* parent);
    /// Maps a point from this view's parent coordinates to frame coordinates.
    CPoint& localToFrame(CPoint& point) const;
    /// Maps a point from frame coordinates to this view's parent coordinates.
    CPoint& frameToLocal(CPoint& point) const;

    // Events. Positions arrive in the parent's coordinates; a receiver that
    // handles the event sets `consumed`.
    virtual void dispatchEvent(Event& event);
    virtual void onMouseDownEvent(MouseDownEvent& event) { (void)event; }
    virtual void onMouseMoveEvent(MouseMoveEvent& event) { (void)event; }
    virtual void onMouseUpEvent(MouseUpEvent& event) { (void)event; }
    virtual void onMouseCancelEvent(MouseCancelEvent& event) { (void)event; }
    virtual void onMouseEnterEvent(MouseEnterEvent& event) { (void)event; }
    virtual void onMouseExitEvent(MouseExitEvent& event) { (void)event; }
    virtual void onMouseWheelEvent(MouseWheelEvent& event) { (void)event; }
    virtual void onKeyboardEvent(KeyboardEvent& event) { (void)event; }

    CBaseObject* newCopy() const override { return nullptr; }

protected:
    friend class CViewContainer;
    friend class CFrame;

    void setParentView(CView* parent) { parentView = parent; }
    void setParentFrame(CFrame* frame) { parentFrame = frame; }
    void setAttachedFlag(bool state) { attachedFlag = state; }

private:
    CRect size;
    CView* parentView{nullptr};
    CFrame* parentFrame{nullptr};
    bool attachedFlag{false};
    bool dirty{false};
    bool mouseEnabled{true};
    bool transparent{false};
    bool visible{true};
};

} // namespace VSTGUI
