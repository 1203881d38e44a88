#include "processor/plugin_processor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <thread>
#include <type_traits>

#include "align/detect_outcome.h"
#include "align/setting.h"
#include "entry/class_ids.h"
#include "fx/effect.h"
#include "fx/param_visitors.h"
#include "fx/signal_visitors.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "processor/denormals.h"
#include "sdk/host_message.h"
#include "sdk/string_convert.h"

namespace tidewell {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The main input, and the side-chain Detect measures the track against.
constexpr int32 mainBus = 0;
constexpr int32 sidechainBus = 1;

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

// The kernel on input bus 0 into output bus 0 when it can run; silence
// otherwise. The output's silence flags say which: hosts skip flagged
// channels, so stale flags would mute real output.
template <typename SampleType>
void playOrSilence(EffectEngine& p, bool ready, AudioBusBuffers* in, AudioBusBuffers& out,
                   int32 n) {
    if (ready && in != nullptr &&
        processBlock<SampleType>(p, channelsOf<SampleType>(*in), channelsOf<SampleType>(out), n,
                                 std::min(in->numChannels, out.numChannels))) {
        out.silenceFlags = 0;
        return;
    }
    silence<SampleType>(out, n);
    // One bit per channel; a hostile count (negative, or beyond the flags'
    // 64 bits) must not shift out of range.
    const int32 flagged = std::clamp<int32>(out.numChannels, 0, 64);
    out.silenceFlags = flagged == 64 ? ~uint64(0) : (uint64(1) << flagged) - 1;
}

// Adds up the longest delay of every line at the top of the graph, in whole
// samples as the lines count them: how far the effect can hold its input
// back at most.
class LongestDelay final : public fxops::nothing {
public:
    explicit LongestDelay(double rate_) : rate(rate_) {}
    fxops::sample& delay(double maximum, double) override {
        // A line asked for its whole length delays by its longest.
        const fxops::line_span span = fxops::delay_span(rate, maximum, fxops::delay_max(maximum));
        samples += static_cast<std::uint64_t>(span.delay);
        return *this;
    }
    double rate;
    std::uint64_t samples = 0;
};

// One point at the start of the block for id; a full list drops it (the
// next report carries the news).
void sendChange(IParameterChanges* out, ParamID id, double value) {
    if (out == nullptr) return;
    int32 index = 0;
    IParamValueQueue* queue = out->addParameterData(id, index);
    if (queue == nullptr) return;
    // A value sent twice in one block: the last point holds.
    int32 point = 0;
    queue->addPoint(0, value, point);
}

// How the host lines the side-chain up with the track, known from its name;
// a context that does not say is a host like any other.
align::SidechainTiming timingOfHost(FUnknown* context) noexcept {
    try {
        FUnknownPtr<IHostApplication> host(context);
        String128 name{};
        if (host && host->getName(name) == kResultOk)
            return align::sidechainTimingOfHost(utf16ToUtf8Lenient(name, 128));
    } catch (...) {
    }
    return align::SidechainTiming::withInput;
}

} // namespace

void PluginProcessor::PublishedValues::publish(std::span<const double> from, std::uint32_t newTag) {
    // Every store after the odd version is a release, so a reader that sees
    // any of them also sees the version odd (or later) when it checks again.
    const std::uint32_t v = version.load(std::memory_order_relaxed);
    version.store(v + 1, std::memory_order_relaxed);
    tag.store(newTag, std::memory_order_release);
    const std::size_t n = std::min(from.size(), values.size());
    for (std::size_t i = 0; i < n; ++i)
        values[i].store(from[i], std::memory_order_release);
    version.store(v + 2, std::memory_order_release);
}

bool PluginProcessor::PublishedValues::read(std::span<double> target, std::uint32_t& tagOut,
                                            std::uint32_t& versionOut) const {
    // Acquire loads throughout: the second look at the version cannot move
    // before the copy.
    const std::uint32_t before = version.load(std::memory_order_acquire);
    if (before % 2 != 0) return false;
    tagOut = tag.load(std::memory_order_acquire);
    const std::size_t n = std::min(target.size(), values.size());
    for (std::size_t i = 0; i < n; ++i)
        target[i] = values[i].load(std::memory_order_acquire);
    versionOut = before;
    return version.load(std::memory_order_relaxed) == before;
}

