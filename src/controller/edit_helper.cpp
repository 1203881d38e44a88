#include "controller/edit_helper.h"

#include "fx/param_visitors.h"

using namespace Steinberg;

void EditHelper::gestureBegan(uint32_t id) {
    if (editHandler) editHandler->beginEdit(id);
}

void EditHelper::gestureEnded(uint32_t id) {
    if (editHandler) editHandler->endEdit(id);
}

void EditHelper::valueEdited(uint32_t id, double value) {
    paramValues[id] = fxparams::clamp(value, 0.0, 1.0);
    refreshControls(id);
    // Last: a host may terminate and release the controller inside the call.
    if (editHandler) editHandler->performEdit(id, value);
}

double EditHelper::currentValue(uint32_t id) const {
    return id < paramValues.size() ? paramValues[id] : 0.0;
}

void EditHelper::refreshControls(Vst::ParamID id) {
    for (const EditorUpdater* updater = &headUpdater; updater; updater = updater->getNext())
        updater->refresh(id);
}
