// A host's threads at once: process on the audio thread while the
// user-interface thread saves and loads the processor's state and sets the
// controller's parameters, a host that saves from one thread while another
// loads, and Detect's worker beside them. Meant for ThreadSanitizer (the tsan preset), where
// any unguarded access fails the run; elsewhere it checks the audio and the
// saved states stay sound.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "controller/plugin_controller.h"
#include "processor/detect_harness.h"
#include "processor/harness.h"

using namespace tidewell;
using namespace tidewell::testing;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int32 blockSize = 64;
constexpr int blocks = 200000;

// The states the user-interface thread loads: defaults, and Gain -1 with the
// longest delay.
const std::vector<unsigned char> loadable[] = {
    {2,    0,    0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 1, 0, 0,    0,    0xFF, 0xFF,
     0xFF, 0x7F, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
    {2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0, 0, 0, 0},
};

template <typename SampleType>
bool playBlock(PluginProcessor& p, AudioBlock<SampleType>& block, IParameterChanges* changes) {
    block.changes(changes);
    if (p.process(block.data) != kResultOk) return false;
    for (std::size_t c = 0; c < 2; ++c)
        for (int32 i = 0; i < blockSize; ++i) {
            const double v = block.out(c)[i];
            // Full scale, as the input; a blend of two chains may round past it by an ulp.
            if (!(std::abs(v) <= 1.0 + 1e-12)) return false;
        }
    return true;
}

} // namespace

TEST(Threads, ProcessAgainstStateAndParameterCalls) {
    Session s(48000.0);
    IPtr<PluginController> controller = Steinberg::owned(new PluginController());
    HostApplication host;
    ASSERT_EQ(controller->initialize(&host), kResultOk);

    // Everything the audio thread hands over is built before it starts.
    AudioBlock<Sample32> block32(blockSize);
    AudioBlock<Sample64> block64(blockSize, 2, true);
    const Stereo in = noise(blockSize, 9);
    for (int32 i = 0; i < blockSize; ++i) {
        block32.in(0)[i] = static_cast<float>(in.left[static_cast<std::size_t>(i)]);
        block32.in(1)[i] = static_cast<float>(in.right[static_cast<std::size_t>(i)]);
    }
    ParameterChanges changes[3];
    changes[0].add(offsetId, 0.9).add(gainId, 0.2);
    changes[1].add(fineId, 0.1).add(bypassId, 1.0);
    changes[2].add(bypassId, 0.0).add(gainId, 2.0).add(offsetId, -1.0);

    std::atomic<bool> done{false};
    std::atomic<int> badBlocks{0};
    std::thread audio([&] {
        for (int n = 0; n < blocks; ++n) {
            IParameterChanges* list = n % 5 == 0 ? &changes[(n / 5) % 3] : nullptr;
            bool ok = true;
            if (n % 2 == 0) {
                ok = playBlock(*s.processor, block32, list);
            } else {
                // In place: the input is refilled first, as a host does.
                for (int32 i = 0; i < blockSize; ++i) {
                    block64.in(0)[i] = in.left[static_cast<std::size_t>(i)];
                    block64.in(1)[i] = in.right[static_cast<std::size_t>(i)];
                }
                ok = playBlock(*s.processor, block64, list);
            }
            if (!ok) badBlocks.fetch_add(1);
        }
        done = true;
    });

    int rounds = 0;
    int badStates = 0;
    while (!done) {
        auto saved = owned(new MemoryStream());
        EXPECT_EQ(s->getState(saved), kResultOk);
        const std::vector<unsigned char> bytes = bytesOf(*saved);
        if (bytes.size() != 36 || bytes[0] != 2) ++badStates;
        auto again = streamOf(bytes);
        EXPECT_EQ(controller->setComponentState(again), kResultOk);
        auto load = streamOf(loadable[rounds % 2]);
        EXPECT_EQ(s->setState(load), kResultOk);
        for (ParamID id = 0; id < 4; ++id) {
            EXPECT_EQ(controller->setParamNormalized(id, (rounds % 11) / 10.0), kResultOk);
            String128 text;
            EXPECT_EQ(
                controller->getParamStringByValue(id, controller->getParamNormalized(id), text),
                kResultOk);
        }
        // Out of contract during process, but guarded all the same.
        if (rounds % 7 == 0) s->setProcessing(true);
        ++rounds;
    }
    audio.join();
    EXPECT_EQ(badBlocks.load(), 0);
    EXPECT_EQ(badStates, 0);
    EXPECT_GT(rounds, 1);
    controller->terminate();
}

