#pragma once

#include "editor/parameter_edits.h"
#include "editor/size_saver.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

// What the VST 3 editor asks of its controller beyond the parameter edits:
// where to save the size the user gave it, and the host's handler that opens
// the parameter context menu.
class EditorOwner : public ParameterEdits, public SizeSaver {
public:
    // The handler the host set; null without one.
    virtual Steinberg::Vst::IComponentHandler* getComponentHandler() const = 0;
};
