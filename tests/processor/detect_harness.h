#pragma once

// Drives Detect the way a host does: a processor with its side-chain, blocks
// of the track on the main input and the reference on the side-chain, the
// Detect switch pressed through input parameter changes and the processor's
// output parameter changes collected after every block.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "fx/detect.h"
#include "harness.h"

namespace tidewell::testing {

inline const fxparams::detect_ids detectIds = fxparams::detect_layout();

inline Steinberg::Vst::ParamID reportId(fxparams::detect_report r) {
    return detectIds.report(r);
}

// A processor created, set up with its side-chain (active or not) and active.
struct DetectSession {
    explicit DetectSession(double rate, bool sidechainActive = true,
                           Steinberg::int32 sampleSize = Steinberg::Vst::kSample64)
        : session(rate, false) {
        using namespace Steinberg::Vst;
        SpeakerArrangement ins[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
        SpeakerArrangement out = SpeakerArr::kStereo;
        EXPECT_EQ(session->setBusArrangements(ins, 2, &out, 1), Steinberg::kResultOk);
        EXPECT_EQ(session->activateBus(kAudio, kInput, 1, sidechainActive), Steinberg::kResultOk);
        ProcessSetup setup{kRealtime, sampleSize, 8192, rate};
        EXPECT_EQ(session->setupProcessing(setup), Steinberg::kResultOk);
        EXPECT_EQ(session->setActive(true), Steinberg::kResultOk);
        EXPECT_EQ(session->setProcessing(true), Steinberg::kResultOk);
    }
    PluginProcessor* operator->() { return session.processor.get(); }
    PluginProcessor& processor() { return *session.processor; }

    Session session;
};

// The main input and the side-chain of one block, 32 or 64 bit.
template <typename SampleType> struct SidechainBlock {
    explicit SidechainBlock(Steinberg::int32 samples)
        : block(samples), side(2, std::vector<SampleType>(static_cast<std::size_t>(samples))) {
        for (auto& c : side)
            sidePointers.push_back(c.data());
        buses[0] = block.inBus;
        buses[1].numChannels = 2;
        AudioBlock<SampleType>::setBuffers(buses[1], sidePointers.data());
        block.data.inputs = buses;
        block.data.numInputs = 2;
    }
    AudioBlock<SampleType> block;
    std::vector<std::vector<SampleType>> side;
    std::vector<SampleType*> sidePointers;
    Steinberg::Vst::AudioBusBuffers buses[2];
};

// Mono signals, the same on both channels of their bus.
struct DetectInputs {
    std::vector<double> track;
    std::vector<double> reference;
};

// What the processor reported while it detected.
struct DetectRun {
    // The last value each id took in the output changes.
    std::map<Steinberg::Vst::ParamID, double> last;
    // Every output change in order, with the index of the block it came in.
    struct Change {
        std::size_t block;
        Steinberg::Vst::ParamID id;
        double value;
    };
    std::vector<Change> changes;
    // The block in which the processor set Detect back to off; none if it never did.
    std::optional<std::size_t> endBlock;
    Stereo output;

    fxparams::detect_state state() const {
        const auto it = last.find(reportId(fxparams::detect_report::state));
        return it == last.end() ? fxparams::detect_state::idle
                                : fxparams::state_from_normalized(it->second);
    }
    double plain(fxparams::detect_report r) const {
        const auto it = last.find(reportId(r));
        return it == last.end() ? -1e9 : fxparams::report_plain(r, it->second);
    }
    bool changed(Steinberg::Vst::ParamID id) const { return last.count(id) != 0; }
};

// Plays the inputs in blocks of blockSize, pressing Detect in the first
// block (unless changesAt gives the block's input changes itself), then
// silence until the processor ends the detection or maxBlocks pass. While
// the worker analyses the host keeps calling, as audio threads do.
template <typename SampleType>
DetectRun
runDetection(PluginProcessor& p, const DetectInputs& in, Steinberg::int32 blockSize,
             std::size_t maxBlocks = std::numeric_limits<std::size_t>::max(),
             const std::function<Steinberg::Vst::IParameterChanges*(std::size_t)>& changesAt = {}) {
    DetectRun run;
    SidechainBlock<SampleType> b(blockSize);
    ParameterChanges press;
    press.add(detectIds.switch_id, 1.0);
    ParameterChanges out;
    b.block.data.outputParameterChanges = &out;
    const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::size_t k = 0; k < maxBlocks && !run.endBlock; ++k) {
        const std::size_t start = k * static_cast<std::size_t>(blockSize);
        for (Steinberg::int32 i = 0; i < blockSize; ++i) {
            const std::size_t at = start + static_cast<std::size_t>(i);
            const double t = at < in.track.size() ? in.track[at] : 0.0;
            const double r = at < in.reference.size() ? in.reference[at] : 0.0;
            for (int c = 0; c < 2; ++c) {
                b.block.in(static_cast<std::size_t>(c))[i] = static_cast<SampleType>(t);
                b.side[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                    static_cast<SampleType>(r);
            }
        }
        b.block.changes(changesAt ? changesAt(k) : (k == 0 ? &press : nullptr));
        out.clear();
        EXPECT_EQ(p.process(b.block.data), Steinberg::kResultOk);
        for (auto& q : out.queues) {
            Steinberg::Vst::ParamValue v = 0.0;
            if (!q.lastValue(v)) continue;
            run.last[q.id] = v;
            run.changes.push_back({k, q.id, v});
            if (q.id == detectIds.switch_id && v < 0.5) run.endBlock = k;
        }
        for (Steinberg::int32 i = 0; i < blockSize; ++i) {
            run.output.left.push_back(b.block.out(0)[i]);
            run.output.right.push_back(b.block.out(1)[i]);
        }
        if (start >= in.track.size()) {
            if (std::chrono::steady_clock::now() > cap) break;
            // Past the window the worker needs the processor to leave it a core.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    return run;
}

// The normalised values the processor plays, as getState saves them.
inline std::vector<unsigned char> savedState(PluginProcessor& p) {
    auto stream = Steinberg::owned(new Steinberg::MemoryStream());
    EXPECT_EQ(p.getState(stream), Steinberg::kResultOk);
    return bytesOf(*stream);
}

} // namespace tidewell::testing
