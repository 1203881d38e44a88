#pragma once

#include "editor/editor_updater.h"
#include "editor/programmatic_editor.h"
#include "ui/panel.h"

#include <string>

// The plug-in's editor: the panel's view tree, scaled with the window, whose
// controls stay in step with the controller through the updater chain.
class PluginEditor : public ProgrammaticEditor, public EditorUpdater, public IEditorPointer {
public:
    // The panel's design size; the default window is twice that.
    static constexpr double designWidth = tidewell::panelDesignWidth;
    static constexpr double designHeight = tidewell::panelDesignHeight;
    static constexpr Steinberg::int32 defaultWidth = tidewell::panelDefaultWidth;
    static constexpr Steinberg::int32 defaultHeight = tidewell::panelDefaultHeight;

    // Links this editor into the chain right after `head`.
    PluginEditor(EditorOwner* controller, EditorUpdater* head, Steinberg::int32 width,
                 Steinberg::int32 height);

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    void createGui() override;
    // The controller is gone: its controls report to nobody from now on.
    void onHeadDetached() override;

    // IEditorPointer
    Steinberg::tresult PLUGIN_API pointAtParameter(Steinberg::uint32 id) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(ProgrammaticEditor)

    // What a knob's readout shows for a normalised value: the controller's text
    // and the parameter's unit. Empty without a controller.
    std::string valueText(Steinberg::Vst::ParamID id, double value) const;

protected:
    // A host that releases the view without removing it first still gets
    // the frame, its views and its timers taken down.
    ~PluginEditor() override;
};
