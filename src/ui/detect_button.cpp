/*
 * Presses and the lit picture take separate paths: a left click changes the control's own value,
 * while the picture follows only the state passed to showValue. Both documents are parsed once in
 * the constructor and freed in the destructor, and each has its own cache for drawing.
 */
#include "ui/detect_button.h"

#include "fx/detect.h"
#include "svg/nanosvg.h"
#include "ui/draw_svg.h"
#include "vstgui/lib/events.h"

namespace tidewell {

DetectButton::DetectButton(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener,
                           int32_t tag, uint32_t stateId, const char* unlitText,
                           const char* litText)
    : CControl(size, listener, tag, nullptr), stateId(stateId),
      unlitText(unlitText ? unlitText : ""), litText(litText ? litText : "") {
    // `this->` matters: the parameters hide the members of the same name and may be null, where
    // the members are then empty strings.
    states[0] = parseSvg(this->unlitText);
    states[1] = parseSvg(this->litText);
}

DetectButton::~DetectButton() noexcept {
    for (NSVGimage*& state : states)
        nsvgDelete(state);
}

void DetectButton::showValue(uint32_t id, double value) {
    if (id != stateId) return;
    const fxparams::detect_state state = fxparams::state_from_normalized(value);
    const bool now =
        state == fxparams::detect_state::listening || state == fxparams::detect_state::analysing;
    // Going from listening to analysing keeps the button lit, so it causes no redraw.
    if (now == lit) return;
    lit = now;
    invalid();
}

void DetectButton::onMouseDownEvent(VSTGUI::MouseDownEvent& event) {
    if (!event.buttonState.isLeft()) return;
    // The whole press happens on mouse down, so the move and up events have nothing left to do.
    event.ignoreFollowUpMoveAndUpEvents(true);
    event.consumed = true;
    // The listener may close the editor in any of these calls.
    VSTGUI::CBaseObjectGuard guard(this);
    beginEdit();
    setValue(fxparams::detect_on(getValueNormalized()) ? getMin() : getMax());
    valueChanged();
    endEdit();
}

void DetectButton::draw(VSTGUI::CDrawContext* context) {
    const std::size_t state = lit ? 1 : 0;
    caches[state].draw(context, states[state], getViewSize(), false, VSTGUI::CGraphicsTransform());
    setDirty(false);
}

} // namespace tidewell
