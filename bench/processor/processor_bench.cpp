// process() at 48 kHz in blocks of 512, against a hand-written stereo delay
// with gain and the same cross-fade, and against the copy floor (two memcpy
// of the block, what any delay line stands on). The end of the run lists
// every result per stereo frame and as a multiple of the floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/source/fobject.h"
#include "fx/detect.h"
#include "processor/denormals.h"
#include "processor/effect_engine.h"
#include "processor/plugin_processor.h"
#include "support/copy_floor.h"
#include "support/host_objects.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using tidewell::PluginProcessor;
using tidewell::testing::AudioBlock;
using tidewell::testing::HostApplication;
using tidewell::testing::ParameterChanges;

namespace {

constexpr double rate = 48000.0;
constexpr int32 blockSize = 512;

// The same delay, gain and cross-fade, written by hand: one ring shared by
// both chains (they always hold the same history) and no visitors.
class HandDelay {
public:
    HandDelay()
        : frames(static_cast<std::int64_t>(std::ceil(rate * 0.022))), length((frames + 1) * 2),
          ring(static_cast<std::size_t>(length)), fade(static_cast<int32>(std::ceil(rate * 0.05))) {
        const double defaults[4] = {0.0, 0.5, 0.5, 1.0};
        set(defaults);
        prev = next;
        curr = next;
        changed = false;
    }

    void set(const double (&normalized)[4]) {
        const double bypass = normalized[0] < 0.5 ? 0.0 : 1.0;
        const double offset = plainTime(normalized[1], -0.01, 0.01);
        const double fine = plainTime(normalized[2], -0.001, 0.001);
        const double level = 2.0 * normalized[3] - 1.0;
        const double t = (1.0 - bypass) * (fine + offset) + 0.011;
        const double c = t < 0.0 ? 0.0 : (t < 0.022 ? t : 0.022);
        const double polarity = 2.0 * bypass - 1.0;
        next = {2 * static_cast<std::int64_t>(std::floor(c * rate)),
                level > polarity ? level : polarity};
        changed = true;
    }

    template <typename T> void process(T** in, T** out, int32 n) {
        const double step = 1.0 / fade;
        int32 i = 0;
        auto fading = [&] {
            for (; i < n && remaining > 0; ++i, --remaining) {
                const double g = (fade - remaining) * step;
                write(in, i);
                for (int c = 0; c < 2; ++c)
                    out[c][i] = static_cast<T>(tap(curr, c) * g + tap(prev, c) * (1.0 - g));
                advance();
            }
        };
        fading();
        if (remaining == 0 && changed) {
            prev = curr;
            curr = next;
            remaining = fade;
            changed = false;
            fading();
        }
        for (; i < n; ++i) {
            write(in, i);
            out[0][i] = static_cast<T>(tap(curr, 0));
            out[1][i] = static_cast<T>(tap(curr, 1));
            advance();
        }
    }

private:
    struct Tap {
        std::int64_t offset;
        double gain;
    };

    static double plainTime(double x, double a, double b) { return a + (b - a) * x; }

    template <typename T> void write(T** in, int32 i) {
        ring[static_cast<std::size_t>(pos)] = in[0][i];
        ring[static_cast<std::size_t>(pos + 1)] = in[1][i];
    }
    double tap(const Tap& t, int c) const {
        std::int64_t r = pos + t.offset;
        if (r >= length) r -= length;
        return ring[static_cast<std::size_t>(r + c)] * t.gain;
    }
    void advance() {
        pos += 2 * frames;
        if (pos >= length) pos -= length;
    }

