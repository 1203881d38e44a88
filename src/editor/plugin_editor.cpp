#include "editor/plugin_editor.h"

#include <cstring>

#include "editor/editor_owner.h"
#include "ui/layer_cache.h"
#include "ui/panel.h"
#include "vstgui/lib/controls/ccontrol.h"
#include "vstgui/lib/events.h"

using namespace Steinberg;

namespace {

// The window types this build opens, spelt exactly: an X11 window to embed
// in (hosts that offer Wayland first fall back to it) and the off-screen
// frame of the project's own tools and tests. A type answered true here and
// then not opened would tell the host a failure was a success.
const FIDString supportedPlatformTypes[] = {kPlatformTypeX11EmbedWindowID, kPlatformTypeOffscreen};

// A left double click, and nothing else, resets a control to its default.
bool isResetClick(VSTGUI::CControl* /*control*/, VSTGUI::MouseDownEvent& event) {
    return event.buttonState.isLeft() && event.clickCount == 2;
}

} // namespace

PluginEditor::PluginEditor(EditorOwner* controller, EditorUpdater* head, int32 width, int32 height)
    : ProgrammaticEditor(controller, VSTGUI::CPoint(designWidth, designHeight),
                         static_cast<double>(width), static_cast<double>(height)),
      EditorUpdater(head) {}

PluginEditor::~PluginEditor() {
    // Here, while the updater part still exists to hear the views leave.
    if (frame) removed();
}

tresult PLUGIN_API PluginEditor::isPlatformTypeSupported(FIDString type) {
    if (!type) return kInvalidArgument;
    for (FIDString supported : supportedPlatformTypes)
        if (std::strcmp(type, supported) == 0) return kResultTrue;
    return kResultFalse;
}

tresult PLUGIN_API PluginEditor::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    QUERY_INTERFACE(iid, obj, IEditorPointer::iid, IEditorPointer)
    return ProgrammaticEditor::queryInterface(iid, obj);
}

tresult PLUGIN_API PluginEditor::pointAtParameter(uint32 id) {
    if (!frame) return kResultFalse;
    VSTGUI::CControl* control = getControl(id);
    if (!control || !control->isAttached()) return kInvalidArgument;
    VSTGUI::CPoint where = control->getViewSize().getCenter();
    control->localToFrame(where);
    VSTGUI::MouseMoveEvent event(where);
    frame->dispatchEvent(event);
    return kResultTrue;
}

void PluginEditor::onHeadDetached() {
    controller = nullptr;
    for (Vst::ParamID id = 0; id < getControlCount(); ++id)
        if (VSTGUI::CControl* control = getControl(id)) control->setListener(nullptr);
}

void PluginEditor::createGui() {
    VSTGUI::CControl::setCheckDefaultValueEventFunc(isResetClick);
    // Redraws paint the artwork from bitmaps, rasterised once per size.
    tidewell::LayerCache::enabled = true;
    if (!frame) return;
    tidewell::addPanelViews(*frame, controller, [this](int32_t tag, double value) {
        return valueText(static_cast<Vst::ParamID>(tag), value);
    });
}

std::string PluginEditor::valueText(Vst::ParamID id, double value) const {
    return controller ? controller->valueText(id, value) : std::string();
}
