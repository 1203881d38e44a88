/*
 * Turns mouse, wheel and key input into value changes of a rotary control. A left press that is
 * not a reset picks a drag mode, opens a gesture and stores the references the moves work from.
 * dragMode stays set until release, cancel or removal ends that gesture. Moves derive the new
 * value from the pointer's travel or from its angle about the centre. Drags, wheel steps and keys
 * call valueChanged only when the limited value differs from the one before.
 */
#include "cknob.h"

#include "../cframe.h"

#include <cmath>
#include <numbers>

namespace VSTGUI {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

} // namespace

// The default sweep starts at -135 degrees, lower left, and runs 270 degrees clockwise to +135,
// lower right.
CKnobBase::CKnobBase(const CRect& size, IControlListener* listener, int32_t tag,
                     CBitmap* background)
    : CControl(size, listener, tag, background), startAngle(-0.75f * kPi), rangeAngle(1.5f * kPi) {
    setWheelInc(0.1f);
}

CKnobBase::CKnobBase(const CKnobBase& other)
    : CControl(other), CMouseWheelEditingSupport(other), startAngle(other.startAngle),
      rangeAngle(other.rangeAngle), zoomFactor(other.zoomFactor), inset(other.inset) {}

void CKnobBase::setStartAngle(float val) {
    startAngle = val;
    compute();
}

void CKnobBase::setRangeAngle(float val) {
    rangeAngle = val;
    compute();
}

void CKnobBase::compute() {
    setDirty();
}

void CKnobBase::setViewSize(const CRect& rect, bool doInvalid) {
    CControl::setViewSize(rect, doInvalid);
    compute();
}

// Passing dx first and -dy second puts zero at the top and makes angles grow clockwise: right
// gives pi/2, left gives -pi/2. The result lies within -pi to pi.
float CKnobBase::angleOf(const CPoint& p) const {
    const double dx = p.x - getViewSize().getWidth() / 2.;
    const double dy = p.y - getViewSize().getHeight() / 2.;
    return static_cast<float>(std::atan2(dx, -dy));
}

float CKnobBase::valueFromPoint(CPoint& point) const {
    if (rangeAngle == 0.f) return 0.f;
    const float twoPi = 2.f * kPi;
    float a = angleOf(point);
    // Brings the angle into the one full turn that begins at startAngle, so the difference below
    // is not negative.
    while (a < startAngle)
        a += twoPi;
    while (a >= startAngle + twoPi)
        a -= twoPi;
    // With the default sweep, straight left is -90 degrees: (-90 + 135) / 270 = 0.17. At 150
    // degrees the quotient exceeds 1; that is 15 degrees past the end and 75 short of the start,
    // so the result is 1.
    const float v = (a - startAngle) / rangeAngle;
    if (v <= 1.f) return v < 0.f ? 0.f : v;
    // In the gap after the end: snap to whichever end is nearer.
    return (a - startAngle - rangeAngle) < (startAngle + twoPi - a) ? 1.f : 0.f;
}

// Inverse of valueFromPoint for points on the sweep: with the default angles, 0.5 gives angle 0
// and a point at the top centre.
void CKnobBase::valueToPoint(CPoint& point) const {
    const double a = startAngle + rangeAngle * getValueNormalized();
    const double w = getViewSize().getWidth(), h = getViewSize().getHeight();
    const double r = std::min(w, h) / 2. - inset;
    point.x = w / 2. + std::sin(a) * r;
    point.y = h / 2. - std::cos(a) * r;
}

void CKnobBase::onMouseDownEvent(MouseDownEvent& event) {
    if (!event.buttonState.isLeft()) return;
    if (checkDefaultValue(event)) {
        event.consumed = true;
        return;
    }
    // Ends a wheel gesture still waiting for its timer, so the drag gets one of its own.
    invalidMouseWheelEditTimer(this);
    beginEdit();
    firstPoint = lastPoint = event.mousePosition;
    // startValue is what a cancel restores; entryState is the base of a linear drag and moves when
    // Shift changes.
    startValue = entryState = getValue();

    const int32_t frameMode = getFrame() ? getFrame()->getKnobMode() : kCircularMode;
    const bool alt = event.modifiers.has(ModifierKey::Alt);
    if (frameMode == kLinearMode)
        dragMode = alt ? DragMode::Circular : DragMode::Linear;
    else if (alt)
        dragMode = DragMode::Linear;
    else
        dragMode =
            frameMode == kRelativCircularMode ? DragMode::RelativeCircular : DragMode::Circular;

    zoomed = event.modifiers.has(ModifierKey::Shift);
    // Value change per pixel: a range of 1 at scale 1 gives 1 / 200 = 0.005, or 1 / 300 with Shift
    // and the default zoom factor.
    coef = getRange() / linearRange(zoomed);

    CPoint local(event.mousePosition);
    local.offset(-getViewSize().left, -getViewSize().top);
    if (dragMode == DragMode::Circular) {
        const float before = getValue();
        setValueNormalized(valueFromPoint(local));
        if (getValue() != before) {
            invalid();
            valueChanged();
        }
    } else if (dragMode == DragMode::RelativeCircular) {
        // The press itself leaves the value alone; only later changes of angle count.
        lastAngle = angleOf(local);
    }
    event.consumed = true;
}

