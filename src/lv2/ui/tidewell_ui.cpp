#include "lv2/ui/tidewell_ui.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/window_limits.h"
#include "fx/detect.h"
#include "fx/effect.h"
#include "fx/signal_visitors.h"
#include "lv2/detected_offset.h"
#include "lv2/ports.h"
#include "ui/layer_cache.h"
#include "ui/panel.h"
#include "ui/readout.h"
#include "vstgui/lib/controls/ccontrol.h"
#include "vstgui/lib/events.h"
#include "vstgui/lib/platform/linux/x11platform.h"

namespace tidewell::lv2 {

namespace {

constexpr uint32_t tooltipDelayMs = 1000;
constexpr uint32_t frameIdlePeriodMs = 300;
// The content scales displays use; outside them a factor is taken for a
// misconfiguration, as the VST 3 editor does.
constexpr double minContentScale = 0.5;
constexpr double maxContentScale = 8.0;
constexpr double minDesktopScale = 1.0;
constexpr double maxDesktopScale = 4.0;
// Less than this above a whole pixel counts as that pixel.
constexpr double pixelSlack = 0.01;

int scaledLength(double length, double scale) {
    return static_cast<int>(std::ceil(length * scale - pixelSlack));
}

// A left double click, and nothing else, resets a control to its default.
bool isResetClick(VSTGUI::CControl* /*control*/, VSTGUI::MouseDownEvent& event) {
    return event.buttonState.isLeft() && event.clickCount == 2;
}

} // namespace

TidewellUi::TidewellUi(const UiHost& host) : host(host), runLoop(VSTGUI::owned(new IdleRunLoop)) {
    fxops::nothing graph;
    define_effect(paramData, graph);
    define_effect(paramStr, graph);
    values.reserve(paramData.entries.size());
    for (const auto& entry : paramData.entries)
        values.push_back(entry.default_normalized);
    editCounts.assign(values.size(), 0);
    portValues.assign(values.size(), NAN);
    const double hostScale = host.scaleFactor;
    if (hostScale >= minContentScale && hostScale <= maxContentScale) {
        scale = hostScale;
    } else {
        const double desktop = VSTGUI::X11::getDesktopScaleFactor();
        if (desktop >= minDesktopScale && desktop <= maxDesktopScale) scale = desktop;
    }
}

TidewellUi::~TidewellUi() noexcept {
    if (frameIdle) frameIdle->stop();
    frameIdle = nullptr;
    if (!frame) return;
    VSTGUI::CFrame* old = frame;
    frame = nullptr;
    old->removeAll(true);
    if (old->getNbReference() == 1)
        old->close();
    else
        old->forget();
}

bool TidewellUi::open() {
    if (frame || !host.parent) return false;
    VSTGUI::CControl::setCheckDefaultValueEventFunc(isResetClick);
    // Redraws paint the artwork from bitmaps, rasterised once per size.
    LayerCache::enabled = true;
    // Views invalidate themselves as soon as they change, not at the next idle.
    VSTGUI::CView::kDirtyCallAlwaysOnMainThread = true;
    const int width = scaledLength(panelDefaultWidth, scale);
    const int height = scaledLength(panelDefaultHeight, scale);
    frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, width, height), this);
    frame->setZoom(1.0);
    frame->setAutosizingEnabled(false);
    frame->setViewAddedRemovedObserver(&controls);
    frame->setTransparency(false);
    frame->enableTooltips(true, tooltipDelayMs);
    addPanelViews(*frame, this, [this](int32_t tag, double value) {
        return valueText(static_cast<uint32_t>(tag), value);
    });
    VSTGUI::X11::FrameConfig config;
    config.runLoop = runLoop;
    // For hosts that size the window themselves: what the panel wants.
    config.minSize = VSTGUI::CPoint(scaledLength(panelDesignWidth, scale),
                                    scaledLength(panelDesignHeight, scale));
    config.baseSize = VSTGUI::CPoint(width, height);
    config.maxSize = VSTGUI::CPoint(maxScaledWidth(scale), maxScaledHeight(scale));
    if (!frame->open(host.parent, VSTGUI::PlatformType::kX11EmbedWindowID, &config)) {
        frame->setViewAddedRemovedObserver(nullptr);
        frame->forget();
        frame = nullptr;
        return false;
    }
    frame->parentSizeChanged();
    if (host.resize) host.resize->ui_resize(host.resize->handle, width, height);
    frameIdle = VSTGUI::owned(new VSTGUI::CVSTGUITimer(
        [this](VSTGUI::CVSTGUITimer*) {
            if (frame) frame->idle();
        },
        frameIdlePeriodMs, true));
    return true;
}

