/*
 * Keeps an ordered list of child views and carries drawing, hit tests, redraw requests and mouse
 * events between the parent's coordinates and the children's. Drawing walks the list forwards and
 * hit tests walk it backwards, so the last child is on top. A child that consumes a mouse-down is
 * normally remembered in mouseDownView and receives the moves until an up, a cancel or its removal
 * ends the gesture. That pointer holds no reference, so code that takes a child out must clear it
 * first. Calls into children can change the list, which is why many loops use an index and re-read
 * the size.
 */
#include "cviewcontainer.h"

#include "cdrawcontext.h"
#include "controls/ccontrol.h"

#include <algorithm>

namespace VSTGUI {

CViewContainer::CViewContainer(const CRect& size) : CView(size) {}

CViewContainer::CViewContainer(const CViewContainer& other)
    : CView(other), backgroundColor(other.backgroundColor), transform(other.transform),
      autosizing(other.autosizing) {
    for (CView* child : other.children) {
        // Children whose newCopy() returns null, the CView default, are left out of the copy. A
        // copy that addView() refuses still belongs to this code, so it is released here.
        if (auto* copy = dynamic_cast<CView*>(child->newCopy())) {
            if (!addView(copy)) copy->forget();
        }
    }
}

CViewContainer::~CViewContainer() noexcept {
    // Named explicitly because overrides in derived classes can no longer run at this point.
    CViewContainer::removeAll(true);
}

bool CViewContainer::addView(CView* view) {
    return addView(view, nullptr);
}

bool CViewContainer::addView(CView* view, CView* before) {
    if (!view || view == this || view->getParentView() || view->isAttached()) return false;
    // A null or unknown `before` is not found, so the position is the end of the list and the view
    // goes on top.
    auto pos = std::find(children.begin(), children.end(), before);
    children.insert(pos, view);
    view->setParentView(this);
    // In a container that is not attached yet, the child just gets its parent pointer; attached()
    // reaches it later with the container. The redraw request comes after attaching because it
    // would be dropped before.
    if (isAttached()) {
        view->attached(this);
        view->invalid();
    }
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget) {
    auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end()) return false;
    // Order matters: the redraw request needs the view still attached and parented, the list and
    // plain pointers are cleaned before removed() can run other code, and forget() comes last
    // because it may delete the view.
    view->invalid();
    children.erase(it);
    forgetViewPointers(view);
    if (view->isAttached()) view->removed(this);
    view->setParentView(nullptr);
    if (withForget) view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget) {
    if (!children.empty()) invalid();
    // Takes the front child afresh each time, so a removed() override that changes the list does
    // not break the loop. The single request above covers the area of all the children.
    while (!children.empty()) {
        CView* view = children.front();
        children.erase(children.begin());
        forgetViewPointers(view);
        if (view->isAttached()) view->removed(this);
        view->setParentView(nullptr);
        if (withForget) view->forget();
    }
    return true;
}

bool CViewContainer::isChild(CView* view) const {
    return isChild(view, false);
}

bool CViewContainer::isChild(CView* view, bool deep) const {
    for (CView* child : children) {
        if (child == view) return true;
        if (deep)
            if (auto* c = child->asViewContainer(); c && c->isChild(view, true)) return true;
    }
    return false;
}

CView* CViewContainer::getView(uint32_t index) const {
    return index < children.size() ? children[index] : nullptr;
}

// The index is the position after the view has been taken out: moving A to 2 in A, B, C gives B,
// C, A, with A now on top. Indexes from the child count upwards are refused.
bool CViewContainer::changeViewZOrder(CView* view, uint32_t newIndex) {
    auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end() || newIndex >= children.size()) return false;
    children.erase(it);
    children.insert(children.begin() + newIndex, view);
    invalid();
    return true;
}

void CViewContainer::forEachChild(const std::function<void(CView*)>& f) const {
    // By index: `f` may add or remove children.
    for (size_t i = 0; i < children.size(); ++i)
        f(children[i]);
}

// Takes off the container's origin first, then undoes the transform. With left 10 and a scale of
// 2, parent x 30 becomes 20, then 10.
CPoint& CViewContainer::toChildCoordinates(CPoint& p) const {
    p.offset(-getViewSize().left, -getViewSize().top);
    if (!transform.isInvariant()) transform.inverse().transform(p);
    return p;
}

// The same two steps in reverse order: child x 10 is scaled to 20, then offset to 30.
CPoint& CViewContainer::fromChildCoordinates(CPoint& p) const {
    transform.transform(p);
    return p.offset(getViewSize().left, getViewSize().top);
}

namespace {

/// Whether a search with `options` finds `view` at `p`, given in its parent's coordinates.
bool isViewAt(const CView& view, const CPoint& p, const GetViewOptions& options) {
    if (!options.getIncludeInvisible() && !view.isVisible()) return false;
    if (options.getMouseEnabled() && !view.getMouseEnabled()) return false;
    return view.getMouseableArea().pointInside(p);
}

} // namespace

