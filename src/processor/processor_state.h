#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pluginterfaces/base/ibstream.h"

// The processor's saved state: a version word, then (identifier, quantised
// value) pairs, all unsigned 32-bit little-endian words. The host hands the
// same bytes to the processor and to the edit controller.
namespace tidewell {

inline constexpr std::uint32_t processorStateVersion = 2;

// The most a reader takes from one stream, version word included: 64 Ki
// pairs, thousands of times a real state (36 bytes), read in a few
// milliseconds. A longer or endless stream is read that far and no further.
inline constexpr std::size_t maxProcessorStateBytes = 4 + 8 * 65536;

// The most parameters a state is built for on the stack, with room to spare:
// the effect has four. Saving and loading then allocate nothing and share no
// storage between calls.
inline constexpr std::size_t maxStateParameters = 16;

// The bytes of one state, version word first.
struct ProcessorStateBytes {
    std::array<unsigned char, 4 + 8 * maxStateParameters> bytes{};
    std::size_t size = 0;
};

// Normalised value to its stored word: the step at or below it, or the step
// above when the value lies within 1/1024 of a step below that; NaN and below
// 0 give 0, above 1 all bits set. A stored word read back and stored again is
// the same word, so a project keeps its values through any number of saves.
std::uint32_t quantizeNormalized(double value);
// Stored word back to a normalised value in [0, 1].
double dequantizeNormalized(std::uint32_t word);

// The state of the given normalised values, at most maxStateParameters of them.
ProcessorStateBytes encodeProcessorState(std::span<const double> values);

// Writes the state of the given normalised values; nothing without a stream.
// Short writes are not reported.
void writeProcessorState(Steinberg::IBStream* stream, ProcessorStateBytes state);
void writeProcessorState(Steinberg::IBStream* stream, std::span<const double> values);

// Fills target from a stream; false for a missing stream or a missing or wrong
// version, with target untouched. A cut pair list is accepted as far as it
// goes, and so is one cut at maxProcessorStateBytes: the pairs before the
// bound are applied. Pairs for identifiers beyond target's size are skipped.
bool readProcessorState(Steinberg::IBStream* stream, std::span<double> target);

} // namespace tidewell
