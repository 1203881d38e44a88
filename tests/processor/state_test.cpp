// The saved state: its bytes, the reader's tolerance, and the processor's use of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "fx/defaults.h"
#include "fx/effect.h"
#include "fx/param_visitors.h"
#include "fx/signal_visitors.h"
#include "harness.h"
#include "processor/processor_state.h"

using namespace tidewell;
using namespace tidewell::testing;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes defaultState = {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x02, 0x00, 0x00, 0x00,
                            0xFF, 0xFF, 0xFF, 0x7F, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

Bytes written(const std::vector<double>& values) {
    auto stream = owned(new MemoryStream());
    writeProcessorState(stream, values);
    return bytesOf(*stream);
}

Bytes savedBy(PluginProcessor& p) {
    auto stream = owned(new MemoryStream());
    EXPECT_EQ(p.getState(stream), kResultOk);
    return bytesOf(*stream);
}

} // namespace

TEST(StateFormat, DefaultsAreThirtySixLittleEndianBytes) {
    // Saving and loading build states on the stack, sized for this many.
    ASSERT_LE(fxparams::default_values().size(), maxStateParameters);
    EXPECT_EQ(written({0.0, 0.5, 0.5, 1.0}), defaultState);
    Session s(48000.0);
    EXPECT_EQ(savedBy(*s.processor), defaultState);
}

