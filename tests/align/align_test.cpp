// The aligner's analysis and its setting, in process, on signals made here.

#include "correlation.h"
#include "measure.h"
#include "setting.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace align;
using namespace align::testing;

constexpr double rate = 48000.0;
const std::int64_t maxLag = static_cast<std::int64_t>(std::ceil(searchSeconds * rate));
const std::int64_t guard = std::llround(guardSeconds * rate);

// A sampled grid over the plug-in's whole range at 48 kHz, both ends included.
const std::int64_t shifts[] = {-528, -451, -300, -97, -37, -2, -1, 0, 1, 3, 64, 263, 417, 528};

struct AccuracyCase {
    Kind kind;
    double snrDb;  // infinity: no noise
    bool filtered; // a different filter on each side
};

std::string caseName(const AccuracyCase& c) {
    const char* kind = c.kind == Kind::NoiseBursts ? "NoiseBursts"
                       : c.kind == Kind::DrumHit   ? "DrumHit"
                                                   : "Sweep";
    char name[64];
    if (std::isinf(c.snrDb))
        std::snprintf(name, sizeof name, "%s_clean_%s", kind, c.filtered ? "filtered" : "same");
    else
        std::snprintf(name, sizeof name, "%s_%ddB_%s", kind, static_cast<int>(c.snrDb),
                      c.filtered ? "filtered" : "same");
    return name;
}

class Accuracy : public ::testing::TestWithParam<AccuracyCase> {};

// Every shift of the grid, with and without inversion: where only noise
// differs the offset is exact; where the filtering differs, within a sample
// (each filter's own phase delay moves the peak). Above 10 dB SNR the
// polarity is always right; at 10 dB and below, a miss must be flagged (not "clear").
TEST_P(Accuracy, OffsetAndPolarity) {
    const AccuracyCase& c = GetParam();
    const auto length = static_cast<std::size_t>((c.kind == Kind::DrumHit ? 0.6 : 2.0) * rate);
    const std::size_t margin = 600;
    const std::vector<double> src = source(c.kind, length + 2 * margin, rate, 7);
    int exact = 0, withinOne = 0, flagged = 0, wrong = 0;
    double lowest = 1.0;
    unsigned seed = 100;
    for (const std::int64_t shift : shifts) {
        for (const bool invert : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "shift " << shift << (invert ? " inverted" : ""));
            Pair p = shiftedPair(src, margin, shift, invert);
            if (c.filtered) {
                // An overhead's darker, fuller tone against a close mic's thinner one.
                Biquad::lowPass(6000.0, rate).apply(p.reference);
                Biquad::highPass(150.0, rate).apply(p.track);
                Biquad::lowPass(12000.0, rate, 1.2).apply(p.track);
            }
            if (!std::isinf(c.snrDb)) {
                addNoise(p.reference, c.snrDb, ++seed);
                addNoise(p.track, c.snrDb, ++seed);
            }
            const Estimate e = estimate(correlateSamples(p.reference, p.track, maxLag), guard);
            lowest = std::min(lowest, e.confidence);
            const std::int64_t error = std::abs(e.lag - shift);
            const bool right = e.inverted == invert && error <= (c.filtered ? 1 : 0);
            if (right && error == 0)
                ++exact;
            else if (right)
                ++withinOne;
            else if (e.word != "clear")
                ++flagged;
            else
                ++wrong;

            if (c.snrDb > 10.0) {
                EXPECT_EQ(e.inverted, invert);
                if (c.filtered)
                    EXPECT_LE(error, 1) << "measured " << e.lag;
                else
                    EXPECT_EQ(e.lag, shift);
                EXPECT_EQ(e.word, "clear") << "confidence " << e.confidence;
            } else {
                EXPECT_TRUE(right || e.word != "clear")
                    << "measured " << e.lag << (e.inverted ? " inverted" : "") << ", confidence "
                    << e.confidence << " (" << e.word << ")";
            }
        }
    }
    // One row of the accuracy table.
    char snr[16];
    std::snprintf(snr, sizeof snr, std::isinf(c.snrDb) ? "clean" : "%.0f dB", c.snrDb);
    std::printf("[ table    ] %-13s %6s  %-9s  exact %2d  within 1 %2d  flagged %2d  wrong %2d  "
                "lowest confidence %.2f\n",
                kindName(c.kind), snr, c.filtered ? "filtered" : "same", exact, withinOne, flagged,
                wrong, lowest);
}

