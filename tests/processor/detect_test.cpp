// Detect in the processor as a host drives it: presses through input
// parameter changes, the side-chain bus, what a detection applies and what
// it reports through the output parameter changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "align/setting.h"
#include "align/signals.h"
#include "detect_harness.h"
#include "fx/param_visitors.h"
#include "processor/processor_state.h"

using namespace tidewell;
using namespace tidewell::testing;
using namespace Steinberg;
using namespace Steinberg::Vst;
using fxparams::detect_report;
using fxparams::detect_state;

namespace {

// Noise bursts with a drum hit, long enough for the window, and the track
// late by shift samples (inverted or not).
DetectInputs shiftedInputs(double rate, std::int64_t shift, bool invert, unsigned seed = 3) {
    using namespace align::testing;
    const auto length = static_cast<std::size_t>(3.2 * rate);
    const std::vector<double> src = source(Kind::NoiseBursts, length + 4000, rate, seed);
    const Pair p = shiftedPair(src, 2000, shift, invert);
    return {p.track, p.reference};
}

std::vector<double> decodedState(const std::vector<unsigned char>& bytes) {
    std::vector<double> values(4, -1.0);
    EXPECT_TRUE(readProcessorState(streamOf(bytes), values));
    return values;
}

bool storedChanged(const DetectRun& run) {
    return run.changed(offsetId) || run.changed(fineId) || run.changed(gainId);
}

} // namespace

// The Detect switch acts on each change across its middle, relative to the
// value the processor last knew; a second press cancels; every ending sets
// the switch back to off, so the next press is off to on again.
TEST(DetectPress, PressesCancelsAndTheSwitchComesBack) {
    DetectSession s(48000.0);
    const DetectInputs in = shiftedInputs(48000.0, 100, false);
    const std::vector<unsigned char> before = savedState(s.processor());

    // Within the same half: no press, nothing reported.
    ParameterChanges nudge;
    nudge.add(detectIds.switch_id, 0.3);
    const DetectRun none =
        runDetection<Sample64>(s.processor(), in, 512, 20, [&](std::size_t) { return &nudge; });
    EXPECT_TRUE(none.changes.empty());

    // Pressed, then pressed again while listening.
    ParameterChanges on, off;
    on.add(detectIds.switch_id, 1.0);
    off.add(detectIds.switch_id, 0.0);
    const DetectRun cancelled = runDetection<Sample64>(
        s.processor(), in, 512, 100, [&](std::size_t k) -> IParameterChanges* {
            return k == 0 ? &on : k == 30 ? &off : nullptr;
        });
    ASSERT_TRUE(cancelled.endBlock);
    EXPECT_EQ(*cancelled.endBlock, 30u);
    EXPECT_EQ(cancelled.state(), detect_state::cancelled);
    EXPECT_EQ(cancelled.last.at(detectIds.switch_id), 0.0);
    EXPECT_FALSE(storedChanged(cancelled));
    // While listening, progress at least 1 % apart, rising.
    double progress = -1.0;
    int progressReports = 0;
    for (const auto& c : cancelled.changes)
        if (c.id == reportId(detect_report::progress) && c.block > 0 && c.block < 30) {
            EXPECT_GE(c.value, progress + 0.01 - 1e-12);
            progress = c.value;
            ++progressReports;
        }
    EXPECT_GE(progressReports, 3);
    EXPECT_EQ(cancelled.plain(detect_report::progress), 0.0);

    // A host that toggles twice in one block: started and cancelled there.
    ParameterChanges twice;
    twice.add(detectIds.switch_id, 1.0, 0).add(detectIds.switch_id, 0.0, 10);
    const DetectRun both =
        runDetection<Sample64>(s.processor(), in, 512, 5, [&](std::size_t k) -> IParameterChanges* {
            return k == 0 ? &twice : nullptr;
        });
    EXPECT_EQ(both.state(), detect_state::cancelled);
    EXPECT_FALSE(storedChanged(both));

    // The switch came back to off: the next off-to-on press finds the offset.
    const DetectRun found = runDetection<Sample64>(s.processor(), in, 512);
    EXPECT_EQ(found.state(), detect_state::found);
    EXPECT_NE(savedState(s.processor()), before);
}

