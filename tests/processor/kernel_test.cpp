// Audio through the processor: delay, gain, cross-fades, buffer layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

#include "fx/effect.h"
#include "fx/param_visitors.h"
#include "fx/signal_visitors.h"
#include "harness.h"
#include "processor/process_kernel.h"

using namespace tidewell;
using namespace tidewell::testing;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int32 fade48k = 2400;

// What a processor holding the given values from activation on outputs.
Stereo steadyOutput(const Stereo& in, ParameterChanges& values, double rate = 48000.0) {
    Session s(rate);
    s.applyDirectly(values);
    return render<Sample64>(*s.processor, in, 512);
}

// The blend of two chains at one sample of a fade, as the kernel forms it.
double blend(double outgoing, double incoming, int32 remaining, int32 fade) {
    const double g = (fade - remaining) * (1.0 / fade);
    return incoming * g + outgoing * (1.0 - g);
}

std::size_t firstNonZero(const std::vector<double>& v) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0) return i;
    return v.size();
}

} // namespace

// The impulse comes out after exactly the reported latency, at rates hosts
// really use and with blocks up to 8192.
TEST(ProcessorAudio, ImpulseComesOutAtTheLatency) {
    const double rates[] = {44100.0, 48000.0, 96000.0, 1234.5678, 1234567.8};
    const int32 blocks[] = {1, 511, 8192};
    for (double rate : rates) {
        for (int32 blockSize : blocks) {
            Session s(rate);
            const std::size_t latency = s->getLatencySamples();
            // Long enough to pass the whole 22 ms line, yet cheap with one-sample blocks.
            const Stereo in = impulse(latency + 3);
            const Stereo out = blockSize == 8192 || latency < 2000
                                   ? render<Sample64>(*s.processor, in, blockSize)
                                   : render<Sample64>(*s.processor, in, 8192);
            EXPECT_EQ(firstNonZero(out.left), latency) << rate << " / " << blockSize;
            EXPECT_EQ(out.left[latency], 1.0);
            EXPECT_EQ(out.right[latency], -0.5);
        }
    }
}

TEST(ProcessorAudio, ThirtyTwoAndSixtyFourBitAgree) {
    // Values that 32-bit buffers hold exactly.
    Stereo in = noise(6000);
    for (auto* ch : {&in.left, &in.right})
        for (double& v : *ch)
            v = static_cast<float>(v);
    ParameterChanges change;
    change.add(offsetId, 0.3).add(gainId, 0.2);
    auto changesAt = [&](std::size_t start) -> IParameterChanges* {
        return start == 1024 ? &change : nullptr;
    };
    Session s32(48000.0), s64(48000.0);
    const Stereo out32 = render<Sample32>(*s32.processor, in, 512, changesAt);
    const Stereo out64 = render<Sample64>(*s64.processor, in, 512, changesAt);
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(out32.left[i], static_cast<float>(out64.left[i])) << i;
        ASSERT_EQ(out32.right[i], static_cast<float>(out64.right[i])) << i;
    }
}

