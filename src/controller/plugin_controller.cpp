#include "controller/plugin_controller.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "base/source/fstreamer.h"
#include "build_settings.h"
#include "controller/address_opener.h"
#include "editor/plugin_editor.h"
#include "fx/defaults.h"
#include "fx/detect.h"
#include "fx/effect.h"
#include "fx/param_visitors.h"
#include "fx/signal_visitors.h"
#include "processor/processor_state.h"
#include "sdk/host_message.h"
#include "sdk/string_convert.h"
#include "ui/readout.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Taking the minimum with 1 first turns a NaN into 1.
double limitUnit(double value) {
    return fxparams::clamp(value, 0.0, 1.0);
}

constexpr std::size_t string128Units = 128;
constexpr uint8 controllerStateVersion = 1;

} // namespace

PluginController::PluginController() {
    fxops::nothing graph;
    define_effect(paramData, graph);
    define_effect(paramStr, graph);
    // The values a new processor runs with, until the host hands over its
    // state; Detect and its reports start where nothing was measured.
    paramValues = fxparams::default_values();
    storedCount = paramValues.size();
    paramValues.resize(paramData.entries.size(), 0.0);
    for (std::size_t id = storedCount; id < paramValues.size(); ++id)
        paramValues[id] = paramData.entries[id].default_normalized;
    detectIds = fxparams::detect_layout();
    arrived.assign(paramValues.size(), false);
    editCounts.resize(paramData.entries.size(), 0);
}

PluginController::~PluginController() {
    // Editors the host has not released yet must not reach back into us.
    headUpdater.detachFromHead();
    componentHandler2 = nullptr;
    componentHandler = nullptr;
}

FUnknown* PluginController::createInstance(void* /*context*/) {
    try {
        auto* controller = new PluginController();
        return static_cast<IEditController*>(controller);
    } catch (...) {
        return nullptr;
    }
}

tresult PLUGIN_API PluginController::queryInterface(const TUID iid, void** obj) {
    if (!iid || !obj) return kInvalidArgument;
    QUERY_INTERFACE(iid, obj, IEditController::iid, IEditController)
    QUERY_INTERFACE(iid, obj, IEditController2::iid, IEditController2)
    return ComponentBase::queryInterface(iid, obj);
}

ViewRect PluginController::openingSize() const {
    ViewRect size(0, 0, PluginEditor::defaultWidth, PluginEditor::defaultHeight);
    if (editorWidth >= 1 && editorHeight >= 1) size = ViewRect(0, 0, editorWidth, editorHeight);
    // A stored size comes from a project file: never open beyond the limits.
    return ProgrammaticEditor::constrainSize(
        size, VSTGUI::CPoint(PluginEditor::designWidth, PluginEditor::designHeight), 1.0);
}

void PluginController::saveSize(int32 width, int32 height) {
    // Editors report their size whenever one is applied: at open, on a new
    // content scale, on every host resize. Only a size other than the one an
    // editor opens at is a change the project must be saved for.
    const ViewRect current = openingSize();
    const bool changed = width != current.getWidth() || height != current.getHeight();
    editorWidth = width;
    editorHeight = height;
    if (changed && componentHandler2) componentHandler2->setDirty(true);
}

tresult PLUGIN_API PluginController::setComponentState(IBStream* state) {
    if (!state) return kResultFalse;
    try {
        // Only the stored parameters are in the state; Detect and its reports keep theirs.
        if (!tidewell::readProcessorState(
                state,
                std::span<double>(paramValues.data(), std::min(storedCount, paramValues.size()))))
            return kResultFalse;
        // Every id, whether or not the state held it: the editors follow the controller.
        for (std::size_t id = 0; id < paramValues.size(); ++id) {
            refreshControls(static_cast<ParamID>(id));
        }
        return kResultOk;
    } catch (...) {
        return kResultFalse;
    }
}

IPlugView* PLUGIN_API PluginController::createView(FIDString name) {
    if (!name || std::strcmp(name, ViewType::kEditor) != 0) return nullptr;
    try {
        const ViewRect size = openingSize();
        auto* editor = new PluginEditor(this, &headUpdater, size.getWidth(), size.getHeight());
        return static_cast<IPlugView*>(editor);
    } catch (...) {
        return nullptr;
    }
}