// A press while the worker analyses cancels: the analysis that finishes
// afterwards applies nothing.
TEST(DetectPress, CancelWhileAnalysingAppliesNothing) {
    DetectSession s(48000.0);
    const DetectInputs in = shiftedInputs(48000.0, 100, false);
    const std::vector<unsigned char> before = savedState(s.processor());
    ParameterChanges on, off;
    on.add(detectIds.switch_id, 1.0);
    off.add(detectIds.switch_id, 0.0);
    // The window (144000 frames) is full after block 281 of 512.
    const DetectRun run = runDetection<Sample64>(
        s.processor(), in, 512, 283, [&](std::size_t k) -> IParameterChanges* {
            return k == 0 ? &on : k == 282 ? &off : nullptr;
        });
    EXPECT_EQ(run.state(), detect_state::cancelled);
    ASSERT_TRUE(run.endBlock);
    // Long enough for the analysis to end on its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const DetectRun after = runDetection<Sample64>(
        s.processor(), {}, 512, 400, [](std::size_t) -> IParameterChanges* { return nullptr; });
    EXPECT_TRUE(after.changes.empty());
    EXPECT_EQ(savedState(s.processor()), before);
}

struct FoundCase {
    double rate;
    std::int64_t shift;
    bool invert;
    Steinberg::int32 sampleSize;
    Steinberg::int32 block;
    double startGain; // normalised
};

class DetectFound : public ::testing::TestWithParam<FoundCase> {};

// The setting is applied with the exact values typing it gives, Gain keeps
// its magnitude and takes the sign, the change cross-fades exactly as the
// same change from the host does, everything is reported through the output
// changes, and getState saves the new setting.
TEST_P(DetectFound, AppliesReportsAndSaves) {
    const FoundCase c = GetParam();
    const auto setting = align::settingFor(c.shift, c.invert, c.rate);
    ASSERT_TRUE(setting);
    const double offset = fxparams::time_from_display(setting->offsetMs, -0.01, 0.01);
    const double fine = fxparams::time_from_display(setting->fineMs, -0.001, 0.001);
    const DetectInputs in = shiftedInputs(c.rate, -c.shift, c.invert);

    ParameterChanges gain;
    const double startGain = c.startGain;
    gain.add(gainId, startGain);
    DetectSession s(c.rate, true, c.sampleSize);
    DetectSession host(c.rate, false, c.sampleSize);
    s.session.applyDirectly(gain);
    host.session.applyDirectly(gain);

    const auto run = c.sampleSize == kSample64 ? runDetection<Sample64>(s.processor(), in, c.block)
                                               : runDetection<Sample32>(s.processor(), in, c.block);
    ASSERT_EQ(run.state(), detect_state::found);
    ASSERT_TRUE(run.endBlock);
    EXPECT_EQ(run.last.at(offsetId), offset);
    EXPECT_EQ(run.last.at(fineId), fine);
    const double newGain = run.last.at(gainId);
    const bool flips = (fxparams::bi_plain(startGain) < 0.0) != c.invert;
    if (flips) {
        EXPECT_DOUBLE_EQ(fxparams::bi_plain(newGain), -fxparams::bi_plain(startGain));
    } else {
        EXPECT_EQ(newGain, startGain);
    }
    EXPECT_EQ(run.last.at(detectIds.switch_id), 0.0);
    EXPECT_NEAR(run.plain(detect_report::offset), setting->offsetMs + setting->fineMs, 1e-9);
    EXPECT_NEAR(run.plain(detect_report::samples), static_cast<double>(c.shift), 1e-6);
    EXPECT_EQ(run.plain(detect_report::polarity), c.invert ? 1.0 : 0.0);
    EXPECT_GE(run.plain(detect_report::match), 0.5);
    EXPECT_EQ(run.plain(detect_report::progress), 100.0);
    // The switch, the setting and the reports all come in the block that ends it.
    for (const auto& ch : run.changes)
        if (ch.id < detectIds.switch_id) {
            EXPECT_EQ(ch.block, *run.endBlock);
        }

    const std::vector<double> saved = decodedState(savedState(s.processor()));
    EXPECT_EQ(saved[offsetId], dequantizeNormalized(quantizeNormalized(offset)));
    EXPECT_EQ(saved[fineId], dequantizeNormalized(quantizeNormalized(fine)));
    EXPECT_EQ(saved[gainId], dequantizeNormalized(quantizeNormalized(newGain)));

    // The same track through a processor that the host gives the same
    // values in the same block: the same output, sample for sample.
    ParameterChanges same;
    same.add(offsetId, offset).add(fineId, fine).add(gainId, newGain);
    const DetectInputs trackOnly{in.track, {}};
    const std::size_t end = *run.endBlock;
    const auto replay = [&](std::size_t k) -> IParameterChanges* {
        return k == end ? &same : nullptr;
    };
    const auto heard = c.sampleSize == kSample64
                           ? runDetection<Sample64>(host.processor(), trackOnly, c.block,
                                                    run.output.size() / c.block, replay)
                           : runDetection<Sample32>(host.processor(), trackOnly, c.block,
                                                    run.output.size() / c.block, replay);
    ASSERT_EQ(heard.output.size(), run.output.size());
    EXPECT_TRUE(heard.output.left == run.output.left);
    EXPECT_TRUE(heard.output.right == run.output.right);
}

