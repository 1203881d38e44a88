// Tidewell.so in Tidewell.lv2: LV2's plug-in interface over the same engine
// the VST 3 processor runs. Control ports carry plain values; they are read
// at the start of each run and turned into the engine's normalised values.
// Detect listens to the side-chain through an align::Detector, analysed on
// the host's worker when it offers one, else on the detector's own thread;
// the result stands on the report ports for the UI to apply, as an LV2
// plug-in cannot write its own inputs.

#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "align/detect_outcome.h"
#include "align/detector.h"
#include "align/sidechain_timing.h"
#include "fx/detect.h"
#include "lv2/detected_offset.h"
#include "lv2/port_table.h"
#include "lv2/ports.h"
#include "lv2/uris.h"
#include "processor/denormals.h"
#include "processor/effect_engine.h"

namespace tidewell::lv2 {
namespace {

using fxparams::detect_report;
using fxparams::detect_state;

// The outcome of a finished analysis: worked out on the worker, where the
// setting may allocate.
align::DetectOutcome outcomeOf(const align::Result& r, double rate) noexcept {
    try {
        std::optional<double> applied;
        if (r.found())
            if (const std::optional<float> total = detectedOffsetFor(r.shift(), rate))
                applied = *total;
        return align::detectOutcome(r, rate, applied);
    } catch (...) {
        align::DetectOutcome o = align::detectOutcome(r, rate, std::nullopt);
        o.state = detect_state::no_clear_match;
        return o;
    }
}

// LV2 hosts give no name, but Ardour (and Mixbus) offer features of their
// own, which no other host does: the way to know one.
constexpr const char* ardourFeatures = "http://ardour.org/lv2/";

class Plugin {
public:
    Plugin() : portInfo(controlPorts()) { seen.fill(std::numeric_limits<float>::quiet_NaN()); }

    bool start(double rate, const LV2_Feature* const* features) {
        if (!engine.setRate(rate) || !engine.allocate()) return false;
        latencySamples = static_cast<float>(engine.latencySamples());
        sampleRate = rate;
        align::SidechainTiming timing = align::SidechainTiming::withInput;
        for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
            if ((*f)->URI == nullptr) continue;
            if (std::strcmp((*f)->URI, LV2_WORKER__schedule) == 0)
                schedule = static_cast<const LV2_Worker_Schedule*>((*f)->data);
            if (std::strncmp((*f)->URI, ardourFeatures, std::strlen(ardourFeatures)) == 0)
                timing = align::SidechainTiming::withOutput;
        }
        if (schedule != nullptr && schedule->schedule_work == nullptr) schedule = nullptr;
        detector.onFinished(
            [this](const align::Result& r) { finished = outcomeOf(r, sampleRate); });
        // Without the detector the effect still plays; Detect then does nothing.
        try {
            detector.activate(rate, fxparams::detect_window_seconds, 2, 2,
                              align::elevenMilliseconds(rate),
                              schedule != nullptr ? align::Detector::Worker::external
                                                  : align::Detector::Worker::own);
            detector.referenceLate(align::referenceLate(timing, engine.latencySamples()));
        } catch (...) {
        }
        return true;
    }

    void connect(uint32_t port, void* data) {
        if (port < audio.size()) {
            audio[port] = static_cast<float*>(data);
        } else if (port == sideChainLeft || port == sideChainRight) {
            sideChain[port - sideChainLeft] = static_cast<const float*>(data);
        } else if (port == latencyPort) {
            latency = static_cast<float*>(data);
        } else if (const int id = parameterOnPort(portInfo, port); id >= 0) {
            const ControlPort& c = portInfo[static_cast<std::size_t>(id)];
            if (c.kind == PortKind::trigger) {
                detect = static_cast<const float*>(data);
            } else if (c.kind == PortKind::report) {
                reports[fxparams::report_index(c.report)] = static_cast<float*>(data);
            } else if (static_cast<std::size_t>(id) < controls.size()) {
                controls[static_cast<std::size_t>(id)] = static_cast<const float*>(data);
            }
        }
    }

