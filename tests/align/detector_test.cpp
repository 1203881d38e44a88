// The listening detector as a plug-in's processor drives it: both inputs fed
// block by block on one thread, the analysis on the detector's own worker.

#include "detector.h"
#include "sidechain_timing.h"
#include "signals.h"
#include "support/counting_allocator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace align;
using namespace align::testing;

// Waits for the worker to leave analysing: the state the test then checks,
// or analysing itself after a generous cap.
Detector::State settled(const Detector& d) {
    const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (d.state() == Detector::State::analysing && std::chrono::steady_clock::now() < cap)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return d.state();
}

// Stereo float buffers of a reference and a track late by shift samples.
struct StereoPair {
    std::vector<float> refLeft, refRight, trackLeft, trackRight;

    StereoPair(double rate, double seconds, std::int64_t shift, bool invert) {
        const auto length = static_cast<std::size_t>(seconds * rate);
        const std::size_t margin = 2000;
        const Pair l = shiftedPair(source(Kind::NoiseBursts, length + 2 * margin, rate, 3), margin,
                                   shift, invert);
        const Pair r =
            shiftedPair(source(Kind::DrumHit, length + 2 * margin, rate, 4), margin, shift, invert);
        refLeft.assign(l.reference.begin(), l.reference.end());
        refRight.assign(r.reference.begin(), r.reference.end());
        trackLeft.assign(l.track.begin(), l.track.end());
        trackRight.assign(r.track.begin(), r.track.end());
    }
    std::size_t size() const { return refLeft.size(); }
};

// Feeds the pair in blocks of block frames from the start until the window
// is full or the pair ends; the allocations the feeding made.
long feedAll(Detector& d, const StereoPair& p, std::size_t block) {
    const long before = tidewell::testing::allocationCount();
    for (std::size_t at = 0; at < p.size() && d.state() == Detector::State::listening;
         at += block) {
        const std::size_t n = std::min(block, p.size() - at);
        const float* ref[] = {p.refLeft.data() + at, p.refRight.data() + at};
        const float* trk[] = {p.trackLeft.data() + at, p.trackRight.data() + at};
        d.feed(ref, trk, n);
        const double progress = d.progress();
        if (d.state() == Detector::State::listening) {
            EXPECT_NEAR(progress, static_cast<double>(at + n) / d.windowFrames(), 1e-9);
        }
    }
    return tidewell::testing::allocationCount() - before;
}

// Every block size from 32 to 4096 frames at three rates: the offset and
// polarity of the shifted pair, and no allocation while feeding.
TEST(Detector, FindsTheOffsetInAnyBlockSize) {
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        Detector d;
        d.activate(rate, 1.5, 2, 2, elevenMilliseconds(rate));
        int round = 0;
        for (const std::size_t block : {32u, 64u, 100u, 256u, 512u, 1024u, 4096u}) {
            const std::int64_t shift = (round % 2 ? -1 : 1) * (37 + 61 * round);
            const bool invert = round % 3 == 1;
            ++round;
            SCOPED_TRACE(::testing::Message() << rate << " Hz, blocks of " << block << ", shift "
                                              << shift << (invert ? " inverted" : ""));
            const StereoPair p(rate, 2.0, shift, invert);
            ASSERT_TRUE(d.start());
            EXPECT_EQ(d.progress(), 0.0);
            EXPECT_EQ(feedAll(d, p, block), 0);
            ASSERT_EQ(settled(d), Detector::State::done);
            EXPECT_EQ(d.progress(), 1.0);
            Result r;
            ASSERT_TRUE(d.result(r));
            EXPECT_EQ(r.status, Status::found) << statusName(r.status);
            EXPECT_EQ(r.lag, shift);
            EXPECT_EQ(r.inverted, invert);
        }
    }
}

// A reference that arrives late (as a host lines it up with the plug-in's
// output) is compared that much later: the true move, whatever the block.
TEST(Detector, ComparesWithTheReferenceAsLateAsItArrives) {
    constexpr double rate = 48000.0;
    constexpr std::size_t late = 528;
    Detector d;
    d.activate(rate, 1.5, 2, 2, elevenMilliseconds(rate));
    for (const std::int64_t shift : {-500, 240}) {
        SCOPED_TRACE(shift);
        StereoPair p(rate, 2.0, shift, false);
        for (std::vector<float>* ref : {&p.refLeft, &p.refRight}) {
            ref->insert(ref->begin(), late, 0.0f);
            ref->resize(p.trackLeft.size());
        }
        for (const std::size_t told : {late, std::size_t{0}}) {
            d.referenceLate(told);
            ASSERT_TRUE(d.start());
            EXPECT_EQ(feedAll(d, p, 333), 0);
            ASSERT_EQ(settled(d), Detector::State::done);
            Result r;
            ASSERT_TRUE(d.result(r));
            // Told nothing, it measures the reference's lateness too.
            EXPECT_EQ(r.lag, told == late ? shift : shift - static_cast<std::int64_t>(late));
        }
    }
}

