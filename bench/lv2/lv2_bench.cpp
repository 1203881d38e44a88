// run() of Tidewell.lv2 through lilv next to process() of the VST 3
// processor and the copy floor (two memcpy of the block), in the same run:
// 32-bit stereo at 48 kHz in blocks of 512, with steady settings and with a
// change waiting at every block; and run() with the side-chain connected,
// Detect idle and listening. The end of the run lists every result per
// stereo frame and as a multiple of the floor.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lv2/lilv_host.h"
#include "processor/plugin_processor.h"
#include "support/copy_floor.h"
#include "support/host_objects.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using tidewell::PluginProcessor;
using tidewell::testing::AudioBlock;
using tidewell::testing::HostApplication;
using tidewell::testing::Lv2Instance;
using tidewell::testing::ParameterChanges;

namespace {

constexpr double rate = 48000.0;
constexpr int32 blockSize = 512;

// The same two targets for both formats: normalised for VST 3, and the plain
// values they stand for on the LV2 ports (Offset, Fine Offset, Gain).
const double normalizedTargets[2][4] = {{0.0, 0.2, 0.7, 0.9}, {0.0, 0.8, 0.1, 0.3}};
const float plainTargets[2][3] = {{-6.0f, 0.4f, 0.8f}, {6.0f, -0.8f, -0.4f}};

void fillNoise(std::vector<float>& channel, std::uint32_t seed) {
    for (float& v : channel) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
    }
}

void perFrame(benchmark::State& state) {
    tidewell::bench::perFrame(state, blockSize);
}

void vst3Run(benchmark::State& state, bool fading) {
    HostApplication host;
    IPtr<PluginProcessor> processor = owned(new PluginProcessor());
    processor->initialize(&host);
    ProcessSetup setup{kRealtime, kSample32, blockSize, rate};
    processor->setupProcessing(setup);
    processor->setActive(true);
    processor->setProcessing(true);
    AudioBlock<float> block(blockSize);
    for (std::size_t c = 0; c < 2; ++c)
        fillNoise(block.input[c], static_cast<std::uint32_t>(3 + c));
    ParameterChanges changes[2];
    for (int k = 0; k < 2; ++k)
        for (ParamID id = 0; id < 4; ++id)
            changes[k].add(id, normalizedTargets[k][id]);
    int k = 0;
    for (auto _ : state) {
        block.changes(fading ? &changes[k ^= 1] : nullptr);
        processor->process(block.data);
        benchmark::DoNotOptimize(block.output[0].data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
    processor->setProcessing(false);
    processor->setActive(false);
    processor->terminate();
}

void lv2Run(benchmark::State& state, bool fading) {
    Lv2Instance plugin(LV2_BUNDLE, rate);
    std::array<std::vector<float>, 2> in{std::vector<float>(blockSize),
                                         std::vector<float>(blockSize)};
    std::array<std::vector<float>, 2> out{std::vector<float>(blockSize),
                                          std::vector<float>(blockSize)};
    fillNoise(in[0], 3);
    fillNoise(in[1], 4);
    plugin.connectAudio(in[0].data(), in[1].data(), out[0].data(), out[1].data());
    plugin.activate();
    const uint32_t offset = plugin.portIndex("offset");
    const uint32_t fine = plugin.portIndex("fine_offset");
    const uint32_t gain = plugin.portIndex("gain");
    int k = 0;
    for (auto _ : state) {
        if (fading) {
            k ^= 1;
            plugin.setIndex(offset, plainTargets[k][0]);
            plugin.setIndex(fine, plainTargets[k][1]);
            plugin.setIndex(gain, plainTargets[k][2]);
        }
        plugin.run(blockSize);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

// Steady settings, the side-chain connected; while listening, Detect is
// pressed twice (cancel, start again) every 200 blocks, before the 3 s
// window fills, so every other block copies both inputs into it.
void lv2Detect(benchmark::State& state, bool listening) {
    Lv2Instance plugin(LV2_BUNDLE, rate);
    std::array<std::vector<float>, 2> in{std::vector<float>(blockSize),
                                         std::vector<float>(blockSize)};
    std::array<std::vector<float>, 2> sc{std::vector<float>(blockSize),
                                         std::vector<float>(blockSize)};
    std::array<std::vector<float>, 2> out{std::vector<float>(blockSize),
                                          std::vector<float>(blockSize)};
    fillNoise(in[0], 3);
    fillNoise(in[1], 4);
    fillNoise(sc[0], 5);
    fillNoise(sc[1], 6);
    plugin.connectAudio(in[0].data(), in[1].data(), out[0].data(), out[1].data());
    plugin.connectSideChain(sc[0].data(), sc[1].data());
    plugin.activate();
    plugin.run(blockSize);
    const uint32_t detect = plugin.portIndex("detect");
    float pressed = 0.0f;
    int blocks = 0;
    for (auto _ : state) {
        const int b = blocks++;
        if (listening && (b == 0 || (b >= 200 && b % 200 < 2)))
            plugin.setIndex(detect, pressed = 1.0f - pressed);
        plugin.run(blockSize);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

void BM_Copy(benchmark::State& state) {
    tidewell::bench::copyFloor<float, blockSize>(state);
}

void BM_Vst3Process_Steady(benchmark::State& s) {
    vst3Run(s, false);
}
void BM_Lv2Run_Steady(benchmark::State& s) {
    lv2Run(s, false);
}
void BM_Vst3Process_Fade(benchmark::State& s) {
    vst3Run(s, true);
}
void BM_Lv2Run_Fade(benchmark::State& s) {
    lv2Run(s, true);
}

void BM_Lv2Run_DetectIdle(benchmark::State& s) {
    lv2Detect(s, false);
}
void BM_Lv2Run_DetectListening(benchmark::State& s) {
    lv2Detect(s, true);
}

BENCHMARK(BM_Copy);
BENCHMARK(BM_Vst3Process_Steady);
BENCHMARK(BM_Lv2Run_Steady);
BENCHMARK(BM_Vst3Process_Fade);
BENCHMARK(BM_Lv2Run_Fade);
BENCHMARK(BM_Lv2Run_DetectIdle);
BENCHMARK(BM_Lv2Run_DetectListening);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    tidewell::bench::FloorReporter reporter(blockSize);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