void* TidewellUi::widget() const {
    if (!frame || !frame->getPlatformFrame()) return nullptr;
    return frame->getPlatformFrame()->getPlatformRepresentation();
}

int TidewellUi::idle() {
    runLoop->idle();
    if (applyPending) applyDetected();
    return 0;
}

int TidewellUi::hostResize(int width, int height) {
    if (!frame || width < 1 || height < 1) return 1;
    return takeHostSize(width, height, std::ceil(panelDesignWidth * scale),
                        std::ceil(panelDesignHeight * scale))
               ? 0
               : 1;
}

void TidewellUi::onWindowResized(VSTGUI::CFrame& windowFrame, VSTGUI::CCoord width,
                                 VSTGUI::CCoord height) {
    // The window already has this size: the frame follows it down to any
    // size (the layout scales the panel into it), up to the largest window.
    if (&windowFrame != frame || !(width >= 1.) || !(height >= 1.)) return;
    takeHostSize(width, height, 1., 1.);
}

bool TidewellUi::takeHostSize(double width, double height, double minWidth, double minHeight) {
    // At any scale a resize to INT_MAX stays an 8K screen's worth of pixels.
    const double w = std::clamp(width, minWidth, std::floor(maxScaledWidth(scale)));
    const double h = std::clamp(height, minHeight, std::floor(maxScaledHeight(scale)));
    const VSTGUI::CRect& current = frame->getViewSize();
    if (w == current.getWidth() && h == current.getHeight()) return true;
    inHostResize = true;
    const bool ok = frame->setSize(w, h);
    inHostResize = false;
    return ok;
}

bool TidewellUi::beforeSizeChange(const VSTGUI::CRect& newSize, const VSTGUI::CRect&) {
    if (inHostResize || !host.resize) return true;
    return host.resize->ui_resize(host.resize->handle, static_cast<int>(newSize.getWidth()),
                                  static_cast<int>(newSize.getHeight())) == 0;
}

int32_t TidewellUi::getKnobMode() const {
    // Knobs are always dragged linearly, as in the VST 3 editor.
    return VSTGUI::kLinearMode;
}

void TidewellUi::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (format != 0 || size != sizeof(float) || !buffer) return;
    const int found = parameterOnPort(ports, port);
    if (found < 0 || static_cast<std::size_t>(found) >= values.size()) return;
    const auto id = static_cast<uint32_t>(found);
    float plain = 0.f;
    std::memcpy(&plain, buffer, sizeof plain);
    // Our own write coming back: the control already shows it.
    if (plain == portValues[id] || !std::isfinite(plain)) return;
    const double value = normalizedFromPort(ports[id], plain);
    portValues[id] = plain;
    values[id] = value;
    controls.refresh(id);
    if (id == detectIds.report(fxparams::detect_report::state)) followDetectState(plain);
}

void TidewellUi::followDetectState(float state) {
    using fxparams::detect_state;
    const detect_state s = fxparams::state_from_normalized(
        fxparams::report_normalized(fxparams::detect_report::state, state));
    if (s == detect_state::listening || s == detect_state::analysing) {
        watchingDetection = true;
        return;
    }
    // A found result that stood when the UI opened is an old one, already
    // applied or set aside since.
    if (s == detect_state::found && watchingDetection) applyPending = true;
    watchingDetection = false;
}

