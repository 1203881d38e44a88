#pragma once

#include "editor/editor_snapshot.h"
#include "editor/quillmoor_editor.h"
#include "editor/window_limits.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstplugview.h"
#include "vstgui/lib/ccommandmenuitem.h"
#include "vstgui/lib/cpoint.h"

// The editor's frame and sizing policy: creates the frame and leaves its
// view tree to createGui; keeps the window between the design size and
// 7680 × 4320 (both times the content scale) and within an 8K screen's device
// pixels; applies host and editor size changes and reports each applied size,
// unscaled, to the controller; finds the parameter under the mouse for the
// host and asks the host for its parameter context menu on a right click.
// Tools may ask it for its pixels.
class ProgrammaticEditor : public QuillmoorEditor,
                           public Steinberg::Vst::IParameterFinder,
                           public VSTGUI::IMouseObserver,
                           public VSTGUI::CommandMenuItemTargetAdapter,
                           public Steinberg::IPlugViewContentScaleSupport,
                           public IEditorSnapshot,
                           public virtual VSTGUI::IViewAddedRemovedObserver {
public:
    // The largest window, in unscaled pixels.
    static constexpr double maxWidth = maxUnscaledWidth;
    static constexpr double maxHeight = maxUnscaledHeight;
    // The content scales displays use; a host's factor outside is refused.
    static constexpr float minContentScale = 0.5f;
    static constexpr float maxContentScale = 8.f;

    ProgrammaticEditor(EditorOwner* controller, VSTGUI::CPoint baseSize, double width,
                       double height);

    bool open(void* parent, const VSTGUI::PlatformType& platformType) override;
    void close() override;
    // Builds the view tree into the frame.
    virtual void createGui() = 0;

    bool beforeSizeChange(const VSTGUI::CRect& newSize, const VSTGUI::CRect& oldSize) override;

    // IParameterFinder
    Steinberg::tresult PLUGIN_API findParameter(Steinberg::int32 xPos, Steinberg::int32 yPos,
                                                Steinberg::Vst::ParamID& resultTag) override;

    // IMouseObserver
    void onMouseEntered(VSTGUI::CView* view, VSTGUI::CFrame* frame) override;
    void onMouseExited(VSTGUI::CView* view, VSTGUI::CFrame* frame) override;
    void onMouseEvent(VSTGUI::MouseEvent& event, VSTGUI::CFrame* frame) override;

    // IPlugViewContentScaleSupport
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    // IEditorSnapshot
    Steinberg::tresult PLUGIN_API drawSnapshot(void* pixels, Steinberg::int32 width,
                                               Steinberg::int32 height,
                                               Steinberg::int32 stride) override;

    // IPlugView
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultTrue; }
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(QuillmoorEditor)

    double getScaleFactor() const { return scaleFactor; }
    // Knob drags are measured in unscaled pixels.
    double getContentScaleFactor() const override { return scaleFactor; }

    // A stored or requested size brought within the limits at `scale`, as
    // checkSizeConstraint does.
    static Steinberg::ViewRect constrainSize(Steinberg::ViewRect rect, VSTGUI::CPoint base,
                                             double scale);

protected:
    bool tooltipsEnabled{true};
    double scaleFactor{1.0};
    VSTGUI::CPoint baseSize;
    bool inSizeChange{false};
    VSTGUI::CPoint pendingSize;

private:
    // Takes the unscaled size from an applied size and tells the controller.
    void reportSize(Steinberg::int32 width, Steinberg::int32 height);
    // The window for the unscaled size at the content scale.
    Steinberg::ViewRect scaledSize() const;
    // QuillmoorEditor::onSize, then the report; the answer of the former.
    Steinberg::tresult applySize(Steinberg::ViewRect* newSize);
    // Whether the host has set a content scale; until then an X11 window
    // takes the desktop's.
    bool hostScaleGiven{false};
    // The size the user gave the editor, in unscaled pixels: what the
    // controller saves. Windows are scaled from it, never from each other.
    Steinberg::int32 unscaledWidth;
    Steinberg::int32 unscaledHeight;
};
