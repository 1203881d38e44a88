#pragma once

#include "correlation.h"

#include <cstdint>
#include <optional>
#include <string>

namespace align {

// Exit codes beyond tidewell-render's (render::ExitCode), one per way a
// measurement can fail.
enum AlignExit : int {
    exitRates = 6,      // the two files differ in sample rate
    exitNoOffset = 7,   // silence, or no offset wins clearly enough
    exitOutOfRange = 8, // the offset lies beyond the plug-in's range
};

// How far the search reaches either way: far enough past the plug-in's
// 11 ms to measure what lies beyond it.
inline constexpr double searchSeconds = 0.05;
// The highest sample rate measured: the plug-in's own. The search, and the
// memory it takes, grow with the rate (about 250 MB at this one).
extern const int maxRate;

// Lags closer than this to the winner count as the same arrival: a filter's
// own phase smears a peak over a few samples.
inline constexpr double guardSeconds = 0.0005;

struct Request {
    std::string reference;
    std::string track;
    std::optional<double> fromSeconds;
    std::optional<double> toSeconds;
    int channel = 0; // 1-based; 0 mixes all channels
    ProgressFn progress;
};

struct Measurement {
    int rate = 0;
    int trackChannels = 0;
    std::int64_t from = 0; // the reference's region, in frames
    std::int64_t to = 0;
    Correlation correlation;
    Estimate estimate;
    bool referenceSilent = false;
    bool trackSilent = false;
    // Samples in the region (of the channels used) that were not numbers or
    // infinite, measured as silence.
    std::int64_t referenceBadSamples = 0;
    std::int64_t trackBadSamples = 0;
};

// Reads both files' regions and correlates them. Throws render::Failure:
// input missing, not a regular file, unreadable, empty or at a rate above
// maxRate (exitInput), differing rates (exitRates), a region or channel the
// files do not have (exitUsage), interrupted (exitInterrupted).
Measurement measure(const Request& request);

} // namespace align
