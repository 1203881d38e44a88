#include "cframe.h"

#include "cdrawcontext.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace {

/// Largest side, in pixels, of a surface renderToSurface makes.
constexpr double kMaxSurfaceSide = 32767.;

/// RAII count of nested event dispatches.
struct EventScope {
    explicit EventScope(int32_t& depth) : depth(depth) { ++depth; }
    ~EventScope() noexcept { --depth; }
    int32_t& depth;
};

/// Sends a mouse enter or exit event to `view`, carrying the pointer state of
/// `source` (if any), with the position in `view`'s coordinates.
template <class CrossingEvent> void sendCrossing(CView& view, const MouseEvent* source) {
    CrossingEvent event;
    if (source) {
        event.mousePosition = source->mousePosition;
        event.buttonState = source->buttonState;
        event.modifiers = source->modifiers;
    }
    view.frameToLocal(event.mousePosition);
    view.dispatchEvent(event);
}

} // namespace

CFrame::CFrame(const CRect& size, VSTGUIEditorInterface* editor)
    : CViewContainer(size), editor(editor) {
    setParentFrame(this);
}

CFrame::~CFrame() noexcept {
    // Nobody is told of the views leaving now: the editor may already be gone.
    viewObserver = nullptr;
    mouseObservers.clear();
    mouseOverView = nullptr;
    CFrame::removeAll(true);
    // Released without close: the window and its handlers must still go.
    closePlatformFrame();
}

bool CFrame::open(void* window, PlatformType type, IPlatformFrameConfig* config) {
    if (openFlag) return false;
    CBaseObjectGuard guard(this);
    platformFrame =
        owned(IPlatformFrame::createPlatformFrame(this, getViewSize(), window, type, config));
    if (!platformFrame) return false;
    systemWindow = window;
    platformType = type;
    openFlag = true;
    attached(this);
    invalid();
    return true;
}

void CFrame::closePlatformFrame() {
    if (auto pf = std::move(platformFrame)) pf->onFrameClosed();
}

void CFrame::close() {
    removeAll(true);
    closePlatformFrame();
    postEventFunctions.clear();
    mouseOverView = nullptr;
    if (isAttached()) setAttachedFlag(false);
    openFlag = false;
    systemWindow = nullptr;
    forget();
}

bool CFrame::attached(CView* parent) {
    (void)parent;
    if (isAttached()) return false;
    setAttachedFlag(true);
    forEachChild([this](CView* v) { v->attached(this); });
    return true;
}

bool CFrame::setSize(CCoord width, CCoord height) {
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0. || height < 0.) return false;
    const CRect oldSize = getViewSize();
    if (width == oldSize.getWidth() && height == oldSize.getHeight()) return false;
    CRect newSize(oldSize);
    newSize.setWidth(width);
    newSize.setHeight(height);
    if (editor && !editor->beforeSizeChange(newSize, oldSize)) return false;
    setViewSize(newSize, true);
    if (platformFrame) platformFrame->setSize(getViewSize());
    invalid();
    return true;
}

bool CFrame::setZoom(double zoom) {
    if (!(zoom > 0.) || !std::isfinite(zoom)) return false;
    if (zoom == zoomFactor) return true;
    const double oldZoom = zoomFactor;
    const CGraphicsTransform oldTransform = getTransform();
    const CCoord width = getWidth() / oldZoom * zoom;
    const CCoord height = getHeight() / oldZoom * zoom;
    zoomFactor = zoom;
    setTransform(CGraphicsTransform().scale(zoom, zoom));
    if (width != getWidth() || height != getHeight()) {
        if (!setSize(width, height)) {
            zoomFactor = oldZoom;
            setTransform(oldTransform);
            return false;
        }
    }
    invalid();
    return true;
}

void CFrame::beginEdit(int32_t index) {
    if (editor) editor->beginEdit(index);
}

void CFrame::endEdit(int32_t index) {
    if (editor) editor->endEdit(index);
}

int32_t CFrame::getKnobMode() const {
    const int32_t mode = editor ? editor->getKnobMode() : -1;
    return mode == -1 ? kCircularMode : mode;
}

void CFrame::setViewAddedRemovedObserver(IViewAddedRemovedObserver* observer) {
    viewObserver = observer;
}

void CFrame::registerMouseObserver(IMouseObserver* observer) {
    if (observer &&
        std::find(mouseObservers.begin(), mouseObservers.end(), observer) == mouseObservers.end())
        mouseObservers.push_back(observer);
}