std::vector<AccuracyCase> accuracyCases() {
    std::vector<AccuracyCase> cases;
    for (Kind k : {Kind::NoiseBursts, Kind::DrumHit, Kind::Sweep})
        for (double snr : {HUGE_VAL, 20.0, 10.0, 0.0})
            for (bool filtered : {false, true})
                cases.push_back({k, snr, filtered});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Align, Accuracy, ::testing::ValuesIn(accuracyCases()),
                         [](const auto& info) { return caseName(info.param); });

TEST(AlignEstimate, SilenceAndUnrelatedSignalsGiveNone) {
    const std::vector<double> silent(96000, 0.0);
    const Correlation both = correlateSamples(silent, silent, maxLag);
    EXPECT_EQ(estimate(both, guard).word, "none");
    EXPECT_EQ(estimate(both, guard).confidence, 0.0);

    const std::vector<double> noise = source(Kind::NoiseBursts, 96000, rate, 1);
    EXPECT_EQ(estimate(correlateSamples(noise, silent, maxLag), guard).word, "none");
    EXPECT_EQ(estimate(correlateSamples(silent, noise, maxLag), guard).word, "none");

    // Two takes that share nothing.
    std::vector<double> x(96000, 0.1), y(96000, 0.1);
    addNoise(x, 0.0, 21);
    addNoise(y, 0.0, 22);
    EXPECT_EQ(estimate(correlateSamples(x, y, maxLag), guard).word, "none");

    // A steady tone repeats every period: no single offset wins.
    std::vector<double> tone(96000), late(96000);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = std::sin(2.0 * 3.141592653589793 * 441.0 * i / rate);
        late[i] = std::sin(2.0 * 3.141592653589793 * 441.0 * (i - 20.0) / rate);
    }
    EXPECT_NE(estimate(correlateSamples(tone, late, maxLag), guard).word, "clear");
}

// A steady tone has no one offset: its whitened correlation piles up at the
// search's edge, which must never pass for a clear (or any) result, whatever
// the tone's delay.
TEST(AlignEstimate, SteadyTonesGiveNone) {
    for (const double frequency : {97.0, 441.0, 1000.0}) {
        for (const double delayMs : {0.0, 2.1, 5.2, 9.3}) {
            SCOPED_TRACE(::testing::Message() << frequency << " Hz, " << delayMs << " ms late");
            std::vector<double> tone(96000), late(96000);
            for (std::size_t i = 0; i < tone.size(); ++i) {
                const double t = static_cast<double>(i) / rate;
                tone[i] = 0.5 * std::sin(2.0 * 3.141592653589793 * frequency * t);
                late[i] = 0.5 * std::sin(2.0 * 3.141592653589793 * frequency * (t - delayMs / 1e3));
            }
            const Estimate e = estimate(correlateSamples(tone, late, maxLag), guard);
            EXPECT_EQ(e.word, "none") << "lag " << e.lag << ", confidence " << e.confidence;
        }
    }
}

