#pragma once

// What the plug-ins report for an analysis's result.

#include "analysis.h"
#include "fx/detect.h"

#include <optional>

namespace align {

inline fxparams::detect_state detectState(Status s) {
    using fxparams::detect_state;
    switch (s) {
    case Status::found:
        return detect_state::found;
    case Status::silentReference:
        return detect_state::silent_reference;
    case Status::silentTrack:
        return detect_state::silent_track;
    case Status::missingChannel:
        return detect_state::no_sidechain;
    case Status::severalPeaks:
        return detect_state::several_peaks;
    case Status::noClearMatch:
        return detect_state::no_clear_match;
    case Status::atSearchEdge:
        return detect_state::at_search_edge;
    case Status::beyondRange:
        return detect_state::beyond_range;
    case Status::cancelled:
        return detect_state::cancelled;
    }
    return detect_state::no_clear_match;
}

// What a finished detection puts on the reports, in their units.
struct DetectOutcome {
    fxparams::detect_state state = fxparams::detect_state::idle;
    // Once found, the Offset + Fine Offset total applied; when measured but
    // not applied, the move itself; 0 otherwise.
    double offsetMs = 0.0;
    double samples = 0.0;
    bool inverted = false;
    double match = 0.0;
};

// The outcome of r at rate. appliedMs is the total the plug-in applies for
// a found move, or empty when no setting reaches it: the move then lies
// beyond the range.
inline DetectOutcome detectOutcome(const Result& r, double rate, std::optional<double> appliedMs) {
    DetectOutcome o;
    o.state = detectState(r.status);
    o.match = r.confidence;
    if (!r.measured()) return o;
    o.samples = static_cast<double>(r.shift());
    o.inverted = r.inverted;
    o.offsetMs = 1000.0 * static_cast<double>(r.shift()) / rate;
    if (!r.found()) return o;
    if (appliedMs)
        o.offsetMs = *appliedMs;
    else
        o.state = fxparams::detect_state::beyond_range;
    return o;
}

// The report's range must hold every lag the search can measure.
static_assert(fxparams::detect_reports[0].maximum >= searchSeconds * 1000.0);

} // namespace align
