#pragma once

#include "ccolor.h"
#include "cgraphicstransform.h"
#include "cview.h"

#include <functional>
#include <list>
#include <vector>

namespace VSTGUI {

/// Options for CViewContainer::getViewsAt and getViewAt.
class GetViewOptions {
public:
    enum {
        kNone = 0,
        kDeep = 1 << 0,
        kMouseEnabled = 1 << 1,
        kIncludeViewContainer = 1 << 2,
        kIncludeInvisible = 1 << 3,
    };
    GetViewOptions() noexcept = default;

    /// Search inside child containers too.
    GetViewOptions& deep(bool state = true) noexcept { return set(kDeep, state); }
    /// Only views with the mouse enabled.
    GetViewOptions& mouseEnabled(bool state = true) noexcept { return set(kMouseEnabled, state); }
    /// In a deep search, list the containers themselves as well as their children.
    GetViewOptions& includeViewContainer(bool state = true) noexcept {
        return set(kIncludeViewContainer, state);
    }
    GetViewOptions& includeInvisible(bool state = true) noexcept {
        return set(kIncludeInvisible, state);
    }
    bool getDeep() const noexcept { return flags & kDeep; }
    bool getMouseEnabled() const noexcept { return flags & kMouseEnabled; }
    bool getIncludeViewContainer() const noexcept { return flags & kIncludeViewContainer; }
    bool getIncludeInvisible() const noexcept { return flags & kIncludeInvisible; }

private:
    GetViewOptions& set(uint32_t f, bool state) noexcept {
        flags = state ? (flags | f) : (flags & ~f);
        return *this;
    }
    uint32_t flags{kNone};
};

/// A view that holds child views in order; later children lie above earlier
/// ones. It owns one reference to each child. Children keep their sizes in the
/// container's own coordinates (origin at the container's top-left corner).
class CViewContainer : public CView {
public:
    using ViewList = std::list<SharedPointer<CView>>;

    explicit CViewContainer(const CRect& size);
    /// Copies the container and a copy of every child that can be copied.
    CViewContainer(const CViewContainer& other);
    ~CViewContainer() noexcept override;

    /// Appends `view`, taking over the caller's reference. False (and nothing
    /// taken) for null, for the container itself, or a view that has a parent.
    virtual bool addView(CView* view);
    /// Inserts `view` before `before` (appends when `before` is not a child).
    virtual bool addView(CView* view, CView* before);
    /// Removes `view`, releasing the container's reference when `withForget`.
    virtual bool removeView(CView* view, bool withForget = true);
    /// Removes every child, releasing the references when `withForget`.
    virtual bool removeAll(bool withForget = true);
    bool isChild(CView* view) const;
    bool isChild(CView* view, bool deep) const;
    uint32_t getNbViews() const { return static_cast<uint32_t>(children.size()); }
    CView* getView(uint32_t index) const;
    bool changeViewZOrder(CView* view, uint32_t newIndex);
    /// Calls `f` for every child, in order.
    void forEachChild(const std::function<void(CView*)>& f) const;

    /// The views under `where` (in this container's parent coordinates), the
    /// topmost first. True when any was found.
    bool getViewsAt(const CPoint& where, ViewList& views,
                    const GetViewOptions& options = GetViewOptions()) const;
    /// The topmost view under `where` (deepest, with the deep option).
    CView* getViewAt(const CPoint& where, const GetViewOptions& options = GetViewOptions()) const;

    void setBackgroundColor(const CColor& color);
    CColor getBackgroundColor() const { return backgroundColor; }

    /// Children are drawn and hit through this transform (applied before the
    /// container's offset).
    void setTransform(const CGraphicsTransform& t);
    const CGraphicsTransform& getTransform() const { return transform; }

    /// Kept for compatibility: views here carry no autosize flags, so resizing a
    /// container moves no child by itself; children follow through parentSizeChanged.
    void setAutosizingEnabled(bool state) { autosizing = state; }
    bool getAutosizingEnabled() const { return autosizing; }

    // CView
    /// Returns at once when `rect` equals the current size; otherwise sets it and
    /// calls the (virtual) parentSizeChanged so the children follow.
    void setViewSize(const CRect& rect, bool invalid = true) override;
    /// Notifies every child, in child order.
    void parentSizeChanged() override;
    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& rect);
    void invalid() override;
    /// Asks for a redraw of `rect`, given in the children's coordinates.
    void invalidRect(const CRect& rect) override;
    bool attached(CView* parent) override;
    bool removed(CView* parent) override;
    CViewContainer* asViewContainer() override { return this; }
    const CViewContainer* asViewContainer() const override { return this; }

    void onMouseDownEvent(MouseDownEvent& event) override;
    void onMouseMoveEvent(MouseMoveEvent& event) override;
    void onMouseUpEvent(MouseUpEvent& event) override;
    void onMouseCancelEvent(MouseCancelEvent& event) override;
    void onMouseWheelEvent(MouseWheelEvent& event) override;

    CBaseObject* newCopy() const override { return new CViewContainer(*this); }

    /// Maps a point from this container's parent coordinates to its children's.
    CPoint& toChildCoordinates(CPoint& p) const;
    /// Maps a point from the children's coordinates to this container's parent's.
    CPoint& fromChildCoordinates(CPoint& p) const;

    /// The child that took the current mouse-down and receives its moves and up.
    CView* getMouseDownView() const { return mouseDownView; }
    /// The topmost child that takes the mouse at `localPos`, given in the
    /// children's coordinates; null if none does.
    CView* findChildForMouse(const CPoint& localPos) const;

protected:
    void clearMouseDownView();
    /// Drops every plain pointer this container keeps to `view` (it is leaving).
    virtual void forgetViewPointers(CView* view);

private:
    std::vector<CView*> children;
    CColor backgroundColor{kBlackCColor};
    CGraphicsTransform transform;
    CView* mouseDownView{nullptr};
    bool autosizing{true};
};

} // namespace VSTGUI
