#pragma once

#include "analysis.h"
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

// The highest sample rate measured: the plug-in's own. The search, and the
// memory it takes, grow with the rate (about 250 MB at this one).
extern const int maxRate;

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
    // The shared analysis's verdict, with the bad samples (not numbers, or
    // infinite: measured as silence) in the region of the channels used.
    Result result;
};

// Reads both files' regions and analyses them with analyzer, prepared here
// for the files' rate and the plug-in's range. Throws render::Failure:
// input missing, not a regular file, unreadable, empty or at a rate above
// maxRate (exitInput), differing rates (exitRates), a region or channel the
// files do not have (exitUsage), interrupted (exitInterrupted).
Measurement measure(const Request& request, Analyzer& analyzer);
Measurement measure(const Request& request);

} // namespace align