    // Buffers keep their size, so this only clears them: nothing is
    // allocated. Audio from before the break is no reference for what
    // follows: listening stops.
    void activate() {
        engine.allocate();
        fresh = true;
        if (listening()) press();
    }

    void run(uint32_t sampleCount) {
        const FlushDenormals flush;
        readControls();
        readDetect();
        if (latency != nullptr) *latency = latencySamples;
        float* in[2] = {audio[audioInLeft], audio[audioInRight]};
        float* out[2] = {audio[audioOutLeft], audio[audioOutRight]};
        const bool playable =
            in[0] != nullptr && in[1] != nullptr && out[0] != nullptr && out[1] != nullptr;
        // The track as it arrives, before the delay: read before the
        // outputs, which may share the inputs' buffers.
        if (playable) detector.feed(sideChain.data(), in, sampleCount);
        if (playable) {
            // The kernel counts in 32 bits; a longer run goes through in parts.
            constexpr uint32_t maxPart = 1u << 30;
            for (uint32_t done = 0; done < sampleCount;) {
                const uint32_t n = std::min(sampleCount - done, maxPart);
                float* inPart[2] = {in[0] + done, in[1] + done};
                float* outPart[2] = {out[0] + done, out[1] + done};
                processBlock<float>(engine, inPart, outPart, static_cast<std::int32_t>(n), 2);
                done += n;
            }
        }
        followDetector();
        writeReports();
    }

    // The host's worker thread.
    void work() noexcept {
        try {
            detector.work();
        } catch (...) {
        }
    }

private:
    // Values as they stand at block start. The first block after activation
    // holds them from its first sample, as a VST 3 processor holds the values
    // it had when activated; any later change cross-fades, as a parameter
    // change does there.
    void readControls() {
        bool changed = false;
        for (std::size_t id = 0; id < controls.size() && id < portInfo.size(); ++id) {
            if (controls[id] == nullptr) continue;
            const float v = *controls[id];
            if (std::memcmp(&v, &seen[id], sizeof v) == 0) continue;
            seen[id] = v;
            engine.setValue(id, normalizedFromPort(portInfo[id], v));
            changed = true;
        }
        if (fresh) {
            engine.recalculateChains();
            fresh = false;
        } else if (changed) {
            engine.markChanged();
        }
    }

    bool listening() const {
        const align::Detector::State s = detector.state();
        return !cancelled &&
               (s == align::Detector::State::listening || s == align::Detector::State::analysing);
    }

    // Each change of the switch across 0.5 is one press. The first value
    // the plug-in sees is where the switch stands, not a press: a session
    // reopened with the switch left on does not start listening.
    void readDetect() {
        if (detect == nullptr) return;
        const bool on = fxparams::detect_on(*detect);
        if (!knownDetect) {
            knownDetect = true;
            detectWasOn = on;
            return;
        }
        if (on == detectWasOn) return;
        detectWasOn = on;
        press();
    }

    void press() {
        if (!detector.active()) return;
        if (listening()) {
            // Whatever the worker still finds is not applied.
            detector.cancel();
            cancelled = true;
            shown.state = detect_state::cancelled;
            return;
        }
        if (!detector.start()) return; // an analysis being cancelled still runs
        cancelled = false;
        scheduled = false;
        shown = align::DetectOutcome{};
        shown.state = detect_state::listening;
    }