// 32 and 64 bit, blocks below, at and above the float scratch, odd sizes.
INSTANTIATE_TEST_SUITE_P(Cases, DetectFound,
                         ::testing::Values(FoundCase{48000.0, 264, false, kSample64, 512, 0.1},
                                           FoundCase{48000.0, -137, true, kSample32, 4096, 0.9},
                                           FoundCase{44100.0, 480, false, kSample64, 1000, 0.95},
                                           FoundCase{96000.0, -1000, true, kSample64, 32, 0.6},
                                           FoundCase{48000.0, 3, true, kSample32, 333, 0.1}));

struct RefusalCase {
    const char* name;
    DetectInputs inputs;
    bool sidechainActive;
    std::vector<detect_state> states; // any of these
    bool measured;
    double samples; // the move, when measured
};

// Every refusal changes nothing, says why and sets the switch back.
TEST(DetectRefusals, ChangeNothingAndSayWhy) {
    using namespace align::testing;
    const double rate = 48000.0;
    const DetectInputs near = shiftedInputs(rate, 100, false);
    const DetectInputs far = shiftedInputs(rate, 1000, true);
    const auto n = static_cast<std::size_t>(3.1 * rate);
    const std::vector<double> silence(n, 0.0);
    const std::vector<double> twoTone = steadyTone({{220.0, 1.0}, {330.0, 1.0}}, n, rate, 0.0);
    const RefusalCase cases[] = {
        {"silent side-chain",
         {near.track, silence},
         true,
         {detect_state::silent_reference},
         false,
         0},
        {"inactive side-chain", near, false, {detect_state::no_sidechain}, false, 0},
        {"silent track", {silence, near.reference}, true, {detect_state::silent_track}, false, 0},
        {"220 + 330 Hz against itself",
         {twoTone, twoTone},
         true,
         {detect_state::several_peaks, detect_state::at_search_edge},
         false,
         0},
        {"beyond the range", far, true, {detect_state::beyond_range}, true, -1000},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        DetectSession s(rate, c.sidechainActive);
        const std::vector<unsigned char> before = savedState(s.processor());
        const DetectRun run = runDetection<Sample64>(s.processor(), c.inputs, 1024);
        ASSERT_TRUE(run.endBlock);
        EXPECT_NE(std::find(c.states.begin(), c.states.end(), run.state()), c.states.end())
            << fxparams::detect_state_names[static_cast<std::size_t>(run.state())];
        EXPECT_FALSE(storedChanged(run));
        EXPECT_EQ(run.last.at(detectIds.switch_id), 0.0);
        EXPECT_EQ(savedState(s.processor()), before);
        EXPECT_NEAR(run.plain(detect_report::samples), c.samples, 1e-6);
        if (c.measured) {
            EXPECT_NEAR(run.plain(detect_report::offset), 1000.0 * c.samples / rate, 1e-9);
            EXPECT_EQ(run.plain(detect_report::polarity), 1.0);
        } else {
            EXPECT_EQ(run.plain(detect_report::offset), 0.0);
        }
    }
}

