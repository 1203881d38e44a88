#pragma once

#include "host/module.h"
#include "host/parameter_changes.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <optional>
#include <string>
#include <string_view>

namespace tidewell::host {

struct ParameterInfo {
    Steinberg::Vst::ParamID id;
    std::string title;
    std::string units;
    Steinberg::int32 stepCount;
    Steinberg::int32 flags;
};

// The audio effect of a module, with its edit controller, wired up the way a
// host does it: both initialised and connected, the controller given the
// processor's state. The destructor takes everything down in reverse order.
// Failures throw HostError.
class PluginInstance {
public:
    PluginInstance(const Module& module, Steinberg::FUnknown* hostContext);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    const std::string& name() const { return className; }
    Steinberg::Vst::IAudioProcessor& processor() const { return *audioProcessor; }
    Steinberg::Vst::IComponent& processorComponent() const { return *component; }
    // The class id of the audio effect, as preset files name it.
    const Steinberg::FUID& classId() const { return processorClassId; }
    Steinberg::Vst::IEditController& controller() const { return *editController; }

    // Parameters as the controller publishes them.
    std::optional<ParameterInfo> findParameter(std::string_view title) const;
    std::optional<ParameterInfo> findBypass() const;
    // The controller's own text conversion; nullopt when it refuses the text.
    std::optional<double> valueFromText(Steinberg::Vst::ParamID id, const std::string& text) const;
    std::optional<std::string> textFromValue(Steinberg::Vst::ParamID id, double normalized) const;

    // Stereo in, stereo out, set up for offline processing, active and processing;
    // with sidechain also a stereo side-chain input (input bus 1), activated.
    // Returns the sample size in use: 64-bit when the plug-in offers it, or
    // the one asked for (kSample32, kSample64), which must be offered.
    Steinberg::int32 start(double sampleRate, Steinberg::int32 maxBlock, bool sidechain = false,
                           std::optional<Steinberg::int32> sampleSize = std::nullopt);
    // One block, as a host runs it: the processor's output parameter changes
    // are collected in outputChanges() (whatever the data held there) and
    // handed to the controller with setParamNormalized, the last point of
    // each. Returns the processor's result.
    Steinberg::tresult process(Steinberg::Vst::ProcessData& data);
    // The output parameter changes of the last process().
    const ParameterChanges& outputChanges() const { return output; }
    // Leaves processing and deactivates, then activates and processes again:
    // the way to make parameters sent in a flush take effect from the first
    // sample, without the smoothing a running plug-in applies to a change.
    void restart();
    void stop();

private:
    void teardown();
    std::optional<ParameterInfo> findIf(bool (*match)(const ParameterInfo&, std::string_view),
                                        std::string_view title) const;

    std::string className;
    Steinberg::FUID processorClassId;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> audioProcessor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> editController;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentPoint;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerPoint;
    bool componentInitialized = false;
    bool controllerInitialized = false;
    bool separateController = false;
    bool active = false;
    bool processing = false;
    Steinberg::Vst::ProcessSetup setup{};
    ParameterChanges output;
};

} // namespace tidewell::host
