// Tidewell.so in Tidewell.lv2: LV2's plug-in interface over the same engine
// the VST 3 processor runs. Control ports carry plain values; they are read
// at the start of each run and turned into the engine's normalised values.

#include <lv2/core/lv2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "lv2/port_table.h"
#include "lv2/ports.h"
#include "lv2/uris.h"
#include "processor/denormals.h"
#include "processor/effect_engine.h"

namespace tidewell::lv2 {
namespace {

class Plugin {
public:
    Plugin() : portInfo(controlPorts()) { seen.fill(std::numeric_limits<float>::quiet_NaN()); }

    bool start(double rate) {
        if (!engine.setRate(rate) || !engine.allocate()) return false;
        latencySamples = static_cast<float>(engine.latencySamples());
        return true;
    }

    void connect(uint32_t port, void* data) {
        if (port < audio.size()) {
            audio[port] = static_cast<float*>(data);
        } else if (isParameterPort(port)) {
            controls[parameterForPort(port)] = static_cast<const float*>(data);
        } else if (port == latencyPort) {
            latency = static_cast<float*>(data);
        }
    }

    // Buffers keep their size, so this only clears them: nothing is allocated.
    void activate() {
        engine.allocate();
        fresh = true;
    }

    void run(uint32_t sampleCount) {
        const FlushDenormals flush;
        readControls();
        if (latency != nullptr) *latency = latencySamples;
        float* in[2] = {audio[audioInLeft], audio[audioInRight]};
        float* out[2] = {audio[audioOutLeft], audio[audioOutRight]};
        if (in[0] == nullptr || in[1] == nullptr || out[0] == nullptr || out[1] == nullptr) return;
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

    EffectEngine engine;
    const std::vector<ControlPort> portInfo;
    std::array<float*, 4> audio{};
    std::array<const float*, parameterPortCount> controls{};
    std::array<float, parameterPortCount> seen{};
    float* latency = nullptr;
    float latencySamples = 0.0f;
    bool fresh = true;
};

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    try {
        auto* plugin = new Plugin();
        if (plugin->start(rate)) return plugin;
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

const void* extensionData(const char*) {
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
