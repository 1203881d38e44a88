// The block path of the steady stretches against the per-sample kernel,
// which stays the reference: the same output and the same ring state, to the
// bit, for every setting, both sample sizes, block sizes from 1 to 4096 and
// wherever the ring wraps inside a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fx/effect.h"
#include "fx/param_visitors.h"
#include "fx/signal_visitors.h"
#include "processor/denormals.h"
#include "processor/effect_engine.h"
#include "processor/process_kernel.h"

using namespace tidewell;
using kernel::int32;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Plain chain values: bypass, offset and fine offset in seconds, gain.
struct Setting {
    const char* name;
    std::vector<double> values;
};

// Fine offsets that put the delay k samples above 0 or below the longest
// delay at 48 kHz (half a sample clear of the boundary).
double above(int k) {
    return -0.001 + (k + 0.5) / 48000.0;
}
double below(int k) {
    return 0.001 - (k - 0.5) / 48000.0;
}

const std::vector<Setting>& settings() {
    static const std::vector<Setting> table = {
        {"defaults", {0.0, 0.0, 0.0, 1.0}},          {"inverted", {0.0, 0.0, 0.0, -1.0}},
        {"silent", {0.0, 0.004, 0.0, 0.0}},          {"-3 ms at 0.3", {0.0, -0.003, 0.0004, 0.3}},
        {"no delay", {0.0, -0.01, -0.001, -0.77}},   {"1 sample", {0.0, -0.01, above(1), 0.6}},
        {"3 samples", {0.0, -0.01, above(3), 0.6}},  {"4 samples", {0.0, -0.01, above(4), -0.6}},
        {"5 samples", {0.0, -0.01, above(5), 0.6}},  {"longest", {0.0, 0.01, 0.001, 0.9}},
        {"longest - 1", {0.0, 0.01, below(1), 0.9}}, {"longest - 3", {0.0, 0.01, below(3), -0.9}},
        {"longest - 4", {0.0, 0.01, below(4), 0.9}}, {"beyond the longest", {0.0, 0.05, 0.0, 1.0}},
        {"before zero", {0.0, -0.05, 0.0, 1.0}},     {"NaN offset", {0.0, notANumber, 0.0, 0.5}},
        {"NaN gain", {0.0, 0.002, 0.0, notANumber}}, {"bypassed", {1.0, -0.01, 0.001, -1.0}},
        {"gain above one", {0.0, 0.001, 0.0, 2.5}},
    };
    return table;
}

// Chain 1's values never reach the output in a steady stretch.
const std::vector<double> outgoing = {0.0, 0.007, -0.0002, -0.4};

std::size_t stateSize(double rate) {
    fxparams::nothing defaults;
    fxops::state_count counter(2, true, rate);
    define_effect(defaults, counter);
    return static_cast<std::size_t>(counter.total);
}

// Ring length in doubles, as the channel visitor lays it out.
std::int64_t ringLength(double rate) {
    return static_cast<std::int64_t>(stateSize(rate)) - 1;
}

// Noise, with the values that conversions and flush modes treat specially.
template <typename T> std::vector<T> makeSignal(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<T> v(n);
    for (T& x : v)
        x = static_cast<T>(uniform(random));
    using Limits = std::numeric_limits<T>;
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    const T specials[] = {Limits::quiet_NaN(),
                          std::bit_cast<T>(static_cast<Bits>(Limits::quiet_NaN()) | Bits{0x123}),
                          -Limits::quiet_NaN(),
                          Limits::signaling_NaN(),
                          Limits::infinity(),
                          -Limits::infinity(),
                          Limits::denorm_min(),
                          -Limits::denorm_min() * T(1000),
                          Limits::min(),
                          Limits::max(),
                          Limits::lowest(),
                          T(-0.0)};
    for (std::size_t k = 0; k < std::size(specials); ++k)
        v[(k * 677 + seed) % n] = specials[k];
    return v;
}

// One of two long signals, made once.
template <typename T> const std::vector<T>& signal(std::uint32_t seed) {
    static const std::vector<T> made[2] = {makeSignal<T>(3 * 4096, 5), makeSignal<T>(3 * 4096, 6)};
    return made[seed % 2];
}

// State as a run may have left it: a ring full of history, at the position
// of frame `start`. Into `state`, whose storage is reused.
void seedState(std::vector<double>& state, double rate, std::uint32_t seed, std::int64_t start) {
    state.resize(stateSize(rate));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (double& x : state)
        x = uniform(random);
    state[0] = static_cast<double>(2 * start);
}

