#pragma once

// Drives a PluginProcessor through a whole signal the way a host does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/source/fobject.h"
#include "pluginterfaces/base/ibstream.h"
#include "processor/plugin_processor.h"
#include "public.sdk/source/common/memorystream.h"
#include "support/host_objects.h"

namespace tidewell::testing {

using Steinberg::int32;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::Vst::Sample32;
using Steinberg::Vst::Sample64;

// Parameter identifiers.
enum : Steinberg::Vst::ParamID { bypassId = 0, offsetId = 1, fineId = 2, gainId = 3 };

struct Stereo {
    std::vector<double> left;
    std::vector<double> right;
    std::size_t size() const { return left.size(); }
};

// Deterministic noise in [-1, 1), different on each channel.
inline Stereo noise(std::size_t n, std::uint32_t seed = 1) {
    Stereo s{std::vector<double>(n), std::vector<double>(n)};
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    };
    for (std::size_t i = 0; i < n; ++i) {
        s.left[i] = next();
        s.right[i] = next();
    }
    return s;
}

inline Stereo impulse(std::size_t n) {
    Stereo s{std::vector<double>(n), std::vector<double>(n)};
    s.left[0] = 1.0;
    s.right[0] = -0.5;
    return s;
}

// A processor that a host has created, initialised, set up and activated.
struct Session {
    explicit Session(double rate, bool activate = true) {
        EXPECT_EQ(processor->initialize(&host), kResultOk);
        Steinberg::Vst::SpeakerArrangement stereo = Steinberg::Vst::SpeakerArr::kStereo;
        EXPECT_EQ(processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultOk);
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample64,
                                           8192, rate};
        EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
        if (activate) {
            EXPECT_EQ(processor->setActive(true), kResultOk);
            EXPECT_EQ(processor->setProcessing(true), kResultOk);
        }
    }
    ~Session() {
        processor->setProcessing(false);
        processor->setActive(false);
        processor->terminate();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    PluginProcessor* operator->() { return processor.get(); }

    // Sends the changes in an empty block, then reactivates: both chains take
    // the values at once, with a fresh history and no fade.
    void applyDirectly(ParameterChanges& changes) {
        AudioBlock<Sample64> empty(0);
        empty.changes(&changes);
        EXPECT_EQ(processor->process(empty.data), kResultOk);
        EXPECT_EQ(processor->setActive(false), kResultOk);
        EXPECT_EQ(processor->setActive(true), kResultOk);
    }

    HostApplication host;
    Steinberg::IPtr<PluginProcessor> processor = Steinberg::owned(new PluginProcessor());
};

// Plays a signal through the processor in blocks. changesAt(start) may hand
// parameter changes for the block that starts at that sample.
template <typename SampleType>
Stereo render(PluginProcessor& p, const Stereo& in, int32 blockSize,
              const std::function<Steinberg::Vst::IParameterChanges*(std::size_t)>& changesAt = {},
              bool inPlace = false) {
    Stereo out{std::vector<double>(in.size()), std::vector<double>(in.size())};
    AudioBlock<SampleType> block(blockSize, 2, inPlace);
    for (std::size_t start = 0; start < in.size(); start += static_cast<std::size_t>(blockSize)) {
        const auto n = static_cast<int32>(
            std::min<std::size_t>(static_cast<std::size_t>(blockSize), in.size() - start));
        for (int32 i = 0; i < n; ++i) {
            block.in(0)[i] = static_cast<SampleType>(in.left[start + i]);
            block.in(1)[i] = static_cast<SampleType>(in.right[start + i]);
        }
        block.announce(n).changes(changesAt ? changesAt(start) : nullptr);
        EXPECT_EQ(p.process(block.data), kResultOk);
        for (int32 i = 0; i < n; ++i) {
            out.left[start + i] = block.out(0)[i];
            out.right[start + i] = block.out(1)[i];
        }
    }
    return out;
}

// A stream positioned at its start that holds the given bytes.
inline Steinberg::IPtr<Steinberg::MemoryStream> streamOf(const std::vector<unsigned char>& bytes) {
    auto stream = Steinberg::owned(new Steinberg::MemoryStream());
    std::vector<unsigned char> copy = bytes;
    Steinberg::int32 written = 0;
    if (!copy.empty()) stream->write(copy.data(), static_cast<int32>(copy.size()), &written);
    stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    return stream;
}

inline std::vector<unsigned char> bytesOf(Steinberg::MemoryStream& stream) {
    const auto* data = reinterpret_cast<const unsigned char*>(stream.getData());
    return std::vector<unsigned char>(data, data + stream.getSize());
}

} // namespace tidewell::testing
