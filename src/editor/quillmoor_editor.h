#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/common/pluginview.h"
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/cvstguitimer.h"

class EditorOwner;

// Joins a VST 3 view to a GUI-layer frame: opens and closes the frame when the
// host attaches and removes the view, passes size, key and wheel events on,
// runs an idle timer. Opening and closing the frame itself is left to the
// derived class.
//
// One reference count, the FObject one: the GUI layer's remember / forget map
// onto addRef / release. The editor holds a plain pointer to its controller
// and must not outlive it.
class QuillmoorEditor : public Steinberg::CPluginView,
                        public VSTGUI::VSTGUIEditorInterface,
                        public VSTGUI::CBaseObject {
public:
    QuillmoorEditor(EditorOwner* controller, const Steinberg::ViewRect* size);

    virtual bool open(void* parent, const VSTGUI::PlatformType& platformType) = 0;
    virtual void close() = 0;

    // The idle timer's message: lets the frame idle.
    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender,
                                  VSTGUI::IdStringPtr message) override;

    void forget() override { release(); }
    void remember() override { addRef(); }
    int32_t getNbReference() const override;

    // A control began / ends a gesture. Nothing goes to the host from here:
    // the controls' listener (the controller's ParameterEdits) reports each
    // gesture once, counted across every open editor, and a second report
    // would show the host two overlapping gestures.
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;
    // Knobs are always dragged linearly, whatever the host asked for.
    int32_t getKnobMode() const override;

    void setIdleRate(int32_t milliseconds);

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    // Holds a counted reference to the host's frame.
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;

    OBJ_METHODS(QuillmoorEditor, CPluginView)
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(CPluginView)

    EditorOwner* getController() const { return controller; }
    Steinberg::IPlugFrame* getPlugFrame() const { return plugFrameRef.get(); }

protected:
    ~QuillmoorEditor() override;

    EditorOwner* controller;
    VSTGUI::CVSTGUITimer* idleTimer;

private:
    Steinberg::tresult dispatchKey(VSTGUI::EventType type, Steinberg::char16 key,
                                   Steinberg::int16 keyCode, Steinberg::int16 modifiers);

    Steinberg::IPtr<Steinberg::IPlugFrame> plugFrameRef;
};