std::vector<double> seededState(double rate, std::uint32_t seed, std::int64_t start) {
    std::vector<double> state;
    seedState(state, rate, seed, start);
    return state;
}

// A block path: the baseline one, or the one for 256-bit vectors.
template <typename T>
using BlockPath = bool (*)(const kernel::Io<T>&, int32, int32, const std::vector<double>&, double*,
                           const std::vector<double>&, double*, std::size_t, double);

// Every block path this processor can run.
template <typename T> std::vector<BlockPath<T>> blockPaths() {
    std::vector<BlockPath<T>> paths = {&kernel::steadyBlock<T>};
#if defined(TIDEWELL_WIDE_BLOCKS)
    if (kernel::wideBlocksUsable()) paths.push_back(&kernel::steadyBlockWide<T>);
#endif
    return paths;
}

template <typename T> struct Run {
    std::vector<T> inL, inR, outL, outR;
    std::vector<double> prevState, currState;
    bool blockPathTaken = true;
};

// Plays the first frames of the signals through steady stretches of
// blockSize samples, each starting at its own offset into the buffers (as
// after a fade ending inside a block), with a block path or, given none,
// the per-sample reference.
template <typename T>
void play(Run<T>& r, BlockPath<T> blocks, double rate, const std::vector<double>& values,
          std::size_t frames, int32 blockSize, std::int64_t start, bool inPlace) {
    const auto count = static_cast<std::ptrdiff_t>(frames);
    r.inL.assign(signal<T>(5).begin(), signal<T>(5).begin() + count);
    r.inR.assign(signal<T>(6).begin(), signal<T>(6).begin() + count);
    r.outL.assign(frames, T(7));
    r.outR.assign(frames, T(7));
    // Both chains take every input sample, so their rings hold one history.
    seedState(r.prevState, rate, 2, start);
    seedState(r.currState, rate, 2, start);
    r.blockPathTaken = true;
    std::vector<T>& outL = inPlace ? r.inL : r.outL;
    std::vector<T>& outR = inPlace ? r.inR : r.outR;
    const kernel::Io<T> io{r.inL.data(), r.inR.data(), outL.data(), outR.data()};
    const auto n = static_cast<int32>(frames);
    const FlushDenormals flush;
    for (int32 i = 0; i < n; i += blockSize) {
        const int32 end = std::min(n, i + blockSize);
        if (blocks)
            r.blockPathTaken &= blocks(io, i, end, outgoing, r.prevState.data(), values,
                                       r.currState.data(), r.currState.size(), rate);
        else
            kernel::steadySpan<true>(io, i, end, outgoing, r.prevState.data(), values,
                                     r.currState.data(), rate);
    }
    if (inPlace) {
        r.outL.swap(r.inL);
        r.outR.swap(r.inR);
    }
    // What the next fade reads of chain 1.
    kernel::restoreHistory(r.prevState.data(), r.currState.data(), r.prevState.size());
}

template <typename T>
std::size_t firstDifference(const std::vector<T>& a, const std::vector<T>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0) return i;
    return a.size();
}

// One case: the two paths from the same state over the same input.
template <typename T>
void expectSame(double rate, const Setting& setting, int32 blockSize, std::int64_t start,
                bool inPlace, std::size_t frames) {
    static Run<T> block, sample;
    play<T>(sample, nullptr, rate, setting.values, frames, blockSize, start, inPlace);
    static const std::vector<BlockPath<T>> paths = blockPaths<T>();
    for (std::size_t path = 0; path < paths.size(); ++path) {
        play(block, paths[path], rate, setting.values, frames, blockSize, start, inPlace);
        auto where = [&] {
            return std::string(setting.name) + ", " + std::to_string(sizeof(T) * 8) + " bit at " +
                   std::to_string(rate) + " Hz, blocks of " + std::to_string(blockSize) +
                   " from frame " + std::to_string(start) + (inPlace ? ", in place" : "") +
                   (path == 0 ? "" : ", 256-bit vectors");
        };
        ASSERT_TRUE(block.blockPathTaken) << where();
        ASSERT_EQ(firstDifference(block.outL, sample.outL), frames) << where();
        ASSERT_EQ(firstDifference(block.outR, sample.outR), frames) << where();
        ASSERT_EQ(firstDifference(block.currState, sample.currState), block.currState.size())
            << where();
        ASSERT_EQ(firstDifference(block.prevState, sample.prevState), block.prevState.size())
            << where();
    }
}

