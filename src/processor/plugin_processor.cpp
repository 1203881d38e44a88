#include "processor/plugin_processor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <type_traits>

#include "entry/class_ids.h"
#include "fx/param_visitors.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "processor/denormals.h"
#include "processor/processor_state.h"
#include "sdk/host_message.h"

namespace tidewell {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Marks a parameter that a loaded state leaves out.
constexpr double notInState = std::numeric_limits<double>::quiet_NaN();

void copyName(String128 target, const char* name) {
    std::size_t i = 0;
    for (; name[i] != '\0' && i < 127; ++i)
        target[i] = static_cast<char16>(name[i]);
    target[i] = 0;
}

template <typename SampleType> SampleType** channelsOf(AudioBusBuffers& bus) {
    if constexpr (std::is_same_v<SampleType, Sample64>)
        return bus.channelBuffers64;
    else
        return bus.channelBuffers32;
}

// Zeroes every output channel the host handed over, so that it never hears
// stale audio or, in place, its own dry signal.
template <typename SampleType> void silence(AudioBusBuffers& bus, int32 n) {
    SampleType** buffers = channelsOf<SampleType>(bus);
    if (buffers == nullptr) return;
    for (int32 c = 0; c < bus.numChannels; ++c)
        if (buffers[c] != nullptr) std::fill(buffers[c], buffers[c] + n, SampleType(0));
}

// The kernel on input bus 0 into output bus 0 when it can run; silence otherwise.
template <typename SampleType>
void playOrSilence(EffectEngine& p, bool ready, AudioBusBuffers* in, AudioBusBuffers& out,
                   int32 n) {
    if (ready && in != nullptr &&
        processBlock<SampleType>(p, channelsOf<SampleType>(*in), channelsOf<SampleType>(out), n,
                                 std::min(in->numChannels, out.numChannels)))
        return;
    silence<SampleType>(out, n);
}

} // namespace

PluginProcessor::PluginProcessor() : controllerClassId(tidewell::controllerClassId) {}

FUnknown* PluginProcessor::createInstance(void*) {
    try {
        return static_cast<IAudioProcessor*>(new PluginProcessor());
    } catch (...) {
        return nullptr;
    }
}

tresult PLUGIN_API PluginProcessor::initialize(FUnknown* context) {
    const tresult result = ComponentBase::initialize(context);
    if (result != kResultOk) return result;
    engine.resetToDefaults();
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::terminate() {
    return ComponentBase::terminate();
}

tresult PLUGIN_API PluginProcessor::getControllerClassId(TUID classId) {
    if (classId == nullptr) return kInvalidArgument;
    controllerClassId.toTUID(classId);
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::setIoMode(IoMode) {
    return kNotImplemented;
}

int32 PLUGIN_API PluginProcessor::getBusCount(MediaType type, BusDirection dir) {
    return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult PLUGIN_API PluginProcessor::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                               BusInfo& bus) {
    if (type != kAudio || index != 0 || (dir != kInput && dir != kOutput)) return kResultFalse;
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = 2;
    copyName(bus.name, dir == kInput ? "Input" : "Output");
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

tresult PLUGIN_API PluginProcessor::activateBus(MediaType, BusDirection, int32, TBool) {
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::setActive(TBool state) {
    if (!state) return kResultOk;
    return engine.allocate() ? kResultOk : kOutOfMemory;
}

tresult PLUGIN_API PluginProcessor::setState(IBStream* state) {
    // Read outside the lock into the call's own storage, marking the values
    // the stream does not give (the reader only stores values in [0, 1]);
    // those keep the current ones, taken under the lock so that a block
    // processed meanwhile is not undone.
    std::array<double, maxStateParameters> loaded;
    loaded.fill(notInState);
    const std::size_t count = std::min(engine.parameterCount(), loaded.size());
    if (!readProcessorState(state, std::span<double>(loaded.data(), count))) return kResultFalse;
    std::lock_guard<std::mutex> lock(paramMutex);
    for (std::size_t id = 0; id < count; ++id)
        if (!std::isnan(loaded[id])) engine.setValue(id, loaded[id]);
    engine.markChanged();
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::getState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    // The bytes are built under the lock on this call's stack: a load or a
    // save on another thread never sees or changes them, and the host's
    // stream is written without holding up the audio thread.
    ProcessorStateBytes bytes;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        bytes = encodeProcessorState(engine.values());
    }
    writeProcessorState(state, bytes);
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                       SpeakerArrangement* outputs, int32 numOuts) {
    if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr) return kResultFalse;
    return inputs[0] == SpeakerArr::kStereo && outputs[0] == SpeakerArr::kStereo ? kResultOk
                                                                                 : kResultFalse;
}

tresult PLUGIN_API PluginProcessor::getBusArrangement(BusDirection, int32 index,
                                                      SpeakerArrangement& arr) {
    if (index != 0) return kResultFalse;
    arr = SpeakerArr::kStereo;
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultOk
                                                                              : kResultFalse;
}

uint32 PLUGIN_API PluginProcessor::getLatencySamples() {
    return engine.latencySamples();
}

tresult PLUGIN_API PluginProcessor::setupProcessing(ProcessSetup& setup) {
    return engine.setRate(setup.sampleRate) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API PluginProcessor::setProcessing(TBool) {
    // Out of contract during process, but then it must not race the kernel.
    std::lock_guard<std::mutex> lock(paramMutex);
    engine.clearHistory();
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::process(ProcessData& data) {
    std::lock_guard<std::mutex> lock(paramMutex);
    const FlushDenormals flush;

    // Only the last point of each queue counts: the cross-fade smooths the
    // step. Values are limited as the controller limits them, so what plays,
    // what is saved and what the controller shows agree.
    if (IParameterChanges* changes = data.inputParameterChanges) {
        const int32 queues = changes->getParameterCount();
        if (queues > 0) engine.markChanged();
        for (int32 q = 0; q < queues; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            if (queue == nullptr) continue;
            const int32 points = queue->getPointCount();
            const ParamID id = queue->getParameterId();
            if (points <= 0 || id >= engine.parameterCount()) continue;
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(points - 1, offset, value) == kResultOk)
                engine.setValue(id, fxparams::clamp(value, 0.0, 1.0));
        }
    }

    if (data.numOutputs <= 0 || data.outputs == nullptr || data.numSamples <= 0) return kResultOk;
    AudioBusBuffers* in = data.numInputs > 0 ? data.inputs : nullptr;
    AudioBusBuffers& out = data.outputs[0];

    // Buffers missing or built for another rate (a host that skipped
    // setActive, or changed the rate while active), no input, or a layout
    // the kernel cannot take: silence, never a stray read or write.
    const bool ready = engine.ready();
    if (data.symbolicSampleSize == kSample64) {
        playOrSilence<Sample64>(engine, ready, in, out, data.numSamples);
        return kResultOk;
    }
    if (data.symbolicSampleSize == kSample32) {
        playOrSilence<Sample32>(engine, ready, in, out, data.numSamples);
        return kResultOk;
    }
    return kResultFalse;
}

uint32 PLUGIN_API PluginProcessor::getTailSamples() {
    return kNoTail;
}

uint32 PLUGIN_API PluginProcessor::getProcessContextRequirements() {
    return 0;
}

tresult PLUGIN_API PluginProcessor::notify(IMessage* message) {
    return deliverTextMessage(message, [this](const char8* text) { return receiveText(text); });
}

} // namespace tidewell