TEST(SidechainTiming, ArdourAndMixbusLineTheSideChainUpWithTheOutput) {
    const struct {
        const char* name;
        SidechainTiming timing;
    } hosts[] = {
        {"Ardour", SidechainTiming::withOutput}, {"ardour 8.12", SidechainTiming::withOutput},
        {"Mixbus", SidechainTiming::withOutput}, {"MIXBUS32C", SidechainTiming::withOutput},
        {"REAPER", SidechainTiming::withInput},  {"Tidewell test host", SidechainTiming::withInput},
        {"Ardou", SidechainTiming::withInput},   {"", SidechainTiming::withInput}};
    for (const auto& h : hosts)
        EXPECT_EQ(sidechainTimingOfHost(h.name), h.timing) << '"' << h.name << '"';
    EXPECT_EQ(referenceLate(SidechainTiming::withOutput, 528), 528u);
    EXPECT_EQ(referenceLate(SidechainTiming::withInput, 528), 0u);
}

// Cancelling while listening empties the window at once; while the worker
// analyses, the worker stops or finishes, and listening may start again.
// A channel the host leaves out, or a silent side-chain, is the result's
// reason, not an offset.
TEST(Detector, CancelAndRefusals) {
    const double rate = 48000.0;
    Detector d;
    Result r;
    EXPECT_FALSE(d.start()) << "not activated";
    d.activate(rate, 1.0, 2, 2, elevenMilliseconds(rate));
    const StereoPair p(rate, 1.2, 200, false);

    ASSERT_TRUE(d.start());
    const float* ref[] = {p.refLeft.data(), p.refRight.data()};
    const float* trk[] = {p.trackLeft.data(), p.trackRight.data()};
    d.feed(ref, trk, 1000);
    EXPECT_GT(d.progress(), 0.0);
    d.cancel();
    EXPECT_EQ(d.state(), Detector::State::idle);
    EXPECT_EQ(d.progress(), 0.0);
    EXPECT_FALSE(d.result(r));
    d.feed(ref, trk, 1000); // ignored while idle
    EXPECT_EQ(d.progress(), 0.0);

    ASSERT_TRUE(d.start());
    feedAll(d, p, 4096);
    d.cancel();
    const Detector::State after = settled(d);
    EXPECT_TRUE(after == Detector::State::cancelled || after == Detector::State::done);
    ASSERT_TRUE(d.start());
    feedAll(d, p, 4096);
    ASSERT_EQ(settled(d), Detector::State::done);
    ASSERT_TRUE(d.result(r));
    EXPECT_EQ(r.lag, 200);

    const std::vector<float> silence(p.size(), 0.0f);
    const float* missing[] = {p.refLeft.data(), nullptr};
    const float* silent[] = {silence.data(), silence.data()};
    struct Case {
        const char* name;
        const float* const* reference;
        Status status;
    };
    for (const Case& c : {Case{"right channel missing", missing, Status::missingChannel},
                          Case{"no side-chain buffers", nullptr, Status::missingChannel},
                          Case{"silent side-chain", silent, Status::silentReference}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(d.start());
        for (std::size_t at = 0; d.state() == Detector::State::listening; at += 512) {
            const float* t[] = {p.trackLeft.data() + at, p.trackRight.data() + at};
            const float* s[] = {silence.data() + at, silence.data() + at};
            const float* m[] = {p.refLeft.data() + at, nullptr};
            const float* const* in = c.reference == nullptr  ? nullptr
                                     : c.reference == silent ? s
                                                             : m;
            d.feed(in, t, 512);
        }
        ASSERT_EQ(settled(d), Detector::State::done);
        ASSERT_TRUE(d.result(r));
        EXPECT_EQ(r.status, c.status) << statusName(r.status);
    }
    d.deactivate();
    EXPECT_FALSE(d.active());
}

} // namespace