template <typename T> void everySettingAndSize(double rate) {
    const int32 sizes[] = {1,   2,   3,   4,   5,   7,   8,    9,    31,   64,
                           511, 512, 513, 970, 971, 972, 1056, 1057, 1058, 4096};
    const std::int64_t frames = ringLength(rate) / 2;
    const std::int64_t starts[] = {0, 1, 3, frames / 2, frames - 1};
    int k = 0;
    for (const Setting& setting : settings())
        for (int32 size : sizes)
            for (std::int64_t start : starts) {
                // At least three blocks and two trips round the ring.
                const auto total = static_cast<std::size_t>(std::max(3 * size, 2300));
                expectSame<T>(rate, setting, size, start, ++k % 3 == 0, total);
                if (::testing::Test::HasFatalFailure()) return;
            }
}

} // namespace

TEST(BlockPath, EverySettingAndBlockSizeMatchesThePerSampleKernel) {
    for (double rate : {48000.0, 44100.0}) {
        everySettingAndSize<float>(rate);
        everySettingAndSize<double>(rate);
    }
}

// Every frame of the ring as the starting point, so that both the write and
// the read position wrap at every place inside a block.
TEST(BlockPath, EveryWrapPositionMatchesThePerSampleKernel) {
    const double rate = 48000.0;
    const std::int64_t frames = ringLength(rate) / 2;
    for (const char* name : {"defaults", "no delay", "3 samples", "longest"}) {
        const Setting& setting =
            *std::find_if(settings().begin(), settings().end(),
                          [&](const Setting& s) { return std::string(s.name) == name; });
        for (std::int64_t start = 0; start < frames; ++start) {
            expectSame<float>(rate, setting, 512, start, start % 2 == 0, 1024);
            expectSame<double>(rate, setting, 37, start, start % 2 == 1, 111);
            if (HasFatalFailure()) return;
        }
    }
}

// The smallest ring the block path takes (8 frames at 300 Hz), with every
// delay it can hold, from every position.
TEST(BlockPath, SmallestRingEveryDelayMatchesThePerSampleKernel) {
    const double rate = 300.0;
    ASSERT_EQ(ringLength(rate), 16);
    for (int d = 0; d <= 6; ++d) {
        // Offsets on the ring's own sample grid, half a sample clear.
        const Setting setting{"one delay", {0.0, (d + 0.5) / rate - 0.011, 0.0, -0.3}};
        for (int32 size : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 40})
            for (std::int64_t start = 0; start < 8; ++start) {
                expectSame<float>(rate, setting, size, start, size % 2 == 0, 80);
                expectSame<double>(rate, setting, size, start, size % 2 == 1, 80);
                if (HasFatalFailure()) return;
            }
    }
}

// Below that the per-sample path runs: the block path declines and touches
// nothing. It declines as well for a state no per-sample run can leave.
TEST(BlockPath, DeclinesWithNothingWrittenWhereItCannotRun) {
    struct Case {
        const char* name;
        double rate;
        double position;
        double otherPosition;
    };
    const Case cases[] = {
        {"ring of 6 frames", 200.0, 0.0, 0.0},
        {"odd position", 48000.0, 3.0, 3.0},
        {"fractional position", 48000.0, 2.5, 2.5},
        {"position past the ring", 48000.0, 2114.0, 2114.0},
        {"negative position", 48000.0, -2.0, -2.0},
        {"NaN position", 48000.0, notANumber, notANumber},
        {"rings at different positions", 48000.0, 2.0, 4.0},
    };
    for (const Case& c : cases) {
        const std::vector<double> inL(64, 0.5), inR(64, -0.5);
        std::vector<double> outL(64, 7.0), outR(64, 7.0);
        std::vector<double> prev = seededState(c.rate, 1, 0), curr = seededState(c.rate, 2, 0);
        curr[0] = c.position;
        prev[0] = c.otherPosition;
        const std::vector<double> prevBefore = prev, currBefore = curr;
        const kernel::Io<double> io{inL.data(), inR.data(), outL.data(), outR.data()};
        for (BlockPath<double> path : blockPaths<double>()) {
            EXPECT_FALSE(path(io, 0, 64, outgoing, prev.data(), settings()[0].values, curr.data(),
                              curr.size(), c.rate))
                << c.name;
            EXPECT_EQ(firstDifference(prev, prevBefore), prev.size()) << c.name;
            EXPECT_EQ(firstDifference(curr, currBefore), curr.size()) << c.name;
            EXPECT_EQ(outL, std::vector<double>(64, 7.0)) << c.name;
        }
    }
}

