#pragma once

#include "ccontrol.h"

namespace VSTGUI {

/// Behaviour of a rotary control, without drawing. The mouse mode comes from
/// the frame's editor (getKnobMode); Alt switches between linear and circular.
///  - Linear: moving up or right by 200 pixels sweeps the whole range (200 ×
///    zoom factor with Shift held). The pixels are unscaled: times the
///    editor's content scale on the device. Pressing or releasing Shift
///    mid-drag goes on from the value shown, at the new rate.
///  - Circular: the value follows the angle of the mouse about the centre.
///  - Relative circular: the value follows the change of that angle.
/// Angles are radians, clockwise from straight up.
/// The wheel adds deltaY × wheelInc to the normalised value (a tenth of that
/// with Shift), in one gesture per burst of steps; Up/Right and Down/Left add
/// or subtract wheelInc as one gesture each; Escape cancels a drag.
class CKnobBase : public CControl, protected CMouseWheelEditingSupport {
public:
    CKnobBase(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background);
    CKnobBase(const CKnobBase& other);

    virtual void setStartAngle(float val);
    float getStartAngle() const { return startAngle; }
    virtual void setRangeAngle(float val);
    float getRangeAngle() const { return rangeAngle; }
    /// The normalised value for a point (view coordinates: origin at the view's top-left).
    virtual float valueFromPoint(CPoint& point) const;
    /// A point at the current value's angle on a circle inset from the view edge.
    virtual void valueToPoint(CPoint& point) const;
    virtual void setInsetValue(CCoord val) { inset = val; }
    CCoord getInsetValue() const { return inset; }
    void setZoomFactor(float val) { zoomFactor = val; }
    float getZoomFactor() const { return zoomFactor; }

    /// Also marks the knob dirty, so it is redrawn at its new size.
    void setViewSize(const CRect& rect, bool invalid = true) override;

    void onMouseDownEvent(MouseDownEvent& event) override;
    void onMouseMoveEvent(MouseMoveEvent& event) override;
    void onMouseUpEvent(MouseUpEvent& event) override;
    void onMouseCancelEvent(MouseCancelEvent& event) override;
    void onMouseWheelEvent(MouseWheelEvent& event) override;
    void onKeyboardEvent(KeyboardEvent& event) override;
    bool removed(CView* parent) override;

    CBaseObject* newCopy() const override = 0;

    /// Pixels of linear drag for the whole range.
    static constexpr float kLinearRange = 200.f;

protected:
    virtual void compute();
    /// Device pixels of linear drag for the whole range, finely or not.
    float linearRange(bool fine) const;
    float angleOf(const CPoint& viewPoint) const;

    float startAngle;
    float rangeAngle;
    float zoomFactor{1.5f};
    CCoord inset{3.};

private:
    enum class DragMode { None, Linear, Circular, RelativeCircular };
    DragMode dragMode{DragMode::None};
    CPoint firstPoint;
    CPoint lastPoint;
    float startValue{0.f};
    float entryState{0.f};
    float coef{0.f};
    float lastAngle{0.f};
    bool zoomed{false};
};

} // namespace VSTGUI
