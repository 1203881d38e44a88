#include "processor/processor_state.h"

#include <cstddef>

namespace tidewell {
namespace {

// The double nearest 1 / 4294967295.
constexpr double wordToNormalized = 2.3283064370807974e-10;
constexpr double normalizedToWord = 4294967295.0;

void writeWord(Steinberg::IBStream* stream, std::uint32_t word) {
    // Byte by byte, so the layout does not depend on the host's byte order.
    unsigned char bytes[4] = {static_cast<unsigned char>(word & 0xFFu),
                              static_cast<unsigned char>((word >> 8) & 0xFFu),
                              static_cast<unsigned char>((word >> 16) & 0xFFu),
                              static_cast<unsigned char>((word >> 24) & 0xFFu)};
    Steinberg::int32 written = 0;
    stream->write(bytes, 4, &written);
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
    return static_cast<std::uint32_t>(value * normalizedToWord);
}

double dequantizeNormalized(std::uint32_t word) {
    const double x = static_cast<double>(word) * wordToNormalized;
    const double upper = x < 1.0 ? x : 1.0;
    return upper > 0.0 ? upper : 0.0;
}

void writeProcessorState(Steinberg::IBStream* stream, const std::vector<double>& values) {
    if (stream == nullptr) return;
    writeWord(stream, processorStateVersion);
    for (std::size_t i = 0; i < values.size(); ++i) {
        writeWord(stream, static_cast<std::uint32_t>(i));
        writeWord(stream, quantizeNormalized(values[i]));
    }
}

bool readProcessorState(Steinberg::IBStream* stream, std::vector<double>& target) {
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