TEST(ProcessorAudio, InPlaceBuffersGiveTheSameOutput) {
    const Stereo in = noise(5000);
    ParameterChanges change;
    change.add(fineId, 0.9);
    auto changesAt = [&](std::size_t start) -> IParameterChanges* {
        return start == 512 ? &change : nullptr;
    };
    Session apart(48000.0), inPlace(48000.0);
    const Stereo a = render<Sample64>(*apart.processor, in, 512, changesAt);
    const Stereo b = render<Sample64>(*inPlace.processor, in, 512, changesAt, true);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// A layout the kernel cannot take: every output channel the host announced
// is silenced (in place too, where the dry signal would otherwise stay), the
// others are left alone, and no state advances.
TEST(ProcessorAudio, UnprocessableLayoutsSilenceTheOutputsAndLeaveTheState) {
    const struct {
        int32 inChannels;
        int32 outChannels;
        bool inPlace;
    } layouts[] = {{1, 2, false},  {2, 1, false},  {1, 1, false}, {0, 2, false}, {3, 3, false},
                   {-1, 2, false}, {2, -1, false}, {1, 2, true},  {2, 1, true}};
    const Stereo in = impulse(600);
    Session reference(48000.0);
    const Stereo expected = render<Sample64>(*reference.processor, in, 600);
    for (const auto& l : layouts) {
        Session s(48000.0);
        AudioBlock<Sample32> block(256, 3, l.inPlace);
        for (auto& ch : block.input)
            std::fill(ch.begin(), ch.end(), 0.25f);
        for (auto& ch : block.output)
            std::fill(ch.begin(), ch.end(), 7.0f);
        block.inBus.numChannels = l.inChannels;
        block.outBus.numChannels = l.outChannels;
        EXPECT_EQ(s->process(block.data), kResultOk);
        const float untouched = l.inPlace ? 0.25f : 7.0f;
        for (int32 c = 0; c < 3; ++c)
            for (int32 i = 0; i < 256; ++i)
                ASSERT_EQ(block.out(static_cast<std::size_t>(c))[i],
                          c < l.outChannels ? 0.0f : untouched)
                    << l.inChannels << "/" << l.outChannels << " channel " << c;
        // A flag for each channel silenced; none for a count below zero.
        const uint64 flags = l.outChannels > 0 ? (uint64(1) << l.outChannels) - 1 : 0;
        EXPECT_EQ(block.outBus.silenceFlags, flags) << l.inChannels << "/" << l.outChannels;
        const Stereo after = render<Sample64>(*s.processor, in, 600);
        EXPECT_EQ(after.left, expected.left) << l.inChannels << "/" << l.outChannels;
    }
}

TEST(ProcessorAudio, GainAndBypass) {
    const Stereo in = noise(2000);
    const struct {
        ParamID id;
        double value;
        double factor;
        int32 delay;
    } cases[] = {
        {gainId, 0.0, -1.0, 528}, // polarity inverted
        {gainId, 0.5, 0.0, 528},  // silence
        // The sums land a hair below 1 ms and 21 ms: still whole samples.
        {offsetId, 0.0, 1.0, 48},
        {offsetId, 1.0, 1.0, 1008},
        {offsetId, 0.25, 1.0, 288}, // -5 ms
        {fineId, 0.0, 1.0, 480},    // -1 ms
        {bypassId, 1.0, 1.0, 528},
    };
    for (const auto& c : cases) {
        ParameterChanges values;
        values.add(c.id, c.value);
        const Stereo out = steadyOutput(in, values);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const double l = i < static_cast<std::size_t>(c.delay) ? 0.0 : in.left[i - c.delay];
            ASSERT_EQ(out.left[i], l * c.factor) << c.id << " " << i;
        }
    }
    // Bypass holds the latency and unity level whatever the other values say.
    ParameterChanges bypassed;
    bypassed.add(bypassId, 0.7).add(offsetId, 0.0).add(fineId, 1.0).add(gainId, 0.0);
    ParameterChanges plain;
    EXPECT_EQ(steadyOutput(in, bypassed).left, steadyOutput(in, plain).left);
}

class CrossFade : public ::testing::Test {
protected:
    const Stereo in = noise(12000, 7);
    ParameterChanges none, toB, toC;
    Stereo a, b, c;

    void SetUp() override {
        toB.add(offsetId, 0.25).add(gainId, 0.8);
        toC.add(fineId, 0.0).add(gainId, 0.1);
        a = steadyOutput(in, none);
        b = steadyOutput(in, toB);
        // C holds B's values as well, since all values are taken together.
        ParameterChanges bc;
        bc.add(offsetId, 0.25).add(gainId, 0.1).add(fineId, 0.0);
        c = steadyOutput(in, bc);
    }
};

