// libFuzzer entry: any bytes as a host's processor state, loaded into an
// active processor, played for a few blocks, saved and reloaded.
//
// Input: an options byte (bit 0: 64-bit samples, bit 1: in place, bits 2-3:
// blocks minus one, bit 4: a parameter change follows), a block-size byte,
// then, with bit 4, a 32-bit parameter id and a raw 64-bit value; the rest is
// the state stream.
//
// Oracles: setState accepts exactly the streams that start with version 2;
// the output stays within full scale (so finite), as the input does; the saved
// state is 36 bytes, version 2 and ids 0 to 3 in order; a saved state loaded
// into a new processor saves as the same bytes, again and again.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/source/fobject.h"
#include "processor/plugin_processor.h"
#include "public.sdk/source/common/memorystream.h"
#include "support/host_objects.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using tidewell::PluginProcessor;
using tidewell::testing::AudioBlock;
using tidewell::testing::HostApplication;
using tidewell::testing::ParameterChanges;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

using Bytes = std::vector<std::uint8_t>;

IPtr<MemoryStream> streamOf(const Bytes& bytes) {
    auto stream = owned(new MemoryStream());
    Bytes copy = bytes;
    if (!copy.empty()) stream->write(copy.data(), static_cast<int32>(copy.size()), nullptr);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

Bytes saved(PluginProcessor& p) {
    auto stream = owned(new MemoryStream());
    check(p.getState(stream) == kResultOk);
    const auto* data = reinterpret_cast<const std::uint8_t*>(stream->getData());
    return Bytes(data, data + stream->getSize());
}

std::uint32_t wordAt(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// The input's peak, and a blend of two chains may round past it by an ulp.
constexpr double fullScale = 1.0 + 1e-12;

template <typename SampleType>
void play(PluginProcessor& p, int blocks, int32 size, bool inPlace, ParameterChanges* changes) {
    AudioBlock<SampleType> block(size, 2, inPlace);
    std::uint32_t seed = 7;
    for (int n = 0; n < blocks; ++n) {
        for (auto* channel : block.inPointers)
            for (int32 i = 0; i < size; ++i) {
                seed = seed * 1664525u + 1013904223u;
                channel[i] =
                    static_cast<SampleType>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
            }
        block.changes(n == 0 ? changes : nullptr);
        check(p.process(block.data) == kResultOk);
        for (auto* channel : block.outPointers)
            for (int32 i = 0; i < size; ++i)
                check(std::abs(static_cast<double>(channel[i])) <= fullScale);
    }
}

IPtr<PluginProcessor> activeProcessor(HostApplication& host, int32 sampleSize) {
    IPtr<PluginProcessor> p = owned(new PluginProcessor());
    check(p->initialize(&host) == kResultOk);
    ProcessSetup setup{kRealtime, sampleSize, 256, 48000.0};
    check(p->setupProcessing(setup) == kResultOk);
    check(p->setActive(true) == kResultOk);
    check(p->setProcessing(true) == kResultOk);
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t options = data[0];
    const bool use64 = options & 1;
    const bool inPlace = options & 2;
    const int blocks = 1 + ((options >> 2) & 3);
    const int32 blockSize = 1 + data[1];
    std::size_t at = 2;
    ParameterChanges changes;
    if (options & 16) {
        if (size < at + 12) return 0;
        std::uint32_t id = 0;
        double value = 0.0;
        std::memcpy(&id, data + at, 4);
        std::memcpy(&value, data + at + 4, 8);
        changes.add(id, value);
        at += 12;
    }
    const Bytes state(data + at, data + size);

    HostApplication host;
    IPtr<PluginProcessor> p = activeProcessor(host, use64 ? kSample64 : kSample32);
    const bool versionTwo = state.size() >= 4 && wordAt(state, 0) == 2;
    check((p->setState(streamOf(state)) == kResultOk) == versionTwo);
    ParameterChanges* change = options & 16 ? &changes : nullptr;
    if (use64)
        play<Sample64>(*p, blocks, blockSize, inPlace, change);
    else
        play<Sample32>(*p, blocks, blockSize, inPlace, change);

    const Bytes first = saved(*p);
    check(first.size() == 36 && wordAt(first, 0) == 2);
    for (std::uint32_t id = 0; id < 4; ++id)
        check(wordAt(first, 4 + 8 * id) == id);

    IPtr<PluginProcessor> q = activeProcessor(host, kSample64);
    check(q->setState(streamOf(first)) == kResultOk);
    const Bytes second = saved(*q);
    check(second == first);
    check(q->setState(streamOf(second)) == kResultOk);
    check(saved(*q) == first);

    q->setActive(false);
    q->terminate();
    p->setProcessing(false);
    p->setActive(false);
    p->terminate();
    return 0;
}