tresult PLUGIN_API PluginController::setState(IBStream* state) {
    if (!state) return kResultFalse;
    IBStreamer streamer(state, kLittleEndian);
    uint8 version = 0;
    int32 width = 0;
    int32 height = 0;
    // Empty is what getState saves before any size is known: nothing to restore.
    if (!streamer.readInt8u(version)) return kResultOk;
    if (!streamer.readInt32(width) || !streamer.readInt32(height)) return kResultFalse;
    // Another version is not ours to read; accept it and keep the size.
    if (version == controllerStateVersion) {
        editorWidth = width;
        editorHeight = height;
    }
    return kResultOk;
}

tresult PLUGIN_API PluginController::getState(IBStream* state) {
    if (!state) return kResultFalse;
    // No size yet: an empty state, so that a restore keeps the editor's default.
    if (editorWidth < 1 || editorHeight < 1) return kResultOk;
    IBStreamer streamer(state, kLittleEndian);
    streamer.writeInt8u(controllerStateVersion);
    streamer.writeInt32(editorWidth);
    streamer.writeInt32(editorHeight);
    return kResultOk;
}

int32 PLUGIN_API PluginController::getParameterCount() {
    return static_cast<int32>(paramValues.size());
}

tresult PLUGIN_API PluginController::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    if (paramIndex < 0 || static_cast<std::size_t>(paramIndex) >= paramData.entries.size()) {
        return kResultFalse;
    }
    const fxparams::param_entry& entry = paramData.entries[static_cast<std::size_t>(paramIndex)];
    info.id = static_cast<ParamID>(paramIndex);
    if (!tidewell::utf8ToUtf16(entry.name.name, info.title, string128Units) ||
        !tidewell::utf8ToUtf16(entry.name.short_name, info.shortTitle, string128Units) ||
        !tidewell::utf8ToUtf16(entry.name.units, info.units, string128Units)) {
        return kResultFalse;
    }
    info.stepCount = entry.steps;
    info.defaultNormalizedValue = entry.default_normalized;
    info.unitId = kRootUnitId;
    switch (entry.role) {
    case fxparams::param_role::stored:
        info.flags = ParameterInfo::kCanAutomate;
        break;
    case fxparams::param_role::trigger:
        // An action, but automatable all the same: Ardour leaves parameters
        // that are neither automatable nor read-only out of its generic
        // controls and its scripts, where a host without the editor needs it.
        // Each change is one press, so an automation lane that holds its
        // value presses nothing.
        info.flags = ParameterInfo::kCanAutomate;
        break;
    case fxparams::param_role::report:
        info.flags = ParameterInfo::kIsReadOnly;
        break;
    }
    if (paramIndex == 0) {
        info.stepCount = 1;
        info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass;
    }
    return kResultOk;
}

ParamValue PLUGIN_API PluginController::normalizedParamToPlain(ParamID /*id*/,
                                                               ParamValue valueNormalized) {
    return limitUnit(valueNormalized);
}

ParamValue PLUGIN_API PluginController::plainParamToNormalized(ParamID /*id*/,
                                                               ParamValue plainValue) {
    return limitUnit(plainValue);
}

std::string PluginController::valueText(uint32_t id, double value) {
    // A control holds its value in single precision; the controller's own value
    // gives the host's text exactly whenever the two agree.
    const double held = getParamNormalized(id);
    if (static_cast<float>(held) == static_cast<float>(value)) value = held;
    String128 text{};
    ParameterInfo info{};
    if (getParamStringByValue(id, value, text) != kResultOk ||
        getParameterInfo(static_cast<int32>(id), info) != kResultOk)
        return {};
    return tidewell::readoutText(tidewell::utf16ToUtf8Lenient(text, std::size(text)),
                                 tidewell::utf16ToUtf8Lenient(info.units, std::size(info.units)));
}

ParamValue PLUGIN_API PluginController::getParamNormalized(ParamID id) {
    return id < paramValues.size() ? paramValues[id] : 0.0;
}