// A host that hands over only the main input (no side-chain buffers at all)
// gets the same answer as an inactive side-chain.
TEST(DetectRefusals, NoSidechainBuffers) {
    DetectSession s(48000.0);
    const DetectInputs in = shiftedInputs(48000.0, 100, false);
    AudioBlock<Sample32> block(2048);
    ParameterChanges press, out;
    press.add(detectIds.switch_id, 1.0);
    block.data.outputParameterChanges = &out;
    double state = -1.0;
    const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int k = 0; state < 0.0 && std::chrono::steady_clock::now() < cap; ++k) {
        for (int i = 0; i < 2048; ++i)
            block.in(0)[i] = block.in(1)[i] = static_cast<float>(
                in.track[static_cast<std::size_t>(k * 2048 + i) % in.track.size()]);
        block.changes(k == 0 ? &press : nullptr);
        out.clear();
        ASSERT_EQ(s->process(block.data), kResultOk);
        for (auto& q : out.queues) {
            ParamValue v = 0.0;
            if (q.id == detectIds.switch_id && q.lastValue(v) && v < 0.5)
                for (auto& r : out.queues)
                    if (r.id == reportId(detect_report::state)) r.lastValue(state);
        }
        if (k > 80) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_EQ(fxparams::state_from_normalized(state), detect_state::no_sidechain);
}

// A project saved before Detect existed (version 2, four pairs) loads and
// plays as before; a detection never adds to what is saved.
TEST(DetectState, OldProjectsLoadAndDetectIsNeverSaved) {
    // Offset +5 ms (0xBFFFFFFF), Fine 0, Gain -1, Bypass off.
    const std::vector<unsigned char> old = {
        2,    0,    0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 1, 0, 0, 0, 0xFF, 0xFF,
        0xFF, 0xBF, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 3, 0, 0, 0, 0, 0, 0,    0};
    DetectSession s(48000.0);
    ASSERT_EQ(s->setState(streamOf(old)), kResultOk);
    ASSERT_EQ(s->setActive(false), kResultOk);
    ASSERT_EQ(s->setActive(true), kResultOk);
    EXPECT_EQ(savedState(s.processor()), old);
    const Stereo out = render<Sample64>(s.processor(), impulse(1000), 1000);
    // 11 ms latency and the saved +5 ms, inverted.
    const auto late = static_cast<std::size_t>(align::shiftFor(5.0, 0.0, 48000.0, true));
    EXPECT_EQ(out.left[s->getLatencySamples() + late], -1.0);

    // Pairs for Detect and its reports are skipped, and never saved.
    std::vector<unsigned char> extra = old;
    for (Steinberg::Vst::ParamID id = detectIds.switch_id; id < detectIds.total(); ++id)
        extra.insert(extra.end(),
                     {static_cast<unsigned char>(id), 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(s->setState(streamOf(extra)), kResultOk);
    render<Sample64>(s.processor(), impulse(10), 10);
    EXPECT_EQ(savedState(s.processor()), old);
    const DetectRun run =
        runDetection<Sample64>(s.processor(), shiftedInputs(48000.0, 50, false), 2048);
    EXPECT_EQ(run.state(), detect_state::found);
    EXPECT_EQ(savedState(s.processor()).size(), old.size());
}
