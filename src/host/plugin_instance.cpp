#include "host/plugin_instance.h"

#include "public.sdk/source/common/memorystream.h"

#include <cstring>

namespace tidewell::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

[[noreturn]] void fail(const std::string& message) {
    throw HostError(message);
}

} // namespace

PluginInstance::PluginInstance(const Module& module, FUnknown* hostContext) {
    try {
        IPluginFactory& factory = *module.factory();
        TUID processorCid{};
        bool found = false;
        for (int32 i = 0; i < factory.countClasses() && !found; ++i) {
            PClassInfo info{};
            if (factory.getClassInfo(i, &info) == kResultOk &&
                std::strncmp(info.category, kVstAudioEffectClass, PClassInfo::kCategorySize) == 0) {
                std::memcpy(processorCid, info.cid, sizeof(TUID));
                className.assign(info.name, strnlen(info.name, PClassInfo::kNameSize));
                processorClassId = FUID::fromTUID(info.cid);
                found = true;
            }
        }
        if (!found) fail(module.binary() + " offers no audio effect");

        IComponent* rawComponent = nullptr;
        if (factory.createInstance(processorCid, IComponent::iid,
                                   reinterpret_cast<void**>(&rawComponent)) != kResultOk ||
            !rawComponent)
            fail("cannot create the audio effect of " + module.binary());
        component = owned(rawComponent);
        audioProcessor = FUnknownPtr<IAudioProcessor>(component);
        if (!audioProcessor) fail(className + " is not an audio processor");
        if (component->initialize(hostContext) != kResultOk)
            fail(className + ": the processor failed to initialize");
        componentInitialized = true;

        TUID controllerCid{};
        if (component->getControllerClassId(controllerCid) == kResultOk &&
            FUID::fromTUID(controllerCid).isValid()) {
            IEditController* rawController = nullptr;
            if (factory.createInstance(controllerCid, IEditController::iid,
                                       reinterpret_cast<void**>(&rawController)) != kResultOk ||
                !rawController)
                fail(className + ": cannot create its edit controller");
            editController = owned(rawController);
            separateController = true;
            if (editController->initialize(hostContext) != kResultOk)
                fail(className + ": the edit controller failed to initialize");
            controllerInitialized = true;
        } else {
            // A single-component effect is its own controller.
            editController = FUnknownPtr<IEditController>(component);
            if (!editController) fail(className + " has no edit controller");
        }

        if (separateController) {
            componentPoint = FUnknownPtr<IConnectionPoint>(component);
            controllerPoint = FUnknownPtr<IConnectionPoint>(editController);
            if (componentPoint && controllerPoint) {
                componentPoint->connect(controllerPoint);
                controllerPoint->connect(componentPoint);
            } else {
                componentPoint = nullptr;
                controllerPoint = nullptr;
            }
            // The controller learns the processor's parameter values from its state.
            MemoryStream state;
            if (component->getState(&state) == kResultOk) {
                state.seek(0, IBStream::kIBSeekSet, nullptr);
                editController->setComponentState(&state);
            }
        }
    } catch (...) {
        teardown();
        throw;
    }
}

PluginInstance::~PluginInstance() {
    teardown();
}

void PluginInstance::teardown() {
    stop();
    if (componentPoint && controllerPoint) {
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
    }
    componentPoint = nullptr;
    controllerPoint = nullptr;
    if (controllerInitialized) editController->terminate();
    controllerInitialized = false;
    if (componentInitialized) component->terminate();
    componentInitialized = false;
    editController = nullptr;
    audioProcessor = nullptr;
    component = nullptr;
}

