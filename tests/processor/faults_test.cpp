// Hosts that break the rules: the processor stays inside its buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "harness.h"

using namespace tidewell;
using namespace tidewell::testing;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

std::vector<unsigned char> savedBy(PluginProcessor& p) {
    auto stream = owned(new MemoryStream());
    EXPECT_EQ(p.getState(stream), kResultOk);
    return bytesOf(*stream);
}

template <typename SampleType>
void fill(AudioBlock<SampleType>& block, SampleType in, SampleType out) {
    for (auto& ch : block.input)
        std::fill(ch.begin(), ch.end(), in);
    for (auto& ch : block.output)
        std::fill(ch.begin(), ch.end(), out);
}

} // namespace

// Without buffers built for an accepted rate the processor outputs silence.
TEST(ProcessorFaults, ProcessBeforeActivationIsSilent) {
    enum Before { nothing, setUpOnly, activatedWithoutRate, activatedAfterRefusedRate };
    for (Before before : {nothing, setUpOnly, activatedWithoutRate, activatedAfterRefusedRate}) {
        HostApplication host;
        IPtr<PluginProcessor> p = owned(new PluginProcessor());
        ASSERT_EQ(p->initialize(&host), kResultOk);
        if (before == setUpOnly) {
            ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
            ASSERT_EQ(p->setupProcessing(setup), kResultOk);
        }
        if (before == activatedAfterRefusedRate) {
            ProcessSetup setup{kRealtime, kSample32, 512, 4.2e10};
            ASSERT_EQ(p->setupProcessing(setup), kResultFalse);
        }
        if (before == activatedWithoutRate || before == activatedAfterRefusedRate) {
            ASSERT_EQ(p->setActive(true), kResultOk);
        }
        AudioBlock<Sample32> block(512);
        fill(block, 0.5f, 7.0f);
        EXPECT_EQ(p->process(block.data), kResultOk);
        for (const auto& ch : block.output)
            for (float v : ch)
                ASSERT_EQ(v, 0.0f) << before;
        p->terminate();
    }
}

// A rate change while active would leave the buffers and the latency the
// host was told at the old rate: refused, and the audio goes on. Inactive,
// the rate is taken and the next activation rebuilds for it.
TEST(ProcessorFaults, RateChangeWhileActiveIsRefused) {
    Session s(48000.0);
    ProcessSetup faster{kRealtime, kSample64, 512, 96000.0};
    EXPECT_EQ(s->setupProcessing(faster), kResultFalse);
    EXPECT_EQ(s->getLatencySamples(), 528u);
    EXPECT_EQ(s->getTailSamples(), 528u);
    const Stereo out = render<Sample64>(*s.processor, impulse(1200), 1200);
    EXPECT_EQ(out.left[527], 0.0);
    EXPECT_EQ(out.left[528], 1.0);

    ASSERT_EQ(s->setActive(false), kResultOk);
    ASSERT_EQ(s->setupProcessing(faster), kResultOk);
    ASSERT_EQ(s->setActive(true), kResultOk);
    EXPECT_EQ(s->getLatencySamples(), 1056u);
    const Stereo again = render<Sample64>(*s.processor, impulse(1200), 1200);
    EXPECT_EQ(again.left[1055], 0.0);
    EXPECT_EQ(again.left[1056], 1.0);
}

// Missing channel buffers: nothing is read, every output channel that exists
// is silenced, and no state advances.
TEST(ProcessorFaults, NullChannelBuffers) {
    const Stereo in = impulse(700);
    Session reference(48000.0);
    const Stereo expected = render<Sample64>(*reference.processor, in, 700);

    enum Hole { inArray, outArray, inLeft, inRight, outLeft, outRight };
    const struct {
        Hole hole;
        double left, right; // what the output buffers hold afterwards
    } cases[] = {{inArray, 0.0, 0.0}, {outArray, 7.0, 7.0}, {inLeft, 0.0, 0.0},
                 {inRight, 0.0, 0.0}, {outLeft, 7.0, 0.0},  {outRight, 0.0, 7.0}};
    for (const auto& c : cases) {
        Session s(48000.0);
        AudioBlock<Sample64> block(300);
        fill(block, 0.5, 7.0);
        switch (c.hole) {
        case inArray:
            block.inBus.channelBuffers64 = nullptr;
            break;
        case outArray:
            block.outBus.channelBuffers64 = nullptr;
            break;
        case inLeft:
            block.inPointers[0] = nullptr;
            break;
        case inRight:
            block.inPointers[1] = nullptr;
            break;
        case outLeft:
            block.outPointers[0] = nullptr;
            break;
        case outRight:
            block.outPointers[1] = nullptr;
            break;
        }
        EXPECT_EQ(s->process(block.data), kResultOk) << c.hole;
        for (double v : block.output[0])
            ASSERT_EQ(v, c.left) << c.hole;
        for (double v : block.output[1])
            ASSERT_EQ(v, c.right) << c.hole;
        const Stereo after = render<Sample64>(*s.processor, in, 700);
        EXPECT_EQ(after.left, expected.left) << c.hole;
    }
}