tresult PLUGIN_API PluginController::setParamNormalized(ParamID id, ParamValue value) {
    if (id >= paramValues.size()) return kResultFalse;
    const double before = paramValues[id];
    paramValues[id] = limitUnit(value);
    arrived[id] = true;
    refreshControls(id);
    // A detection's outcome goes to the host once it has ended.
    if (id == detectIds.report(fxparams::detect_report::state)) {
        using fxparams::detect_state;
        const detect_state now = fxparams::state_from_normalized(paramValues[id]);
        if (now == detect_state::listening) {
            // What arrives from here on is this detection's.
            std::fill(arrived.begin(), arrived.end(), false);
            arrived[id] = true;
        }
        const bool ended = now != detect_state::idle && now != detect_state::listening &&
                           now != detect_state::analysing;
        if (ended && now != fxparams::state_from_normalized(before))
            reportDetection(now == detect_state::found);
    }
    return kResultOk;
}

void PluginController::reportDetection(bool found) {
    // The processor has applied the setting, set Detect back off and
    // reported it all, the state last. Hosts differ in what reaches the
    // controller. JUCE's keep their own copy of every parameter and hand the
    // processor's changes to the controller only: their controls, automation
    // and saved project would keep the old setting, and their Detect would
    // stay on, so that the next click only turned it off. For them, the
    // values that arrived here since the detection began go to the host once
    // more as the user's edits (which it records, and undoes where it keeps an
    // undo list; the processor already plays them), and once the reports have
    // arrived too the host is asked to read every value again. Ardour applies
    // the processor's changes itself and passes the controller few of them:
    // values that did not arrive here are never sent back, as they would be
    // stale.
    const IPtr<PluginController> keep(this); // a host may let go of us inside an edit
    const IPtr<IComponentHandler> handler = componentHandler;
    if (handler) {
        const auto edit = [&](ParamID edited) {
            // A gesture the user holds on the parameter wins.
            if (!arrived[edited] || editCounts[edited] > 0) return;
            handler->beginEdit(edited);
            handler->performEdit(edited, paramValues[edited]);
            handler->endEdit(edited);
        };
        if (found)
            for (ParamID stored = 1; stored < storedCount; ++stored)
                edit(stored);
        edit(detectIds.switch_id);
        bool reported = true;
        for (const auto r : {fxparams::detect_report::offset, fxparams::detect_report::samples,
                             fxparams::detect_report::polarity, fxparams::detect_report::match})
            reported = reported && arrived[detectIds.report(r)];
        if (reported) handler->restartComponent(kParamValuesChanged);
    }
    // The setting the project saves changed.
    if (found && componentHandler2) componentHandler2->setDirty(true);
}

tresult PLUGIN_API PluginController::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                           String128 string) {
    if (id >= paramStr.to_text.size() || !string) return kResultFalse;
    try {
        const std::string text = paramStr.to_text[id](limitUnit(valueNormalized));
        return tidewell::utf8ToUtf16(text, string, string128Units) ? kResultOk : kResultFalse;
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API PluginController::getParamValueByString(ParamID id, TChar* string,
                                                           ParamValue& valueNormalized) {
    if (id >= paramStr.to_text.size() || !string) return kResultFalse;
    try {
        const std::optional<std::string> text = tidewell::utf16ToUtf8(string);
        if (!text) return kResultFalse;
        const std::optional<double> value = paramStr.from_text[id](*text);
        if (!value) return kResultFalse;
        valueNormalized = *value;
        return kResultOk;
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API PluginController::setComponentHandler(IComponentHandler* handler) {
    if (handler == componentHandler) return kResultOk;
    componentHandler = handler;
    if (editHandler != handler) editHandler = handler;
    componentHandler2 = nullptr;
    if (handler) {
        IComponentHandler2* handler2 = nullptr;
        if (handler->queryInterface(IComponentHandler2::iid, reinterpret_cast<void**>(&handler2)) ==
                kResultOk &&
            handler2) {
            componentHandler2 = owned(handler2);
        }
    }
    return kResultOk;
}

tresult PLUGIN_API PluginController::setKnobMode(KnobMode /*mode*/) {
    return kResultOk;
}

tresult PLUGIN_API PluginController::openHelp(TBool onlyCheck) {
    if (!onlyCheck) tidewell::openAddress(tidewell::homePageAddress);
    return kResultOk;
}

tresult PLUGIN_API PluginController::openAboutBox(TBool onlyCheck) {
    if (!onlyCheck) tidewell::openAddress(tidewell::homePageAddress);
    return kResultOk;
}

tresult PLUGIN_API PluginController::notify(IMessage* message) {
    return tidewell::deliverTextMessage(message,
                                        [this](const char8* text) { return receiveText(text); });
}
