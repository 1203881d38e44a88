#pragma once

#include "ccontrol.h"

namespace VSTGUI {

/// A two-state switch: a left click flips the value between min and max as
/// one edit gesture (begin, set, valueChanged, end). Draws nothing itself.
class COnOffButton : public CControl {
public:
    enum Style {
        /// Redraw before the listener hears of the change.
        kPreListenerUpdate = 1 << 0,
        /// Redraw after the listener heard of it.
        kPostListenerUpdate = 1 << 1,
    };

    COnOffButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
                 CBitmap* background = nullptr, int32_t style = kPreListenerUpdate);
    COnOffButton(const COnOffButton& other) = default;

    int32_t getStyle() const { return style; }
    void setStyle(int32_t newStyle) { style = newStyle; }

    void draw(CDrawContext* context) override;
    void onMouseDownEvent(MouseDownEvent& event) override;

    CBaseObject* newCopy() const override { return new COnOffButton(*this); }

private:
    int32_t style;
};

} // namespace VSTGUI
