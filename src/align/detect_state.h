#pragma once

// The state the plug-ins report for an analysis's result.

#include "analysis.h"
#include "fx/detect.h"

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

// The report's range must hold every lag the search can measure.
static_assert(fxparams::detect_reports[0].maximum >= searchSeconds * 1000.0);

} // namespace align
