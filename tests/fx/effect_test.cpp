// The effect description read through each of its visitors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "fx/effect.h"
#include "fx/param_visitors.h"
#include "fx/signal_visitors.h"

namespace {

// Feeds one effect description, define_effect, to interchangeable visitors and checks what each
// gets out of it. Parameter visitors supply values or fill arrays by position, while signal
// visitors record calls, add up state or latency, or compute one sample. The channel visitors keep
// their history in a caller's array: tests build a new visitor per sample over the same array,
// sized beforehand by a state_count given the same graph, channels and rate. Many expected values
// are exact doubles, so the order of the arithmetic matters too.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Records what define_effect asks of the signal graph.
struct Recorder final : fxops::nothing {
    // NaN compares unequal even to itself, so a value that define_effect never reported fails its
    // EXPECT_EQ instead of passing on a leftover zero.
    double delayMax = NaN;
    double delayTime = NaN;
    double factor = NaN;
    double latency = NaN;
    fxops::sample& delay(double maximum, double seconds) override {
        delayMax = maximum;
        delayTime = seconds;
        return *this;
    }
    fxops::sample& gain(double f) override {
        factor = f;
        return *this;
    }
    fxops::sample& add_latency(double seconds) override {
        latency = seconds;
        return *this;
    }
};

Recorder runWithPlain(const std::vector<double>& plain) {
    fxparams::param_vals vals(plain.data());
    Recorder r;
    define_effect(vals, r);
    return r;
}

} // namespace

TEST(ParamVisitors, CountInitAndDefaults) {
    fxparams::count c;
    fxops::nothing n;
    define_effect(c, n);
    // An ASSERT, because the array below has four slots and a larger count would make param_init
    // write past its end.
    ASSERT_EQ(c.n, 4u);

    std::vector<double> normalized(4, -7.0);
    fxparams::param_init init(normalized.data());
    define_effect(init, n);
    EXPECT_EQ(normalized, (std::vector<double>{0.0, 0.5, 0.5, 1.0}));
}

TEST(ParamVisitors, CalcMapsEachKind) {
    struct Case {
        std::vector<double> normalized;
        std::vector<double> plain;
    };
    // Bypass switches at 0.5, and NaN counts as on. The others are linear: offset 0.25 gives -0.01
    // + 0.25 * 0.02 = -0.005, and gain follows 2x - 1, so 0 gives -1 and 1.2 gives 1.4.
    const Case cases[] = {
        {{0.5, 0.25, 1.0, 0.0}, {1.0, -0.005, 0.001, -1.0}},
        {{0.4999, 0.5, 0.5, 1.0}, {0.0, 0.0, 0.0, 1.0}},
        // Not clamped: a host's out-of-range value passes through.
        {{0.0, 0.5, 0.5, 1.2}, {0.0, 0.0, 0.0, 1.4}},
        {{NaN, 0.0, 0.0, 0.5}, {1.0, -0.01, -0.001, 0.0}},
    };
    for (const Case& c : cases) {
        std::vector<double> plain(4, -7.0);
        fxparams::param_calc calc(c.normalized.data(), plain.data());
        fxops::nothing n;
        define_effect(calc, n);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(plain[i], c.plain[i], 1e-15) << i;
    }
}

TEST(ParamVisitors, NothingAndCountLimitDefaults) {
    fxparams::nothing p;
    // Without host values the visitor answers with the default, limited to the parameter's range:
    // 1.5 becomes 1 and -3 becomes -1. A NaN default turns into the upper bound.
    EXPECT_EQ(p.amount({}, 1.5), 1.0);
    EXPECT_EQ(p.amount({}, NaN), 1.0);
    EXPECT_EQ(p.bi({}, -3.0), -1.0);
    EXPECT_EQ(p.time({}, -1.0, 1.0, -2.0), -1.0);
    EXPECT_EQ(p.time({}, -1.0, 1.0, NaN), 1.0);
    EXPECT_EQ(p.bypass(), 0.0);
}