float TidewellUi::portValue(uint32_t id) const {
    if (id >= ports.size()) return 0.f;
    if (std::isfinite(portValues[id])) return portValues[id];
    return static_cast<float>(portFromNormalized(ports[id], values[id]));
}

void TidewellUi::applyDetected() {
    applyPending = false;
    const DetectedPorts move =
        portsForDetectedOffset(portValue(detectIds.report(fxparams::detect_report::offset)));
    const bool inverted = portValue(detectIds.report(fxparams::detect_report::polarity)) >= 0.5f;
    setPort(targets.offset, move.offset);
    setPort(targets.fine, move.fine);
    setPort(targets.gain,
            static_cast<float>(fxparams::signed_gain(portValue(targets.gain), inverted)));
}

void TidewellUi::setPort(uint32_t id, float plain) {
    if (id >= ports.size() || isOutput(id)) return;
    const uint32_t port = ports[id].port;
    values[id] = normalizedFromPort(ports[id], plain);
    portValues[id] = plain;
    controls.refresh(id);
    if (host.touch) host.touch->touch(host.touch->handle, port, true);
    if (host.write) host.write(host.controller, port, sizeof plain, 0, &plain);
    if (host.touch) host.touch->touch(host.touch->handle, port, false);
}

void TidewellUi::writePort(uint32_t id) {
    if (id >= ports.size() || isOutput(id)) return;
    // In double up to the port: the value edited is already what the knob
    // stands for (a whole microsecond where it lies within float steps of
    // one), and the float nearest it reads back as that value.
    const auto plain = static_cast<float>(portFromNormalized(ports[id], values[id]));
    // Moves too small to change the port's value write nothing.
    if (plain == portValues[id]) return;
    portValues[id] = plain;
    if (host.write) host.write(host.controller, ports[id].port, sizeof plain, 0, &plain);
}

void TidewellUi::gestureBegan(uint32_t id) {
    if (id >= ports.size() || isOutput(id)) return;
    if (id == detectIds.switch_id) pressWritten = false;
    if (host.touch) host.touch->touch(host.touch->handle, ports[id].port, true);
}

void TidewellUi::valueEdited(uint32_t id, double value) {
    if (id >= values.size() || isOutput(id)) return;
    if (id == detectIds.switch_id) {
        // A press, whatever value the button sent: the DSP counts each
        // change of the port as one, and the port keeps its value after a
        // detection ends, so the press turns it over.
        if (!pressWritten) {
            pressWritten = true;
            const float next = fxparams::detect_on(portValue(id)) ? 0.f : 1.f;
            values[id] = next;
            portValues[id] = next;
            if (host.write) host.write(host.controller, ports[id].port, sizeof next, 0, &next);
        }
        controls.refresh(id);
        return;
    }
    values[id] = fxparams::clamp(value, 0.0, 1.0);
    controls.refresh(id);
    writePort(id);
}

void TidewellUi::gestureEnded(uint32_t id) {
    if (id >= ports.size() || isOutput(id)) return;
    if (host.touch) host.touch->touch(host.touch->handle, ports[id].port, false);
}

double TidewellUi::currentValue(uint32_t id) const {
    return id < values.size() ? values[id] : 0.0;
}

std::string TidewellUi::valueText(uint32_t id, double value) {
    if (id >= paramStr.to_text.size() || id >= paramData.entries.size()) return {};
    // A control holds its value in single precision; the stored value gives
    // the exact text whenever the two agree.
    if (static_cast<float>(values[id]) == static_cast<float>(value)) value = values[id];
    try {
        return readoutText(paramStr.to_text[id](fxparams::clamp(value, 0.0, 1.0)),
                           paramData.entries[id].name.units);
    } catch (...) {
        return {};
    }
}

} // namespace tidewell::lv2
