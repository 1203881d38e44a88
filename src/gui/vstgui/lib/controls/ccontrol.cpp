/*
 * Limits a control's value to its range and brackets changes in edit gestures that both the
 * listener and the frame hear of. setValue stores without notifying anyone, so a caller surrounds
 * it with beginEdit, valueChanged and endEdit, as checkDefaultValue does. The test for a reset
 * click is one function shared by all controls. The wheel support holds a gesture open between
 * steps with a timer.
 */
#include "ccontrol.h"

#include "../cframe.h"

#include <cmath>

namespace VSTGUI {

namespace {

bool defaultCheckDefaultValue(CControl*, MouseDownEvent& event) {
    return event.buttonState.isLeft() && event.modifiers.is(ModifierKey::Control);
}

// Built on the first call, so it is ready even for code that runs during static initialisation.
CControl::CheckDefaultValueEventFunc& checkDefaultValueFunc() {
    static CControl::CheckDefaultValueEventFunc func = defaultCheckDefaultValue;
    return func;
}

} // namespace

CControl::CControl(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background)
    : CView(size), tag(tag), listener(listener) {
    (void)background;
}

CControl::CControl(const CControl& other)
    : CView(other), value(other.value), oldValue(other.oldValue), defaultValue(other.defaultValue),
      vmin(other.vmin), vmax(other.vmax), wheelInc(other.wheelInc), tag(other.tag),
      listener(other.listener) {}

void CControl::setValue(float val) {
    // NaN fails both comparisons below and would otherwise be stored.
    if (std::isnan(val)) return;
    if (val < vmin)
        val = vmin;
    else if (val > vmax)
        val = vmax;
    value = val;
}

void CControl::setValueNormalized(float val) {
    if (std::isnan(val)) return;
    if (val > 1.f)
        val = 1.f;
    else if (val < 0.f)
        val = 0.f;
    // With a range of -12 to 12, 0.75 gives 24 * 0.75 - 12 = 6.
    setValue(getRange() * val + vmin);
}

float CControl::getValueNormalized() const {
    const float range = getRange();
    if (range == 0.f) return 0.f;
    return (value - vmin) / range;
}

void CControl::bounceValue() {
    if (value > vmax)
        value = vmax;
    else if (value < vmin)
        value = vmin;
}

void CControl::setTag(int32_t val) {
    if (listener) listener->controlTagWillChange(this);
    tag = val;
    if (listener) listener->controlTagDidChange(this);
}

void CControl::beginEdit() {
    CBaseObjectGuard guard(this);
    if (listener) listener->controlBeginEdit(this);
    if (CFrame* frame = getFrame()) frame->beginEdit(tag);
    // Counted last, so isEditing() is still false during the callbacks of an outermost begin;
    // endEdit counts down first, so it is false again during those of the matching end.
    ++editing;
}

void CControl::endEdit() {
    if (editing <= 0) return;
    CBaseObjectGuard guard(this);
    --editing;
    if (CFrame* frame = getFrame()) frame->endEdit(tag);
    if (listener) listener->controlEndEdit(this);
}

void CControl::valueChanged() {
    if (listener) listener->valueChanged(this);
}

bool CControl::isDirty() const {
    return oldValue != value || CView::isDirty();
}

void CControl::setDirty(bool state) {
    CView::setDirty(state);
    // oldValue has to differ from value to read as dirty: a value of 0.5 gets -1, and a value of
    // -1 gets 0.
    if (state)
        oldValue = value != -1.f ? -1.f : 0.f;
    else
        oldValue = value;
}

void CControl::setCheckDefaultValueEventFunc(CheckDefaultValueEventFunc&& func) {
    checkDefaultValueFunc() =
        func ? std::move(func) : CheckDefaultValueEventFunc(defaultCheckDefaultValue);
}

bool CControl::checkDefaultValue(MouseDownEvent& event) {
    const auto& test = checkDefaultValueFunc();
    if (!test || !test(this, event)) return false;
    const float def = getDefaultValue();
    // A value already at the default opens no gesture, yet the click still counts as handled.
    if (def != getValue()) {
        CBaseObjectGuard guard(this);
        beginEdit();
        setValue(def);
        invalid();
        valueChanged();
        endEdit();
    }
    return true;
}

CMouseWheelEditingSupport::~CMouseWheelEditingSupport() noexcept {
    if (wheelEditTimer) {
        wheelEditTimer->stop();
        wheelEditTimer->forget();
    }
}

void CMouseWheelEditingSupport::onMouseWheelEditing(CControl* control) {
    if (!control) return;
    // A later step of the same burst only restarts the wait; the gesture is already open.
    if (wheelEditTimer) {
        wheelEditTimer->stop();
        wheelEditTimer->start();
        return;
    }
    if (!control->isEditing()) control->beginEdit();
    timerControl = control;
    wheelEditTimer = new CVSTGUITimer(
        [this](CVSTGUITimer*) { invalidMouseWheelEditTimer(timerControl); }, 500, true);
}

void CMouseWheelEditingSupport::invalidMouseWheelEditTimer(CControl* control) {
    if (!wheelEditTimer) return;
    // The fields are cleared before endEdit, whose listener may call back in; the check above then
    // returns at once.
    CVSTGUITimer* timer = wheelEditTimer;
    wheelEditTimer = nullptr;
    timerControl = nullptr;
    timer->stop();
    // The timer may be firing right now; it keeps itself alive until it returns.
    timer->forget();
    if (control && control->isEditing()) control->endEdit();
}

} // namespace VSTGUI