// A change at the start of a block: sample 0 is the old chain, 1200 the
// average, 2400 the new chain; every sample in between follows the ramp.
TEST_F(CrossFade, ToTheSample) {
    const std::size_t at = 3000;
    Session s(48000.0);
    const Stereo out = render<Sample64>(*s.processor, in, 3000, [&](std::size_t start) {
        return start == at ? static_cast<IParameterChanges*>(&toB) : nullptr;
    });
    EXPECT_EQ(out.left[at - 1], a.left[at - 1]);
    EXPECT_EQ(out.left[at], a.left[at]);
    EXPECT_EQ(out.right[at], a.right[at]);
    EXPECT_EQ(out.left[at + 1200], 0.5 * b.left[at + 1200] + 0.5 * a.left[at + 1200]);
    EXPECT_EQ(out.left[at + 2400], b.left[at + 2400]);
    EXPECT_EQ(out.right[at + 2400], b.right[at + 2400]);
    for (int32 k = 0; k < fade48k; ++k) {
        const std::size_t i = at + static_cast<std::size_t>(k);
        ASSERT_EQ(out.left[i], blend(a.left[i], b.left[i], fade48k - k, fade48k)) << k;
        ASSERT_EQ(out.right[i], blend(a.right[i], b.right[i], fade48k - k, fade48k)) << k;
    }
    for (std::size_t i = at + fade48k; i < in.size(); ++i)
        ASSERT_EQ(out.left[i], b.left[i]) << i;
}

// A second change 1000 samples into a fade waits for the first to finish
// (1400 more samples), then fades on from there.
TEST_F(CrossFade, SecondChangeWaitsForTheRunningFade) {
    const std::size_t first = 2000, second = 3000;
    Session s(48000.0);
    const Stereo out = render<Sample64>(*s.processor, in, 1000, [&](std::size_t start) {
        if (start == first) return static_cast<IParameterChanges*>(&toB);
        if (start == second) return static_cast<IParameterChanges*>(&toC);
        return static_cast<IParameterChanges*>(nullptr);
    });
    for (int32 k = 0; k < fade48k; ++k) {
        const std::size_t i = first + static_cast<std::size_t>(k);
        ASSERT_EQ(out.left[i], blend(a.left[i], b.left[i], fade48k - k, fade48k)) << k;
    }
    const std::size_t secondStart = first + fade48k;
    EXPECT_EQ(out.left[secondStart], b.left[secondStart]);
    for (int32 k = 0; k < fade48k; ++k) {
        const std::size_t i = secondStart + static_cast<std::size_t>(k);
        ASSERT_EQ(out.left[i], blend(b.left[i], c.left[i], fade48k - k, fade48k)) << k;
    }
    for (std::size_t i = secondStart + fade48k; i < in.size(); ++i)
        ASSERT_EQ(out.right[i], c.right[i]) << i;
}

// One-sample blocks advance a fade one step each: the same output as one block.
TEST_F(CrossFade, BlocksOfOneSampleStepTheFade) {
    const Stereo shortIn{std::vector<double>(in.left.begin(), in.left.begin() + 3000),
                         std::vector<double>(in.right.begin(), in.right.begin() + 3000)};
    auto atStart = [&](std::size_t start) {
        return start == 0 ? static_cast<IParameterChanges*>(&toB) : nullptr;
    };
    Session whole(48000.0), single(48000.0);
    const Stereo expected = render<Sample64>(*whole.processor, shortIn, 3000, atStart);
    const Stereo got = render<Sample64>(*single.processor, shortIn, 1, atStart);
    EXPECT_EQ(got.left, expected.left);
    EXPECT_EQ(got.right, expected.right);
}

// Only a queue's last point counts; the sample offsets are not used.
TEST_F(CrossFade, LastPointOfAQueueWins) {
    ParameterChanges points;
    points.add(offsetId, 0.9, 0).add(offsetId, 0.1, 10).add(offsetId, 0.25, 20);
    points.add(gainId, 0.8, 511);
    Session s(48000.0);
    const Stereo out = render<Sample64>(*s.processor, in, 512, [&](std::size_t start) {
        return start == 0 ? static_cast<IParameterChanges*>(&points) : nullptr;
    });
    for (std::size_t i = fade48k; i < in.size(); ++i)
        ASSERT_EQ(out.left[i], b.left[i]) << i;
}

