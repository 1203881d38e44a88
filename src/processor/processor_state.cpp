#include "processor/processor_state.h"

#include <algorithm>
#include <cstddef>

namespace tidewell {
namespace {

// The double nearest 1 / 4294967295.
constexpr double wordToNormalized = 2.3283064370807974e-10;
constexpr double normalizedToWord = 4294967295.0;

// A reloaded word times 4294967295 lands within 1.5e-6 of the word, above or
// below it: plain truncation would then store the step below, and a project
// would lose a step on every other save. Values this close below a step are
// stored as that step. Rounding to the nearest step instead would let a
// reloaded delay come back up to half a step long, more than the delay rule's
// tolerance leaves room for beside the states older versions truncated (see
// fxops::delay_slack).
constexpr double stepTolerance = 1.0 / 1024.0;

// Byte by byte, so the layout does not depend on the host's byte order.
void putWord(unsigned char* at, std::uint32_t word) {
    at[0] = static_cast<unsigned char>(word & 0xFFu);
    at[1] = static_cast<unsigned char>((word >> 8) & 0xFFu);
    at[2] = static_cast<unsigned char>((word >> 16) & 0xFFu);
    at[3] = static_cast<unsigned char>((word >> 24) & 0xFFu);
}

bool readWord(Steinberg::IBStream* stream, std::uint32_t& word) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    Steinberg::int32 got = 0;
    if (stream->read(bytes, 4, &got) != Steinberg::kResultOk || got != 4) return false;
    word = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
}

} // namespace

std::uint32_t quantizeNormalized(double value) {
    if (!(value >= 0.0)) return 0; // below 0, or NaN
    if (value > 1.0) return 0xFFFFFFFFu;
    const double scaled = value * normalizedToWord;
    auto word = static_cast<std::uint32_t>(scaled);
    if (scaled - static_cast<double>(word) >= 1.0 - stepTolerance) ++word;
    return word;
}

double dequantizeNormalized(std::uint32_t word) {
    const double x = static_cast<double>(word) * wordToNormalized;
    const double upper = x < 1.0 ? x : 1.0;
    return upper > 0.0 ? upper : 0.0;
}

ProcessorStateBytes encodeProcessorState(std::span<const double> values) {
    ProcessorStateBytes state;
    const std::size_t count = std::min(values.size(), maxStateParameters);
    putWord(state.bytes.data(), processorStateVersion);
    for (std::size_t i = 0; i < count; ++i) {
        putWord(state.bytes.data() + 4 + 8 * i, static_cast<std::uint32_t>(i));
        putWord(state.bytes.data() + 8 + 8 * i, quantizeNormalized(values[i]));
    }
    state.size = 4 + 8 * count;
    return state;
}

void writeProcessorState(Steinberg::IBStream* stream, ProcessorStateBytes state) {
    if (stream == nullptr) return;
    Steinberg::int32 written = 0;
    stream->write(state.bytes.data(), static_cast<Steinberg::int32>(state.size), &written);
}

void writeProcessorState(Steinberg::IBStream* stream, std::span<const double> values) {
    writeProcessorState(stream, encodeProcessorState(values));
}

bool readProcessorState(Steinberg::IBStream* stream, std::span<double> target) {
    if (stream == nullptr) return false;
    std::uint32_t version = 0;
    if (!readWord(stream, version) || version != processorStateVersion) return false;
    for (std::size_t read = 4; read + 8 <= maxProcessorStateBytes; read += 8) {
        std::uint32_t id = 0;
        std::uint32_t word = 0;
        // A cut tail ends the list; a lone identifier is dropped.
        if (!readWord(stream, id) || !readWord(stream, word)) return true;
        if (id < target.size()) target[id] = dequantizeNormalized(word);
    }
    return true;
}

} // namespace tidewell
