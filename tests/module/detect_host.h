#pragma once

// Drives Detect in the built bundle as a host does: the processor and the
// controller made through the factory and connected by the host kit, the
// track on the main input and the reference on the side-chain, Detect
// pressed through the input parameter changes, the processor's output
// changes handed to the controller.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "host/host_application.h"
#include "host/module.h"
#include "host/parameter_changes.h"
#include "host/plugin_instance.h"

namespace tidewell::testing {

using namespace Steinberg;
using namespace Steinberg::Vst;
using tidewell::host::HostApplication;
using tidewell::host::Module;
using tidewell::host::ParameterChanges;
using tidewell::host::PluginInstance;

// The ids a host learns from the controller, by title.
struct Ids {
    explicit Ids(const PluginInstance& p) {
        const auto id = [&](const char* title) {
            const auto info = p.findParameter(title);
            EXPECT_TRUE(info) << title;
            return info ? info->id : 0u;
        };
        offset = id("Offset");
        fine = id("Fine Offset");
        gain = id("Gain");
        detect = id("Detect");
        state = id("Detect State");
        samples = id("Detected Samples");
    }
    ParamID offset, fine, gain, detect, state, samples;
};

// A host's buffers for one block: main input, side-chain, output.
template <typename SampleType> struct HostBlock {
    HostBlock(int32 size, int32 sampleSize) : frames(size) {
        for (auto* v : {&main, &side, &out})
            v->assign(2, std::vector<SampleType>(static_cast<std::size_t>(size)));
        for (int c = 0; c < 2; ++c) {
            mainPtr[c] = main[c].data();
            sidePtr[c] = side[c].data();
            outPtr[c] = out[c].data();
        }
        buses[0].numChannels = buses[1].numChannels = output.numChannels = 2;
        if constexpr (std::is_same_v<SampleType, Sample64>) {
            buses[0].channelBuffers64 = mainPtr;
            buses[1].channelBuffers64 = sidePtr;
            output.channelBuffers64 = outPtr;
        } else {
            buses[0].channelBuffers32 = mainPtr;
            buses[1].channelBuffers32 = sidePtr;
            output.channelBuffers32 = outPtr;
        }
        data.processMode = kRealtime;
        data.symbolicSampleSize = sampleSize;
        data.numSamples = size;
        data.numInputs = 2;
        data.numOutputs = 1;
        data.inputs = buses;
        data.outputs = &output;
    }
    int32 frames;
    std::vector<std::vector<SampleType>> main, side, out;
    SampleType* mainPtr[2];
    SampleType* sidePtr[2];
    SampleType* outPtr[2];
    AudioBusBuffers buses[2];
    AudioBusBuffers output;
    ProcessData data;
};

// Presses Detect (input change and controller, as a host's button does),
// plays track and reference, then silence, until the processor sets Detect
// back to off. The controller's text for the state it ends in.
template <typename SampleType>
std::string detect(PluginInstance& p, const Ids& ids, const std::vector<double>& track,
                   const std::vector<double>& reference, int32 blockSize, int32 sampleSize) {
    HostBlock<SampleType> b(blockSize, sampleSize);
    ParameterChanges press;
    press.add(ids.detect, 1.0);
    p.controller().setParamNormalized(ids.detect, 1.0);
    const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::size_t k = 0; std::chrono::steady_clock::now() < cap; ++k) {
        const std::size_t start = k * static_cast<std::size_t>(blockSize);
        for (int32 i = 0; i < blockSize; ++i) {
            const std::size_t at = start + static_cast<std::size_t>(i);
            for (int c = 0; c < 2; ++c) {
                b.main[c][i] = static_cast<SampleType>(at < track.size() ? track[at] : 0.0);
                b.side[c][i] = static_cast<SampleType>(at < reference.size() ? reference[at] : 0.0);
            }
        }
        b.data.inputParameterChanges = k == 0 ? &press : nullptr;
        EXPECT_EQ(p.process(b.data), kResultOk);
        for (const auto& q : p.outputChanges().queues) {
            ParamValue v = 1.0;
            if (q.id == ids.detect && q.lastValue(v) && v < 0.5)
                return p.textFromValue(ids.state, p.controller().getParamNormalized(ids.state))
                    .value_or("?");
        }
        if (start > track.size()) std::this_thread::yield();
    }
    return "did not end";
}

// The move the plug-in makes now, measured as a host hears it: an impulse
// played from a fresh start, found at latency + move; its sign.
struct Heard {
    std::int64_t shift = 0;
    bool inverted = false;
};
inline Heard heardShift(PluginInstance& p, int32 sampleSize) {
    p.restart();
    const int32 n = static_cast<int32>(p.processor().getLatencySamples()) * 3 + 8;
    HostBlock<Sample64> b64(n, kSample64);
    HostBlock<Sample32> b32(n, kSample32);
    b64.main[0][0] = 1.0;
    b32.main[0][0] = 1.0f;
    EXPECT_EQ(sampleSize == kSample64 ? p.process(b64.data) : p.process(b32.data), kResultOk);
    Heard h;
    for (int32 i = 0; i < n; ++i) {
        const double v = sampleSize == kSample64 ? b64.out[0][i] : b32.out[0][i];
        if (v != 0.0) {
            h.shift = i - static_cast<std::int64_t>(p.processor().getLatencySamples());
            h.inverted = v < 0.0;
            break;
        }
    }
    return h;
}

class DetectBundle : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = Module::load(TIDEWELL_BUNDLE_PATH, error);
        ASSERT_TRUE(module) << error;
    }
    HostApplication host;
    std::unique_ptr<Module> module;
};

} // namespace tidewell::testing
