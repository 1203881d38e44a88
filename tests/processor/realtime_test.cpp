// process() allocates nothing: every allocation function of this binary is
// replaced by one that counts, and can be told to fail (support/counting_allocator).
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

#include "detect_harness.h"
#include "harness.h"
#include "support/counting_allocator.h"

using namespace tidewell;
using namespace tidewell::testing;
using namespace Steinberg;
using namespace Steinberg::Vst;

// Without this the other tests would pass even if the counter saw nothing.
TEST(RealTime, CounterSeesAllocations) {
    AllocationCount count;
    // Through a volatile, so the compiler cannot drop the new-delete pair.
    static std::vector<double>* volatile escaped = nullptr;
    escaped = new std::vector<double>(100);
    delete escaped;
    EXPECT_GE(count.made(), 2);
    {
        AllocationsFail fail;
        EXPECT_THROW((void)std::vector<double>(10), std::bad_alloc);
        double* none = new (std::nothrow) double[3];
        EXPECT_EQ(none, nullptr);
        delete[] none;
    }
}

template <typename SampleType> void processAllocatesNothing() {
    Session s(48000.0);
    AudioBlock<SampleType> block(512);
    AudioBlock<SampleType> inPlace(512, 2, true);
    AudioBlock<SampleType> noBuses(0);
    noBuses.data.numInputs = 0;
    noBuses.data.numOutputs = 0;
    noBuses.data.inputs = nullptr;
    noBuses.data.outputs = nullptr;
    // Everything the host hands over is built before the count starts.
    ParameterChanges empty, offset, several, unknown;
    offset.add(offsetId, 0.2);
    several.add(gainId, 0.3, 0).add(gainId, 0.1, 100).add(fineId, 0.9).add(bypassId, 1.0);
    unknown.add(42, 0.5);
    for (auto& ch : block.input)
        for (std::size_t i = 0; i < ch.size(); ++i)
            ch[i] = static_cast<SampleType>(i % 7) * 0.1f;

    const struct {
        AudioBlock<SampleType>* block;
        IParameterChanges* changes;
        int32 samples;
    } steps[] = {
        {&block, nullptr, 512},   // steady state
        {&block, &empty, 512},    // an empty change list
        {&block, &offset, 512},   // a change: role swap and a fade begins
        {&block, nullptr, 512},   // the fade goes on
        {&block, &several, 512},  // changes wait during a fade
        {&inPlace, nullptr, 512}, // in place
        {&block, nullptr, 0},     // zero samples
        {&noBuses, &unknown, 0},  // no buffers at all: parameter flush
        {&block, nullptr, 1},     // one sample
        {&block, &offset, 512},   {&block, nullptr, 512}, {&block, nullptr, 512},
        {&block, nullptr, 512}, // the fade ends mid-block, the next begins
    };
    AllocationCount count;
    for (const auto& step : steps) {
        step.block->announce(step.samples).changes(step.changes);
        step.block->data.outputParameterChanges = nullptr;
        ASSERT_EQ(s->process(step.block->data), kResultOk);
    }
    EXPECT_EQ(count.made(), 0);
}

TEST(RealTime, ProcessAllocatesNothing32) {
    processAllocatesNothing<Sample32>();
}
TEST(RealTime, ProcessAllocatesNothing64) {
    processAllocatesNothing<Sample64>();
}

// Detect on the audio thread allocates nothing: the press, listening with
// its progress reports, a found result applied and reported, a cancel, and
// a refusal. The analysis and the setting run on the processor's worker,
// which may allocate: only the audio thread's allocations count.
template <typename SampleType> void detectAllocatesNothing() {
    DetectSession s(48000.0, true, std::is_same_v<SampleType, Sample64> ? kSample64 : kSample32);
    constexpr int32 blockSize = 512;
    SidechainBlock<SampleType> b(blockSize);
    // A track 37 samples late on the side-chain's noise; built before the count.
    const Stereo source = noise(blockSize * 400 + 64, 9);
    ParameterChanges press, release, out;
    press.add(detectIds.switch_id, 1.0);
    release.add(detectIds.switch_id, 0.0);
    b.block.data.outputParameterChanges = &out;
    std::size_t frame = 0;
    const auto play = [&](IParameterChanges* changes) {
        for (int32 i = 0; i < blockSize; ++i, ++frame) {
            const std::size_t at = 64 + frame % (source.size() - 64);
            for (std::size_t c = 0; c < 2; ++c) {
                b.side[c][static_cast<std::size_t>(i)] = static_cast<SampleType>(source.left[at]);
                b.block.in(c)[i] = static_cast<SampleType>(source.left[at - 37]);
            }
        }
        b.block.changes(changes);
        out.clear();
        EXPECT_EQ(s->process(b.block.data), kResultOk);
        ParamValue v = 1.0;
        for (auto& q : out.queues)
            if (q.id == detectIds.switch_id && q.lastValue(v) && v < 0.5) return true;
        return false;
    };
    const auto untilEnded = [&](IParameterChanges* first) {
        // Bounded in time, not blocks: a busy machine may keep the worker waiting.
        const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool ended = play(first);
        for (int k = 0; !ended && std::chrono::steady_clock::now() < cap; ++k) {
            ended = play(nullptr);
            if (k > 300) std::this_thread::yield();
        }
        return ended;
    };
    {
        const ThreadAllocationCount count;
        // Pressed, listening, cancelled.
        play(&press);
        for (int k = 0; k < 20; ++k)
            play(nullptr);
        EXPECT_TRUE(play(&release));
        // Pressed again: listening, analysing, found and applied.
        EXPECT_TRUE(untilEnded(&press));
        EXPECT_GT(out.getParameterCount(), 3) << "the setting and the reports";
        EXPECT_EQ(count.made(), 0) << "allocations on the audio thread";
    }
    // A refusal: the side-chain switched off (activation allocates; it is
    // not the audio thread's).
    s->setProcessing(false);
    s->setActive(false);
    s->activateBus(kAudio, kInput, 1, false);
    s->setActive(true);
    s->setProcessing(true);
    {
        const ThreadAllocationCount count;
        EXPECT_TRUE(untilEnded(&press));
        EXPECT_EQ(count.made(), 0) << "allocations on the audio thread";
    }
}