void CFrame::unregisterMouseObserver(IMouseObserver* observer) {
    std::erase(mouseObservers, observer);
}

void CFrame::onViewAdded(CView* view) {
    if (viewObserver) viewObserver->onViewAdded(this, view);
}

void CFrame::onViewRemoved(CView* view) {
    forgetViewPointers(view);
    if (viewObserver) viewObserver->onViewRemoved(this, view);
}

void CFrame::forgetViewPointers(CView* view) {
    CViewContainer::forgetViewPointers(view);
    if (mouseOverView == view) mouseOverView = nullptr;
}

bool CFrame::removeView(CView* view, bool withForget) {
    return CViewContainer::removeView(view, withForget);
}

bool CFrame::removeAll(bool withForget) {
    mouseOverView = nullptr;
    return CViewContainer::removeAll(withForget);
}

void CFrame::dispatchEvent(Event& event) {
    CBaseObjectGuard guard(this);
    {
        EventScope scope(eventDepth);
        switch (event.type) {
        case EventType::MouseDown:
        case EventType::MouseMove:
        case EventType::MouseUp:
        case EventType::MouseEnter:
        case EventType::MouseExit:
            if (auto* e = dynamic_cast<MouseEvent*>(&event)) dispatchMouseEvent(*e);
            break;
        case EventType::MouseCancel:
            if (auto* e = dynamic_cast<MouseCancelEvent*>(&event))
                CViewContainer::onMouseCancelEvent(*e);
            break;
        case EventType::MouseWheel:
            if (auto* e = dynamic_cast<MouseWheelEvent*>(&event)) dispatchWheelEvent(*e);
            break;
        case EventType::KeyDown:
        case EventType::KeyUp:
            if (auto* e = dynamic_cast<KeyboardEvent*>(&event)) dispatchKeyboardEvent(*e);
            break;
        default:
            break;
        }
    }
    if (eventDepth == 0) runPostEventFunctions();
}

void CFrame::dispatchMouseEvent(MouseEvent& event) {
    mouseLocation = event.mousePosition;
    if (event.type == EventType::MouseExit) {
        updateMouseOver(CPoint(-1e300, -1e300), &event);
    } else {
        updateMouseOver(event.mousePosition, &event);
    }
    // Observers first: they may take the event away from the views.
    const auto observers = mouseObservers;
    for (IMouseObserver* o : observers) {
        if (std::find(mouseObservers.begin(), mouseObservers.end(), o) == mouseObservers.end())
            continue;
        o->onMouseEvent(event, this);
        if (event.consumed) return;
    }
    switch (event.type) {
    case EventType::MouseDown:
        CViewContainer::onMouseDownEvent(static_cast<MouseDownEvent&>(event));
        break;
    case EventType::MouseMove:
        CViewContainer::onMouseMoveEvent(static_cast<MouseMoveEvent&>(event));
        break;
    case EventType::MouseUp:
        CViewContainer::onMouseUpEvent(static_cast<MouseUpEvent&>(event));
        break;
    default:
        break;
    }
}

void CFrame::dispatchWheelEvent(MouseWheelEvent& event) {
    mouseLocation = event.mousePosition;
    CViewContainer::onMouseWheelEvent(event);
}

void CFrame::dispatchKeyboardEvent(KeyboardEvent& event) {
    // The view holding the mouse (a drag in progress), else the view under the
    // mouse; then its parents.
    CView* target = nullptr;
    for (const CViewContainer* c = this; c && c->getMouseDownView();) {
        target = c->getMouseDownView();
        c = target->asViewContainer();
    }
    if (!target) target = deepestViewAt(mouseLocation);
    std::vector<SharedPointer<CView>> chain;
    for (CView* v = target; v && v != this; v = v->getParentView())
        chain.emplace_back(v);
    for (auto& v : chain) {
        if (!v->isAttached()) continue;
        v->dispatchEvent(event);
        if (event.consumed) return;
    }
    onKeyboardEvent(event);
}

CView* CFrame::deepestViewAt(const CPoint& where) const {
    CView* found = nullptr;
    const CViewContainer* container = this;
    CPoint p(where);
    while (container) {
        container->toChildCoordinates(p);
        CView* hit = container->findChildForMouse(p);
        if (!hit) break;
        found = hit;
        container = hit->asViewContainer();
    }
    return found;
}

