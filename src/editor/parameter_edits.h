#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/control_values.h"
#include "vstgui/lib/controls/icontrollistener.h"

// The editor's link to whatever owns its parameters: the VST 3 controller or
// the LV2 UI. The editor's controls report to it as their listener, by tag
// (the effect's parameter id); values are normalised, in [0, 1].
//
// Gestures are counted per parameter here, across every control and editor
// reporting to this object, so overlapping gestures on one parameter (two
// editors, a wheel burst during a drag) reach the owner as one begin and one
// end, and a value reaches it only inside a gesture.
class ParameterEdits : public VSTGUI::IControlListener {
public:
    ParameterEdits();
    ParameterEdits(const ParameterEdits&) = delete;
    ParameterEdits& operator=(const ParameterEdits&) = delete;
    ~ParameterEdits() noexcept override = default;

    // VSTGUI::IControlListener: tags that name no parameter are ignored.
    void valueChanged(VSTGUI::CControl* control) override;
    void controlBeginEdit(VSTGUI::CControl* control) override;
    void controlEndEdit(VSTGUI::CControl* control) override;

    // The owner's side. A gesture on parameter `id` begins, moves the value
    // to `value` (what the control's single-precision value stands for, not
    // limited), ends.
    virtual void gestureBegan(uint32_t id) = 0;
    virtual void valueEdited(uint32_t id, double value) = 0;
    virtual void gestureEnded(uint32_t id) = 0;
    // The parameter's current normalised value.
    virtual double currentValue(uint32_t id) const = 0;
    // What a knob's readout shows for `value`; empty shows nothing.
    virtual std::string valueText(uint32_t id, double value) {
        (void)id;
        (void)value;
        return {};
    }

    // Gestures currently open on each parameter, indexed by id; never
    // negative. Its length is the number of parameters: the owner sizes it.
    std::vector<int32_t> editCounts;

private:
    fxparams::control_values controlValues;

    // The control's tag when it names a parameter.
    bool usableTag(const VSTGUI::CControl* control, uint32_t& id) const;
};
