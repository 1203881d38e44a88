// The shared analysis (src/align) on sample arrays, as the plug-ins call it:
// its refusals, its entry's checks, and its answer against the tool's rule.

#include "analysis.h"
#include "signals.h"
#include "support/counting_allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace align;
using namespace align::testing;

// Mono or stereo float buffers the way a host hands them over.
struct Buffers {
    std::vector<std::vector<float>> channels;
    std::vector<const float*> pointers;

    Buffers(std::initializer_list<const std::vector<double>*> from) {
        for (const auto* c : from)
            channels.emplace_back(c->begin(), c->end());
        point();
    }
    Buffers(const Buffers&) = delete;
    void point() {
        pointers.clear();
        for (const auto& c : channels)
            pointers.push_back(c.data());
    }
    Input input() const {
        return {pointers.data(), static_cast<int>(pointers.size()),
                channels.empty() ? 0 : channels[0].size()};
    }
};

Result analyse(const std::vector<double>& reference, const std::vector<double>& track,
               double rate) {
    Analyzer a;
    a.prepare(rate, elevenMilliseconds(rate));
    const Buffers ref{&reference}, trk{&track};
    return a.analyse(ref.input(), trk.input());
}

// Steady and periodic sources as a user would try them (two tones, a chord,
// a held organ note), against themselves, delayed by whole and half samples,
// inverted, at three rates and three lengths: never an offset, and the reason
// is a steady sound's (several near-equal peaks, or a winner at the edge).
// Before the reference's own periodicity was checked, a chord 251 samples
// early at 44.1 kHz measured 0, "clear".
TEST(AnalysisRefusals, SteadyAndPeriodicSources) {
    std::vector<Partial> organ;
    for (int k = 1; k <= 8; ++k)
        organ.push_back({110.0 * k, 1.0 / k});
    struct Source {
        const char* name;
        std::vector<Partial> partials;
    };
    const Source sources[] = {
        {"220 + 330 Hz", {{220.0, 1.0}, {330.0, 1.0}}},
        {"C major chord", {{261.63, 1.0}, {329.63, 1.0}, {392.0, 1.0}}},
        {"organ note", organ},
    };
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        Analyzer a;
        a.prepare(rate, elevenMilliseconds(rate));
        for (const Source& source : sources)
            for (const double delay : {0.0, 100.0, -251.0, 37.5})
                for (const double seconds : {1.0, 3.0})
                    for (const bool invert : {false, true}) {
                        SCOPED_TRACE(::testing::Message()
                                     << source.name << " at " << rate << " Hz, " << delay
                                     << " samples late, " << seconds << " s"
                                     << (invert ? ", inverted" : ""));
                        const auto n = static_cast<std::size_t>(seconds * rate);
                        const auto x = steadyTone(source.partials, n, rate, 0.0);
                        auto y = steadyTone(source.partials, n, rate, delay);
                        if (invert)
                            for (double& v : y)
                                v = -v;
                        const Buffers ref{&x}, trk{&y};
                        const Result r = a.analyse(ref.input(), trk.input());
                        EXPECT_TRUE(r.status == Status::severalPeaks ||
                                    r.status == Status::atSearchEdge)
                            << statusName(r.status) << ", lag " << r.lag << ", confidence "
                            << r.confidence;
                        EXPECT_STREQ(r.word, "none");
                    }
    }
}

// The accuracy table's signals (noise bursts, a drum hit, a sweep; clean to
// 0 dB; the same or different filtering) are no periodic source: wherever
// the estimate is clear, the analysis gives that offset.
TEST(AnalysisRefusals, AttacksAreNotPeriodic) {
    const double rate = 48000.0;
    for (Kind k : {Kind::NoiseBursts, Kind::DrumHit, Kind::Sweep})
        for (double snr : {HUGE_VAL, 20.0, 10.0, 0.0})
            for (bool filtered : {false, true}) {
                const auto length =
                    static_cast<std::size_t>((k == Kind::DrumHit ? 0.6 : 2.0) * rate);
                const std::vector<double> src = source(k, length + 1200, rate, 7);
                for (std::int64_t shift : {-528, -97, 263}) {
                    SCOPED_TRACE(::testing::Message()
                                 << kindName(k) << ", " << snr << " dB"
                                 << (filtered ? ", filtered" : "") << ", shift " << shift);
                    Pair p = shiftedPair(src, 600, shift, false);
                    if (filtered) {
                        Biquad::lowPass(6000.0, rate).apply(p.reference);
                        Biquad::highPass(150.0, rate).apply(p.track);
                        Biquad::lowPass(12000.0, rate, 1.2).apply(p.track);
                    }
                    if (!std::isinf(snr)) {
                        addNoise(p.reference, snr, 5);
                        addNoise(p.track, snr, 6);
                    }
                    Analyzer a;
                    a.prepare(rate, elevenMilliseconds(rate));
                    const Buffers ref{&p.reference}, trk{&p.track};
                    const Result r = a.analyse(ref.input(), trk.input());
                    EXPECT_LT(a.lastEstimate().selfRival, 0.6);
                    if (a.lastEstimate().word == "clear") {
                        EXPECT_TRUE(r.measured()) << statusName(r.status);
                        EXPECT_EQ(r.lag, a.lastEstimate().lag);
                    }
                }
            }
}

