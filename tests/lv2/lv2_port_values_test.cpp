// A time that is shown, typed, dragged to or saved as X ms plays at the sample
// X ms gives, through LV2's float ports as through VST 3's doubles: every
// step of Offset and Fine Offset, written as the float nearest it and as the
// floats either side, lands where the VST 3 module puts the click for the
// typed value, and where exact arithmetic puts it.

#include "host/audio_block.h"
#include "host/host_application.h"
#include "host/module.h"
#include "host/parameter_changes.h"
#include "host/plugin_instance.h"
#include "lv2/lilv_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

namespace {

using tidewell::testing::Lv2Instance;
using namespace tidewell::host;
using Steinberg::int32;
using Steinberg::Vst::Sample32;
using Steinberg::Vst::Sample64;

constexpr int rates[] = {44100, 48000, 96000};

// A parameter's steps: `steps` either side of zero, each `microseconds` long,
// shown with `decimals` digits.
struct Grid {
    const char* symbol;
    const char* title;
    int steps;
    std::int64_t microseconds;
    int decimals;
};
constexpr Grid offsetGrid{"offset", "Offset", 100, 100, 1};
constexpr Grid fineGrid{"fine_offset", "Fine Offset", 100, 10, 2};

// The whole samples 11 ms plus `microseconds` holds at `rate`, rounded down.
int64_t exactDelay(std::int64_t microseconds, int rate) {
    return (11000 + microseconds) * rate / 1000000;
}

// The index of the first sample that is not zero; -1 when all are.
template <typename T> int64_t firstSound(const T* samples, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (samples[i] != 0) return static_cast<int64_t>(i);
    return -1;
}

// Frames that hold the longest delay (22 ms) and the impulse after it.
uint32_t framesFor(int rate) {
    return static_cast<uint32_t>(std::ceil(0.022 * rate)) + 2;
}

// The plug-in through LV2, reactivated for every value so that each starts
// from silence with no cross-fade.
class Lv2Delay {
public:
    explicit Lv2Delay(int rate)
        : plugin(LV2_BUNDLE, rate), frames(framesFor(rate)), in(frames), out(frames) {
        in[0] = 1.0f;
        plugin.connectAudio(in.data(), in.data(), out.data(), out.data());
        plugin.activate();
    }

    int64_t measure(const char* symbol, float ms) {
        plugin.set("offset", 0.0f);
        plugin.set("fine_offset", 0.0f);
        plugin.set(symbol, ms);
        plugin.deactivate();
        plugin.activate();
        plugin.run(frames);
        return firstSound(out.data(), out.size());
    }

private:
    Lv2Instance plugin;
    uint32_t frames;
    std::vector<float> in, out;
};

// The VST 3 module through the host kit, given the value as typed text.
class Vst3Delay {
public:
    explicit Vst3Delay(int rate)
        : module(VST3_BUNDLE), instance(module, &context), frames(framesFor(rate)),
          sampleSize(instance.start(rate, static_cast<int32>(frames))) {}

    int64_t measure(const Grid& grid, const std::string& text) {
        const auto offset = instance.findParameter(offsetGrid.title);
        const auto fine = instance.findParameter(fineGrid.title);
        const auto id = instance.findParameter(grid.title);
        if (!offset || !fine || !id) return -2;
        const std::optional<double> value = instance.valueFromText(id->id, text);
        if (!value) return -3;
        ParameterChanges changes;
        changes.add(offset->id, 0.5).add(fine->id, 0.5).add(id->id, *value);
        return sampleSize == Steinberg::Vst::kSample64 ? play<Sample64>(changes)
                                                       : play<Sample32>(changes);
    }

private:
    // The values in an empty block, then a restart so both chains hold them
    // from the first sample, then the impulse.
    template <typename T> int64_t play(ParameterChanges& changes) {
        AudioBlock<T> empty(0);
        empty.changes(&changes);
        instance.processor().process(empty.data);
        instance.restart();
        AudioBlock<T> block(static_cast<int32>(frames));
        block.in(0)[0] = 1;
        block.in(1)[0] = 1;
        if (instance.processor().process(block.data) != Steinberg::kResultOk) return -4;
        return firstSound(block.out(0), frames);
    }

    HostApplication context;
    Module module;
    PluginInstance instance;
    uint32_t frames;
    int32 sampleSize;
};

std::string shown(std::int64_t microseconds, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(microseconds) / 1000.0);
    return text;
}

class Lv2PortValues : public ::testing::TestWithParam<int> {};

TEST_P(Lv2PortValues, EveryStepAndTheFloatsBesideItLandWhereVst3PutsTheStep) {
    const int rate = GetParam();
    Lv2Delay lv2(rate);
    Vst3Delay vst3(rate);
    int failures = 0;
    for (const Grid& grid : {offsetGrid, fineGrid}) {
        for (int step = -grid.steps; step <= grid.steps && failures < 10; ++step) {
            const std::int64_t us = step * grid.microseconds;
            const std::string text = shown(us, grid.decimals);
            const int64_t expected = vst3.measure(grid, text);
            EXPECT_EQ(expected, exactDelay(us, rate)) << "VST 3, " << grid.title << " " << text;
            const float at = static_cast<float>(static_cast<double>(us) / 1000.0);
            const float inf = std::numeric_limits<float>::infinity();
            for (const float ms : {std::nextafter(at, -inf), at, std::nextafter(at, inf)}) {
                const int64_t got = lv2.measure(grid.symbol, ms);
                if (got != expected) ++failures;
                EXPECT_EQ(got, expected)
                    << grid.title << " " << text << " ms written as " << std::setprecision(9) << ms;
            }
        }
    }
}

// Values further off than a host's float arithmetic strays are other values,
// read as they are: 5 ns short of +4.0 ms, or 1 ns short of Fine's 0.0625 ms
// (3 samples at 48 kHz), stays below the sample boundary.
TEST(Lv2PortValuesBetweenSteps, AreReadAsTheyAre) {
    Lv2Delay lv2(48000);
    EXPECT_EQ(lv2.measure("offset", 4.0f), 528 + 192);
    EXPECT_EQ(lv2.measure("offset", 4.0f - 5e-6f), 528 + 191);
    EXPECT_EQ(lv2.measure("offset", 4.0001f), 528 + 192);
    EXPECT_EQ(lv2.measure("fine_offset", 0.0625f), 528 + 3);
    EXPECT_EQ(lv2.measure("fine_offset", 0.0625f - 1e-6f), 528 + 2);
    EXPECT_EQ(lv2.measure("fine_offset", 0.0624f), 528 + 2);
}

INSTANTIATE_TEST_SUITE_P(Rates, Lv2PortValues, ::testing::ValuesIn(rates),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace
