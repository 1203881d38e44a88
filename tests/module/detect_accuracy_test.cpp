// The accuracy table of tests/align through the side-chain of the built
// bundle, driven as a host drives it (see detect_host.h). Heavy: its own
// binary, left out of the sanitizer run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "align/analysis.h"
#include "align/signals.h"
#include "detect_host.h"

using namespace tidewell::testing;

// The accuracy table of tests/align, through the side-chain of the bundle:
// noise bursts, a drum hit and a swept sine, clean and at 20, 10 and 0 dB,
// the same or a different filtering, 28 shifts from -528 to +528 samples,
// inverted and not, in blocks from 32 to 4096, 32 and 64 bit. At 48 kHz
// every signal, noise level and filtering meets four of the shifts (every
// shift comes up three times or more); 44.1 and 96 kHz take one each.
// Where only noise differs the applied shift is exact; where the track is
// filtered it is what the filtered but unshifted copy measures, +-1 sample;
// every other case is refused with nothing changed. Never a wrong shift.
TEST_F(DetectBundle, AccuracyTableThroughTheSidechain) {
    using namespace align::testing;
    std::vector<std::int64_t> shifts;
    for (int i = 0; i < 28; ++i)
        shifts.push_back(-528 + static_cast<std::int64_t>(std::llround(i * 1056.0 / 27.0)));
    const int32 blocks[] = {32, 64, 100, 256, 512, 1000, 2048, 4096};
    const Kind kinds[] = {Kind::NoiseBursts, Kind::DrumHit, Kind::Sweep};
    const double snrs[] = {HUGE_VAL, 20.0, 10.0, 0.0};
    int exact = 0, nearby = 0, refused = 0, wrong = 0, cases = 0;
    const auto began = std::chrono::steady_clock::now();
    for (const double rate : {48000.0, 44100.0, 96000.0}) {
        const int perCombination = rate == 48000.0 ? 4 : 1;
        const auto length = static_cast<std::size_t>(3.05 * rate);
        const std::size_t margin = 1200;
        align::Analyzer analyzer;
        const align::Range range = align::elevenMilliseconds(rate);
        analyzer.prepare(rate, range);
        PluginInstance p(*module, &host);
        const Ids ids(p);
        int combination = 0;
        for (const Kind kind : kinds)
            for (const double snr : snrs)
                for (const bool filtered : {false, true}) {
                    const std::vector<double> src =
                        source(kind, length + 2 * margin, rate, 11 + combination);
                    // What the filtering alone measures, as a move.
                    std::optional<std::int64_t> filterMove;
                    for (int j = 0; j < perCombination; ++j, ++cases) {
                        const int index = combination * perCombination + j;
                        const std::int64_t shift = shifts[static_cast<std::size_t>(
                            (index * 5 + (rate == 96000.0 ? 3 : 0)) % 28)];
                        const bool invert = index % 2 == 1;
                        const int32 block = blocks[static_cast<std::size_t>(index % 8)];
                        const int32 size = index % 3 == 2 ? kSample32 : kSample64;
                        SCOPED_TRACE(::testing::Message()
                                     << rate << " Hz, " << kindName(kind) << ", " << snr << " dB"
                                     << (filtered ? ", filtered" : "") << ", shift " << shift
                                     << (invert ? " inverted" : "") << ", blocks of " << block
                                     << (size == kSample32 ? ", 32-bit" : ", 64-bit"));
                        Pair pair = shiftedPair(src, margin, -shift, invert);
                        // The filtered but unshifted copy, without the noise.
                        Pair still = shiftedPair(src, margin, 0, false);
                        if (filtered) {
                            for (Pair* q : {&pair, &still}) {
                                Biquad::lowPass(6000.0, rate).apply(q->reference);
                                Biquad::highPass(150.0, rate).apply(q->track);
                                Biquad::lowPass(12000.0, rate, 1.2).apply(q->track);
                            }
                        }
                        if (!std::isinf(snr)) {
                            addNoise(pair.reference, snr, 5 + static_cast<unsigned>(index));
                            addNoise(pair.track, snr, 6 + static_cast<unsigned>(index));
                        }
                        if (filtered && !filterMove) {
                            std::vector<float> r(still.reference.begin(), still.reference.end());
                            std::vector<float> t(still.track.begin(), still.track.end());
                            const float* rp[] = {r.data()};
                            const float* tp[] = {t.data()};
                            const align::Result base =
                                analyzer.analyse({rp, 1, r.size()}, {tp, 1, t.size()});
                            ASSERT_TRUE(base.found()) << align::statusName(base.status);
                            filterMove = base.shift();
                        }

                        p.stop();
                        p.start(rate, 8192, true, size);
                        const Heard before = heardShift(p, size);
                        const std::string state =
                            size == kSample64
                                ? detect<Sample64>(p, ids, pair.track, pair.reference, block, size)
                                : detect<Sample32>(p, ids, pair.track, pair.reference, block, size);
                        const Heard after = heardShift(p, size);
                        const bool inRange = shift >= range.earliest && shift <= range.latest;
                        if (state != "Found") {
                            ++refused;
                            EXPECT_EQ(after.shift, before.shift) << state;
                            EXPECT_EQ(after.inverted, before.inverted) << state;
                            // Clean and unfiltered, only the range may stand in the way.
                            if (std::isinf(snr) && !filtered) {
                                EXPECT_FALSE(inRange) << state;
                                EXPECT_EQ(state, "Beyond range");
                            }
                            continue;
                        }
                        const std::int64_t expected = filtered ? shift + *filterMove : shift;
                        const std::int64_t off = after.shift - expected;
                        const bool right = after.inverted == invert;
                        if (off == 0 && right) {
                            ++exact;
                        } else if (filtered && std::abs(off) <= 1 && right) {
                            ++nearby;
                        } else {
                            ++wrong;
                            ADD_FAILURE()
                                << "applied " << after.shift << (after.inverted ? " inverted" : "")
                                << ", expected " << expected;
                        }
                    }
                    ++combination;
                }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("accuracy table: %d cases in %.1f s: %d exact, %d within 1 sample, %d refused, "
                "%d wrong\n",
                cases, seconds, exact, nearby, refused, wrong);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(exact + nearby + refused, cases);
}