bool CViewContainer::getViewsAt(const CPoint& where, ViewList& views,
                                const GetViewOptions& options) const {
    CPoint p(where);
    toChildCoordinates(p);
    bool found = false;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* v = *it;
        if (!isViewAt(*v, p, options)) continue;
        if (options.getDeep()) {
            if (auto* c = v->asViewContainer()) {
                // `p` is already in this container's child coordinates, which are the parent
                // coordinates the nested call expects. Hits inside a nested container are listed
                // before the container itself.
                found |= c->getViewsAt(p, views, options);
                if (!options.getIncludeViewContainer()) continue;
            }
        }
        views.emplace_back(v);
        found = true;
    }
    return found;
}

CView* CViewContainer::getViewAt(const CPoint& where, const GetViewOptions& options) const {
    CPoint p(where);
    toChildCoordinates(p);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* v = *it;
        if (!isViewAt(*v, p, options)) continue;
        if (options.getDeep()) {
            if (auto* c = v->asViewContainer()) {
                // The topmost matching child decides the result. If it is a container with no hit
                // inside, the search ends with that container or null, and siblings beneath it are
                // not tried.
                CView* inner = c->getViewAt(p, options);
                if (inner) return inner;
                return options.getIncludeViewContainer() ? v : nullptr;
            }
        }
        return v;
    }
    return nullptr;
}

void CViewContainer::setBackgroundColor(const CColor& color) {
    if (color == backgroundColor) return;
    backgroundColor = color;
    invalid();
}

void CViewContainer::setTransform(const CGraphicsTransform& t) {
    if (t == transform) return;
    transform = t;
    invalid();
}

void CViewContainer::setViewSize(const CRect& rect, bool doInvalid) {
    if (rect == getViewSize()) return;
    // The new size is stored before the children are told, so they read the current value when
    // they react.
    CView::setViewSize(rect, doInvalid);
    parentSizeChanged();
}

void CViewContainer::parentSizeChanged() {
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->parentSizeChanged();
}

void CViewContainer::draw(CDrawContext* context) {
    drawRect(context, getViewSize());
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    if (!context) return;
    CRect oldClip;
    context->getClipRect(oldClip);
    // `area` is in parent coordinates. For a container at (100, 50, 200, 150) without a transform,
    // update (90, 60, 120, 80) is cut to (100, 60, 120, 80) and becomes (0, 10, 20, 30) in
    // `local`.
    CRect area(updateRect);
    area.bound(getViewSize());
    area.bound(oldClip);
    if (area.isEmpty()) return;

    // The right-hand factor applies first, so a point goes through the transform and then the
    // offset, as in fromChildCoordinates().
    const CGraphicsTransform childToParent =
        CGraphicsTransform().translate(getViewSize().left, getViewSize().top) * transform;
    CRect local(area);
    childToParent.inverse().transform(local);
    {
        // Lives just for this block, so the parent's coordinates are back in force when the old
        // clip is restored below.
        CDrawContext::Transform t(*context, childToParent);
        context->setClipRect(local);
        drawBackgroundRect(context, local);
        for (size_t i = 0; i < children.size(); ++i) {
            CView* v = children[i];
            if (!v->isVisible()) continue;
            // Each child is clipped to its own area within the update, and skipped when nothing of
            // it is left.
            CRect childClip(v->getViewSize());
            childClip.bound(local);
            if (childClip.isEmpty()) continue;
            // Keeps the child alive if its drawing code causes it to be removed.
            CBaseObjectGuard guard(v);
            context->setClipRect(childClip);
            v->drawRect(context, childClip);
        }
    }
    context->setClipRect(oldClip);
    setDirty(false);
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
    // Opaque containers fill their background; transparent ones only when the
    // colour itself is translucent.
    if (getTransparency() && backgroundColor.alpha == 255) return;
    context->setDrawMode(kAliasing);
    context->setFillColor(backgroundColor);
    context->drawRect(rect, kDrawFilled);
}

// Goes straight to the parent because getViewSize() is already in parent coordinates. The
// inherited version would pass it to invalidRect() below, which expects the children's coordinates
// and would apply the offset a second time.
void CViewContainer::invalid() {
    if (isAttached() && isVisible())
        if (CView* parent = getParentView()) parent->invalidRect(getViewSize());
}

void CViewContainer::invalidRect(const CRect& rect) {
    if (!isAttached() || !isVisible()) return;
    CView* parent = getParentView();
    if (!parent) return;
    // Converts to parent coordinates, then cuts off what lies outside the container. In a
    // container at (100, 50), child rectangle (5, 5, 15, 15) is passed on as (105, 55, 115, 65).
    CRect r(rect);
    (CGraphicsTransform().translate(getViewSize().left, getViewSize().top) * transform)
        .transform(r);
    r.bound(getViewSize());
    if (!r.isEmpty()) parent->invalidRect(r);
}

bool CViewContainer::attached(CView* parent) {
    // The container attaches itself first, since its children read the frame from it.
    if (!CView::attached(parent)) return false;
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->attached(this);
    return true;
}

bool CViewContainer::removed(CView* parent) {
    if (!isAttached()) return false;
    // Ends a running gesture, so a later attach does not start with an old target. The children
    // leave before the container, while it still has its frame, and stay in the list.
    clearMouseDownView();
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->removed(this);
    return CView::removed(parent);
}

