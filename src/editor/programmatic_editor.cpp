#include "editor/programmatic_editor.h"

#include <cairo.h>

#include <cmath>

#include "controller/plugin_controller.h"
#include "editor/host_run_loop.h"
#include "editor/idle_update_handler.h"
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

} // namespace

ProgrammaticEditor::ProgrammaticEditor(PluginController* controller, CPoint baseSize, double width,
                                       double height)
    : QuillmoorEditor(controller, nullptr), baseSize(baseSize), unscaledWidth(truncate(width)),
      unscaledHeight(truncate(height)) {
    rect = ViewRect(0, 0, truncate(width), truncate(height));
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
    frame = new CFrame(CRect(0, 0, baseSize.x, baseSize.y), this);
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
    frame->setSize(rect.getWidth() * scaleFactor, rect.getHeight() * scaleFactor);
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
    // A side that is the last unscaled one times the scale, as the editor asks
    // the host for it, stands for that side: divided back at a fractional
    // scale it can come out a pixel short, and the window would shrink each
    // time it is opened.
    const float s = 1.f / static_cast<float>(scaleFactor);
    const auto unscale = [this, s](int32 applied, int32& known) {
        if (applied == truncate(std::floor(known * scaleFactor))) return;
        known = static_cast<int32>(std::floor(static_cast<float>(applied) * s));
    };
    unscale(width, unscaledWidth);
    unscale(height, unscaledHeight);
    if (controller) static_cast<SizeSaver*>(controller)->saveSize(unscaledWidth, unscaledHeight);
}

tresult ProgrammaticEditor::applySize(ViewRect* newSize) {
    const tresult result = QuillmoorEditor::onSize(newSize);
    reportSize(newSize->getWidth(), newSize->getHeight());
    return result;
}

tresult PLUGIN_API ProgrammaticEditor::onSize(ViewRect* newSize) {
    if (!newSize) return kInvalidArgument;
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
    if (base.x * scale > r.getWidth()) r.right = truncate(r.left + base.x * scale);
    if (base.y * scale > r.getHeight()) r.bottom = truncate(r.top + base.y * scale);
    const int32 maxW = truncate(maxWidth * scale);
    if (r.getWidth() > maxW) r.right = r.left + maxW;
    const int32 maxH = truncate(maxHeight * scale);
    if (r.getHeight() > maxH) r.bottom = r.top + maxH;
    return r;
}

tresult PLUGIN_API ProgrammaticEditor::checkSizeConstraint(ViewRect* r) {
    if (!r) return kInvalidArgument;
    *r = constrainSize(*r, baseSize, scaleFactor);
    return kResultTrue;
}

tresult PLUGIN_API ProgrammaticEditor::setContentScaleFactor(ScaleFactor factor) {
    // A factor that is not a positive, finite number would poison every size.
    if (!(factor > 0.f) || !std::isfinite(factor)) return kInvalidArgument;
    const double oldFactor = scaleFactor;
    scaleFactor = factor;
    hostScaleGiven = true;
    if (frame && getPlugFrame()) {
        const double ratio = static_cast<double>(factor) * (1.0 / static_cast<float>(oldFactor));
        ViewRect request(0, 0, truncate(std::floor(frame->getWidth() * ratio)),
                         truncate(std::floor(frame->getHeight() * ratio)));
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