void CFrame::updateMouseOver(const CPoint& where, const MouseEvent* source) {
    CView* found = deepestViewAt(where);
    if (found == mouseOverView) return;

    SharedPointer<CView> old(mouseOverView);
    mouseOverView = found;
    const auto observers = mouseObservers;
    if (old) {
        sendCrossing<MouseExitEvent>(*old, source);
        for (IMouseObserver* o : observers)
            o->onMouseExited(old, this);
    }
    if (found && mouseOverView == found) {
        SharedPointer<CView> guard(found);
        sendCrossing<MouseEnterEvent>(*found, source);
        for (IMouseObserver* o : observers)
            o->onMouseEntered(found, this);
    }
}

bool CFrame::doAfterEventProcessing(std::function<void()>&& func) {
    if (eventDepth <= 0 || !func) return false;
    postEventFunctions.push_back(std::move(func));
    return true;
}

void CFrame::runPostEventFunctions() {
    CBaseObjectGuard guard(this);
    while (!postEventFunctions.empty()) {
        auto f = std::move(postEventFunctions.front());
        postEventFunctions.pop_front();
        f();
    }
}

bool CFrame::getCurrentMouseLocation(CPoint& where) const {
    where = mouseLocation;
    return true;
}

namespace {

void invalidateDirtyViews(CViewContainer* container) {
    container->forEachChild([](CView* v) {
        if (!v->isVisible()) return;
        if (v->isDirty()) {
            v->invalid();
        } else if (auto* c = v->asViewContainer()) {
            invalidateDirtyViews(c);
        }
    });
}

} // namespace

void CFrame::idle() {
    if (CView::kDirtyCallAlwaysOnMainThread || !openFlag) return;
    CBaseObjectGuard guard(this);
    invalidateDirtyViews(this);
}

void CFrame::enableTooltips(bool state, uint32_t delayTimeInMs) {
    tooltips = state;
    tooltipDelay = delayTimeInMs;
}

void CFrame::addInvalidArea(const CRect& r) {
    if (invalidArea.isEmpty())
        invalidArea = r;
    else
        invalidArea.unite(r);
    if (platformFrame) platformFrame->invalidRect(r);
}

void CFrame::invalid() {
    if (!isAttached()) return;
    addInvalidArea(getViewSize());
}

void CFrame::invalidRect(const CRect& rect) {
    if (!isAttached()) return;
    CRect r(rect);
    (CGraphicsTransform().translate(getViewSize().left, getViewSize().top) * getTransform())
        .transform(r);
    r.bound(getViewSize());
    if (r.isEmpty()) return;
    addInvalidArea(r);
}

bool CFrame::platformDrawRect(CDrawContext* context, const CRect& rect) {
    if (!context) return false;
    CBaseObjectGuard guard(this);
    drawRect(context, rect);
    return true;
}

void CFrame::platformOnEvent(Event& event) {
    dispatchEvent(event);
}

void CFrame::platformScaleFactorChanged(double newScaleFactor) {
    (void)newScaleFactor;
    // Drawing follows the frame's size and zoom; the editor decides both.
    invalid();
}

void CFrame::platformOnWindowResized(const CRect& size) {
    CBaseObjectGuard guard(this);
    if (editor)
        editor->onWindowResized(*this, size.getWidth(), size.getHeight());
    else
        setSize(size.getWidth(), size.getHeight());
}

void VSTGUIEditorInterface::onWindowResized(CFrame& windowFrame, CCoord width, CCoord height) {
    windowFrame.setSize(width, height);
}

void CFrame::drawTo(CDrawContext* context) {
    if (!context) return;
    CBaseObjectGuard guard(this);
    drawRect(context, getViewSize());
}

void CFrame::drawTo(cairo_t* cr) {
    if (!cr) return;
    CDrawContext context(cr, getViewSize());
    drawTo(&context);
}

cairo_surface_t* CFrame::renderToSurface(double scaleFactor) {
    if (!(scaleFactor > 0.) || !std::isfinite(scaleFactor)) return nullptr;
    const CRect& r = getViewSize();
    const double w = std::ceil(r.right * scaleFactor);
    const double h = std::ceil(r.bottom * scaleFactor);
    if (!(w >= 1. && h >= 1. && w <= kMaxSurfaceSide && h <= kMaxSurfaceSide)) return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scaleFactor, scaleFactor);
    {
        CDrawContext context(cr, r, scaleFactor);
        drawTo(&context);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

bool CFrame::writePNG(const char* path, double scaleFactor) {
    if (!path) return false;
    cairo_surface_t* surface = renderToSurface(scaleFactor);
    if (!surface) return false;
    const bool ok = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace VSTGUI
