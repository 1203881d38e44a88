#pragma once

#include <string>
#include <vector>

#include "controller/edit_helper.h"
#include "fx/detect.h"
#include "fx/param_meta.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "public.sdk/source/vst/vstcomponentbase.h"

// The plug-in's edit controller. Everything it knows about the parameters it
// reads once, at construction, from define_effect; a parameter's id is its
// index there. Values on this side are always normalised, in [0, 1].
//
// Called on the host's user-interface thread only; takes no lock. No host
// call lets an exception escape.
class PluginController : public Steinberg::Vst::ComponentBase,
                         public Steinberg::Vst::IEditController,
                         public Steinberg::Vst::IEditController2,
                         public EditHelper {
public:
    PluginController();
    ~PluginController() override;

    // For the class factory: a new controller's IEditController face with one
    // reference, or null when it cannot be built.
    static Steinberg::FUnknown* createInstance(void* context);

    // IEditController also derives from IPluginBase: both faces are ComponentBase's.
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override {
        return ComponentBase::initialize(context);
    }
    Steinberg::tresult PLUGIN_API terminate() override { return ComponentBase::terminate(); }

    // SizeSaver: the editor's size in unscaled pixels; marks the project dirty
    // when it differs from the size a new editor would open at.
    void saveSize(Steinberg::int32 width, Steinberg::int32 height) override;

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                   Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(
        Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(
        Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::ParamValue valueNormalized,
                                                        Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API
    getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                          Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::tresult PLUGIN_API
    setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;

    // IEditController2
    Steinberg::tresult PLUGIN_API setKnobMode(Steinberg::Vst::KnobMode mode) override;
    Steinberg::tresult PLUGIN_API openHelp(Steinberg::TBool onlyCheck) override;
    Steinberg::tresult PLUGIN_API openAboutBox(Steinberg::TBool onlyCheck) override;

    // IConnectionPoint: text messages as ComponentBase takes them, read within bounds.
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    // EditorOwner: the handler the host set; the editor reports its own edit
    // gestures to it.
    Steinberg::Vst::IComponentHandler* getComponentHandler() const override {
        return componentHandler;
    }
    // ParameterEdits: the host's text for the value and the parameter's unit.
    std::string valueText(uint32_t id, double value) override;

    OBJ_METHODS(PluginController, ComponentBase)
    REFCOUNT_METHODS(ComponentBase)
    // The SDK's interfaces plus both controller faces; null arguments are refused.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;

private:
    // The size the next editor opens at: the stored one, or the default,
    // within the editor's limits.
    Steinberg::ViewRect openingSize() const;

    // How many parameters the processor's state holds (the first ids).
    std::size_t storedCount = 0;
    // A detection that ended, reported to the host: Detect back off and, when
    // found, the setting it applied, as edits; then every value read again.
    void reportDetection(bool found);

    // The ids of the Detect switch and its reports; the Detect State
    // report's arrival as an outcome is reported to the host.
    fxparams::detect_ids detectIds;
    // Per parameter: a value arrived through setParamNormalized since the
    // running detection began listening.
    std::vector<bool> arrived;
    // The editor size last saved or restored; 0 until then.
    Steinberg::int32 editorWidth = 0;
    Steinberg::int32 editorHeight = 0;
    // Per parameter: normalised value to text and back.
    fxparams::param_str paramStr;
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> componentHandler;
    // The same handler's IComponentHandler2 when it offers one.
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler2> componentHandler2;
};
