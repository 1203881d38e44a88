/*
 * Gives a view its default behaviour: it keeps geometry and flags, sends redraw requests upwards
 * and sorts incoming events to typed handlers. A redraw request passes from parent to parent
 * through invalidRect(), and is dropped by a view that is hidden or not attached. Coordinate
 * mapping walks the same parent chain, where containers alone change the point. attached() must
 * run on a parent before its children, because each view copies the frame pointer from its parent.
 */
#include "cview.h"

#include "cframe.h"
#include "cviewcontainer.h"

#include <vector>

namespace VSTGUI {

bool CView::kDirtyCallAlwaysOnMainThread = false;

CView::CView(const CRect& size) : size(size) {}

// The dirty flag, like the parent and frame pointers, is not copied and starts at its default.
CView::CView(const CView& other)
    : CBaseObject(other), size(other.size), mouseEnabled(other.mouseEnabled),
      transparent(other.transparent), visible(other.visible) {}

CView::~CView() noexcept = default;

// Draws nothing and just clears the dirty flag; an override that skips this has to clear the flag
// itself.
void CView::draw(CDrawContext* context) {
    (void)context;
    setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect& updateRect) {
    (void)updateRect;
    draw(context);
}

bool CView::checkUpdate(const CRect& updateRect) const {
    return size.rectOverlap(updateRect);
}

void CView::setViewSize(const CRect& rect, bool doInvalid) {
    if (rect == size) return;
    if (doInvalid) invalid();
    size = rect;
    if (doInvalid) invalid();
}

void CView::parentSizeChanged() {}

// Maps two opposite corners up through each container, and normalizes because a mirroring
// transform can swap them. The result is not clipped to the parents, so it may reach outside them.
CRect CView::getVisibleViewSize() const {
    CRect r(size);
    for (CView* v = parentView; v; v = v->parentView) {
        if (auto* c = v->asViewContainer()) {
            CPoint tl(r.left, r.top), br(r.right, r.bottom);
            c->fromChildCoordinates(tl);
            c->fromChildCoordinates(br);
            r = CRect(tl.x, tl.y, br.x, br.y).normalize();
        }
    }
    return r;
}

void CView::setDirty(bool state) {
    // In immediate mode the redraw has already been requested here, so the flag is left false and
    // no second request follows from it.
    if (state && kDirtyCallAlwaysOnMainThread) {
        invalid();
        dirty = false;
        return;
    }
    dirty = state;
}

void CView::invalidRect(const CRect& rect) {
    if (attachedFlag && visible && parentView) parentView->invalidRect(rect);
}

void CView::setVisible(bool state) {
    if (state == visible) return;
    // invalidRect() ignores hidden views, so hiding has to invalidate before the flag changes and
    // showing has to do so after.
    if (!state) invalid();
    visible = state;
    if (state) invalid();
}

// Refuses a null parent or a second attach. The frame is told last, when the view's parent, frame
// and flag are already in place.
bool CView::attached(CView* parent) {
    if (attachedFlag || !parent) return false;
    parentView = parent;
    parentFrame = parent->getFrame();
    attachedFlag = true;
    if (parentFrame) parentFrame->onViewAdded(this);
    return true;
}

bool CView::removed(CView* parent) {
    (void)parent;
    if (!attachedFlag) return false;
    // The frame is told while the view still counts as attached. parentView is left alone, because
    // a container that is detached keeps its children; removeView() and removeAll() clear it.
    if (parentFrame) parentFrame->onViewRemoved(this);
    attachedFlag = false;
    parentFrame = nullptr;
    return true;
}

CPoint& CView::localToFrame(CPoint& point) const {
    for (CView* v = parentView; v; v = v->parentView)
        if (auto* c = v->asViewContainer()) c->fromChildCoordinates(point);
    return point;
}

CPoint& CView::frameToLocal(CPoint& point) const {
    std::vector<const CViewContainer*> chain;
    for (CView* v = parentView; v; v = v->parentView)
        if (auto* c = v->asViewContainer()) chain.push_back(c);
    // The chain was gathered from the inside out but must be applied from the outside in, as each
    // container expects a point in its own parent's coordinates. With an outer container at x 100
    // and an inner one at x 10, frame x 115 becomes 15, then 5.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->toChildCoordinates(point);
    return point;
}

// The type tag picks the handler and the cast checks that the object matches it; on a mismatch, or
// for a type not listed, the event is silently ignored.
void CView::dispatchEvent(Event& event) {
    switch (event.type) {
    case EventType::MouseDown:
        if (auto* e = dynamic_cast<MouseDownEvent*>(&event)) onMouseDownEvent(*e);
        break;
    case EventType::MouseMove:
        if (auto* e = dynamic_cast<MouseMoveEvent*>(&event)) onMouseMoveEvent(*e);
        break;
    case EventType::MouseUp:
        if (auto* e = dynamic_cast<MouseUpEvent*>(&event)) onMouseUpEvent(*e);
        break;
    case EventType::MouseCancel:
        if (auto* e = dynamic_cast<MouseCancelEvent*>(&event)) onMouseCancelEvent(*e);
        break;
    case EventType::MouseEnter:
        if (auto* e = dynamic_cast<MouseEnterEvent*>(&event)) onMouseEnterEvent(*e);
        break;
    case EventType::MouseExit:
        if (auto* e = dynamic_cast<MouseExitEvent*>(&event)) onMouseExitEvent(*e);
        break;
    case EventType::MouseWheel:
        if (auto* e = dynamic_cast<MouseWheelEvent*>(&event)) onMouseWheelEvent(*e);
        break;
    case EventType::KeyDown:
    case EventType::KeyUp:
        if (auto* e = dynamic_cast<KeyboardEvent*>(&event)) onKeyboardEvent(*e);
        break;
    default:
        break;
    }
}

// Packs buttons and modifiers into one bit mask for the older button-state interface: left button
// with Shift gives kLButton | kShift.
CButtonState buttonStateFromMouseEvent(const MouseEvent& event) {
    int32_t state = 0;
    if (event.buttonState.has(MouseButton::Left)) state |= kLButton;
    if (event.buttonState.has(MouseButton::Right)) state |= kRButton;
    if (event.buttonState.has(MouseButton::Middle)) state |= kMButton;
    if (event.buttonState.has(MouseButton::Fourth)) state |= kButton4;
    if (event.buttonState.has(MouseButton::Fifth)) state |= kButton5;
    if (event.modifiers.has(ModifierKey::Shift)) state |= kShift;
    if (event.modifiers.has(ModifierKey::Alt)) state |= kAlt;
    if (event.modifiers.has(ModifierKey::Control)) state |= kControl;
    if (event.modifiers.has(ModifierKey::Super)) state |= kApple;
    // Only down, up and move events carry a click count, hence the cast. A count of 3 sets the
    // double-click bit too.
    if (auto* e = dynamic_cast<const MouseDownUpMoveEvent*>(&event); e && e->clickCount > 1)
        state |= kDoubleClick;
    return CButtonState(state);
}

} // namespace VSTGUI
