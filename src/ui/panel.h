#pragma once

#include "ui/caption.h"
#include "ui/checkbox.h"
#include "ui/detect_button.h"
#include "ui/image.h"
#include "ui/knobs.h"
#include "ui/readout.h"
#include "ui/readout_knob.h"
#include "ui/resizeable.h"
#include "ui/status_line.h"

#include "vstgui/lib/cviewcontainer.h"

namespace tidewell {

using ResizeableImage = Resizeable<Image, ResizeView>;
using ResizeableCaption = Resizeable<Caption, ResizeView>;
using ResizeableSpecialKnob = Resizeable<ReadoutKnob<SpecialKnob>, ResizeView>;
using ResizeableSpinKnob = Resizeable<ReadoutKnob<SpinKnob>, ResizeView>;
using ResizeableCheckbox = Resizeable<Checkbox, ResizeView>;
using ResizeableStatusLine = Resizeable<StatusLine, ResizeView>;
using ResizeableDetectButton = Resizeable<DetectButton, ResizeView>;
using RootContainer = Resizeable<VSTGUI::CViewContainer, ResizeViewA>;

// The editor's view tree, for callers that need to reach into it. The views
// belong to the container they were added to.
struct Panel {
    ResizeableImage* backdrop{nullptr};
    RootContainer* root{nullptr};
    ResizeableCaption* offsetCaption{nullptr};
    ResizeableSpecialKnob* offset{nullptr};
    ResizeableCaption* fineOffsetCaption{nullptr};
    ResizeableImage* fineOffsetBackdrop{nullptr};
    ResizeableSpinKnob* fineOffset{nullptr};
    ResizeableCaption* gainCaption{nullptr};
    ResizeableImage* gainBackdrop{nullptr};
    ResizeableSpinKnob* gain{nullptr};
    ResizeableCheckbox* bypass{nullptr};
    ResizeableImage* emblem{nullptr};
    ResizeableStatusLine* status{nullptr};
    ResizeableCaption* detectCaption{nullptr};
    ResizeableDetectButton* detect{nullptr};
};

// The panel's design size, and the window every editor opens at before the
// user sizes it: twice that, in unscaled pixels.
inline constexpr double panelDesignWidth = 82.;
inline constexpr double panelDesignHeight = 143.;
inline constexpr int32_t panelDefaultWidth = 164;
inline constexpr int32_t panelDefaultHeight = 286;

// Parameter ids, which are also the controls' tags. The Detect button and
// the status line take theirs from fxparams::detect_layout().
enum PanelTag : int32_t { bypassTag = 0, offsetTag = 1, fineOffsetTag = 2, gainTag = 3 };

// Appends the window backdrop and the root container with all its views to
// `window` (normally the frame), in drawing order (the Detect status line,
// caption and button last, after the emblem), every view with an empty
// rectangle. Nothing is laid out until `window` notifies its children of its
// size (parentSizeChanged). Every control reports to `listener`. With
// `valueText` each knob shows its value in its caption while in use.
Panel addPanelViews(VSTGUI::CViewContainer& window, VSTGUI::IControlListener* listener,
                    const ValueText& valueText = nullptr);

} // namespace tidewell
