#pragma once

#include "fx/detect.h"

#include <array>
#include <string>

namespace tidewell {

// Detect's reports as the editor holds them: normalised, in detect_report order.
using DetectReports = std::array<double, fxparams::detect_report_count>;

// The reports before anything was measured: each report's default.
DetectReports idleReports();

// The status line's text: at most two short lines in capitals, drawn with the
// readout's glyphs. Nothing while idle; "LISTENING 42%"; "ANALYSING"; once
// found the move and how it was found ("+5.010 MS  +240 SMP" over "INVERTED
// MATCH 0.93"); otherwise why nothing changed, in the state's own name, with
// the measured move when it lies beyond the range.
struct DetectStatus {
    std::string first;
    std::string second;
    bool operator==(const DetectStatus&) const = default;
};
DetectStatus detectStatus(const DetectReports& reports);

} // namespace tidewell