TEST(StateFormat, Quantisation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double step = 1.0 / 4294967295.0;
    const struct {
        double value;
        std::uint32_t word;
    } cases[] = {
        {0.0, 0},
        {1.0, 0xFFFFFFFFu},
        {0.5, 0x7FFFFFFFu},
        {-0.1, 0},
        {1.5, 0xFFFFFFFFu},
        {nan, 0},
        {-0.0, 0},
        {1e-12, 0},
        {std::numeric_limits<double>::infinity(), 0xFFFFFFFFu},
        {0.25, 0x3FFFFFFFu}, // three quarters of a step above it: the step below
        // A hair below a step: that step, not the one below it.
        {0x40000000u * step - 1e-4 * step, 0x40000000u},
        // Reloaded words that come back a hair low keep their word.
        {dequantizeNormalized(0x002009FDu), 0x002009FDu},
        {dequantizeNormalized(0x002049F1u), 0x002049F1u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quantizeNormalized(c.value), c.word) << c.value;

    const struct {
        double value;
        double reloaded;
    } trips[] = {{0.0, 0.0}, {1.0, 1.0}, {0.5, 0.4999999998835847}};
    for (const auto& t : trips) {
        std::vector<double> target(1, -1.0);
        auto stream = streamOf(written({t.value}));
        ASSERT_TRUE(readProcessorState(stream, target));
        EXPECT_EQ(target[0], t.reloaded) << t.value;
    }
}

TEST(StateFormat, ReaderEdgeCases) {
    const std::vector<double> before = {0.1, 0.2, 0.3, 0.4};
    const struct {
        const char* what;
        Bytes bytes;
        bool accepted;
        std::vector<double> after;
    } cases[] = {
        {"empty", {}, false, before},
        {"short version", {2, 0, 0}, false, before},
        {"version 1", {1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}, false, before},
        {"version 3", {3, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}, false, before},
        {"big-endian version", {0, 0, 0, 2}, false, before},
        {"version only", {2, 0, 0, 0}, true, before},
        {"gain pair", {2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}, true, {0.1, 0.2, 0.3, 0.0}},
        {"identifier 9 skipped",
         {2, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
         true,
         {0.1, 1.0, 0.3, 0.4}},
        {"later pair wins",
         {2, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0},
         true,
         {0.1, 0.2, 0.0, 0.4}},
        {"lone identifier dropped",
         {2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0},
         true,
         {1.0, 0.2, 0.3, 0.4}},
        {"cut value", {2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF}, true, before},
        {"huge identifier", {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, true, before},
    };
    for (const auto& c : cases) {
        std::vector<double> target = before;
        auto stream = streamOf(c.bytes);
        EXPECT_EQ(readProcessorState(stream, target), c.accepted) << c.what;
        EXPECT_EQ(target, c.after) << c.what;
    }
    std::vector<double> target = before;
    EXPECT_FALSE(readProcessorState(nullptr, target));
    EXPECT_EQ(target, before);
    writeProcessorState(nullptr, before); // writes nowhere, and does not crash
}

TEST(StateFormat, ProcessorRefusesBadStreamsAndKeepsItsValues) {
    Session s(48000.0);
    auto gainOnly = streamOf({2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(s->setState(gainOnly), kResultOk);
    const Bytes saved = savedBy(*s.processor);
    auto wrongVersion = streamOf({3, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(s->setState(wrongVersion), kResultFalse);
    EXPECT_EQ(s->setState(nullptr), kResultFalse);
    EXPECT_EQ(savedBy(*s.processor), saved);
    EXPECT_EQ(s->getState(nullptr), kInvalidArgument);
}

// A state that leaves parameters out (another version's, or one cut short)
// changes only the ones it holds: the rest keep what the processor runs with,
// whatever states came before.
TEST(StateFormat, MissingParametersKeepTheCurrentValues) {
    Session s(48000.0);
    auto gainOnly = streamOf({2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(s->setState(gainOnly), kResultOk);
    Bytes expected = defaultState;
    std::fill(expected.end() - 4, expected.end(), 0); // Gain -1
    EXPECT_EQ(savedBy(*s.processor), expected);
    ASSERT_EQ(s->setActive(true), kResultOk);
    const Stereo out = render<Sample64>(*s.processor, impulse(600), 600);
    EXPECT_EQ(out.left[527], 0.0);
    EXPECT_EQ(out.left[528], -1.0) << "default delay, inverted";

    // 0 and 1 survive a reload exactly, so the words can be compared.
    auto full = streamOf(written({1.0, 0.0, 0.0, 0.0}));
    ASSERT_EQ(s->setState(full), kResultOk);
    ParameterChanges offsetUp;
    offsetUp.add(offsetId, 1.0);
    AudioBlock<Sample64> block(64);
    block.changes(&offsetUp);
    ASSERT_EQ(s->process(block.data), kResultOk);
    auto fineOnly = streamOf({2, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(s->setState(fineOnly), kResultOk);
    EXPECT_EQ(savedBy(*s.processor), written({1.0, 1.0, 1.0, 0.0}));
}

// getState saves what the processor plays next: a loaded state before any
// block takes it, then that state with the parameter changes of the blocks
// after it on top; a later state wins over earlier changes.
TEST(StateFormat, SaveHoldsTheLoadedStateAndLaterChanges) {
    Session s(48000.0);
    ParameterChanges offsetUp, gainDown;
    offsetUp.add(offsetId, 1.0);
    gainDown.add(gainId, 0.0);
    AudioBlock<Sample64> block(64);
    auto play = [&](IParameterChanges* changes) {
        block.changes(changes);
        ASSERT_EQ(s->process(block.data), kResultOk);
    };
    // 0 and 1 survive a reload exactly, so the words can be compared.
    auto first = streamOf(written({1.0, 0.0, 0.0, 1.0}));
    ASSERT_EQ(s->setState(first), kResultOk);
    EXPECT_EQ(savedBy(*s.processor), written({1.0, 0.0, 0.0, 1.0})) << "before any block";
    play(&offsetUp);
    EXPECT_EQ(savedBy(*s.processor), written({1.0, 1.0, 0.0, 1.0}));
    play(nullptr);
    EXPECT_EQ(savedBy(*s.processor), written({1.0, 1.0, 0.0, 1.0}));

    auto second = streamOf(written({0.0, 0.0, 1.0, 1.0}));
    ASSERT_EQ(s->setState(second), kResultOk);
    EXPECT_EQ(savedBy(*s.processor), written({0.0, 0.0, 1.0, 1.0}));
    play(&gainDown);
    EXPECT_EQ(savedBy(*s.processor), written({0.0, 0.0, 1.0, 0.0}));
}

namespace {

// A rate as hosts give it, and as an exact fraction num / den.
struct Rate {
    double hz;
    std::int64_t num;
    std::int64_t den;
};

// The rates the SDK's validator runs a plug-in at.
const Rate validatorRates[] = {
    {22050.0, 22050, 1},          {32000.0, 32000, 1},         {44100.0, 44100, 1},
    {48000.0, 48000, 1},          {88200.0, 88200, 1},         {96000.0, 96000, 1},
    {176400.0, 176400, 1},        {192000.0, 192000, 1},       {384000.0, 384000, 1},
    {1234.5678, 12345678, 10000}, {12345.678, 12345678, 1000}, {123456.78, 12345678, 100},
    {1234567.8, 12345678, 10},
};

// Where an impulse first comes out of an active processor: its delay.
std::size_t impulseDelay(Session& s, double rate) {
    const auto n = static_cast<std::size_t>(0.023 * rate) + 2;
    const Stereo out = render<Sample64>(*s.processor, impulse(n), 8192);
    std::size_t first = 0;
    while (first < out.size() && out.left[first] == 0.0)
        ++first;
    return first;
}

// A new processor given the saved bytes before its activation, as a host
// reopening a project does.
std::size_t delayAfterReload(const Bytes& saved, double rate) {
    Session reloaded(rate, false);
    auto stream = streamOf(saved);
    EXPECT_EQ(reloaded->setState(stream), kResultOk);
    EXPECT_EQ(reloaded->setActive(true), kResultOk);
    return impulseDelay(reloaded, rate);
}

} // namespace

// The stored values come back a hair low (0.5 as 0.4999999998835847), yet
// the defaults still delay by exactly the latency after a reload.
TEST(StateRoundTrip, ReloadedDefaultsDelayByTheLatency) {
    const double rates[] = {8000.0,   11025.0,  16000.0,   22050.0,   24000.0,   32000.0,  44100.0,
                            48000.0,  88200.0,  96000.0,   176400.0,  192000.0,  352800.0, 384000.0,
                            705600.0, 768000.0, 1234.5678, 12345.678, 123456.78, 1234567.8};
    for (double rate : rates) {
        Session original(rate);
        const std::size_t latency = original->getLatencySamples();
        EXPECT_EQ(impulseDelay(original, rate), latency) << rate;
        EXPECT_EQ(delayAfterReload(savedBy(*original.processor), rate), latency) << rate;
    }
}

// Settings that are whole samples stay whole samples, before and after a reload.
TEST(StateRoundTrip, WholeSampleSettingsKeepTheirDelay) {
    const struct {
        const char* what;
        double rate;
        double offset; // normalised
        double fine;
        std::size_t delay;
    } cases[] = {
        {"-10 ms", 48000.0, 0.0, 0.5, 48},     {"+10 ms", 48000.0, 1.0, 0.5, 1008},
        {"+5.5 ms", 48000.0, 0.75, 0.75, 792}, {"-11 ms", 48000.0, 0.0, 0.0, 0},
        {"+11 ms", 96000.0, 1.0, 1.0, 2112},   {"-1 ms", 44100.0, 0.45, 0.5, 441},
        {"+0.5 ms", 96000.0, 0.5, 0.75, 1104}, {"-1 ms", 192000.0, 0.5, 0.0, 1920},
    };
    for (const auto& c : cases) {
        Session s(c.rate);
        ParameterChanges values;
        values.add(offsetId, c.offset).add(fineId, c.fine);
        s.applyDirectly(values);
        EXPECT_EQ(impulseDelay(s, c.rate), c.delay) << c.what;
        EXPECT_EQ(delayAfterReload(savedBy(*s.processor), c.rate), c.delay) << c.what;
    }
}

// For random settings at every rate the validator tries, a save and reload
// keeps the delay; for settings in whole microseconds it is the exact floor
// of rate * (11 ms + Offset + Fine Offset) before and after.
TEST(StateRoundTrip, RandomSettingsKeepTheirDelayAtTheValidatorsRates) {
    std::mt19937_64 random(20261216);
    std::uniform_int_distribution<int> offsetUs(-10000, 10000);
    std::uniform_int_distribution<int> fineUs(-1000, 1000);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const Rate& r : validatorRates) {
        // Whole microseconds that are whole samples: 125 us apart at 48 kHz.
        const std::int64_t step = r.den == 1 ? 1000000 / std::gcd(r.num, std::int64_t{1000000}) : 0;
        for (int trial = 0; trial < 12; ++trial) {
            const bool whole = trial % 2 == 0;
            const bool onASample = trial % 4 == 0 && step > 0;
            const int f = fineUs(random);
            int o = offsetUs(random);
            if (onASample) {
                // The next whole sample at or above 11 ms + o + f, kept in range.
                const std::int64_t micros = (11000 + o + f + step - 1) / step * step;
                o = static_cast<int>(micros - 11000 - f);
                if (o > 10000) o -= static_cast<int>(step);
            }
            const double offset = whole ? (o + 10000) / 20000.0 : unit(random);
            const double fine = whole ? (f + 1000) / 2000.0 : unit(random);
            Session s(r.hz);
            ParameterChanges values;
            values.add(offsetId, offset).add(fineId, fine).add(gainId, trial % 3 == 0 ? 0.0 : 1.0);
            s.applyDirectly(values);
            const std::size_t before = impulseDelay(s, r.hz);
            const std::size_t after = delayAfterReload(savedBy(*s.processor), r.hz);
            EXPECT_EQ(after, before) << r.hz << " Hz, Offset " << offset << ", Fine " << fine;
            if (whole) {
                const std::int64_t micros = 11000 + o + f;
                const auto exact = static_cast<std::size_t>(r.num * micros / (r.den * 1000000));
                EXPECT_EQ(before, exact) << r.hz << " Hz, " << o << " us + " << f << " us";
            }
        }
    }
}

// A loaded state reaches the audio through a fade; an activation that comes
// first applies it at once.
TEST(StateFormat, SetStateFadesUnlessAnActivationComesFirst) {
    const Bytes inverted = {2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}; // Gain -1
    const Stereo dc{std::vector<double>(4000, 1.0), std::vector<double>(4000, 1.0)};
    for (bool activateFirst : {false, true}) {
        Session s(48000.0);
        render<Sample64>(*s.processor, dc, 1000);
        auto stream = streamOf(inverted);
        ASSERT_EQ(s->setState(stream), kResultOk);
        if (activateFirst) {
            ASSERT_EQ(s->setActive(true), kResultOk);
        }
        const Stereo out = render<Sample64>(*s.processor, dc, 4000);
        if (activateFirst) {
            EXPECT_EQ(out.left[528], -1.0);
            EXPECT_EQ(out.left[3000], -1.0);
        } else {
            EXPECT_EQ(out.left[0], 1.0);
            EXPECT_EQ(out.left[1200], 0.0);
            const double g = 2399 * (1.0 / 2400);
            EXPECT_EQ(out.left[2399], -1.0 * g + 1.0 * (1.0 - g));
            EXPECT_EQ(out.left[2400], -1.0);
        }
    }
}

namespace {

// A host's stream of any length, endless included: the version word, then
// pair after pair from pairAt(k), generated as they are read. Counts the bytes
// it delivers.
class GeneratedStream final : public IBStream {
public:
    GeneratedStream(std::uint64_t length_, std::function<std::uint64_t(std::uint64_t)> pairAt_)
        : length(length_), pairAt(std::move(pairAt_)) {}

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        auto* out = static_cast<unsigned char*>(buffer);
        int32 n = 0;
        for (; n < numBytes && position < length; ++n, ++position)
            out[n] = byteAt(position);
        if (numBytesRead) *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write(void*, int32, int32*) override { return kResultFalse; }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
    tresult PLUGIN_API tell(int64* pos) override {
        if (pos) *pos = static_cast<int64>(position);
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    static constexpr std::uint64_t endless = ~std::uint64_t(0);
    std::uint64_t position = 0;

private:
    // Pairs are (identifier, word) packed as identifier << 32 | word.
    unsigned char byteAt(std::uint64_t at) const {
        if (at < 4) return at == 0 ? 2 : 0;
        const std::uint64_t pair = pairAt((at - 4) / 8);
        const std::uint64_t inPair = (at - 4) % 8;
        const std::uint64_t word = inPair < 4 ? pair >> 32 : pair & 0xFFFFFFFFu;
        return static_cast<unsigned char>(word >> (8 * (inPair % 4)));
    }

    std::uint64_t length;
    std::function<std::uint64_t(std::uint64_t)> pairAt;
};

std::uint64_t pair(std::uint32_t id, std::uint32_t word) {
    return (std::uint64_t(id) << 32) | word;
}

} // namespace

// The reader stops at a fixed number of bytes, the version word included:
// pairs inside the bound are applied, a pair beyond it is never read, and an
// endless stream ends there too.
TEST(StateFormat, ReaderReadsABoundedAmount) {
    const std::uint64_t lastPair = (maxProcessorStateBytes - 4) / 8 - 1;
    ASSERT_EQ(4 + 8 * (lastPair + 1), maxProcessorStateBytes);
    // Offset 1.0 throughout; Gain 0 at the pair given, Bypass 1 right after it.
    const auto marked = [](std::uint64_t at) {
        return [at](std::uint64_t k) {
            return k == at       ? pair(gainId, 0)
                   : k == at + 1 ? pair(bypassId, ~0u)
                                 : pair(offsetId, ~0u);
        };
    };
    const struct {
        const char* what;
        std::uint64_t length;
        std::uint64_t markAt;
        std::vector<double> after; // from 0.1, 0.2, 0.3, 0.4
    } cases[] = {
        {"last pair inside", maxProcessorStateBytes, lastPair, {0.1, 1.0, 0.3, 0.0}},
        {"next pair beyond", maxProcessorStateBytes + 8, lastPair, {0.1, 1.0, 0.3, 0.0}},
        {"endless", GeneratedStream::endless, lastPair, {0.1, 1.0, 0.3, 0.0}},
        {"endless, marks beyond", GeneratedStream::endless, lastPair + 1, {0.1, 1.0, 0.3, 0.4}},
    };
    for (const auto& c : cases) {
        GeneratedStream stream(c.length, marked(c.markAt));
        std::vector<double> target = {0.1, 0.2, 0.3, 0.4};
        EXPECT_TRUE(readProcessorState(&stream, target)) << c.what;
        EXPECT_EQ(target, c.after) << c.what;
        EXPECT_EQ(stream.position, maxProcessorStateBytes) << c.what;
    }

    // The processor takes an endless state like any other, and saves what it applied.
    Session s(48000.0);
    GeneratedStream endless(GeneratedStream::endless, marked(0));
    EXPECT_EQ(s->setState(&endless), kResultOk);
    const Bytes saved = savedBy(*s.processor);
    EXPECT_EQ(Bytes(saved.begin() + 12, saved.begin() + 20),
              (Bytes{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(saved.begin() + 32, saved.end()), (Bytes{0, 0, 0, 0}));
}

namespace {

// What define_effect asks of the delay line.
struct DelayProbe final : fxops::nothing {
    double maximum = 0.0;
    double seconds = 0.0;
    fxops::sample& delay(double maximum_, double seconds_) override {
        maximum = maximum_;
        seconds = seconds_;
        return *this;
    }
};

// The delay in whole samples that the kernel plays for the given normalised
// values: their plain values through define_effect, then the line's rule.
std::int64_t delayFor(const std::vector<double>& normalized, double rate) {
    std::vector<double> plain(normalized.size());
    fxparams::param_calc calc(normalized.data(), plain.data());
    DelayProbe probe;
    define_effect(calc, probe);
    const double m = fxops::delay_max(probe.maximum);
    const std::int64_t wanted = fxops::whole_samples(fxops::delay_time(probe.seconds, m), rate);
    return std::min(wanted, static_cast<std::int64_t>(fxops::delay_frames(rate, m)));
}

std::uint32_t wordAt(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

constexpr int saves = 10;

} // namespace

// Any word read back and stored again is the same word, so a value never
// drifts, however often a project is saved.
TEST(StateRoundTrip, EveryWordReloadsAsItself) {
    std::mt19937_64 random(13);
    std::vector<std::uint32_t> words = {
        0, 1, 2, 0x7FFFFFFEu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    // Words every 4093 apart across the range, and random ones.
    for (std::uint64_t w = 3; w < 0xFFFFFFFFu; w += 4093)
        words.push_back(static_cast<std::uint32_t>(w));
    for (int i = 0; i < 1000000; ++i)
        words.push_back(static_cast<std::uint32_t>(random()));
    int drifted = 0;
    for (std::uint32_t w : words)
        if (quantizeNormalized(dequantizeNormalized(w)) != w && ++drifted <= 5)
            ADD_FAILURE() << std::hex << w << " reloads as "
                          << quantizeNormalized(dequantizeNormalized(w));
    EXPECT_EQ(drifted, 0) << "of " << words.size() << " words";
}

// Random values, as a host's automation delivers them, saved by a processor
// and reloaded into a new one ten times: the first save stores each within
// one step, and every later save has the same bytes.
TEST(StateRoundTrip, RandomValuesSurviveTenSaves) {
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<std::uint32_t> anyWord;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<double> values(4);
        for (double& v : values) {
            // Plain random values, reloaded ones, and ones a hair either side of those.
            const double reloaded = dequantizeNormalized(anyWord(random));
            switch (trial % 4) {
            case 0:
                v = unit(random);
                break;
            case 1:
                v = reloaded;
                break;
            case 2:
                v = std::nextafter(reloaded, 0.0);
                break;
            default:
                v = std::nextafter(reloaded, 1.0);
                break;
            }
        }
        Session s(48000.0, false);
        ParameterChanges changes;
        for (ParamID id = 0; id < 4; ++id)
            changes.add(id, values[id]);
        AudioBlock<Sample64> block(0);
        block.changes(&changes);
        ASSERT_EQ(s->process(block.data), kResultOk);

        const Bytes first = savedBy(*s.processor);
        ASSERT_EQ(first.size(), 36u);
        for (std::size_t id = 0; id < 4; ++id) {
            const double stored = dequantizeNormalized(wordAt(first, 8 + 8 * id));
            EXPECT_LE(std::abs(stored - values[id]), 1.0 / 4294967295.0) << trial << ", " << id;
        }
        Bytes saved = first;
        for (int n = 1; n < saves; ++n) {
            Session reopened(48000.0, false);
            auto stream = streamOf(saved);
            ASSERT_EQ(reopened->setState(stream), kResultOk);
            saved = savedBy(*reopened.processor);
            ASSERT_EQ(saved, first) << "trial " << trial << ", save " << n + 1;
        }
    }
}

// A project saved, reopened and saved again, ten times, through the processor
// as a host drives it: the delay heard is the first one every time. Settings
// at the edge of the stored error: 1 ms in all, a whole sample that a value
// stored one step low would miss, and 81 us, just short of a sample at the
// validator's odd rate, that one stored half a step high would reach.
TEST(StateRoundTrip, ReopenedTenTimesAProjectKeepsItsDelay) {
    const struct {
        double rate;
        int offsetUs;
        int fineUs;
        std::size_t delay;
    } cases[] = {
        {48000.0, -9985, -15, 48},
        {96000.0, -9985, -15, 96},
        {123456.78, -9998, -921, 9},
        {123456.78, -9919, -1000, 9},
    };
    for (const auto& c : cases) {
        Session s(c.rate);
        ParameterChanges values;
        values.add(offsetId, (c.offsetUs + 10000) / 20000.0)
            .add(fineId, (c.fineUs + 1000) / 2000.0);
        s.applyDirectly(values);
        ASSERT_EQ(impulseDelay(s, c.rate), c.delay) << c.rate << " Hz, " << c.offsetUs << " us";
        Bytes saved = savedBy(*s.processor);
        for (int n = 1; n <= saves; ++n) {
            Session reopened(c.rate, false);
            auto stream = streamOf(saved);
            ASSERT_EQ(reopened->setState(stream), kResultOk);
            ASSERT_EQ(reopened->setActive(true), kResultOk);
            EXPECT_EQ(impulseDelay(reopened, c.rate), c.delay)
                << c.rate << " Hz, " << c.offsetUs << " us + " << c.fineUs << " us, reopened " << n
                << " times";
            saved = savedBy(*reopened.processor);
        }
    }
}

// Every setting in whole microseconds whose time lies on a sample boundary,
// or within 0.1 ns of one (the stored error is below 0.01 ns, so every other
// setting is safe), at the validator's rates: after each of ten saves and
// reloads it still plays the exact floor of rate * (11 ms + Offset + Fine
// Offset), and its words never change after the first save.
TEST(StateRoundTrip, WholeMicrosecondSettingsSurviveTenSaves) {
    std::int64_t settings = 0;
    for (const Rate& r : validatorRates) {
        const std::int64_t perSecond = r.den * 1000000;
        const std::int64_t near = r.num / 10000; // 0.1 ns of the boundary, in rate units
        for (std::int64_t micros = 0; micros <= 22000; ++micros) {
            const std::int64_t rest = r.num * micros % perSecond;
            if (rest > near && perSecond - rest > near) continue;
            const std::int64_t exact = r.num * micros / perSecond;
            // Every split into Offset and Fine Offset.
            for (std::int64_t f = -1000; f <= 1000; ++f) {
                const std::int64_t o = micros - 11000 - f;
                if (o < -10000 || o > 10000) continue;
                ++settings;
                const std::uint32_t offsetWord = quantizeNormalized((o + 10000) / 20000.0);
                const std::uint32_t fineWord = quantizeNormalized((f + 1000) / 2000.0);
                std::uint32_t words[2] = {offsetWord, fineWord};
                for (int n = 0; n < saves; ++n) {
                    const std::vector<double> reloaded = {0.0, dequantizeNormalized(words[0]),
                                                          dequantizeNormalized(words[1]), 1.0};
                    if (n == 0 || n == saves - 1) {
                        ASSERT_EQ(delayFor(reloaded, r.hz), exact)
                            << r.hz << " Hz, " << o << " us + " << f << " us, save " << n + 1;
                    }
                    words[0] = quantizeNormalized(reloaded[1]);
                    words[1] = quantizeNormalized(reloaded[2]);
                    ASSERT_EQ(words[0], offsetWord)
                        << r.hz << " Hz, " << o << " us, save " << n + 1;
                    ASSERT_EQ(words[1], fineWord) << r.hz << " Hz, " << f << " us, save " << n + 1;
                }
            }
        }
    }
    EXPECT_GT(settings, 1000000);
}
