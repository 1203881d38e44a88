#include "controller/edit_helper.h"

#include "fx/param_visitors.h"
#include "vstgui/lib/controls/ccontrol.h"

using namespace Steinberg;

bool EditHelper::usableTag(const VSTGUI::CControl* control, Vst::ParamID& id) const {
    if (!control) return false;
    const int32_t tag = control->getTag();
    // editCounts has paramValues' length.
    if (tag < 0 || static_cast<std::size_t>(tag) >= paramValues.size()) return false;
    id = static_cast<Vst::ParamID>(tag);
    return true;
}

void EditHelper::controlBeginEdit(VSTGUI::CControl* control) {
    Vst::ParamID id = 0;
    if (!usableTag(control, id)) return;
    if (editCounts[id]++ == 0 && editHandler) editHandler->beginEdit(id);
}

void EditHelper::controlEndEdit(VSTGUI::CControl* control) {
    Vst::ParamID id = 0;
    if (!usableTag(control, id) || editCounts[id] <= 0) return;
    if (--editCounts[id] == 0 && editHandler) editHandler->endEdit(id);
}

void EditHelper::valueChanged(VSTGUI::CControl* control) {
    Vst::ParamID id = 0;
    if (!usableTag(control, id)) return;
    const float value = control->getValue();
    // A change outside a gesture is neither stored nor reported.
    if (editCounts[id] == 0) return;
    paramValues[id] = fxparams::clamp(static_cast<double>(value), 0.0, 1.0);
    refreshControls(id);
    // Last: a host may terminate and release the controller inside the call.
    if (editHandler) editHandler->performEdit(id, static_cast<double>(value));
}

void EditHelper::refreshControls(Vst::ParamID id) {
    for (const EditorUpdater* updater = &headUpdater; updater; updater = updater->getNext())
        updater->refresh(id);
}
