/*
 * Flips a two-state value on a left click and reports it as one edit gesture, unless the click is
 * taken as a reset.
 */
#include "cbuttons.h"

namespace VSTGUI {

COnOffButton::COnOffButton(const CRect& size, IControlListener* listener, int32_t tag,
                           CBitmap* background, int32_t style)
    : CControl(size, listener, tag, background), style(style) {}

void COnOffButton::draw(CDrawContext* context) {
    (void)context;
    setDirty(false);
}

void COnOffButton::onMouseDownEvent(MouseDownEvent& event) {
    if (!event.buttonState.isLeft()) return;
    event.ignoreFollowUpMoveAndUpEvents(true);
    event.consumed = true;
    if (checkDefaultValue(event)) return;
    // The listener may release this button during the gesture; the guard keeps it alive until
    // endEdit returns.
    CBaseObjectGuard guard(this);
    beginEdit();
    setValue(getValue() == getMax() ? getMin() : getMax());
    if (style & kPreListenerUpdate) invalid();
    valueChanged();
    if (style & kPostListenerUpdate) invalid();
    endEdit();
}

} // namespace VSTGUI
