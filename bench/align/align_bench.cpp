// The aligner's analysis time on stereo 48 kHz files of 10 s, 60 s and 600 s:
// reading both files, mixing to mono and the blockwise GCC-PHAT; and the
// shared analysis alone on buffers in memory.

#include "analysis.h"
#include "correlation.h"
#include "detector.h"
#include "measure.h"
#include "signals.h"

#include <benchmark/benchmark.h>

#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace align::testing;

constexpr int rate = 48000;

// Writes a stereo 16-bit file of noise bursts, shifted by shift samples,
// in pieces so that even 600 s never sits in memory whole.
void writeFile(const fs::path& path, long seconds, std::int64_t shift) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) std::abort();
    const std::size_t piece = 10 * rate, margin = 1000;
    const std::vector<double> src = source(Kind::NoiseBursts, piece + 2 * margin, rate, 1);
    const Pair p = shiftedPair(src, margin, shift, false);
    std::vector<double> frames(2 * piece);
    for (std::size_t i = 0; i < piece; ++i) {
        frames[2 * i] = p.track[i];
        frames[2 * i + 1] = 0.5 * p.track[i];
    }
    for (long done = 0; done < seconds; done += 10)
        sf_writef_double(f, frames.data(), static_cast<sf_count_t>(piece));
    sf_close(f);
}

struct Files {
    fs::path reference;
    fs::path track;
};

// One pair per length, made on first use and removed at exit.
const Files& filesFor(long seconds) {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "align_bench.XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    static const struct Cleanup {
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup;
    static std::map<long, Files> made;
    auto it = made.find(seconds);
    if (it == made.end()) {
        const std::string n = std::to_string(seconds);
        Files f{dir / ("ref" + n + ".wav"), dir / ("track" + n + ".wav")};
        writeFile(f.reference, seconds, 0);
        writeFile(f.track, seconds, 137);
        it = made.emplace(seconds, f).first;
    }
    return it->second;
}

void BM_AnalyseStereoFiles(benchmark::State& state) {
    const long seconds = state.range(0);
    const Files& files = filesFor(seconds);
    align::Request request;
    request.reference = files.reference.string();
    request.track = files.track.string();
    for (auto _ : state) {
        const align::Measurement m = align::measure(request);
        if (m.estimate.lag != 137) state.SkipWithError("wrong offset");
        benchmark::DoNotOptimize(m.estimate.confidence);
    }
}
BENCHMARK(BM_AnalyseStereoFiles)
    ->Arg(10)
    ->Arg(60)
    ->Arg(600)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The correlation alone, on mono signals already in memory.
void BM_CorrelateInMemory(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0)) * rate;
    const std::vector<double> src = source(Kind::NoiseBursts, length + 2000, rate, 2);
    const Pair p = shiftedPair(src, 1000, 137, false);
    const auto maxLag = static_cast<std::int64_t>(std::ceil(align::searchSeconds * rate));
    for (auto _ : state)
        benchmark::DoNotOptimize(align::correlateSamples(p.reference, p.track, maxLag));
}
BENCHMARK(BM_CorrelateInMemory)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shared analysis as a plug-in runs it: prepared once, then stereo float
// buffers of the reference and the track.
void BM_AnalyseStereoArrays(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0)) * rate;
    const std::vector<double> src = source(Kind::NoiseBursts, length + 2000, rate, 2);
    const Pair p = shiftedPair(src, 1000, 137, false);
    std::vector<float> refLeft(p.reference.begin(), p.reference.end());
    std::vector<float> trackLeft(p.track.begin(), p.track.end());
    std::vector<float> refRight(refLeft), trackRight(trackLeft);
    for (float& v : refRight)
        v *= 0.5f;
    for (float& v : trackRight)
        v *= 0.5f;
    const float* ref[] = {refLeft.data(), refRight.data()};
    const float* trk[] = {trackLeft.data(), trackRight.data()};
    align::Analyzer analyzer;
    analyzer.prepare(rate, align::elevenMilliseconds(rate));
    for (auto _ : state) {
        const align::Result r = analyzer.analyse({ref, 2, length}, {trk, 2, length});
        if (r.lag != 137) state.SkipWithError("wrong offset");
        benchmark::DoNotOptimize(r.confidence);
    }
}
BENCHMARK(BM_AnalyseStereoArrays)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

// The audio thread's share of listening: one stereo block of 512 frames of
// each input copied into the window, which is restarted whenever it fills.
void BM_DetectorFeed(benchmark::State& state) {
    const std::size_t block = 512;
    std::vector<float> buffer(block, 0.25f);
    const float* in[] = {buffer.data(), buffer.data()};
    align::Detector detector;
    detector.activate(rate, 10.0, 2, 2, align::elevenMilliseconds(rate));
    for (auto _ : state) {
        if (detector.state() != align::Detector::State::listening) {
            state.PauseTiming();
            detector.cancel();
            while (!detector.start())
                std::this_thread::yield();
            state.ResumeTiming();
        }
        detector.feed(in, in, block);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(block));
}
BENCHMARK(BM_DetectorFeed);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