TEST(DefineEffect, DelayAndFactorFromPlainValues) {
    struct Case {
        const char* what;
        std::vector<double> plain; // bypass, offset, fine, gain
        double time;
        double factor;
    };
    // The time is 0.011 + offset + fine, so the extremes reach 0 and 0.022, both ends of the
    // delay's range. The factors agree with the larger of gain and 2 * bypass - 1: with bypass on,
    // -0.5 gives 1 and 1.4 stays 1.4; with it off the second term is -1, which a NaN gain falls
    // back to. Bypass keeps the 0.011 delay, so the signal still matches the reported latency.
    const Case cases[] = {
        {"defaults", {0.0, 0.0, 0.0, 1.0}, 0.011, 1.0},
        {"bypass ignores offsets and gain", {1.0, 0.004, -0.0007, -0.5}, 0.011, 1.0},
        {"earliest", {0.0, -0.01, -0.001, 1.0}, 0.0, 1.0},
        {"latest", {0.0, 0.01, 0.001, 1.0}, 0.022, 1.0},
        {"evaluation order", {0.0, -0.01, 0.0, 1.0}, 0.0009999999999999992, 1.0},
        {"polarity flip", {0.0, 0.0, 0.0, -1.0}, 0.011, -1.0},
        {"bypass restores polarity", {1.0, 0.0, 0.0, -1.0}, 0.011, 1.0},
        {"unclamped gain wins over bypass", {1.0, 0.0, 0.0, 1.4}, 0.011, 1.4},
        {"NaN gain takes the bypass polarity", {0.0, 0.0, 0.0, NaN}, 0.011, -1.0},
    };
    for (const Case& c : cases) {
        const Recorder r = runWithPlain(c.plain);
        EXPECT_EQ(r.delayMax, 0.022) << c.what;
        EXPECT_EQ(r.delayTime, c.time) << c.what;
        EXPECT_EQ(r.factor, c.factor) << c.what;
        EXPECT_EQ(r.latency, 0.011) << c.what;
    }
}

TEST(DefineEffect, DefaultsDescribeTheGraph) {
    fxparams::nothing p;
    Recorder r;
    define_effect(p, r);
    EXPECT_EQ(r.delayTime, 0.011);
    EXPECT_EQ(r.factor, 1.0);
}

TEST(SignalVisitors, StateSizeAndLatency) {
    struct Case {
        double rate;
        std::uint64_t doubles;
        double latency;
    };
    // The ring takes ceil(0.022 * rate) + 1 frames of one double per channel, plus one further
    // double. At 44100 that is 970.2, so 971 + 1 = 972 frames and 2 * 972 + 1 doubles; at rate 0
    // one frame remains, giving 3. Latency is not rounded to whole samples.
    const Case cases[] = {
        {48000.0, 2115, 528.0},
        {0.0, 3, 0.0},
        {44100.0, 2 * 972 + 1, 485.09999999999997},
        {96000.0, 2 * 2113 + 1, 1056.0},
    };
    for (const Case& c : cases) {
        fxparams::nothing p;
        fxops::state_count count(2, true, c.rate);
        define_effect(p, count);
        EXPECT_EQ(count.total, c.doubles) << c.rate;

        fxops::latency latency(c.rate);
        define_effect(p, latency);
        EXPECT_EQ(latency.total, c.latency) << c.rate;
    }
}

namespace {

// Runs `delay` on a mono channel over `samples` samples, impulse at 0.
std::vector<double> delayImpulse(double rate, double maximum, double seconds, int samples) {
    // Sizing has to use the same channel count, rate and delay arguments as the run below, or the
    // ring would not fit its array.
    fxops::state_count count(1, false, rate);
    count.delay(maximum, seconds);
    std::vector<double> state(count.total, 0.0);
    std::vector<double> out;
    for (int i = 0; i < samples; ++i) {
        // A new visitor starts at the front of state for each sample; the ring and the position in
        // it survive only in that array.
        fxops::mono m(i == 0 ? 1.0 : 0.0, rate, state.data());
        m.delay(maximum, seconds);
        EXPECT_EQ(m.cursor, state.data() + state.size());
        out.push_back(m.values[0]);
    }
    return out;
}

int firstNonZero(const std::vector<double>& v) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0) return static_cast<int>(i);
    return -1;
}

} // namespace