TEST(RealTime, DetectAllocatesNothing32) {
    detectAllocatesNothing<Sample32>();
}
TEST(RealTime, DetectAllocatesNothing64) {
    detectAllocatesNothing<Sample64>();
}

// Hosts load presets while the audio runs: loading a state, whole or partial,
// and saving one allocate nothing in the processor (the streams are the host's).
TEST(RealTime, StateLoadAndSaveAllocateNothing) {
    Session s(48000.0);
    auto full = streamOf({2,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF,
                          0xFF, 0x7F, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0,    0});
    auto partial = streamOf({2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    auto out = Steinberg::owned(new MemoryStream());
    out->setSize(64);
    AllocationCount count;
    ASSERT_EQ(s->setState(full), kResultOk);
    ASSERT_EQ(s->setState(partial), kResultOk);
    ASSERT_EQ(s->getState(out), kResultOk);
    EXPECT_EQ(count.made(), 0);
}

// A failed allocation in setActive reaches the host as a result code, and
// the processor keeps the buffers it had.
TEST(RealTime, FailedActivationKeepsThePreviousState) {
    Session s(48000.0);
    render<Sample64>(*s.processor, noise(100), 100);
    ASSERT_EQ(s->setActive(false), kResultOk);
    ProcessSetup faster{kRealtime, kSample64, 512, 96000.0};
    ASSERT_EQ(s->setupProcessing(faster), kResultOk);
    {
        AllocationsFail fail;
        EXPECT_EQ(s->setActive(true), kOutOfMemory);
    }
    // Buffers still for 48 kHz: a (rule-breaking) block is silent, not out of bounds.
    AudioBlock<Sample64> block(2048);
    for (auto& ch : block.output)
        std::fill(ch.begin(), ch.end(), 7.0);
    EXPECT_EQ(s->process(block.data), kResultOk);
    for (const auto& ch : block.output)
        for (double v : ch)
            ASSERT_EQ(v, 0.0);

    // Back at 48 kHz the old history is still there: the silent block left it alone.
    ProcessSetup back{kRealtime, kSample64, 512, 48000.0};
    ASSERT_EQ(s->setupProcessing(back), kResultOk);
    const Stereo tail = render<Sample64>(
        *s.processor, Stereo{std::vector<double>(528), std::vector<double>(528)}, 528);
    const Stereo expected = noise(100);
    for (std::size_t i = 0; i < 100; ++i)
        ASSERT_EQ(tail.left[428 + i], expected.left[i]) << i;

    ASSERT_EQ(s->setupProcessing(faster), kResultOk);
    EXPECT_EQ(s->setActive(true), kResultOk);
    const Stereo out = render<Sample64>(*s.processor, impulse(1100), 1100);
    EXPECT_EQ(out.left[1056], 1.0);
}

TEST(RealTime, FailedFirstActivationLeavesNoBuffers) {
    Session s(48000.0, false);
    {
        AllocationsFail fail;
        EXPECT_EQ(s->setActive(true), kOutOfMemory);
    }
    AudioBlock<Sample32> block(256);
    for (auto& ch : block.output)
        std::fill(ch.begin(), ch.end(), 7.0f);
    EXPECT_EQ(s->process(block.data), kResultOk);
    for (const auto& ch : block.output)
        for (float v : ch)
            ASSERT_EQ(v, 0.0f);
}