// Whole blocks through the engine, fades and all: changes at random blocks
// (during fades and after quiet stretches), random block sizes, in place now
// and then. The engine with the block path and the one that runs
// define_effect per sample hear the same to the bit.
template <typename T> void enginesAgree(std::uint32_t seed) {
    EffectEngine blocks, reference;
    for (EffectEngine* e : {&blocks, &reference}) {
        ASSERT_TRUE(e->setRate(48000.0));
        ASSERT_TRUE(e->allocate());
    }
    std::mt19937 random(seed);
    const std::vector<T>& inL = signal<T>(seed);
    const std::vector<T>& inR = signal<T>(seed + 1);
    std::vector<T> a[2], b[2];
    std::size_t played = 0;
    for (int n = 0; n < 400; ++n) {
        if (random() % 6 == 0) {
            const std::size_t changes = 1 + random() % 3;
            for (std::size_t c = 0; c < changes; ++c) {
                const std::size_t id = random() % blocks.parameterCount();
                const double value = static_cast<double>(random() % 1001) / 1000.0;
                blocks.setValue(id, value);
                reference.setValue(id, value);
            }
            blocks.markChanged();
            reference.markChanged();
        }
        const auto size = static_cast<int32>(1 + random() % (random() % 4 == 0 ? 4096 : 700));
        const bool inPlace = random() % 4 == 0;
        for (int c = 0; c < 2; ++c) {
            const std::vector<T>& in = c == 0 ? inL : inR;
            a[c].assign(in.begin(), in.begin() + size);
            b[c] = a[c];
        }
        std::vector<T> outA[2] = {std::vector<T>(static_cast<std::size_t>(size)),
                                  std::vector<T>(static_cast<std::size_t>(size))};
        std::vector<T> outB[2] = {outA[0], outA[1]};
        T* inPtrA[2] = {a[0].data(), a[1].data()};
        T* inPtrB[2] = {b[0].data(), b[1].data()};
        T* outPtrA[2] = {inPlace ? a[0].data() : outA[0].data(),
                         inPlace ? a[1].data() : outA[1].data()};
        T* outPtrB[2] = {inPlace ? b[0].data() : outB[0].data(),
                         inPlace ? b[1].data() : outB[1].data()};
        {
            const FlushDenormals flush;
            ASSERT_TRUE(processBlock<T>(blocks, inPtrA, outPtrA, size, 2));
            ASSERT_TRUE(
                (processBlock<T, SteadyPath::perSample>(reference, inPtrB, outPtrB, size, 2)));
        }
        for (int c = 0; c < 2; ++c) {
            const std::vector<T>& gotA = inPlace ? a[c] : outA[c];
            const std::vector<T>& gotB = inPlace ? b[c] : outB[c];
            ASSERT_EQ(firstDifference(gotA, gotB), gotA.size())
                << "block " << n << " (" << size << " samples from sample " << played
                << "), channel " << c;
        }
        played += static_cast<std::size_t>(size);
    }
}

TEST(BlockPath, EngineMatchesThePerSampleKernelThroughFades) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        enginesAgree<float>(seed);
        enginesAgree<double>(seed);
        if (HasFatalFailure()) return;
    }
}

// 32-bit steady blocks keep chain 2's ring in float. One engine pair takes
// 32- and 64-bit blocks in turn, with and without the denormal flush, so that
// the float ring is entered, left for a fade, a per-sample stretch or a
// 64-bit block (whose values float cannot hold, so that it must not be
// entered again until they are gone), and written back in the mode its
// values came in. What the rings hold reaches the output through the next
// 64-bit block and through every fade.
class MixedEngines {
public:
    // A gain other than 1 from the start: a value rounded to float, read at
    // gain 1, would come out as the exact one does.
    explicit MixedEngines(double gain = 0.8) {
        for (EffectEngine* e : {&blocks, &reference}) {
            EXPECT_TRUE(e->setRate(48000.0));
            EXPECT_TRUE(e->allocate());
            e->setValue(3, gain);
            e->recalculateChains();
        }
    }