// A queue for an unknown identifier changes no value but still starts a
// fade, so a real change right after it waits for that fade to end. (7 is
// now one of Detect's reports; 42 is no parameter at all.)
TEST_F(CrossFade, UnknownIdentifierStartsAFadeBetweenEqualChains) {
    ParameterChanges unknown;
    unknown.add(42, 0.3);
    Session s(48000.0);
    const Stereo out = render<Sample64>(*s.processor, in, 100, [&](std::size_t start) {
        if (start == 0) return static_cast<IParameterChanges*>(&unknown);
        if (start == 100) return static_cast<IParameterChanges*>(&toB);
        return static_cast<IParameterChanges*>(nullptr);
    });
    EXPECT_EQ(out.left[fade48k], a.left[fade48k]) << "the real fade starts here";
    EXPECT_EQ(out.left[2 * fade48k], b.left[2 * fade48k]);
    EXPECT_NE(out.left[2 * fade48k - 1], b.left[2 * fade48k - 1]);
}

// setProcessing and a second activation both clear the audio history.
TEST(ProcessorAudio, HistoryClearedBySetProcessingAndActivation) {
    for (int way = 0; way < 2; ++way) {
        Session s(48000.0);
        render<Sample64>(*s.processor, impulse(100), 100);
        if (way == 0) {
            EXPECT_EQ(s->setProcessing(false), kResultOk);
        } else {
            EXPECT_EQ(s->setActive(true), kResultOk);
            EXPECT_EQ(s->setActive(true), kResultOk);
        }
        const Stereo silent{std::vector<double>(600), std::vector<double>(600)};
        const Stereo out = render<Sample64>(*s.processor, silent, 600);
        EXPECT_EQ(firstNonZero(out.left), out.size()) << way;
    }
}

// The sample loops copy short parameter vectors onto the stack and read
// longer ones in place; today's effect only takes the first path, so both are
// run here side by side on the same blocks.
TEST(KernelPaths, CopiedAndBorrowedValuesAgree) {
    const double rate = 48000.0;
    fxparams::nothing defaults;
    fxops::state_count counter(2, true, rate);
    define_effect(defaults, counter);
    const std::vector<double> prevValues = {0.0, -0.004, 0.0005, 0.7};
    const std::vector<double> currValues = {0.0, 0.009, -0.001, -0.3};
    const Stereo in = noise(3000, 11);

    struct Run {
        std::vector<double> prevState, currState, outL, outR;
    };
    auto run = [&](auto local) {
        constexpr bool Local = decltype(local)::value;
        Run r{std::vector<double>(counter.total), std::vector<double>(counter.total),
              std::vector<double>(in.size()), std::vector<double>(in.size())};
        const kernel::Io<double> io{in.left.data(), in.right.data(), r.outL.data(), r.outR.data()};
        const auto count = static_cast<int32>(in.size());
        int32 remaining = 2400;
        const int32 i =
            kernel::fadeSpan<Local>(io, 0, count, prevValues, r.prevState.data(), currValues,
                                    r.currState.data(), rate, 2400, remaining);
        EXPECT_EQ(i, 2400);
        EXPECT_EQ(remaining, 0);
        kernel::steadySpan<Local>(io, i, count, prevValues, r.prevState.data(), currValues,
                                  r.currState.data(), rate);
        return r;
    };
    const Run copied = run(std::true_type{});
    const Run borrowed = run(std::false_type{});
    EXPECT_EQ(copied.outL, borrowed.outL);
    EXPECT_EQ(copied.outR, borrowed.outR);
    EXPECT_EQ(copied.prevState, borrowed.prevState);
    EXPECT_EQ(copied.currState, borrowed.currState);
    EXPECT_NE(copied.outL[2999], 0.0);
}