PluginProcessor::PluginProcessor()
    : detectIds(fxparams::detect_layout()), targets(fxparams::detect_targets_of_effect()),
      controllerClassId(tidewell::controllerClassId) {
    detector.onFinished([this](const align::Result& r) { computeSetting(r); });
    publishPlayed();
}

void PluginProcessor::computeSetting(const align::Result& result) {
    // On the detector's worker: settingFor allocates.
    FoundSetting s;
    if (result.found()) {
        try {
            if (const auto setting =
                    align::settingFor(result.shift(), result.inverted, sampleRate)) {
                s.applicable = true;
                s.offset = fxparams::time_from_display(setting->offsetMs, targets.offsetMinimum,
                                                       targets.offsetMaximum);
                s.fine = fxparams::time_from_display(setting->fineMs, targets.fineMinimum,
                                                     targets.fineMaximum);
                s.appliedMs = setting->offsetMs + setting->fineMs;
            }
        } catch (...) {
            s.applicable = false;
        }
    }
    found = s;
}

bool PluginProcessor::takeLoadedState() {
    if (loadedValues.currentVersion() == takenVersion) return false;
    std::array<double, maxStateParameters> loaded;
    const std::size_t count = std::min(engine.parameterCount(), loaded.size());
    std::uint32_t unused = 0;
    std::uint32_t version = 0;
    // Torn by a load under way: that load is taken at a later block.
    if (!loadedValues.read(std::span<double>(loaded.data(), count), unused, version) ||
        version == takenVersion)
        return false;
    for (std::size_t id = 0; id < count; ++id)
        if (!std::isnan(loaded[id])) engine.setValue(id, loaded[id]);
    engine.markChanged();
    takenVersion = version;
    return true;
}

void PluginProcessor::publishPlayed() {
    const auto& values = engine.values();
    playedValues.publish(std::span<const double>(values.data(), values.size()), takenVersion);
}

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
    sidechainTiming = timingOfHost(context);
    // A state loaded before initialize is not taken: the defaults play.
    takenVersion = loadedValues.currentVersion();
    publishPlayed();
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::terminate() {
    active = false;
    detector.deactivate();
    detectorReady = false;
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
    if (type != kAudio) return 0;
    return dir == kInput ? 2 : dir == kOutput ? 1 : 0;
}