    std::int64_t frames;
    std::int64_t length;
    std::vector<double> ring;
    std::int64_t pos = 0;
    int32 fade;
    int32 remaining = 0;
    bool changed = false;
    Tap prev{}, curr{}, next{};
};

// Set up for the sample size its blocks will have, as a host sets it up.
struct Processor {
    explicit Processor(int32 sampleSize, bool sidechain = false) {
        processor->initialize(&host);
        if (sidechain) {
            SpeakerArrangement ins[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
            SpeakerArrangement out = SpeakerArr::kStereo;
            processor->setBusArrangements(ins, 2, &out, 1);
            processor->activateBus(kAudio, kInput, 1, true);
        }
        ProcessSetup setup{kRealtime, sampleSize, blockSize, rate};
        processor->setupProcessing(setup);
        processor->setActive(true);
        processor->setProcessing(true);
    }
    ~Processor() {
        processor->setProcessing(false);
        processor->setActive(false);
        processor->terminate();
    }
    HostApplication host;
    IPtr<PluginProcessor> processor = owned(new PluginProcessor());
};

// The processor with its side-chain bus, as a host sets up a plug-in whose
// side-chain it feeds.
struct SidechainProcessor : Processor {
    explicit SidechainProcessor(int32 sampleSize) : Processor(sampleSize, true) {}
};

// Changes that differ from block to block, so that in the fading runs a new
// fade is always waiting.
const double fadeTargets[2][4] = {{0.0, 0.2, 0.7, 0.9}, {0.0, 0.8, 0.1, 0.3}};

// Noise at full scale, or scaled into the denormal range of T.
template <typename T>
void fillNoise(AudioBlock<T>& block, std::uint32_t seed, bool denormal = false) {
    const double scale = denormal ? std::numeric_limits<T>::denorm_min() * 1e6 : 1.0;
    for (auto& ch : block.input)
        for (auto& v : ch) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<T>((static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * scale);
        }
}

void perFrame(benchmark::State& state) {
    tidewell::bench::perFrame(state, blockSize);
}

template <typename T>
void processorRun(benchmark::State& state, bool fading, bool denormal = false) {
    Processor p(AudioBlock<T>::sampleSize);
    AudioBlock<T> block(blockSize);
    fillNoise(block, 3, denormal);
    ParameterChanges changes[2];
    for (int k = 0; k < 2; ++k)
        for (ParamID id = 0; id < 4; ++id)
            changes[k].add(id, fadeTargets[k][id]);
    int k = 0;
    for (auto _ : state) {
        block.changes(fading ? &changes[k ^= 1] : nullptr);
        p.processor->process(block.data);
        benchmark::DoNotOptimize(block.output[0].data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

// Steady settings with the side-chain fed: Detect idle, or listening all
// along (a press, then every 200 blocks a cancel and a new press: the window
// of 3 s would fill after 281 blocks and hand over to the analysis).
template <typename T> void detectRun(benchmark::State& state, bool listening) {
    SidechainProcessor p(AudioBlock<T>::sampleSize);
    AudioBlock<T> block(blockSize);
    AudioBlock<T> side(blockSize);
    fillNoise(block, 3);
    fillNoise(side, 5);
    AudioBusBuffers buses[2] = {block.inBus, side.inBus};
    block.data.inputs = buses;
    block.data.numInputs = 2;
    ParameterChanges outputs;
    block.data.outputParameterChanges = &outputs;
    const ParamID detect = fxparams::detect_layout().switch_id;
    ParameterChanges presses[2];
    presses[0].add(detect, 1.0);
    presses[1].add(detect, 0.0);
    int next = 0; // on, then off and on again
    int blocks = 0;
    for (auto _ : state) {
        const int b = blocks++;
        const bool press = listening && (b == 0 || (b >= 200 && b % 200 < 2));
        block.changes(press ? &presses[next] : nullptr);
        if (press) next ^= 1;
        outputs.clear();
        p.processor->process(block.data);
        benchmark::DoNotOptimize(block.output[0].data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

// The engine's kernel alone, as process() runs it, with the steady
// stretches through the block path or, as before it, define_effect per
// sample (the reference the block path matches bit for bit).
template <typename T, tidewell::SteadyPath steady> void engineRun(benchmark::State& state) {
    tidewell::EffectEngine engine;
    engine.setRate(rate);
    engine.allocate();
    AudioBlock<T> block(blockSize);
    fillNoise(block, 3);
    for (auto _ : state) {
        const tidewell::FlushDenormals flush;
        tidewell::processBlock<T, steady>(engine, block.inPointers.data(), block.outPointers.data(),
                                          blockSize, 2);
        benchmark::DoNotOptimize(block.output[0].data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

template <typename T> void handRun(benchmark::State& state, bool fading) {
    HandDelay hand;
    AudioBlock<T> block(blockSize);
    fillNoise(block, 3);
    int k = 0;
    for (auto _ : state) {
        if (fading) hand.set(fadeTargets[k ^= 1]);
        hand.process(block.inPointers.data(), block.outPointers.data(), blockSize);
        benchmark::DoNotOptimize(block.output[0].data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

template <typename T> void BM_Copy(benchmark::State& state) {
    tidewell::bench::copyFloor<T, blockSize>(state);
}

template <typename T> void BM_Process_Steady(benchmark::State& s) {
    processorRun<T>(s, false);
}
// Denormal input: process flushes it to zero, so it costs what normal input costs.
template <typename T> void BM_Process_SteadyDenormal(benchmark::State& s) {
    processorRun<T>(s, false, true);
}
template <typename T> void BM_Process_Fade(benchmark::State& s) {
    processorRun<T>(s, true);
}
template <typename T> void BM_Process_DetectIdle(benchmark::State& s) {
    detectRun<T>(s, false);
}
template <typename T> void BM_Process_DetectListening(benchmark::State& s) {
    detectRun<T>(s, true);
}
template <typename T> void BM_Kernel_Steady(benchmark::State& s) {
    engineRun<T, tidewell::SteadyPath::blocks>(s);
}
template <typename T> void BM_Kernel_SteadyPerSample(benchmark::State& s) {
    engineRun<T, tidewell::SteadyPath::perSample>(s);
}
template <typename T> void BM_Hand_Steady(benchmark::State& s) {
    handRun<T>(s, false);
}
template <typename T> void BM_Hand_Fade(benchmark::State& s) {
    handRun<T>(s, true);
}

BENCHMARK_TEMPLATE(BM_Copy, double);
BENCHMARK_TEMPLATE(BM_Process_Steady, double);
BENCHMARK_TEMPLATE(BM_Process_SteadyDenormal, double);
BENCHMARK_TEMPLATE(BM_Process_DetectIdle, double);
BENCHMARK_TEMPLATE(BM_Process_DetectListening, double);
BENCHMARK_TEMPLATE(BM_Kernel_Steady, double);
BENCHMARK_TEMPLATE(BM_Kernel_SteadyPerSample, double);
BENCHMARK_TEMPLATE(BM_Hand_Steady, double);
BENCHMARK_TEMPLATE(BM_Process_Fade, double);
BENCHMARK_TEMPLATE(BM_Hand_Fade, double);
BENCHMARK_TEMPLATE(BM_Copy, float);
BENCHMARK_TEMPLATE(BM_Process_Steady, float);
BENCHMARK_TEMPLATE(BM_Process_SteadyDenormal, float);
BENCHMARK_TEMPLATE(BM_Process_DetectIdle, float);
BENCHMARK_TEMPLATE(BM_Process_DetectListening, float);
BENCHMARK_TEMPLATE(BM_Kernel_Steady, float);
BENCHMARK_TEMPLATE(BM_Kernel_SteadyPerSample, float);
BENCHMARK_TEMPLATE(BM_Hand_Steady, float);
BENCHMARK_TEMPLATE(BM_Process_Fade, float);
BENCHMARK_TEMPLATE(BM_Hand_Fade, float);

// The hand-written delay is only a fair bound if it computes the same thing:
// both run the same noise and the same changes, and must agree to the bit.
template <typename T> bool sameOutput() {
    Processor p(AudioBlock<T>::sampleSize);
    HandDelay hand;
    AudioBlock<T> a(blockSize), b(blockSize);
    ParameterChanges changes[2];
    for (int k = 0; k < 2; ++k)
        for (ParamID id = 0; id < 4; ++id)
            changes[k].add(id, fadeTargets[k][id]);
    for (int n = 0; n < 64; ++n) {
        fillNoise(a, static_cast<std::uint32_t>(n));
        fillNoise(b, static_cast<std::uint32_t>(n));
        // Changes now and then: some during a fade, some after a quiet stretch.
        const bool change = n % 7 == 2 || n % 7 == 4;
        const int k = ((n / 7) % 2) ^ (n % 7 == 4 ? 1 : 0);
        a.changes(change ? &changes[k] : nullptr);
        p.processor->process(a.data);
        if (change) hand.set(fadeTargets[k]);
        hand.process(b.inPointers.data(), b.outPointers.data(), blockSize);
        for (int c = 0; c < 2; ++c)
            for (int32 i = 0; i < blockSize; ++i)
                if (a.out(c)[i] != b.out(c)[i]) {
                    std::fprintf(stderr,
                                 "hand-written delay differs: block %d, channel %d, sample %d\n", n,
                                 c, i);
                    return false;
                }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (!sameOutput<double>() || !sameOutput<float>()) return 1;
    std::printf("hand-written delay matches process() bit for bit (32 and 64 bit)\n");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    tidewell::bench::FloorReporter reporter(blockSize);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