TEST(Delay, ImpulseLandsAtTheWholeSampleAtOrBelowTheTime) {
    struct Case {
        double maximum;
        double seconds;
        int expected;
    };
    // The rounding tolerance lies between two rows: 5e-12 s short of 0.001 is 2.4e-7 samples below
    // 48 and still gives 48, while 1e-9 s short is 4.8e-5 samples below and gives 47. A NaN
    // maximum ends up like the too-small one.
    const Case cases[] = {
        {0.022, 0.011, 528},
        // A hair below a whole sample counts as that sample; further below floors.
        {0.022, 0.0009999999999999992, 48},
        {0.022, 0.001 - 5e-12, 48},
        {0.022, 0.001 - 1e-9, 47},
        {0.022, 0.0010208, 48}, // 48.9984 samples
        {0.022, -0.005, 0},     // negative behaves as 0
        {0.022, 1.0, 1056},     // above max behaves as max
        {0.022, 0.022, 1056},
        {0.00005, 1.0, 4}, // max raised to 0.1 ms: ring of 5 + 1 frames, longest 4.8 -> 4
        {NaN, 1.0, 4},
    };
    for (const Case& c : cases) {
        const auto out = delayImpulse(48000.0, c.maximum, c.seconds, 1200);
        EXPECT_EQ(firstNonZero(out), c.expected) << c.maximum << " " << c.seconds;
        EXPECT_EQ(out[c.expected], 1.0);
    }
}

TEST(Delay, TinyMaximumIsRaisedInCountAndRun) {
    fxops::state_count count(1, false, 48000.0);
    // Unraised, 0.00005 s would be 2.4 samples and need only 3 + 1 frames, too few for the ring
    // that the run uses.
    count.delay(0.00005, 0.0);
    EXPECT_EQ(count.total, (5u + 1u) * 1u + 1u);
}

TEST(Delay, RingWrapsAroundForLongRuns) {
    // Three passes around the ring: each impulse comes out exactly d later.
    const double rate = 1000.0;
    // A maximum of 10 samples makes a ring of 11 frames, so 40 samples wrap it three times.
    fxops::state_count count(2, true, rate);
    count.delay(0.01, 0.007);
    std::vector<double> state(count.total, 0.0);
    for (int i = 0; i < 40; ++i) {
        const double in[2] = {static_cast<double>(i + 1), -static_cast<double>(i + 1)};
        fxops::stereo s(in, rate, state.data());
        s.delay(0.01, 0.007);
        const double expected = i >= 7 ? i - 7 + 1 : 0.0;
        EXPECT_EQ(s.values[0], expected) << i;
        EXPECT_EQ(s.values[1], -expected) << i;
    }
}

TEST(Routing, IdentitySubgraphsRoundAsDocumented) {
    const fxops::graph none = [](fxops::sample&) {};
    double state[4] = {};

    const double in[2] = {0.25, -0.75};
    fxops::stereo split(in, 48000.0, state);
    split.split(none, none);
    EXPECT_EQ(split.values[0], 0.25);
    EXPECT_EQ(split.values[1], -0.75);

    const double unit[2] = {1.0, 0.0};
    fxops::stereo ms(unit, 48000.0, state);
    // Going to mid and side and back rounds, leaving slightly less than 1; a reordered formula
    // could yield 1.0 and fail. The stereo split above only hands out channels and stays exact.
    ms.midside(none, none);
    EXPECT_EQ(ms.values[0], 0.9999999999999998);
    EXPECT_EQ(ms.values[1], 0.0);

    fxops::mono m(1.0, 48000.0, state);
    m.split(none, none);
    EXPECT_EQ(m.values[0], 0.9999999999999998);
    EXPECT_EQ(m.cursor, state);
}

TEST(Routing, StereoBranchesSeeOneChannelEach) {
    double state[4] = {};
    const double in[2] = {2.0, 3.0};
    fxops::stereo s(in, 48000.0, state);
    s.split([](fxops::sample& a) { a.gain(10.0); }, [](fxops::sample& b) { b.gain(-1.0); });
    EXPECT_EQ(s.values[0], 20.0);
    EXPECT_EQ(s.values[1], -3.0);

    // Mono midside runs only the mid branch.
    fxops::mono m(1.0, 48000.0, state);
    m.midside([](fxops::sample& a) { a.gain(2.0); }, [](fxops::sample& b) { b.gain(100.0); });
    EXPECT_EQ(m.values[0], 2.0);
}

