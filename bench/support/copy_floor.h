#pragma once

// What the audio benchmarks share: results per stereo frame, the copy floor
// (two memcpy of the block, what any delay line stands on) and a closing
// list of every result as a multiple of the floor measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/host_objects.h"

namespace tidewell::bench {

// Shown as time per stereo frame (for example "1.98ns").
inline void perFrame(benchmark::State& state, std::int32_t blockSize) {
    state.counters["per_frame"] = benchmark::Counter(
        blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor: a block of noise copied from input to output, nothing else.
// The block size is a constant, as in the benchmarks' own loops, so the
// compiler sees the same copy they would.
template <typename T, std::int32_t blockSize> void copyFloor(benchmark::State& state) {
    tidewell::testing::AudioBlock<T> block(blockSize);
    std::uint32_t seed = 3;
    for (auto& ch : block.input)
        for (auto& v : ch) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<T>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
        }
    for (auto _ : state) {
        for (std::size_t c = 0; c < 2; ++c)
            std::memcpy(block.out(c), block.in(c), blockSize * sizeof(T));
        benchmark::DoNotOptimize(block.output[0].data());
        benchmark::ClobberMemory();
    }
    perFrame(state, blockSize);
}

// The console output, then every result as CPU time per stereo frame and as
// a multiple of the copy floor of its sample size from this same run: the
// floor of "BM_Name<float>" is "BM_Copy<float>", of an untyped name "BM_Copy".
class FloorReporter : public benchmark::ConsoleReporter {
public:
    explicit FloorReporter(std::int32_t blockSize_) : blockSize(blockSize_) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                results.emplace_back(run.benchmark_name(), nanoseconds(run) / blockSize);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nCPU time per stereo frame, and as a multiple of the copy floor:\n");
        for (const auto& [name, perFrame] : results) {
            const double floor = floorOf(name);
            if (floor > 0.0)
                std::printf("  %-36s %7.3f ns  %5.2f x floor\n", name.c_str(), perFrame,
                            perFrame / floor);
            else
                std::printf("  %-36s %7.3f ns\n", name.c_str(), perFrame);
        }
    }

private:
    static double nanoseconds(const Run& run) {
        return run.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
               benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    double floorOf(const std::string& name) const {
        const std::size_t at = name.find('<');
        const std::string type = at == std::string::npos ? "" : name.substr(at);
        for (const auto& [other, perFrame] : results)
            if (other == "BM_Copy" + type) return perFrame;
        return 0.0;
    }

    std::int32_t blockSize;
    std::vector<std::pair<std::string, double>> results;
};

} // namespace tidewell::bench