int32 PluginInstance::start(double sampleRate, int32 maxBlock, bool sidechain,
                            std::optional<int32> sampleSize) {
    SpeakerArrangement in[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    SpeakerArrangement out = SpeakerArr::kStereo;
    const int32 inputs = sidechain ? 2 : 1;
    if (audioProcessor->setBusArrangements(in, inputs, &out, 1) != kResultOk)
        fail(className + (sidechain ? " does not take a stereo input and a stereo side-chain"
                                    : " does not take one stereo input and one stereo output"));
    component->activateBus(kAudio, kInput, 0, true);
    if (sidechain && component->activateBus(kAudio, kInput, 1, true) != kResultOk)
        fail(className + " cannot activate its side-chain");
    component->activateBus(kAudio, kOutput, 0, true);
    const int32 size = sampleSize                                                     ? *sampleSize
                       : audioProcessor->canProcessSampleSize(kSample64) == kResultOk ? kSample64
                                                                                      : kSample32;
    if (sampleSize && audioProcessor->canProcessSampleSize(*sampleSize) != kResultOk)
        fail(className + " does not process the sample size asked for");
    if (size == kSample32 && audioProcessor->canProcessSampleSize(kSample32) != kResultOk)
        fail(className + " processes neither 32-bit nor 64-bit samples");
    setup = ProcessSetup{kOffline, size, maxBlock, sampleRate};
    if (audioProcessor->setupProcessing(setup) != kResultOk)
        fail(className + " refuses to process at " + std::to_string(sampleRate) + " Hz");
    if (component->setActive(true) != kResultOk) fail(className + " cannot be activated");
    active = true;
    // Some processors answer kNotImplemented here and simply process.
    const tresult r = audioProcessor->setProcessing(true);
    if (r != kResultOk && r != kNotImplemented) fail(className + " cannot start processing");
    processing = true;
    return size;
}

tresult PluginInstance::process(ProcessData& data) {
    output.clear();
    data.outputParameterChanges = &output;
    const tresult result = audioProcessor->process(data);
    // Hosts show what the processor reports: its last value in the block.
    for (const ParamValueQueue& queue : output.queues) {
        ParamValue value = 0.0;
        if (queue.lastValue(value)) editController->setParamNormalized(queue.id, value);
    }
    return result;
}

void PluginInstance::restart() {
    stop();
    if (component->setActive(true) != kResultOk) fail(className + " cannot be activated");
    active = true;
    audioProcessor->setProcessing(true);
    processing = true;
}

void PluginInstance::stop() {
    if (processing) audioProcessor->setProcessing(false);
    processing = false;
    if (active) component->setActive(false);
    active = false;
}

std::optional<ParameterInfo> PluginInstance::findIf(bool (*match)(const ParameterInfo&,
                                                                  std::string_view),
                                                    std::string_view title) const {
    const int32 count = editController->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        Vst::ParameterInfo info{};
        if (editController->getParameterInfo(i, info) != kResultOk) continue;
        ParameterInfo p{info.id, toUtf8(info.title), toUtf8(info.units), info.stepCount,
                        info.flags};
        if (match(p, title)) return p;
    }
    return std::nullopt;
}

std::optional<ParameterInfo> PluginInstance::findParameter(std::string_view title) const {
    return findIf([](const ParameterInfo& p, std::string_view t) { return p.title == t; }, title);
}

std::optional<ParameterInfo> PluginInstance::findBypass() const {
    if (auto p =
            findIf([](const ParameterInfo& p,
                      std::string_view) { return (p.flags & Vst::ParameterInfo::kIsBypass) != 0; },
                   {}))
        return p;
    return findParameter("Bypass");
}

std::optional<double> PluginInstance::valueFromText(ParamID id, const std::string& text) const {
    std::u16string wide = toUtf16(text);
    ParamValue value = 0.0;
    if (editController->getParamValueByString(id, reinterpret_cast<TChar*>(wide.data()), value) !=
        kResultOk)
        return std::nullopt;
    return value;
}

std::optional<std::string> PluginInstance::textFromValue(ParamID id, double normalized) const {
    String128 text{};
    if (editController->getParamStringByValue(id, normalized, text) != kResultOk)
        return std::nullopt;
    text[127] = 0;
    return toUtf8(text);
}

} // namespace tidewell::host
