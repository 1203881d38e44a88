#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Normalised value to its stored word: NaN and below 0 give 0, above 1 all bits set.
std::uint32_t quantizeNormalized(double value);
// Stored word back to a normalised value in [0, 1].
double dequantizeNormalized(std::uint32_t word);

// Writes the state of the given normalised values; nothing without a stream.
// Short writes are not reported.
void writeProcessorState(Steinberg::IBStream* stream, const std::vector<double>& values);

// Fills target from a stream; false for a missing stream or a missing or wrong
// version, with target untouched. A cut pair list is accepted as far as it
// goes, and so is one cut at maxProcessorStateBytes: the pairs before the
// bound are applied. Pairs for identifiers beyond target's size are skipped.
// target keeps its size.
bool readProcessorState(Steinberg::IBStream* stream, std::vector<double>& target);

} // namespace tidewell
