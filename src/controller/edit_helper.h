#pragma once

#include <vector>

#include "editor/editor_owner.h"
#include "editor/editor_updater.h"
#include "fx/param_meta.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

// The part of the edit controller that the editor's controls report to, and
// the per-parameter data that the controller, its editors and their controls
// share. Every vector is indexed by parameter id and keeps its length.
//
// Turns a gesture (counted across all editors by ParameterEdits) into the
// host's beginEdit / performEdit / endEdit, stores the value and moves the
// same parameter's control in every open editor.
class EditHelper : public EditorOwner {
public:
    EditHelper() = default;

    // ParameterEdits
    void gestureBegan(uint32_t id) override;
    void valueEdited(uint32_t id, double value) override;
    void gestureEnded(uint32_t id) override;
    double currentValue(uint32_t id) const override;

    // Sets the controls of parameter id in every open editor to its stored value.
    void refreshControls(Steinberg::Vst::ParamID id);

    // Head of the updater chain; declared first so that it is unlinked last,
    // after everything it points to is gone.
    EditorUpdater headUpdater{&paramValues, &paramData};
    // The host's handler, for edits that come from controls; the same object
    // as the controller's componentHandler.
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> editHandler;
    // Current normalised value of each parameter, always in [0, 1].
    std::vector<double> paramValues;
    // Names and default normalised values.
    fxparams::param_data paramData;
};