// Each other way an analysis refuses, with its reason, and the offsets it
// measures beyond the range.
TEST(AnalysisRefusals, Table) {
    const double rate = 48000.0;
    const std::vector<double> src = source(Kind::NoiseBursts, 96000 + 6000, rate, 3);
    const std::vector<double> silent(96000, 0.0);
    const Pair near = shiftedPair(src, 3000, 137, false);
    const Pair far = shiftedPair(src, 3000, -700, true);
    const Pair edge = shiftedPair(src, 3000, 2390, false);
    std::vector<double> x(96000, 0.1), y(96000, 0.1);
    addNoise(x, 0.0, 21);
    addNoise(y, 0.0, 22);
    struct Case {
        const char* name;
        const std::vector<double>& reference;
        const std::vector<double>& track;
        Status status;
        std::int64_t lag;
    };
    const Case cases[] = {
        {"found", near.reference, near.track, Status::found, 137},
        {"silent reference", silent, near.track, Status::silentReference, 0},
        {"silent track", near.reference, silent, Status::silentTrack, 0},
        {"both silent", silent, silent, Status::silentReference, 0},
        {"beyond 11 ms", far.reference, far.track, Status::beyondRange, -700},
        {"winner at the search's edge", edge.reference, edge.track, Status::atSearchEdge, 2390},
        {"unrelated noise", x, y, Status::noClearMatch, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = analyse(c.reference, c.track, rate);
        EXPECT_EQ(r.status, c.status) << statusName(r.status);
        EXPECT_NE(std::string(statusReason(r.status)), "?");
        if (c.lag >= 0 || r.measured()) {
            EXPECT_EQ(r.lag, c.lag);
        }
        EXPECT_EQ(r.measured(), c.status == Status::found || c.status == Status::beyondRange);
        if (!r.measured()) {
            EXPECT_STREQ(r.word, "none");
        }
    }
    const Result beyond = analyse(far.reference, far.track, rate);
    EXPECT_TRUE(beyond.inverted);
    EXPECT_EQ(beyond.shift(), 700);
    EXPECT_NEAR(beyond.lagSeconds, -700.0 / rate, 1e-12);
}

// The entry's own checks: a channel that is not there, and samples that are
// not numbers or infinite (measured as silence and counted).
TEST(AnalysisEntry, MissingChannelsAndBadSamples) {
    const double rate = 44100.0;
    const std::vector<double> a = source(Kind::NoiseBursts, 88200 + 2000, rate, 4);
    const std::vector<double> b = source(Kind::DrumHit, 88200 + 2000, rate, 5);
    const Pair l = shiftedPair(a, 1000, -211, true);
    const Pair r = shiftedPair(b, 1000, -211, true);
    Analyzer an;
    an.prepare(rate, elevenMilliseconds(rate));

    const Buffers ref{&l.reference, &r.reference}, trk{&l.track, &r.track};
    const Result stereo = an.analyse(ref.input(), trk.input());
    EXPECT_EQ(stereo.status, Status::found);
    EXPECT_EQ(stereo.lag, -211);
    EXPECT_TRUE(stereo.inverted);

    // A stereo reference against a mono track of its left channel.
    const Buffers left{&l.track};
    EXPECT_EQ(an.analyse(ref.input(), left.input()).lag, -211);

    const float* oneMissing[] = {trk.pointers[0], nullptr};
    for (const Input& missing : {Input{oneMissing, 2, l.track.size()}, Input{nullptr, 2, 10},
                                 Input{trk.pointers.data(), 0, l.track.size()}}) {
        EXPECT_EQ(an.analyse(ref.input(), missing).status, Status::missingChannel);
        EXPECT_EQ(an.analyse(missing, ref.input()).status, Status::missingChannel);
    }

    Buffers bad{&l.reference, &r.reference};
    bad.channels[0][100] = std::numeric_limits<float>::quiet_NaN();
    bad.channels[1][2000] = std::numeric_limits<float>::infinity();
    bad.channels[1][2001] = -std::numeric_limits<float>::infinity();
    const Result withBad = an.analyse(bad.input(), trk.input());
    EXPECT_EQ(withBad.status, Status::found);
    EXPECT_EQ(withBad.lag, -211);
    EXPECT_EQ(withBad.referenceBadSamples, 3);
    EXPECT_EQ(withBad.trackBadSamples, 0);
    EXPECT_TRUE(std::isfinite(withBad.confidence));
}

// Once prepared, an analysis allocates nothing: a worker may run it on
// buffers sized beforehand. Preparing again for the same rate keeps it.
TEST(AnalysisEntry, AnalyseAllocatesNothing) {
    const double rate = 96000.0;
    const std::vector<double> src = source(Kind::Sweep, 192000 + 4000, rate, 6);
    const Pair p = shiftedPair(src, 2000, 1000, false);
    const Buffers ref{&p.reference}, trk{&p.track};
    Analyzer a;
    a.prepare(rate, elevenMilliseconds(rate));
    const long before = tidewell::testing::allocationCount();
    a.prepare(rate, elevenMilliseconds(rate));
    const Result r = a.analyse(ref.input(), trk.input());
    const long made = tidewell::testing::allocationCount() - before;
    EXPECT_EQ(made, 0);
    EXPECT_EQ(r.status, Status::found);
    EXPECT_EQ(r.lag, 1000);
}

// Analyses prepared and run on several threads at once (FFTW's planner is
// shared and not thread-safe) each give their own right answer.
TEST(AnalysisEntry, ThreadsPrepareAndAnalyseAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> right{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &right] {
            const double rate = t % 2 ? 44100.0 : 48000.0;
            const std::vector<double> src =
                source(Kind::NoiseBursts, 48000 + 2000, rate, static_cast<unsigned>(10 + t));
            for (int round = 0; round < 3; ++round) {
                const std::int64_t shift = 50 * t - 100 + round;
                const Pair p = shiftedPair(src, 1000, shift, false);
                const Result r = analyse(p.reference, p.track, rate);
                if (r.found() && r.lag == shift) ++right;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(right.load(), 12);
}

} // namespace
