#pragma once

#include <vector>

#include "editor/editor_updater.h"
#include "fx/param_meta.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "vstgui/lib/controls/icontrollistener.h"

// The part of the edit controller that the editor's controls report to, and
// the per-parameter data that the controller, its editors and their controls
// share. Every vector is indexed by parameter id and keeps its length.
//
// Turns a control's gesture into the host's beginEdit / performEdit / endEdit,
// stores the value and moves the same parameter's control in every open
// editor. Gestures are counted per parameter across all editors, so
// overlapping drags of one parameter give the host one begin and one end.
class EditHelper : public VSTGUI::IControlListener {
public:
    EditHelper() = default;
    EditHelper(const EditHelper&) = delete;
    EditHelper& operator=(const EditHelper&) = delete;
    ~EditHelper() noexcept override = default;

    void valueChanged(VSTGUI::CControl* control) override;
    void controlBeginEdit(VSTGUI::CControl* control) override;
    void controlEndEdit(VSTGUI::CControl* control) override;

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
    // Edit gestures currently open on each parameter; never negative.
    std::vector<Steinberg::int32> editCounts;

private:
    // The control's tag when it names a parameter.
    bool usableTag(const VSTGUI::CControl* control, Steinberg::Vst::ParamID& id) const;
};
