#include "editor/parameter_edits.h"

#include "fx/effect.h"
#include "fx/signal_visitors.h"
#include "vstgui/lib/controls/ccontrol.h"

ParameterEdits::ParameterEdits() {
    fxops::nothing shape;
    define_effect(controlValues, shape);
}

bool ParameterEdits::usableTag(const VSTGUI::CControl* control, uint32_t& id) const {
    if (!control) return false;
    const int32_t tag = control->getTag();
    if (tag < 0 || static_cast<std::size_t>(tag) >= editCounts.size()) return false;
    id = static_cast<uint32_t>(tag);
    return true;
}

void ParameterEdits::controlBeginEdit(VSTGUI::CControl* control) {
    uint32_t id = 0;
    if (!usableTag(control, id)) return;
    if (editCounts[id]++ == 0) gestureBegan(id);
}

void ParameterEdits::controlEndEdit(VSTGUI::CControl* control) {
    uint32_t id = 0;
    if (!usableTag(control, id) || editCounts[id] <= 0) return;
    if (--editCounts[id] == 0) gestureEnded(id);
}

void ParameterEdits::valueChanged(VSTGUI::CControl* control) {
    uint32_t id = 0;
    if (!usableTag(control, id)) return;
    // A change outside a gesture is neither stored nor reported.
    if (editCounts[id] == 0) return;
    valueEdited(id, controlValues.value(id, control->getValue()));
}