// The rule on made-up correlations: where the winner lies, and how far it
// stands above the next separate peak.
TEST(AlignEstimate, EdgeAndSeparatePeaks) {
    struct Peak {
        std::int64_t lag;
        double height;
        std::int64_t halfWidth; // a triangle this many samples either side
    };
    struct Case {
        const char* name;
        std::vector<Peak> peaks;
        std::int64_t lag;
        const char* word;
    };
    const std::int64_t m = 2400;
    const Case cases[] = {
        {"winner at the edge", {{-m, 0.8, 1}, {100, 0.2, 1}}, -m, "none"},
        {"winner just inside the edge", {{m - 3, -0.8, 1}, {100, 0.2, 1}}, m - 3, "none"},
        {"winner beside the guard", {{m - 40, 0.8, 1}, {100, 0.2, 1}}, m - 40, "clear"},
        // 1.6 times the next peak: once "weak", now too close to call.
        {"hardly above the next", {{100, 0.8, 1}, {-900, -0.5, 1}}, 100, "none"},
        {"twice the next", {{100, 0.8, 1}, {-900, 0.4, 1}}, 100, "clear"},
        // A broad winner's own slope beyond the guard is no second arrival.
        {"broad winner", {{300, 0.9, 200}, {-900, 0.3, 1}}, 300, "clear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Correlation corr;
        corr.maxLag = m;
        corr.referencePeak = corr.trackPeak = 0.5;
        corr.values.assign(static_cast<std::size_t>(2 * m + 1), 0.0);
        for (const Peak& p : c.peaks)
            for (std::int64_t k = -p.halfWidth; k <= p.halfWidth; ++k)
                if (std::abs(p.lag + k) <= m)
                    corr.values[static_cast<std::size_t>(m + p.lag + k)] =
                        p.height * (1.0 - static_cast<double>(std::abs(k)) /
                                              static_cast<double>(p.halfWidth + 1));
        const Estimate e = estimate(corr, guard);
        EXPECT_EQ(e.lag, c.lag);
        EXPECT_EQ(e.word, c.word) << "confidence " << e.confidence;
    }
}

TEST(AlignEstimate, OffsetsBeyondThePlugInsRangeAreMeasured) {
    const std::vector<double> src = source(Kind::NoiseBursts, 96000 + 5000, rate, 3);
    for (const std::int64_t shift : {-1500, -529, 529, 960, 2300}) {
        const Pair p = shiftedPair(src, 2500, shift, false);
        const Estimate e = estimate(correlateSamples(p.reference, p.track, maxLag), guard);
        EXPECT_EQ(e.lag, shift);
        EXPECT_EQ(e.word, "clear");
    }
}

// The memory a run needs is set by the search alone, and a region shorter
// than one block is handled as well as a long one.
TEST(AlignEstimate, ShortRegionAndBlockBoundaries) {
    const std::vector<double> src = source(Kind::DrumHit, 9600 + 1200, rate, 5);
    const Pair p = shiftedPair(src, 600, -211, true);
    const Estimate e = estimate(correlateSamples(p.reference, p.track, maxLag), guard);
    EXPECT_EQ(e.lag, -211);
    EXPECT_TRUE(e.inverted);
    EXPECT_EQ(blockSize(maxLag), 32768u);

    // Several blocks, the hit straddling a block boundary.
    const std::size_t hop = blockSize(maxLag) - 2 * maxLag;
    std::vector<double> longer(3 * hop + 2000, 0.0);
    const std::vector<double> hit = source(Kind::DrumHit, 4000, rate, 9);
    std::copy(hit.begin(), hit.end(), longer.begin() + static_cast<std::ptrdiff_t>(2 * hop - 1900));
    const Pair q = shiftedPair(longer, 1000, 77, false);
    const Estimate f = estimate(correlateSamples(q.reference, q.track, maxLag), guard);
    EXPECT_EQ(f.lag, 77);
    EXPECT_FALSE(f.inverted);
}

// The suggested setting moves the track by exactly the wanted samples,
// typed into a host or reloaded from a preset, at common and odd rates.
TEST(AlignSetting, EveryShiftInRangeAtEveryRate) {
    for (const double r : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 12345.678}) {
        SCOPED_TRACE(r);
        const ShiftRange range = shiftRange(r);
        EXPECT_EQ(range.earliest, -static_cast<std::int64_t>(std::floor(0.011 * r + 1e-9)));
        for (std::int64_t s = range.earliest; s <= range.latest; ++s) {
            for (const bool invert : {false, true}) {
                const auto setting = settingFor(s, invert, r);
                ASSERT_TRUE(setting) << s;
                EXPECT_EQ(shiftFor(setting->offsetMs, setting->fineMs, r, false), s);
                EXPECT_EQ(shiftFor(setting->offsetMs, setting->fineMs, r, true), s);
                EXPECT_LE(std::fabs(setting->offsetMs), 10.0);
                EXPECT_LE(std::fabs(setting->fineMs), 1.0);
                EXPECT_EQ(setting->gain, invert ? -1.0 : 1.0);
            }
        }
        EXPECT_FALSE(settingFor(range.earliest - 1, false, r));
        EXPECT_FALSE(settingFor(range.latest + 1, false, r));
    }
    const ShiftRange at48k = shiftRange(48000.0);
    EXPECT_EQ(at48k.earliest, -528);
    EXPECT_EQ(at48k.latest, 528);
}

// The shared analysis's own 11 ms range is the plug-in's, by its rule.
TEST(AlignSetting, ElevenMillisecondsIsThePlugInsRange) {
    for (const double r : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 12345.678}) {
        const ShiftRange plugIn = shiftRange(r);
        const Range shared = elevenMilliseconds(r);
        EXPECT_EQ(shared.earliest, plugIn.earliest) << r;
        EXPECT_EQ(shared.latest, plugIn.latest) << r;
    }
}

TEST(AlignSetting, ReadsAsAPersonWouldTypeIt) {
    struct Case {
        std::int64_t shift;
        double offset, fine;
        int decimals;
    };
    for (const Case& c : {Case{264, 5.5, 0.0, 1}, Case{-480, -10.0, 0.0, 1},
                          Case{-528, -10.0, -1.0, 1}, Case{0, 0.0, 0.0, 1}}) {
        const auto s = settingFor(c.shift, false, 48000.0);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->offsetMs, c.offset) << c.shift;
        EXPECT_EQ(s->fineMs, c.fine) << c.shift;
        EXPECT_EQ(s->fineDecimals, c.decimals) << c.shift;
    }
}

} // namespace
