// How long one process() call takes at worst, alone and while another thread
// saves and loads the processor's state as fast as it can (a host's autosave
// and preset loading beside the audio). Blocks of 64 at 48 kHz: a period of
// 1.33 ms. Each call is timed on its own; the counters give the median, the
// 99.9th percentile and the worst call, in microseconds.
//
// TIDEWELL_BENCH_FIFO=1 runs the measuring thread at real-time priority
// (SCHED_FIFO), as an audio thread runs, where the system allows it.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "base/source/fobject.h"
#include "processor/plugin_processor.h"
#include "public.sdk/source/common/memorystream.h"
#include "support/host_objects.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using tidewell::PluginProcessor;
using tidewell::testing::AudioBlock;
using tidewell::testing::HostApplication;
using tidewell::testing::ParameterChanges;

namespace {

constexpr double rate = 48000.0;
constexpr int32 blockSize = 64;
constexpr int blocks = 300000;

// Two whole states, both valid: defaults, and Gain -1 with the longest delay.
const unsigned char stateBytes[2][36] = {
    {2,    0,    0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 1, 0, 0,    0,    0xFF, 0xFF,
     0xFF, 0x7F, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
    {2,    0,    0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 1, 0, 0, 0, 0xFF, 0xFF,
     0xFF, 0xFF, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0, 0, 0,    0},
};

// True when this thread now runs at real-time priority.
bool tryRealTime() {
    const char* wanted = std::getenv("TIDEWELL_BENCH_FIFO");
    if (wanted == nullptr || wanted[0] != '1') return false;
    sched_param param{};
    param.sched_priority = 10;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

void normalPriority() {
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

// Saves and loads the processor's state in a loop while it lives.
class StateTraffic {
public:
    explicit StateTraffic(PluginProcessor& p) : thread([this, &p] { run(p); }) {}
    ~StateTraffic() {
        stop = true;
        thread.join();
    }
    StateTraffic(const StateTraffic&) = delete;
    StateTraffic& operator=(const StateTraffic&) = delete;

    long rounds() const { return count.load(); }

private:
    void run(PluginProcessor& p) {
        for (long n = 0; !stop; ++n) {
            auto saved = owned(new MemoryStream());
            p.getState(saved);
            auto load = owned(new MemoryStream());
            int32 written = 0;
            load->write(const_cast<unsigned char*>(stateBytes[n % 2]), 36, &written);
            load->seek(0, IBStream::kIBSeekSet, nullptr);
            p.setState(load);
            count.store(n + 1);
        }
    }

    std::atomic<bool> stop{false};
    std::atomic<long> count{0};
    std::thread thread;
};

void BM_ProcessLatency(benchmark::State& state) {
    const bool loaded = state.range(0) != 0;
    HostApplication host;
    IPtr<PluginProcessor> p = owned(new PluginProcessor());
    p->initialize(&host);
    ProcessSetup setup{kRealtime, kSample32, blockSize, rate};
    p->setupProcessing(setup);
    p->setActive(true);
    p->setProcessing(true);

    AudioBlock<Sample32> block(blockSize);
    for (auto& channel : block.input)
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = static_cast<float>(i % 13) * 0.05f;
    ParameterChanges change;
    change.add(1, 0.7); // Offset

    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(blocks));
    const bool fifo = tryRealTime();
    long rounds = 0;
    {
        std::unique_ptr<StateTraffic> traffic;
        if (loaded) traffic = std::make_unique<StateTraffic>(*p);
        long n = 0;
        for (auto _ : state) {
            // Now and then a parameter change, as automation sends them.
            block.changes(n++ % 500 == 0 ? &change : nullptr);
            const auto start = std::chrono::steady_clock::now();
            p->process(block.data);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            state.SetIterationTime(took.count());
            micros.push_back(took.count() * 1e6);
        }
        if (traffic) rounds = traffic->rounds();
    }
    if (fifo) normalPriority();

    std::sort(micros.begin(), micros.end());
    auto at = [&micros](double q) {
        return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
    };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99.9_us"] = at(0.999);
    state.counters["worst_us"] = micros.back();
    state.counters["over_1ms"] =
        static_cast<double>(micros.end() - std::lower_bound(micros.begin(), micros.end(), 1000.0));
    state.counters["state_rounds"] = static_cast<double>(rounds);
    state.SetLabel(fifo ? "SCHED_FIFO" : "normal priority");

    p->setProcessing(false);
    p->setActive(false);
    p->terminate();
}

} // namespace

// 0: alone; 1: while another thread saves and loads state.
BENCHMARK(BM_ProcessLatency)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(blocks)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
