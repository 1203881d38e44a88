// Hosts that break the rules: the processor stays inside its buffers.
#include <gtest/gtest.h>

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

// Without buffers built for the current rate the processor outputs silence.
TEST(ProcessorFaults, ProcessBeforeActivationIsSilent) {
    for (bool setUp : {false, true}) {
        HostApplication host;
        IPtr<PluginProcessor> p = owned(new PluginProcessor());
        ASSERT_EQ(p->initialize(&host), kResultOk);
        if (setUp) {
            ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
            ASSERT_EQ(p->setupProcessing(setup), kResultOk);
        }
        AudioBlock<Sample32> block(512);
        fill(block, 0.5f, 7.0f);
        EXPECT_EQ(p->process(block.data), kResultOk);
        for (const auto& ch : block.output)
            for (float v : ch)
                ASSERT_EQ(v, 0.0f) << setUp;
        p->terminate();
    }
}

// A rate change while active leaves the buffers at the old size: silence
// until the next activation, which rebuilds them.
TEST(ProcessorFaults, RateChangeWhileActiveIsSilentUntilReactivated) {
    Session s(48000.0);
    ProcessSetup faster{kRealtime, kSample64, 512, 96000.0};
    ASSERT_EQ(s->setupProcessing(faster), kResultOk);
    AudioBlock<Sample64> block(4096);
    fill(block, 0.5, 7.0);
    EXPECT_EQ(s->process(block.data), kResultOk);
    for (const auto& ch : block.output)
        for (double v : ch)
            ASSERT_EQ(v, 0.0);

    ASSERT_EQ(s->setActive(false), kResultOk);
    ASSERT_EQ(s->setActive(true), kResultOk);
    const Stereo out = render<Sample64>(*s.processor, impulse(1200), 1200);
    EXPECT_EQ(out.left[1055], 0.0);
    EXPECT_EQ(out.left[1056], 1.0);

    // The same rate again changes nothing: audio goes on.
    ASSERT_EQ(s->setupProcessing(faster), kResultOk);
    const Stereo again = render<Sample64>(*s.processor, impulse(1200), 1200);
    EXPECT_EQ(again.left[1056], 1.0);
}

// Missing channel buffers: nothing is read or written and no state advances.
TEST(ProcessorFaults, NullChannelBuffers) {
    const Stereo in = impulse(700);
    Session reference(48000.0);
    const Stereo expected = render<Sample64>(*reference.processor, in, 700);

    enum Hole { inArray, outArray, inLeft, inRight, outLeft, outRight };
    for (Hole hole : {inArray, outArray, inLeft, inRight, outLeft, outRight}) {
        Session s(48000.0);
        AudioBlock<Sample64> block(300);
        fill(block, 0.5, 7.0);
        switch (hole) {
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
        EXPECT_EQ(s->process(block.data), kResultOk) << hole;
        for (const auto& ch : block.output)
            for (double v : ch)
                ASSERT_EQ(v, 7.0) << hole;
        const Stereo after = render<Sample64>(*s.processor, in, 700);
        EXPECT_EQ(after.left, expected.left) << hole;
    }
}

// Odd block descriptions: parameters still arrive, audio is left alone.
TEST(ProcessorFaults, OddBlocksStillDeliverParameters) {
    enum Odd { negativeCount, inputsMissing, noBuses, unknownSampleSize };
    for (Odd odd : {negativeCount, inputsMissing, noBuses, unknownSampleSize}) {
        Session s(48000.0);
        ParameterChanges gain;
        gain.add(gainId, 0.0);
        AudioBlock<Sample32> block(64);
        fill(block, 0.5f, 7.0f);
        block.changes(&gain);
        tresult expected = kResultOk;
        switch (odd) {
        case negativeCount:
            block.announce(-5);
            break;
        case inputsMissing:
            block.data.inputs = nullptr;
            break;
        case noBuses:
            block.data.numInputs = 0;
            block.data.numOutputs = 0;
            break;
        case unknownSampleSize:
            block.data.symbolicSampleSize = 7;
            expected = kResultFalse;
            break;
        }
        EXPECT_EQ(s->process(block.data), expected) << odd;
        for (const auto& ch : block.output)
            for (float v : ch)
                ASSERT_EQ(v, 7.0f) << odd;
        const auto bytes = savedBy(*s.processor);
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 32, bytes.end()),
                  (std::vector<unsigned char>{0, 0, 0, 0}))
            << odd;
    }
}

// A parameter queue that reports points it cannot deliver changes nothing.
TEST(ProcessorFaults, FailingQueueChangesNothing) {
    struct Broken final : IParamValueQueue {
        ParamID PLUGIN_API getParameterId() override { return 3; }
        int32 PLUGIN_API getPointCount() override { return 5; }
        tresult PLUGIN_API getPoint(int32, int32&, ParamValue& value) override {
            value = 0.0;
            return kResultFalse;
        }
        tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
        tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };
    struct List final : IParameterChanges {
        Broken queue;
        int32 PLUGIN_API getParameterCount() override { return 2; }
        IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
            return index == 0 ? &queue : nullptr;
        }
        IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override {
            return nullptr;
        }
        tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    } list;
    Session s(48000.0);
    const auto before = savedBy(*s.processor);
    AudioBlock<Sample32> block(64);
    block.changes(&list);
    EXPECT_EQ(s->process(block.data), kResultOk);
    EXPECT_EQ(savedBy(*s.processor), before);
}
