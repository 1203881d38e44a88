#pragma once

#include "../cbuttonstate.h"
#include "../vstguifwd.h"

namespace VSTGUI {

/// Told by a control of its edit gestures and value changes.
class IControlListener {
public:
    virtual ~IControlListener() noexcept = default;
    virtual void valueChanged(CControl* control) = 0;
    /// A click with a modifier key or the right button; non-zero takes the click
    /// away from the control.
    virtual int32_t controlModifierClicked(CControl* control, CButtonState button) {
        (void)control;
        (void)button;
        return 0;
    }
    virtual void controlBeginEdit(CControl* control) { (void)control; }
    virtual void controlEndEdit(CControl* control) { (void)control; }
    virtual void controlTagWillChange(CControl* control) { (void)control; }
    virtual void controlTagDidChange(CControl* control) { (void)control; }
};

} // namespace VSTGUI