    void change(std::size_t id, double value) {
        for (EffectEngine* e : {&blocks, &reference}) {
            e->setValue(id, value);
            e->markChanged();
        }
    }

    // One block of `size` samples from sample `from` of the test signals.
    template <typename T>
    void play(std::size_t from, int32 size, bool flush, bool inPlace, const std::string& where) {
        const std::vector<T>& inL = signal<T>(0);
        const std::vector<T>& inR = signal<T>(1);
        std::vector<T> a[2], b[2], outA[2], outB[2];
        for (int c = 0; c < 2; ++c) {
            const std::vector<T>& in = c == 0 ? inL : inR;
            for (int32 k = 0; k < size; ++k)
                a[c].push_back(in[(from + static_cast<std::size_t>(k)) % in.size()]);
            b[c] = a[c];
            outA[c].assign(static_cast<std::size_t>(size), T(7));
            outB[c] = outA[c];
        }
        T* inPtrA[2] = {a[0].data(), a[1].data()};
        T* inPtrB[2] = {b[0].data(), b[1].data()};
        T* outPtrA[2] = {inPlace ? a[0].data() : outA[0].data(),
                         inPlace ? a[1].data() : outA[1].data()};
        T* outPtrB[2] = {inPlace ? b[0].data() : outB[0].data(),
                         inPlace ? b[1].data() : outB[1].data()};
        if (flush) {
            const FlushDenormals flushing;
            ASSERT_TRUE(processBlock<T>(blocks, inPtrA, outPtrA, size, 2));
            ASSERT_TRUE(
                (processBlock<T, SteadyPath::perSample>(reference, inPtrB, outPtrB, size, 2)));
        } else {
            ASSERT_TRUE(processBlock<T>(blocks, inPtrA, outPtrA, size, 2));
            ASSERT_TRUE(
                (processBlock<T, SteadyPath::perSample>(reference, inPtrB, outPtrB, size, 2)));
        }
        for (int c = 0; c < 2; ++c) {
            const std::vector<T>& gotA = inPlace ? a[c] : outA[c];
            const std::vector<T>& gotB = inPlace ? b[c] : outB[c];
            ASSERT_EQ(firstDifference(gotA, gotB), gotA.size())
                << where << ": " << sizeof(T) * 8 << "-bit block of " << size
                << (flush ? ", flushing" : "") << ", channel " << c;
        }
    }

private:
    EffectEngine blocks, reference;
};

TEST(BlockPath, FloatRingMatchesThePerSampleKernelAcrossFadesAnd64BitBlocks) {
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        MixedEngines engines;
        std::mt19937 random(seed);
        std::size_t from = 0;
        for (int n = 0; n < 500; ++n) {
            if (random() % 10 == 0)
                engines.change(random() % 4, static_cast<double>(random() % 1001) / 1000.0);
            const auto size = static_cast<int32>(1 + random() % (random() % 4 == 0 ? 4096 : 1100));
            const bool wide = random() % 5 == 0;
            const bool flush = random() % 8 != 0;
            const bool inPlace = random() % 4 == 0;
            const std::string where =
                "seed " + std::to_string(seed) + ", block " + std::to_string(n);
            if (wide)
                engines.play<double>(from, size, flush, inPlace, where);
            else
                engines.play<float>(from, size, flush, inPlace, where);
            if (HasFatalFailure()) return;
            from += static_cast<std::size_t>(size);
        }
    }
}

// From every ring position: 64-bit history, 32-bit blocks until the float
// ring takes over, a 64-bit block that reads it back, a fade in 32 bits.
TEST(BlockPath, FloatRingMatchesThePerSampleKernelFromEveryRingPosition) {
    const std::int64_t frames = ringLength(48000.0) / 2;
    for (std::int64_t start = 1; start < frames; start += 5) {
        MixedEngines engines(0.37);
        const std::string where = "from frame " + std::to_string(start);
        std::size_t from = 0;
        auto play = [&](bool wide, int32 size, bool flush) {
            if (wide)
                engines.play<double>(from, size, flush, false, where);
            else
                engines.play<float>(from, size, flush, size % 2 == 0, where);
            from += static_cast<std::size_t>(size);
        };
        play(true, static_cast<int32>(start), true);
        for (int k = 0; k < 5; ++k)
            play(false, 512, true);
        play(true, 300, true);
        for (int k = 0; k < 2; ++k)
            play(false, 700, k == 0);
        engines.change(3, 0.25);
        for (int k = 0; k < 6; ++k)
            play(false, 512, true);
        if (HasFatalFailure()) return;
    }
}