// Some hosts autosave from a background thread while the user loads presets:
// every save is one of the loaded states, whole, whatever the timing.
TEST(Threads, SaveOnOneThreadWhileAnotherLoads) {
    // Words 0 and all-ones reload exactly, so a saved state repeats its bytes.
    const std::vector<unsigned char> states[] = {
        {2,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,    0,    0xFF, 0xFF,
         0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
        {2, 0, 0, 0, 0, 0, 0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0,
         0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3,    0,    0, 0, 0, 0, 0, 0},
    };
    constexpr int loads = 20000;
    Session s(48000.0);
    auto first = streamOf(states[0]);
    ASSERT_EQ(s->setState(first), kResultOk);
    AudioBlock<Sample64> block(blockSize);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done)
            s->process(block.data);
    });
    std::atomic<int> saves{0};
    std::atomic<int> torn{0};
    std::thread saver([&] {
        while (!done) {
            auto saved = owned(new MemoryStream());
            if (s->getState(saved) != kResultOk) torn.fetch_add(1);
            const std::vector<unsigned char> bytes = bytesOf(*saved);
            if (bytes != states[0] && bytes != states[1]) torn.fetch_add(1);
            saves.fetch_add(1);
        }
    });
    // Loads go on until a good many saves have run alongside them.
    for (int n = 0; n < loads || saves.load() < 1000; ++n) {
        auto load = streamOf(states[n % 2]);
        EXPECT_EQ(s->setState(load), kResultOk);
    }
    done = true;
    saver.join();
    audio.join();
    EXPECT_EQ(torn.load(), 0) << "of " << saves.load() << " saves";
}

// Every block changes Gain while another thread loads states that set Offset
// and Fine Offset together and leave Gain out: each save shows one loaded
// state whole (never Offset from one and Fine from another) and a Gain the
// audio thread sent, and at the end both the last change and the last load
// are what the processor plays.
TEST(Threads, LoadedStatesAndBlockChangesMeetWhole) {
    constexpr int changes = 100000;
    // Words 0 and all-ones reload exactly.
    auto partial = [](unsigned char w) {
        return std::vector<unsigned char>{2, 0, 0, 0, 1, 0, 0, 0, w, w,
                                          w, w, 2, 0, 0, 0, w, w, w, w};
    };
    const std::vector<unsigned char> states[] = {partial(0), partial(0xFF)};
    Session s(48000.0);
    AudioBlock<Sample64> block(blockSize);
    ParameterChanges gains[2];
    gains[0].add(gainId, 0.0);
    gains[1].add(gainId, 1.0);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int n = 0; n < changes; ++n) {
            block.changes(&gains[n % 2]);
            s->process(block.data);
        }
        done = true;
    });
    int loads = 0;
    int bad = 0;
    // Loads go on until the audio thread is done, and at least a few hundred.
    for (; !done || loads < 500; ++loads) {
        auto load = streamOf(states[loads % 2]);
        EXPECT_EQ(s->setState(load), kResultOk);
        auto saved = owned(new MemoryStream());
        EXPECT_EQ(s->getState(saved), kResultOk);
        const std::vector<unsigned char> bytes = bytesOf(*saved);
        // Offset's word at 16, Fine's at 24, Gain's at 32: each all 0 or all
        // ones, Offset and Fine alike.
        auto word = [&bytes](std::size_t at) {
            const bool same = bytes[at] == bytes[at + 1] && bytes[at] == bytes[at + 2] &&
                              bytes[at] == bytes[at + 3];
            return same && (bytes[at] == 0 || bytes[at] == 0xFF) ? bytes[at] : -1;
        };
        const bool whole =
            bytes.size() == 36 && word(16) >= 0 && word(16) == word(24) && word(32) >= 0;
        if (!whole) ++bad;
    }
    audio.join();
    EXPECT_EQ(bad, 0) << "of " << loads << " saves";
    auto saved = owned(new MemoryStream());
    ASSERT_EQ(s->getState(saved), kResultOk);
    const std::vector<unsigned char> bytes = bytesOf(*saved);
    ASSERT_EQ(bytes.size(), 36u);
    const unsigned char lastLoad = (loads - 1) % 2 == 0 ? 0 : 0xFF;
    const unsigned char lastGain = (changes - 1) % 2 == 0 ? 0 : 0xFF;
    EXPECT_EQ(bytes[16], lastLoad);
    EXPECT_EQ(bytes[24], lastLoad);
    EXPECT_EQ(bytes[32], lastGain);
}

// Detect across three threads: the audio thread listens and takes the
// result, the detector's worker analyses and works out the setting, and the
// user-interface thread saves the state all the while. The save after the
// detection holds the setting the audio thread applied.
TEST(Threads, DetectWhileTheStateIsSaved) {
    DetectSession s(48000.0, true, kSample32);
    DetectInputs in;
    const Stereo source = noise(4 * 48000, 21);
    const std::size_t late = 100;
    in.reference = source.left;
    in.track.assign(late, 0.0);
    in.track.insert(in.track.end(), source.left.begin(), source.left.end() - late);

    std::atomic<bool> done{false};
    DetectRun run;
    std::thread audio([&] {
        run = runDetection<Sample32>(s.processor(), in, 256);
        done = true;
    });
    int saves = 0;
    while (!done) {
        EXPECT_FALSE(savedState(s.processor()).empty());
        ++saves;
    }
    audio.join();
    EXPECT_GT(saves, 0);
    ASSERT_EQ(run.state(), fxparams::detect_state::found);
    EXPECT_EQ(run.plain(fxparams::detect_report::samples), -static_cast<double>(late));
    // What the audio thread applied is what a save now holds.
    ASSERT_TRUE(run.changed(offsetId));
    std::vector<double> saved(4, -1.0);
    auto stream = Steinberg::owned(new Steinberg::MemoryStream());
    ASSERT_EQ(s->getState(stream), kResultOk);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_TRUE(readProcessorState(stream, saved));
    EXPECT_NEAR(saved[offsetId], run.last[offsetId], 1e-9);
    EXPECT_NEAR(saved[fineId], run.last[fineId], 1e-9);
}