    void followDetector() {
        using State = align::Detector::State;
        const State s = detector.state();
        // A full window waits for the host's worker, cancelled or not: only
        // the analysis's end frees the detector for the next press.
        if (s != State::analysing) {
            scheduled = false;
        } else if (schedule != nullptr && !scheduled) {
            const uint32_t token = 0;
            scheduled = schedule->schedule_work(schedule->handle, sizeof token, &token) ==
                        LV2_WORKER_SUCCESS;
        }
        if (cancelled) {
            if (s != State::analysing) cancelled = false; // and stays reported as cancelled
            return;
        }
        switch (s) {
        case State::idle:
            return;
        case State::listening:
            shown.state = detect_state::listening;
            return;
        case State::analysing:
            shown.state = detect_state::analysing;
            return;
        case State::done:
            // Once per analysis; the worker wrote the outcome before the
            // detector said done.
            if (shown.state == detect_state::listening || shown.state == detect_state::analysing)
                shown = finished;
            return;
        case State::cancelled:
            shown.state = detect_state::cancelled;
            return;
        }
    }

    // The share of the window heard, 0 to 1: full once an outcome stands.
    double progress() const {
        switch (shown.state) {
        case detect_state::idle:
        case detect_state::cancelled:
            return 0.0;
        case detect_state::listening:
            return detector.progress();
        default:
            return 1.0;
        }
    }

    void writeReports() {
        const auto put = [this](detect_report r, double v) {
            if (float* p = reports[fxparams::report_index(r)]) *p = static_cast<float>(v);
        };
        put(detect_report::offset, shown.offsetMs);
        put(detect_report::samples, shown.samples);
        put(detect_report::polarity, shown.inverted ? 1.0 : 0.0);
        put(detect_report::match, shown.match);
        put(detect_report::state, static_cast<double>(shown.state));
        put(detect_report::progress, fxparams::report_plain(detect_report::progress, progress()));
    }

    EffectEngine engine;
    const std::vector<ControlPort> portInfo;
    std::array<float*, 4> audio{};
    std::array<const float*, 2> sideChain{};
    std::array<const float*, parameterPortCount> controls{};
    std::array<float, parameterPortCount> seen{};
    std::array<float*, fxparams::detect_report_count> reports{};
    const float* detect = nullptr;
    float* latency = nullptr;
    float latencySamples = 0.0f;
    bool fresh = true;

    double sampleRate = 0.0;
    const LV2_Worker_Schedule* schedule = nullptr;
    align::Detector detector;
    // Written by the worker in onFinished, read once the detector is done.
    align::DetectOutcome finished;
    // What the report ports show; the audio thread's own.
    align::DetectOutcome shown;
    bool knownDetect = false;
    bool detectWasOn = false;
    bool cancelled = false; // pressed again while listening or analysing
    bool scheduled = false; // the worker is asked for the waiting window
};

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
    try {
        auto* plugin = new Plugin();
        if (plugin->start(rate, features)) return plugin;
        delete plugin;
    } catch (...) {
    }
    return nullptr;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    static_cast<Plugin*>(handle)->connect(port, data);
}

void activate(LV2_Handle handle) {
    static_cast<Plugin*>(handle)->activate();
}

void run(LV2_Handle handle, uint32_t sampleCount) {
    static_cast<Plugin*>(handle)->run(sampleCount);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) {
    delete static_cast<Plugin*>(handle);
}

LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function, LV2_Worker_Respond_Handle,
                       uint32_t, const void*) {
    static_cast<Plugin*>(handle)->work();
    return LV2_WORKER_SUCCESS;
}

// run() reads the detector itself: nothing comes back through the host.
LV2_Worker_Status workResponse(LV2_Handle, uint32_t, const void*) {
    return LV2_WORKER_SUCCESS;
}

const void* extensionData(const char* uri) {
    static const LV2_Worker_Interface worker{work, workResponse, nullptr};
    if (uri != nullptr && std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
    return nullptr;
}

const LV2_Descriptor descriptor = {TIDEWELL_LV2_URI, instantiate, connectPort,  activate, run,
                                   deactivate,       cleanup,     extensionData};

static_assert(audioInLeft < 4 && audioInRight < 4 && audioOutLeft < 4 && audioOutRight < 4,
              "the audio ports come first");

} // namespace
} // namespace tidewell::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &tidewell::lv2::descriptor : nullptr;
}
