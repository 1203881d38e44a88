#include "editor/programmatic_editor.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "editor/editor_owner.h"
#include "editor/host_run_loop.h"
#include "editor/idle_update_handler.h"
#include "editor/window_limits.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "vstgui/lib/controls/ccontrol.h"
#include "vstgui/lib/events.h"

using namespace Steinberg;
using namespace VSTGUI;

namespace {

constexpr uint32_t tooltipDelayMs = 1000;
constexpr int32 idlePeriodMs = 300;
// Desktop scales outside this range are taken for a misconfiguration.
constexpr double minDesktopScale = 1.0;
constexpr double maxDesktopScale = 4.0;

int32 truncate(double value) {
    return static_cast<int32>(value);
}

// Toward zero, held within int32 (NaN gives 0): for sizes a hostile host
// may push beyond it.
int32 saturate(double value) {
    if (std::isnan(value)) return 0;
    return truncate(
        std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// Less than this above a whole pixel counts as that pixel: a factor given as
// a float (1.1f is 1.10000002) must not add one.
constexpr double pixelSlack = 0.01;

// The window length for `length` unscaled pixels: rounded up, so the window
// never cuts the scaled panel. With unscaledLength below, a length survives
// the way there and back at every factor of 1 or more.
int32 scaledLength(int32 length, double scale) {
    return saturate(std::ceil(length * scale - pixelSlack));
}

// The unscaled length for a window length: rounded down, at least 1, so that
// the size saved with the project is never lost.
int32 unscaledLength(int32 length, double scale) {
    return std::max(1, saturate(std::floor(length / scale + pixelSlack)));
}

} // namespace

ProgrammaticEditor::ProgrammaticEditor(EditorOwner* controller, CPoint baseSize, double width,
                                       double height)
    : QuillmoorEditor(controller, nullptr), baseSize(baseSize), unscaledWidth(truncate(width)),
      unscaledHeight(truncate(height)) {
    rect = ViewRect(0, 0, unscaledWidth, unscaledHeight);
    // Views invalidate themselves as soon as they change, not at the next idle.
    CView::kDirtyCallAlwaysOnMainThread = true;
    setIdleRate(idlePeriodMs);
}

tresult PLUGIN_API ProgrammaticEditor::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    QUERY_INTERFACE(iid, obj, IPlugViewContentScaleSupport::iid, IPlugViewContentScaleSupport)
    QUERY_INTERFACE(iid, obj, Vst::IParameterFinder::iid, Vst::IParameterFinder)
    QUERY_INTERFACE(iid, obj, IEditorSnapshot::iid, IEditorSnapshot)
    return QuillmoorEditor::queryInterface(iid, obj);
}

bool ProgrammaticEditor::open(void* parent, const PlatformType& platformType) {
    // The host built its window at the size getSize gave: the frame starts there.
    frame = new CFrame(CRect(0, 0, std::min<double>(rect.getWidth(), maxWindowWidth),
                             std::min<double>(rect.getHeight(), maxWindowHeight)),
                       this);
    frame->setZoom(1.0);
    // Every view follows its parent through its own resize coefficients.
    frame->setAutosizingEnabled(false);
    frame->setViewAddedRemovedObserver(this);
    frame->setTransparency(false);
    frame->registerMouseObserver(this);
    frame->enableTooltips(tooltipsEnabled, tooltipDelayMs);
    createGui();
    VSTGUI::X11::FrameConfig x11Config;
    VSTGUI::IPlatformFrameConfig* config = nullptr;
    if (platformType == PlatformType::kX11EmbedWindowID) {
        // The window lives on the host's run loop; without one it cannot open.
        FUnknownPtr<Linux::IRunLoop> hostLoop(getPlugFrame());
        if (hostLoop) x11Config.runLoop = VSTGUI::owned(new HostRunLoop(hostLoop));
        config = &x11Config;
        // Until the host says otherwise, the desktop's scale (Xft.dpi).
        if (!hostScaleGiven) {
            const double desktop = VSTGUI::X11::getDesktopScaleFactor();
            if (desktop >= minDesktopScale && desktop <= maxDesktopScale) scaleFactor = desktop;
        }
    }
    if (!frame->open(parent, platformType, config)) {
        // No window to show it in: drop the tree and tell the host.
        frame->unregisterMouseObserver(this);
        frame->setViewAddedRemovedObserver(nullptr);
        frame->forget();
        frame = nullptr;
        return false;
    }
    // Unless the host's window shows the unscaled size at the content scale
    // (the desktop's may just have applied, or the host's own, given before),
    // the host is asked for that; should it refuse, the frame keeps its size.
    if (unscaledLength(rect.getWidth(), scaleFactor) != unscaledWidth ||
        unscaledLength(rect.getHeight(), scaleFactor) != unscaledHeight) {
        const ViewRect wanted = scaledSize();
        frame->setSize(wanted.getWidth(), wanted.getHeight());
    }
    frame->parentSizeChanged();
    IdleUpdateHandler::start();
    return true;
}

void ProgrammaticEditor::close() {
    // Only an open frame started the pump: a stray close leaves it alone.
    if (!frame) return;
    IdleUpdateHandler::stop();
    CFrame* old = frame;
    frame = nullptr;
    old->unregisterMouseObserver(this);
    old->removeAll(true);
    if (old->getNbReference() == 1)
        old->close();
    else
        old->forget();
}

bool ProgrammaticEditor::beforeSizeChange(const CRect& newSize, const CRect& /*oldSize*/) {
    if (inSizeChange) return true;
    inSizeChange = true;
    pendingSize = CPoint(newSize.getWidth(), newSize.getHeight());
    bool accepted = false;
    if (IPlugFrame* host = getPlugFrame()) {
        ViewRect request(0, 0, truncate(std::floor(pendingSize.x)),
                         truncate(std::floor(pendingSize.y)));
        accepted = host->resizeView(this, &request) == kResultTrue;
    }
    inSizeChange = false;
    pendingSize = CPoint();
    return accepted;
}

void ProgrammaticEditor::reportSize(int32 width, int32 height) {
    // A length the unscaled one scales to keeps it: a scale change and its
    // repeats never move the stored size, also below a factor of 1.
    if (width != scaledLength(unscaledWidth, scaleFactor))
        unscaledWidth = unscaledLength(width, scaleFactor);
    if (height != scaledLength(unscaledHeight, scaleFactor))
        unscaledHeight = unscaledLength(height, scaleFactor);
    if (!controller) return;
    controller->saveSize(unscaledWidth, unscaledHeight);
}

ViewRect ProgrammaticEditor::scaledSize() const {
    return ViewRect(
        0, 0,
        std::min(scaledLength(unscaledWidth, scaleFactor), static_cast<int32>(maxWindowWidth)),
        std::min(scaledLength(unscaledHeight, scaleFactor), static_cast<int32>(maxWindowHeight)));
}

tresult ProgrammaticEditor::applySize(ViewRect* newSize) {
    const tresult result = QuillmoorEditor::onSize(newSize);
    reportSize(newSize->getWidth(), newSize->getHeight());
    return result;
}

tresult PLUGIN_API ProgrammaticEditor::onSize(ViewRect* newSize) {
    if (!newSize) return kInvalidArgument;
    // In 64 bits: a hostile rectangle's sides need not fit in 32. An empty or
    // inverted rectangle is no window.
    const int64_t width = int64_t{newSize->right} - newSize->left;
    const int64_t height = int64_t{newSize->bottom} - newSize->top;
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return kInvalidArgument;
    try {
        const int32 w = newSize->getWidth();
        const int32 h = newSize->getHeight();
        if (inSizeChange) {
            // The host answers our own request: only with what we asked for.
            if (w != truncate(std::floor(pendingSize.x)) ||
                h != truncate(std::floor(pendingSize.y)))
                return kResultFalse;
            applySize(newSize);
            return kResultTrue;
        }
        if (frame) {
            const CRect& size = frame->getViewSize();
            if (size.left == newSize->left && size.top == newSize->top &&
                truncate(std::floor(size.getWidth())) == w &&
                truncate(std::floor(size.getHeight())) == h) {
                applySize(newSize);
                return kResultTrue;
            }
        }
        inSizeChange = true;
        pendingSize = CPoint(w, h);
        const tresult result = applySize(newSize);
        inSizeChange = false;
        pendingSize = CPoint();
        return result;
    } catch (...) {
        inSizeChange = false;
        pendingSize = CPoint();
        return kResultFalse;
    }
}

ViewRect ProgrammaticEditor::constrainSize(ViewRect r, CPoint base, double scale) {
    // In 64 bits, as any rectangle may come in; one that would end beyond
    // the coordinates is moved back within them.
    auto limit = [](int32& start, int32& end, double minimum, double maximum) {
        int64_t length = int64_t{end} - start;
        if (minimum > static_cast<double>(length)) length = static_cast<int64_t>(minimum);
        length = std::min(length, static_cast<int64_t>(maximum));
        start = static_cast<int32>(std::min(int64_t{start}, INT32_MAX - length));
        end = static_cast<int32>(start + length);
    };
    // The largest window is capped in device pixels, not scaled with the content.
    limit(r.left, r.right, base.x * scale, maxScaledWidth(scale));
    limit(r.top, r.bottom, base.y * scale, maxScaledHeight(scale));
    return r;
}

tresult PLUGIN_API ProgrammaticEditor::checkSizeConstraint(ViewRect* r) {
    if (!r) return kInvalidArgument;
    *r = constrainSize(*r, baseSize, scaleFactor);
    return kResultTrue;
}

tresult PLUGIN_API ProgrammaticEditor::setContentScaleFactor(ScaleFactor factor) {
    // Beyond what displays use (1e-30, 100, 3e38, NaN) a factor asks for a
    // window of nothing or of gigabytes.
    if (!(factor >= minContentScale && factor <= maxContentScale)) return kInvalidArgument;
    scaleFactor = factor;
    hostScaleGiven = true;
    // From the unscaled size every time: the same factor asks for the same window.
    if (frame && getPlugFrame()) {
        ViewRect request = scaledSize();
        getPlugFrame()->resizeView(this, &request);
    }
    return kResultTrue;
}

tresult PLUGIN_API ProgrammaticEditor::findParameter(int32 xPos, int32 yPos,
                                                     Vst::ParamID& resultTag) {
    if (!frame) return kResultFalse;
    CViewContainer::ViewList views;
    frame->getViewsAt(CPoint(xPos, yPos), views, GetViewOptions().deep());
    for (CView* view : views) {
        auto* control = dynamic_cast<CControl*>(view);
        if (!control) continue;
        if (control->getMouseEnabled() && control->getTag() != -1) {
            resultTag = static_cast<Vst::ParamID>(control->getTag());
            return kResultTrue;
        }
        if (!control->getTransparency()) return kResultFalse;
    }
    return kResultFalse;
}

void ProgrammaticEditor::onMouseEntered(CView* /*view*/, CFrame* /*frame*/) {}

void ProgrammaticEditor::onMouseExited(CView* /*view*/, CFrame* /*frame*/) {}

void ProgrammaticEditor::onMouseEvent(MouseEvent& event, CFrame* eventFrame) {
    if (event.type != EventType::MouseDown || !event.buttonState.isRight() || !eventFrame) return;
    CPoint where(event.mousePosition);
    eventFrame->getTransform().transform(where);
    Vst::IComponentHandler* handler = controller ? controller->getComponentHandler() : nullptr;
    if (!handler) return;
    Vst::IComponentHandler3* handler3 = nullptr;
    if (handler->queryInterface(Vst::IComponentHandler3::iid,
                                reinterpret_cast<void**>(&handler3)) != kResultOk ||
        !handler3)
        return;
    Vst::ParamID id = 0;
    const bool found = findParameter(truncate(where.x), truncate(where.y), id) == kResultTrue;
    Vst::IContextMenu* menu =
        handler3->createContextMenu(static_cast<IPlugView*>(this), found ? &id : nullptr);
    if (menu) {
        // The menu should come with one reference, ours. Hosts built on JUCE
        // up to 7.0.9 hand it over with none and delete it in popup. A
        // reference of our own keeps it alive across popup in both cases;
        // the count addRef answers tells whether the host's one is ours too.
        if (menu->addRef() > 1) menu->release();
        IPtr<Vst::IContextMenu> held = Steinberg::owned(menu); // the one reference we hold now
        const auto x = static_cast<UCoord>(truncate(where.x));
        const auto y = static_cast<UCoord>(truncate(where.y));
        // Shown once the click is fully handled; the menu may run its own loop.
        eventFrame->doAfterEventProcessing([held, x, y]() { held->popup(x, y); });
        event.consumed = true;
    }
    handler3->release();
}

tresult PLUGIN_API ProgrammaticEditor::drawSnapshot(void* pixels, int32 width, int32 height,
                                                    int32 stride) {
    if (!frame) return kResultFalse;
    if (!pixels || width != rect.getWidth() || height != rect.getHeight() || width < 1 ||
        height < 1 || stride % 4 != 0 || stride / 4 < width)
        return kInvalidArgument;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return kResultFalse;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    frame->drawTo(cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return ok ? kResultTrue : kResultFalse;
}