void CKnobBase::onMouseMoveEvent(MouseMoveEvent& event) {
    if (dragMode == DragMode::None || !isEditing() || !event.buttonState.has(MouseButton::Left))
        return;
    event.consumed = true;
    const CPoint previous = lastPoint;
    lastPoint = event.mousePosition;
    const float before = getValue();
    CPoint local(event.mousePosition);
    local.offset(-getViewSize().left, -getViewSize().top);
    switch (dragMode) {
    case DragMode::Linear: {
        const bool z = event.modifiers.has(ModifierKey::Shift);
        if (z != zoomed) {
            // Shift pressed or released: go on from the value the knob shows
            // and the pointer's last position, at the new rate, so the knob
            // neither jumps nor has to win back a drag beyond its end.
            zoomed = z;
            coef = getRange() / linearRange(z);
            firstPoint = previous;
            entryState = value;
        }
        // Screen y grows downwards, so both terms are positive for up and right. 10 pixels up and
        // 5 right make 15, or 0.075 at 0.005 per pixel. The sum starts from firstPoint rather than
        // the last move, so limiting the value loses no travel.
        const auto diff = static_cast<float>((firstPoint.y - event.mousePosition.y) +
                                             (event.mousePosition.x - firstPoint.x));
        const float v = entryState + diff * coef;
        if (!std::isnan(v)) value = v;
        bounceValue();
        break;
    }
    case DragMode::Circular:
        setValueNormalized(valueFromPoint(local));
        break;
    case DragMode::RelativeCircular: {
        const float a = angleOf(local);
        float d = a - lastAngle;
        // Takes the short way across the bottom, where the angle jumps between pi and -pi: from
        // 3.1 to -3.1 is -6.2, which becomes about +0.08 instead of nearly a full turn back.
        if (d > kPi) d -= 2.f * kPi;
        if (d < -kPi) d += 2.f * kPi;
        lastAngle = a;
        if (rangeAngle != 0.f) setValueNormalized(getValueNormalized() + d / rangeAngle);
        break;
    }
    case DragMode::None:
        break;
    }
    if (getValue() != before) {
        invalid();
        valueChanged();
    }
}

float CKnobBase::linearRange(bool fine) const {
    double scale = 1.;
    if (const CFrame* frame = getFrame())
        if (const VSTGUIEditorInterface* editor = frame->getEditor())
            scale = editor->getContentScaleFactor();
    // Written as a negated test so that NaN also falls back to 1, along with zero, negative and
    // infinite scales.
    if (!(scale > 0.) || !std::isfinite(scale)) scale = 1.;
    return kLinearRange * static_cast<float>(scale) * (fine ? zoomFactor : 1.f);
}

void CKnobBase::onMouseUpEvent(MouseUpEvent& event) {
    if (dragMode == DragMode::None) return;
    // Cleared before endEdit, so a cancel or removal set off by its callbacks does not end the
    // gesture twice.
    dragMode = DragMode::None;
    endEdit();
    event.consumed = true;
}

void CKnobBase::onMouseCancelEvent(MouseCancelEvent& event) {
    if (dragMode == DragMode::None) return;
    dragMode = DragMode::None;
    // The restored value is reported while the gesture is still open, so the listener receives it
    // as part of the edit.
    if (getValue() != startValue) {
        value = startValue;
        invalid();
        valueChanged();
    }
    endEdit();
    event.consumed = true;
}

void CKnobBase::onMouseWheelEvent(MouseWheelEvent& event) {
    const double distance = event.deltaY != 0. ? event.deltaY : event.deltaX;
    if (distance == 0. || !std::isfinite(distance)) return;
    // Opens or prolongs the gesture before the value changes. With wheelInc at 0.1, a distance of
    // 1 moves the value by a tenth of the range, or a hundredth with Shift.
    onMouseWheelEditing(this);
    const float before = getValue();
    const float step = event.modifiers.has(ModifierKey::Shift) ? 0.1f * wheelInc : wheelInc;
    setValueNormalized(getValueNormalized() + static_cast<float>(distance) * step);
    if (getValue() != before) {
        invalid();
        valueChanged();
    }
    event.consumed = true;
}

void CKnobBase::onKeyboardEvent(KeyboardEvent& event) {
    if (event.type != EventType::KeyDown) return;
    switch (event.virt) {
    case VirtualKey::Up:
    case VirtualKey::Right:
    case VirtualKey::Down:
    case VirtualKey::Left: {
        const float distance =
            (event.virt == VirtualKey::Down || event.virt == VirtualKey::Left) ? -1.f : 1.f;
        const float step = event.modifiers.has(ModifierKey::Shift) ? 0.1f * wheelInc : wheelInc;
        const float before = getValue();
        setValueNormalized(getValueNormalized() + distance * step);
        // A key press against the end of the range opens no empty gesture, but the key is still
        // consumed.
        if (getValue() != before) {
            invalid();
            beginEdit();
            valueChanged();
            endEdit();
        }
        event.consumed = true;
        break;
    }
    case VirtualKey::Escape:
        // Without a drag, Escape stays unconsumed for others to handle.
        if (dragMode != DragMode::None) {
            MouseCancelEvent cancel;
            onMouseCancelEvent(cancel);
            event.consumed = true;
        }
        break;
    default:
        break;
    }
}

bool CKnobBase::removed(CView* parent) {
    // Close open gestures while the frame's editor can still hear of it.
    invalidMouseWheelEditTimer(this);
    // The dragged value is kept here; only a cancel goes back to startValue.
    if (dragMode != DragMode::None) {
        dragMode = DragMode::None;
        endEdit();
    }
    return CControl::removed(parent);
}

} // namespace VSTGUI