TEST(Routing, EveryHoldsBetweenRuns) {
    // body: add a running count through feedback so each run is visible.
    const fxops::graph body = [](fxops::sample& s) { s.gain(2.0); };
    fxops::state_count count(1, false, 48000.0);
    count.every(3, body);
    std::vector<double> state(count.total, 0.0);
    std::vector<double> out;
    for (int i = 0; i < 7; ++i) {
        fxops::mono m(static_cast<double>(i + 1), 48000.0, state.data());
        m.every(3, body);
        EXPECT_EQ(m.cursor, state.data() + state.size());
        out.push_back(m.values[0]);
    }
    // Inputs are 1 to 7 and the body runs on samples 0, 3 and 6, giving 2, 8 and 14. The count and
    // the held output must lie in state, because the visitor is new each time.
    EXPECT_EQ(out, (std::vector<double>{2, 2, 2, 8, 8, 8, 14}));
}

TEST(Routing, EveryOfZeroBehavesAsOne) {
    const fxops::graph body = [](fxops::sample& s) { s.gain(2.0); };
    double state[2] = {};
    for (int i = 0; i < 3; ++i) {
        fxops::mono m(static_cast<double>(i + 1), 48000.0, state);
        m.every(0, body);
        EXPECT_EQ(m.values[0], 2.0 * (i + 1));
    }
}

TEST(Routing, UnitDelayFeedbackRepeatParallel) {
    double state[8] = {};
    std::vector<double> delayed, echoed;
    for (int i = 0; i < 4; ++i) {
        fxops::mono a(i + 1.0, 1.0, state);
        a.unit_delay();
        delayed.push_back(a.values[0]);
        // y[n] = x[n] + 0.5 y[n-1]
        fxops::mono b(i == 0 ? 1.0 : 0.0, 1.0, state + 1);
        b.feedback([](fxops::sample& s) { s.gain(0.5); });
        echoed.push_back(b.values[0]);
    }
    EXPECT_EQ(delayed, (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(echoed, (std::vector<double>{1, 0.5, 0.25, 0.125}));

    // repeat: extra runs feed silence into the same state; output of the first run kept.
    double rstate[1] = {};
    fxops::mono r(5.0, 1.0, rstate);
    // The first run outputs the stored 0 and stores 5; the second outputs 5, which is dropped, and
    // stores 0. Runs share one slot, so the cursor ends one double on, not three.
    r.repeat(3, [](fxops::sample& s) { s.unit_delay(); });
    EXPECT_EQ(r.values[0], 0.0);
    EXPECT_EQ(rstate[0], 0.0); // the silent runs overwrote the stored 5
    EXPECT_EQ(r.cursor, rstate + 1);

    fxops::mono p(3.0, 1.0, rstate);
    p.parallel([](fxops::sample& s) { s.gain(2.0); }, [](fxops::sample& s) { s.gain(-1.0); });
    EXPECT_EQ(p.values[0], 3.0);

    fxops::mono f(3.0, 1.0, rstate);
    f.add_fn([](double x) { return x * x; });
    EXPECT_EQ(f.values[0], 12.0);
}

TEST(Routing, SkipAdvancesByTheCountedState) {
    const fxops::graph body = [](fxops::sample& s) {
        s.unit_delay().delay(0.001, 0.0).every(2, [](fxops::sample& t) { t.unit_delay(); });
    };
    for (double rate : {0.0, 1000.0, 48000.0}) {
        fxops::state_count count(2, true, rate);
        body(count);
        // The fill of 3 exposes writes, zeros included: skip may move the cursor over the state
        // but must leave it and the signal alone.
        std::vector<double> state(count.total, 3.0);
        const double in[2] = {1.0, 2.0};
        fxops::stereo s(in, rate, state.data());
        s.skip(body);
        EXPECT_EQ(s.cursor, state.data() + count.total);
        EXPECT_EQ(s.values[0], 1.0);
        EXPECT_TRUE(std::all_of(state.begin(), state.end(), [](double v) { return v == 3.0; }));
    }
}
