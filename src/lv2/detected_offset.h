#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

// How a detection's result reaches the stored ports. An LV2 plug-in cannot
// write its own inputs: the DSP reports the Offset + Fine Offset total on
// its Detected Offset port, and the UI splits it back into the two ports by
// the one rule here, so both sides agree on what gets played.
namespace tidewell::lv2 {

struct DetectedPorts {
    float offset; // ms
    float fine;   // ms
};

// Offset the total in tenths of a millisecond within its range, Fine
// Offset the rest.
inline DetectedPorts portsForDetectedOffset(float totalMs) {
    const double total = totalMs;
    const double offset = std::clamp(std::round(total * 10.0) / 10.0, -10.0, 10.0);
    const double fine = std::clamp(total - offset, -1.0, 1.0);
    // No "-0": a port shows its value.
    return {static_cast<float>(offset + 0.0), static_cast<float>(fine + 0.0)};
}

// The Detected Offset report for a move of shift whole samples at rate: the
// total of align::settingFor's setting, or the middle of the sample where
// that total, once split into float ports and read as the DSP reads them,
// would land a sample off. Empty beyond the plug-in's range. Allocates:
// off the audio thread only.
std::optional<float> detectedOffsetFor(std::int64_t shift, double rate);

} // namespace tidewell::lv2
