#pragma once

#include "ui/checkbox.h"
#include "ui/image.h"
#include "ui/knobs.h"
#include "ui/resizeable.h"

#include "vstgui/lib/cviewcontainer.h"

namespace tidewell {

using ResizeableImage = Resizeable<Image, ResizeView>;
using ResizeableSpecialKnob = Resizeable<SpecialKnob, ResizeView>;
using ResizeableSpinKnob = Resizeable<SpinKnob, ResizeView>;
using ResizeableCheckbox = Resizeable<Checkbox, ResizeView>;
using RootContainer = Resizeable<VSTGUI::CViewContainer, ResizeViewA>;

// The editor's view tree, for callers that need to reach into it. The views
// belong to the container they were added to.
struct Panel {
    ResizeableImage* backdrop{nullptr};
    RootContainer* root{nullptr};
    ResizeableSpecialKnob* offset{nullptr};
    ResizeableImage* fineOffsetBackdrop{nullptr};
    ResizeableSpinKnob* fineOffset{nullptr};
    ResizeableImage* gainBackdrop{nullptr};
    ResizeableSpinKnob* gain{nullptr};
    ResizeableCheckbox* bypass{nullptr};
};

// Parameter ids, which are also the controls' tags.
enum PanelTag : int32_t { bypassTag = 0, offsetTag = 1, fineOffsetTag = 2, gainTag = 3 };

// Appends the window backdrop and the root container with all its views to
// `window` (normally the frame), in drawing order, every view with an empty
// rectangle. Nothing is laid out until `window` notifies its children of its
// size (parentSizeChanged). Every control reports to `listener`.
Panel addPanelViews(VSTGUI::CViewContainer& window, VSTGUI::IControlListener* listener);

} // namespace tidewell