tresult PLUGIN_API PluginProcessor::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                               BusInfo& bus) {
    if (type != kAudio || index < 0 || index >= getBusCount(type, dir)) return kResultFalse;
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = 2;
    if (index == sidechainBus) {
        // Off until the user routes a reference to it.
        copyName(bus.name, "Side-chain");
        bus.busType = kAux;
        bus.flags = 0;
        return kResultOk;
    }
    copyName(bus.name, dir == kInput ? "Input" : "Output");
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

tresult PLUGIN_API PluginProcessor::activateBus(MediaType type, BusDirection dir, int32 index,
                                                TBool state) {
    if (type != kAudio || index < 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
    // An inactive side-chain is a missing reference to Detect.
    if (dir == kInput && index == sidechainBus)
        sidechainActive.store(state != 0, std::memory_order_release);
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::setActive(TBool state) {
    if (!state) {
        active = false;
        // Waits for an analysis under way to stop; the next block ends it.
        detector.deactivate();
        return kResultOk;
    }
    // A state loaded since the last block applies at once, without a fade.
    std::lock_guard<std::mutex> lock(stateMutex);
    takeLoadedState();
    const bool built = engine.allocate();
    publishPlayed();
    if (!built) return kOutOfMemory;
    // Detect is an extra: without its buffers (no memory, or a rate beyond
    // what its reports can count) the effect still plays, and a press ends
    // at once.
    detectorReady = false;
    if (sampleRate > 0.0 && sampleRate <= maxDetectRate) {
        try {
            detector.activate(sampleRate, fxparams::detect_window_seconds, 2, 2,
                              align::elevenMilliseconds(sampleRate), align::Detector::Worker::own);
            detector.referenceLate(align::referenceLate(sidechainTiming, engine.latencySamples()));
            detectorReady = true;
        } catch (...) {
            detector.deactivate();
        }
    }
    clearRequested = false;
    active = true;
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::setState(IBStream* state) {
    // Values the stream does not give stay NaN (the reader only stores values
    // in [0, 1]): the next block keeps the ones it plays for those.
    std::array<double, maxStateParameters> loaded;
    loaded.fill(notInState);
    const std::size_t count = std::min(engine.parameterCount(), loaded.size());
    if (!readProcessorState(state, std::span<double>(loaded.data(), count))) return kResultFalse;
    std::lock_guard<std::mutex> lock(stateMutex);
    loadedValues.publish(std::span<const double>(loaded.data(), count), 0);
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::getState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    // The values playing, or a loaded state that no block has taken yet (the
    // next block plays it). The bytes are built on this call's stack, and the
    // host's stream is written outside the lock.
    std::array<double, maxStateParameters> values;
    const std::span<double> played(values.data(), std::min(engine.parameterCount(), values.size()));
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        std::uint32_t taken = 0;
        std::uint32_t version = 0;
        // A block publishes in a few nanoseconds; a copy torn by it is retried.
        while (!playedValues.read(played, taken, version))
            std::this_thread::yield();
        std::array<double, maxStateParameters> loaded;
        std::uint32_t unused = 0;
        std::uint32_t loadVersion = 0;
        // No load runs while the lock is held: this copy is whole.
        loadedValues.read(std::span<double>(loaded.data(), played.size()), unused, loadVersion);
        if (loadVersion != taken)
            for (std::size_t id = 0; id < played.size(); ++id)
                if (!std::isnan(loaded[id])) played[id] = loaded[id];
    }
    writeProcessorState(state, encodeProcessorState(played));
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                       SpeakerArrangement* outputs, int32 numOuts) {
    // The main input alone, or with the side-chain; stereo throughout.
    if (numIns < 1 || numIns > 2 || numOuts != 1 || inputs == nullptr || outputs == nullptr)
        return kResultFalse;
    for (int32 i = 0; i < numIns; ++i)
        if (inputs[i] != SpeakerArr::kStereo) return kResultFalse;
    return outputs[0] == SpeakerArr::kStereo ? kResultOk : kResultFalse;
}

tresult PLUGIN_API PluginProcessor::getBusArrangement(BusDirection dir, int32 index,
                                                      SpeakerArrangement& arr) {
    if (index < 0 || index >= getBusCount(kAudio, dir)) return kResultFalse;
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
    // While active the buffers and the latency the host was told belong to
    // the old rate: refused, rather than going silent until reactivation.
    if (active || !engine.setRate(setup.sampleRate)) return kResultFalse;
    sampleRate = setup.sampleRate;
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::setProcessing(TBool) {
    // The next block forgets the history, so this never races the kernel.
    clearRequested.store(true, std::memory_order_release);
    return kResultOk;
}

tresult PLUGIN_API PluginProcessor::process(ProcessData& data) {
    const FlushDenormals flush;
    if (clearRequested.load(std::memory_order_relaxed) &&
        clearRequested.exchange(false, std::memory_order_acquire))
        engine.clearHistory();
    IParameterChanges* out = data.outputParameterChanges;

    // 1. A loaded state first, then this block's changes: the later word wins.
    bool changed = takeLoadedState();

    // 2. Parameter changes. For a stored parameter only the last point of
    // its queue counts: the cross-fade smooths the step. Values are limited
    // as the controller limits them, so what plays, what is saved and what
    // the controller shows agree. Every point of the Detect switch counts:
    // each change across the middle is a press.
    if (IParameterChanges* changes = data.inputParameterChanges) {
        const int32 queues = changes->getParameterCount();
        for (int32 q = 0; q < queues; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            if (queue == nullptr) continue;
            const int32 points = queue->getPointCount();
            const ParamID id = queue->getParameterId();
            if (detectIds.switch_id != 0 && id == detectIds.switch_id) {
                for (int32 i = 0; i < points; ++i) {
                    int32 offset = 0;
                    ParamValue value = 0.0;
                    if (queue->getPoint(i, offset, value) == kResultOk)
                        detectValueArrived(value, out);
                }
                continue;
            }
            // The reports are the processor's own: a host echoing one back changes nothing.
            if (detectIds.switch_id != 0 && id > detectIds.switch_id && id < detectIds.total())
                continue;
            engine.markChanged();
            changed = true;
            if (points <= 0 || id >= engine.parameterCount()) continue;
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(points - 1, offset, value) == kResultOk)
                engine.setValue(id, fxparams::clamp(value, 0.0, 1.0));
        }
    }

    // 3. Detect listens to the input as it arrives, before the delay.
    if (detecting && data.numSamples > 0) {
        if (data.symbolicSampleSize == kSample64)
            feedDetector<Sample64>(data);
        else if (data.symbolicSampleSize == kSample32)
            feedDetector<Sample32>(data);
    }

    // 4. A finished detection sets the parameters (they cross-fade) and
    // reports its outcome.
    if (detecting && followDetection(out)) changed = true;

    if (changed) publishPlayed();

    // 5. The audio.
    if (data.numOutputs <= 0 || data.outputs == nullptr || data.numSamples <= 0) return kResultOk;
    AudioBusBuffers* in = data.numInputs > 0 ? data.inputs : nullptr;
    AudioBusBuffers& outBus = data.outputs[0];

    // Buffers missing or built for another rate (a host that skipped
    // setActive, or changed the rate while active), no input, or a layout
    // the kernel cannot take: silence, never a stray read or write.
    const bool ready = engine.ready();
    if (data.symbolicSampleSize == kSample64) {
        playOrSilence<Sample64>(engine, ready, in, outBus, data.numSamples);
        return kResultOk;
    }
    if (data.symbolicSampleSize == kSample32) {
        playOrSilence<Sample32>(engine, ready, in, outBus, data.numSamples);
        return kResultOk;
    }
    return kResultFalse;
}

void PluginProcessor::report(fxparams::detect_report r, double plain, IParameterChanges* out) {
    sendChange(out, detectIds.report(r), fxparams::report_normalized(r, plain));
}

void PluginProcessor::detectValueArrived(double value, IParameterChanges* out) {
    using fxparams::detect_state;
    const bool press = fxparams::detect_on(value) != fxparams::detect_on(detectKnown);
    detectKnown = value;
    if (!press) return;
    if (detecting) {
        // A second press: stop listening, or ask the worker to stop.
        detector.cancel();
        endDetection({detect_state::cancelled}, false, out);
        return;
    }
    // No side-chain to listen to: said at once, not after a window of nothing.
    if (!sidechainActive.load(std::memory_order_acquire)) {
        endDetection({detect_state::no_sidechain}, false, out);
        return;
    }
    // Without a detector, or while the worker still finishes a cancelled
    // analysis, the press ends at once.
    if (!detectorReady || !detector.start()) {
        endDetection({detect_state::cancelled}, false, out);
        return;
    }
    detecting = true;
    reportedState = detect_state::listening;
    reportedProgress = 0.0;
    report(fxparams::detect_report::state, static_cast<double>(detect_state::listening), out);
    report(fxparams::detect_report::progress, 0.0, out);
}

template <typename SampleType> void PluginProcessor::feedDetector(ProcessData& data) {
    // A missing or inactive side-chain, or a missing channel, is fed as
    // missing: the analysis then says so.
    AudioBusBuffers* track =
        data.numInputs > mainBus && data.inputs ? &data.inputs[mainBus] : nullptr;
    AudioBusBuffers* ref = sidechainActive.load(std::memory_order_acquire) &&
                                   data.numInputs > sidechainBus && data.inputs
                               ? &data.inputs[sidechainBus]
                               : nullptr;
    const auto channel = [](AudioBusBuffers* bus, int32 c) -> const SampleType* {
        if (bus == nullptr || bus->numChannels <= c) return nullptr;
        SampleType** buffers = channelsOf<SampleType>(*bus);
        return buffers ? buffers[c] : nullptr;
    };
    const SampleType* sources[4] = {channel(ref, 0), channel(ref, 1), channel(track, 0),
                                    channel(track, 1)};
    detector.feed(sources, sources + 2, static_cast<std::size_t>(data.numSamples));
}

bool PluginProcessor::followDetection(IParameterChanges* out) {
    using fxparams::detect_report;
    using fxparams::detect_state;
    switch (detector.state()) {
    case align::Detector::State::listening: {
        const double progress = detector.progress();
        if (progress - reportedProgress >= 0.01) {
            reportedProgress = progress;
            report(detect_report::progress, 100.0 * progress, out);
        }
        return false;
    }
    case align::Detector::State::analysing:
        if (reportedState != detect_state::analysing) {
            reportedState = detect_state::analysing;
            reportedProgress = 1.0;
            report(detect_report::state, static_cast<double>(detect_state::analysing), out);
            report(detect_report::progress, 100.0, out);
        }
        return false;
    case align::Detector::State::done: {
        align::Result result;
        if (!detector.result(result)) return false;
        const align::DetectOutcome outcome = align::detectOutcome(
            result, sampleRate,
            found.applicable ? std::optional<double>(found.appliedMs) : std::nullopt);
        const bool applied = outcome.state == detect_state::found;
        if (applied) {
            engine.setValue(targets.offset, found.offset);
            engine.setValue(targets.fine, found.fine);
            // Gain keeps its magnitude and takes the sign.
            const double gain = fxparams::bi_plain(engine.value(targets.gain));
            const double signedGain = fxparams::signed_gain(gain, result.inverted);
            if (signedGain != gain)
                engine.setValue(targets.gain,
                                fxparams::clamp(fxparams::bi_normalized(signedGain), 0.0, 1.0));
            engine.markChanged();
            sendChange(out, targets.offset, engine.value(targets.offset));
            sendChange(out, targets.fine, engine.value(targets.fine));
            sendChange(out, targets.gain, engine.value(targets.gain));
        }
        endDetection(outcome, true, out);
        return applied;
    }
    case align::Detector::State::cancelled:
    case align::Detector::State::idle:
        // Cancelled by the host's deactivation in between.
        endDetection({detect_state::cancelled}, false, out);
        return false;
    }
    return false;
}

void PluginProcessor::endDetection(const align::DetectOutcome& outcome, bool heard,
                                   IParameterChanges* out) {
    using fxparams::detect_report;
    detecting = false;
    reportedState = outcome.state;
    // The switch goes back to off, so the next press is off to on again.
    detectKnown = 0.0;
    sendChange(out, detectIds.switch_id, 0.0);
    reportedProgress = heard ? 1.0 : 0.0;
    report(detect_report::offset, outcome.offsetMs, out);
    report(detect_report::samples, outcome.samples, out);
    report(detect_report::polarity, outcome.inverted ? 1.0 : 0.0, out);
    report(detect_report::match, outcome.match, out);
    report(detect_report::progress, 100.0 * reportedProgress, out);
    // The state last: a controller that acts on it has every other value of
    // the outcome, and the setting, by then.
    report(detect_report::state, static_cast<double>(outcome.state), out);
}

uint32 PLUGIN_API PluginProcessor::getTailSamples() {
    // Beyond the latency the effect still holds up to its longest delay less
    // the latency, reached with the largest offsets. Hosts ask when they
    // activate, not after each change, so this is the most, not the current.
    fxparams::nothing values;
    LongestDelay longest(sampleRate);
    define_effect(values, longest);
    const std::uint64_t latency = engine.latencySamples();
    return longest.samples > latency ? static_cast<uint32>(longest.samples - latency) : 0;
}

uint32 PLUGIN_API PluginProcessor::getProcessContextRequirements() {
    return 0;
}

tresult PLUGIN_API PluginProcessor::notify(IMessage* message) {
    return deliverTextMessage(message, [this](const char8* text) { return receiveText(text); });
}

} // namespace tidewell