// Odd block descriptions: parameters still arrive; outputs that exist are
// silenced, the rest is left alone.
TEST(ProcessorFaults, OddBlocksStillDeliverParameters) {
    enum Odd { negativeCount, inputsMissing, noInputBus, noBuses, unknownSampleSize };
    const struct {
        Odd odd;
        tresult result;
        float output;
    } cases[] = {{negativeCount, kResultOk, 7.0f},
                 {inputsMissing, kResultOk, 0.0f},
                 {noInputBus, kResultOk, 0.0f},
                 {noBuses, kResultOk, 7.0f},
                 {unknownSampleSize, kResultFalse, 7.0f}};
    for (const auto& c : cases) {
        Session s(48000.0);
        ParameterChanges gain;
        gain.add(gainId, 0.0);
        AudioBlock<Sample32> block(64);
        fill(block, 0.5f, 7.0f);
        block.changes(&gain);
        switch (c.odd) {
        case negativeCount:
            block.announce(-5);
            break;
        case inputsMissing:
            block.data.inputs = nullptr;
            break;
        case noInputBus:
            block.data.numInputs = 0;
            break;
        case noBuses:
            block.data.numInputs = 0;
            block.data.numOutputs = 0;
            break;
        case unknownSampleSize:
            block.data.symbolicSampleSize = 7;
            break;
        }
        EXPECT_EQ(s->process(block.data), c.result) << c.odd;
        for (const auto& ch : block.output)
            for (float v : ch)
                ASSERT_EQ(v, c.output) << c.odd;
        const auto bytes = savedBy(*s.processor);
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 32, bytes.end()),
                  (std::vector<unsigned char>{0, 0, 0, 0}))
            << c.odd;
    }
}

// A parameter queue that reports points it cannot deliver changes nothing.
TEST(ProcessorFaults, FailingQueueChangesNothing) {
    struct Broken final : host::ParamValueQueue {
        Broken() : ParamValueQueue(3) {}
        int32 PLUGIN_API getPointCount() override { return 5; }
        tresult PLUGIN_API getPoint(int32, int32&, ParamValue& value) override {
            value = 0.0;
            return kResultFalse;
        }
        tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
    };
    struct List final : host::ParameterChanges {
        Broken queue;
        int32 PLUGIN_API getParameterCount() override { return 2; }
        IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
            return index == 0 ? &queue : nullptr;
        }
        IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override {
            return nullptr;
        }
    } list;
    Session s(48000.0);
    const auto before = savedBy(*s.processor);
    AudioBlock<Sample32> block(64);
    block.changes(&list);
    EXPECT_EQ(s->process(block.data), kResultOk);
    EXPECT_EQ(savedBy(*s.processor), before);
}

// A value outside [0, 1] is limited as the controller limits it (a NaN
// becomes 1): the block sounds, and the state saves, exactly what the limited
// value gives.
TEST(ProcessorFaults, OutOfRangeValuesAreLimitedAsTheControllerLimitsThem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        ParamID id;
        double value;
        double limited;
    } cases[] = {{gainId, 2.0, 1.0},    {gainId, -0.5, 0.0}, {gainId, 1e300, 1.0},
                 {gainId, -inf, 0.0},   {gainId, nan, 1.0},  {offsetId, inf, 1.0},
                 {offsetId, -7.0, 0.0}, {fineId, nan, 1.0},  {bypassId, nan, 1.0},
                 {bypassId, 3.0, 1.0}};
    const Stereo in = noise(4000, 5);
    for (const auto& c : cases) {
        ParameterChanges hostile, limited;
        hostile.add(c.id, c.value);
        limited.add(c.id, c.limited);
        Session a(48000.0), b(48000.0);
        const auto at = [](ParameterChanges& changes) {
            return [&changes](std::size_t start) -> IParameterChanges* {
                return start == 0 ? &changes : nullptr;
            };
        };
        const Stereo heard = render<Sample32>(*a.processor, in, 512, at(hostile));
        const Stereo expected = render<Sample32>(*b.processor, in, 512, at(limited));
        EXPECT_EQ(heard.left, expected.left) << c.id << " " << c.value;
        EXPECT_EQ(heard.right, expected.right) << c.id << " " << c.value;
        for (double v : heard.left)
            ASSERT_LE(std::abs(v), 1.0) << c.id << " " << c.value;
        EXPECT_EQ(savedBy(*a.processor), savedBy(*b.processor)) << c.id << " " << c.value;
    }
}

// Denormal input is read as zero while process runs, and the host's
// floating-point mode is back when it returns, on every way out.
TEST(ProcessorFaults, DenormalsAreFlushedOnlyDuringProcess) {
    const double tiny = std::numeric_limits<double>::denorm_min() * 1000.0;
    const Stereo in{std::vector<double>(1200, tiny), std::vector<double>(1200, -tiny)};
    for (bool inPlace : {false, true}) {
        Session s(48000.0);
        const Stereo out = render<Sample64>(*s.processor, in, 600, {}, inPlace);
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out.left[i], 0.0) << i;
            ASSERT_EQ(out.right[i], 0.0) << i;
        }
    }

    // After each kind of return the host still computes with denormals.
    Session s(48000.0);
    AudioBlock<Sample32> block(64);
    volatile double half = 0.5;
    volatile double small = std::numeric_limits<double>::min();
    for (int32 size : {int32(kSample32), int32(7)}) {
        block.data.symbolicSampleSize = size;
        s->process(block.data);
        EXPECT_NE(small * half, 0.0) << size;
        EXPECT_GT(small * half, 0.0) << size;
    }
}