#if defined(TIDEWELL_SHADOW_RING)
// The float ring's loops one by one (the engine takes only the widest this
// processor has): entered from a history float can hold, run in blocks from
// several ring positions, written back, against the per-sample kernel.
namespace {

using ShadowPath = bool (*)(const kernel::Io<float>&, int32, int32, const std::vector<double>&,
                            double*, const std::vector<double>&, double*, std::size_t, double,
                            const kernel::Shadow&);

void playShadow(Run<float>& r, ShadowPath path, const std::vector<double>& values, int32 blockSize,
                std::int64_t start, std::size_t frames) {
    const double rate = 48000.0;
    const auto count = static_cast<std::ptrdiff_t>(frames);
    r.inL.assign(signal<float>(5).begin(), signal<float>(5).begin() + count);
    r.inR.assign(signal<float>(6).begin(), signal<float>(6).begin() + count);
    r.outL.assign(frames, 7.0f);
    r.outR.assign(frames, 7.0f);
    seedState(r.prevState, rate, 2, start);
    seedState(r.currState, rate, 2, start);
    for (std::size_t k = 1; k < r.currState.size(); ++k)
        r.prevState[k] = r.currState[k] = static_cast<float>(r.currState[k]);
    std::vector<float> ring(r.currState.size());
    std::int64_t length = 0;
    bool active = false;
    unsigned mode = 0;
    const kernel::Shadow shadow{ring.data(), ring.size(), length, active, mode};
    const kernel::Io<float> io{r.inL.data(), r.inR.data(), r.outL.data(), r.outR.data()};
    const auto n = static_cast<int32>(frames);
    const FlushDenormals flush;
    r.blockPathTaken = true;
    for (int32 i = 0; i < n; i += blockSize) {
        const int32 end = std::min(n, i + blockSize);
        if (path)
            r.blockPathTaken &= path(io, i, end, outgoing, r.prevState.data(), values,
                                     r.currState.data(), r.currState.size(), rate, shadow);
        else
            kernel::steadySpan<true>(io, i, end, outgoing, r.prevState.data(), values,
                                     r.currState.data(), rate);
    }
    if (active) kernel::writeBack(r.currState.data() + 1, ring.data(), length, mode);
    kernel::restoreHistory(r.prevState.data(), r.currState.data(), r.prevState.size());
}

} // namespace

TEST(BlockPath, FloatRingLoopsMatchThePerSampleKernel) {
    std::vector<ShadowPath> paths = {static_cast<ShadowPath>(&kernel::steadyBlock)};
#if defined(TIDEWELL_WIDE_BLOCKS)
    if (kernel::wideBlocksUsable())
        paths.push_back(static_cast<ShadowPath>(&kernel::steadyBlockWide));
#endif
    const std::int64_t frames = ringLength(48000.0) / 2;
    ::Run<float> block, sample;
    for (const Setting& setting : settings())
        for (int32 size : {1, 3, 4, 5, 64, 511, 512, 1057})
            for (std::int64_t start :
                 {std::int64_t{0}, std::int64_t{1}, std::int64_t{3}, frames / 2, frames - 1}) {
                playShadow(sample, nullptr, setting.values, size, start, 2300);
                for (std::size_t path = 0; path < paths.size(); ++path) {
                    playShadow(block, paths[path], setting.values, size, start, 2300);
                    const std::string where =
                        std::string(setting.name) + ", blocks of " + std::to_string(size) +
                        " from frame " + std::to_string(start) + ", loop " + std::to_string(path);
                    ASSERT_TRUE(block.blockPathTaken) << where;
                    ASSERT_EQ(firstDifference(block.outL, sample.outL), block.outL.size()) << where;
                    ASSERT_EQ(firstDifference(block.outR, sample.outR), block.outR.size()) << where;
                    ASSERT_EQ(firstDifference(block.currState, sample.currState),
                              block.currState.size())
                        << where;
                    ASSERT_EQ(firstDifference(block.prevState, sample.prevState),
                              block.prevState.size())
                        << where;
                }
            }
}
#endif
