#pragma once

#include "../cview.h"
#include "../cvstguitimer.h"
#include "icontrollistener.h"

#include <functional>

namespace VSTGUI {

/// A view with a value between a minimum and a maximum, reported to a listener.
/// Edit gestures are told to the listener and to the frame's editor: a begin to
/// the listener first, an end to the editor first.
class CControl : public CView {
public:
    /// `background` is accepted for source compatibility only and must be null.
    CControl(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
             CBitmap* background = nullptr);
    /// Copies value, range, default, tag and listener; the copy is not editing.
    CControl(const CControl& other);

    /// Limits `val` to [min, max] and stores it; a NaN leaves the value unchanged.
    virtual void setValue(float val);
    virtual float getValue() const { return value; }
    /// Sets the value from [0, 1] (limited to it) mapped onto [min, max].
    virtual void setValueNormalized(float val);
    /// The value mapped from [min, max] to [0, 1]; 0 for an empty range.
    virtual float getValueNormalized() const;
    virtual void setMin(float val) { vmin = val; }
    virtual float getMin() const { return vmin; }
    virtual void setMax(float val) { vmax = val; }
    virtual float getMax() const { return vmax; }
    float getRange() const { return vmax - vmin; }
    virtual void setOldValue(float val) { oldValue = val; }
    virtual float getOldValue() const { return oldValue; }
    virtual void setDefaultValue(float val) { defaultValue = val; }
    virtual float getDefaultValue() const { return defaultValue; }
    /// Limits the value to [min, max].
    virtual void bounceValue();
    void setWheelInc(float val) { wheelInc = val; }
    float getWheelInc() const { return wheelInc; }

    /// Changes the tag, telling the listener before and after.
    virtual void setTag(int32_t val);
    int32_t getTag() const { return tag; }
    virtual void setListener(IControlListener* l) { listener = l; }
    IControlListener* getListener() const { return listener; }

    /// Opens an edit gesture: the listener, then the frame's editor. Gestures nest.
    virtual void beginEdit();
    /// Closes one gesture: the frame's editor, then the listener. Without an
    /// open gesture it does nothing.
    virtual void endEdit();
    bool isEditing() const { return editing > 0; }
    /// Tells the listener that the value changed.
    virtual void valueChanged();

    /// Dirty also when the value differs from the one last drawn.
    bool isDirty() const override;
    void setDirty(bool state = true) override;

    /// Decides whether a mouse-down resets a control to its default value.
    using CheckDefaultValueEventFunc = std::function<bool(CControl*, MouseDownEvent&)>;
    /// Replaces the test for every control of the process; an empty function
    /// restores the original test (left button with the Control key alone).
    static void setCheckDefaultValueEventFunc(CheckDefaultValueEventFunc&& func);
    /// When the test accepts `event`: resets the value to the default as one
    /// gesture (begin, set, valueChanged, end) unless it is already there, and
    /// returns true (the caller consumes the event). Otherwise false.
    bool checkDefaultValue(MouseDownEvent& event);

    CBaseObject* newCopy() const override = 0;

protected:
    float value{0.f};
    float oldValue{1.f};
    float defaultValue{0.5f};
    float vmin{0.f};
    float vmax{1.f};
    float wheelInc{0.1f};
    int32_t tag;
    IControlListener* listener;
    int32_t editing{0};
};

/// Wheel changes arrive one by one; this keeps them inside one edit gesture
/// that ends once the wheel has rested for 500 ms.
class CMouseWheelEditingSupport {
public:
    CMouseWheelEditingSupport() = default;
    CMouseWheelEditingSupport(const CMouseWheelEditingSupport&) {}
    CMouseWheelEditingSupport& operator=(const CMouseWheelEditingSupport&) = delete;
    ~CMouseWheelEditingSupport() noexcept;

protected:
    /// Begins a gesture on the first wheel step and (re)starts the resting timer.
    void onMouseWheelEditing(CControl* control);
    /// Ends a wheel gesture at once, if one is open.
    void invalidMouseWheelEditTimer(CControl* control);

private:
    CVSTGUITimer* wheelEditTimer{nullptr};
    CControl* timerControl{nullptr};
};

} // namespace VSTGUI