void CViewContainer::clearMouseDownView() {
    mouseDownView = nullptr;
}

// Called for each child taken out; an override that keeps further pointers to children should
// clear them and call this too.
void CViewContainer::forgetViewPointers(CView* view) {
    if (mouseDownView == view) mouseDownView = nullptr;
}

namespace {

/// Whether `view` takes mouse events at `p`, given in its parent's coordinates.
bool takesMouseAt(const CView& view, const CPoint& p) {
    return isViewAt(view, p, GetViewOptions().mouseEnabled());
}

/// Offers each child that takes the mouse at `p` to `handle`, topmost first,
/// until it returns true. A handler may remove children, so the list is
/// re-read at every step.
template <class Handle>
void forChildrenAt(const std::vector<CView*>& children, const CPoint& p, Handle handle) {
    for (size_t i = children.size(); i-- > 0;) {
        // If a handler at index 3 cuts five children to two, index 2 is skipped here and the walk
        // goes on at 1.
        if (i >= children.size()) continue;
        CView* v = children[i];
        if (takesMouseAt(*v, p) && handle(v)) return;
    }
}

} // namespace

CView* CViewContainer::findChildForMouse(const CPoint& localPos) const {
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (takesMouseAt(**it, localPos)) return *it;
    }
    return nullptr;
}

namespace {

/// Hands `event` to `view` with the position in `view`'s parent coordinates.
template <class E> void deliver(CView* view, E& event, const CPoint& localPos) {
    // The same event object goes on to siblings and back to the caller, so its position has to be
    // put back after the call.
    const CPoint saved = event.mousePosition;
    event.mousePosition = localPos;
    CBaseObjectGuard guard(view);
    view->dispatchEvent(event);
    event.mousePosition = saved;
}

bool isModifierClick(const MouseEvent& event) {
    return event.buttonState.has(MouseButton::Right) || !event.modifiers.empty();
}

} // namespace

void CViewContainer::onMouseDownEvent(MouseDownEvent& event) {
    CPoint p(event.mousePosition);
    toChildCoordinates(p);
    // Topmost first; a view that ignores the click passes it on only if transparent.
    forChildrenAt(children, p, [&](CView* v) {
        CBaseObjectGuard guard(v);
        // A control with a listener offers it right-button and modifier clicks first; if the
        // listener takes the click, the control never sees the event.
        if (auto* control = dynamic_cast<CControl*>(v);
            control && control->getListener() && isModifierClick(event)) {
            if (control->getListener()->controlModifierClicked(control,
                                                               buttonStateFromMouseEvent(event)))
                event.consumed = true;
        }
        if (!event.consumed) deliver(v, event, p);
        if (event.consumed) {
            // The handler may have removed the view, and storing it then would leave a dangling
            // pointer. The guard keeps the object alive, so the address cannot be reused by
            // another child before this check.
            const bool stillChild =
                std::find(children.begin(), children.end(), v) != children.end();
            if (stillChild && !event.ignoreFollowUpMoveAndUpEvents()) mouseDownView = v;
            return true;
        }
        // True ends the walk: an opaque child shields those beneath it even when it ignored the
        // click.
        return !v->getTransparency();
    });
}

void CViewContainer::onMouseMoveEvent(MouseMoveEvent& event) {
    CPoint p(event.mousePosition);
    toChildCoordinates(p);
    // During a gesture the remembered child gets the moves even when the pointer is outside its
    // area. Otherwise just the topmost child under the pointer gets them, transparent or not.
    if (mouseDownView) {
        deliver(mouseDownView, event, p);
        return;
    }
    if (CView* v = findChildForMouse(p)) deliver(v, event, p);
}

void CViewContainer::onMouseUpEvent(MouseUpEvent& event) {
    if (!mouseDownView) return;
    CPoint p(event.mousePosition);
    toChildCoordinates(p);
    CView* v = mouseDownView;
    CBaseObjectGuard guard(v);
    deliver(v, event, p);
    // Cleared only if unchanged, because the handler may have removed the view or led to another
    // one being stored.
    if (mouseDownView == v) mouseDownView = nullptr;
}

void CViewContainer::onMouseCancelEvent(MouseCancelEvent& event) {
    if (!mouseDownView) return;
    CView* v = mouseDownView;
    CBaseObjectGuard guard(v);
    // Cleared before dispatch, so whatever the handler sets up is not overwritten afterwards. A
    // cancel is passed on without converting a position.
    mouseDownView = nullptr;
    v->dispatchEvent(event);
}

// Follows the same passing rule as a mouse-down but ignores mouseDownView, so the wheel goes to
// what lies under the pointer even during a drag.
void CViewContainer::onMouseWheelEvent(MouseWheelEvent& event) {
    CPoint p(event.mousePosition);
    toChildCoordinates(p);
    forChildrenAt(children, p, [&](CView* v) {
        deliver(v, event, p);
        return event.consumed || !v->getTransparency();
    });
}

} // namespace VSTGUI
