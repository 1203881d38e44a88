#pragma once

#include <vector>

#include "fx/param_meta.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

// The part of the edit controller that the editor's controls report to, and
// the per-parameter data that the controller, its editors and their controls
// share. Every vector is indexed by parameter id and keeps its length.
//
// The editor's updater chain hangs off this class: its head, headUpdater,
// becomes the first member, and the control-listener operations
// (valueChanged, controlBeginEdit, controlEndEdit) are added here.
class EditHelper {
public:
    EditHelper() = default;
    EditHelper(const EditHelper&) = delete;
    EditHelper& operator=(const EditHelper&) = delete;
    virtual ~EditHelper() = default;

    // Sets the controls of parameter id in every open editor to its stored
    // value. No editor can be open yet, so there is nothing to set.
    void refreshControls(Steinberg::Vst::ParamID /*id*/) {}

    // The host's handler, for edits that come from controls; the same object
    // as the controller's componentHandler.
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> editHandler;
    // Current normalised value of each parameter, always in [0, 1].
    std::vector<double> paramValues;
    // Names and default normalised values.
    fxparams::param_data paramData;
    // Edit gestures currently open on each parameter; never negative.
    std::vector<Steinberg::int32> editCounts;
};
