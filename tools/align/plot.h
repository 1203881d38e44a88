#pragma once

#include "correlation.h"
#include "setting.h"

#include <string>

namespace align {

// Draws the correlation against the lag in milliseconds as a PNG: the
// plug-in's range shaded, the winning lag marked and labelled. Written
// through a temporary file. Throws render::Failure with exitOutput.
void writePlot(const std::string& path, const Correlation& c, const Estimate& e, double rate,
               const ShiftRange& range);

// Drops cairo's and fontconfig's caches at exit, so leak checkers see only
// real leaks. No cairo object may be alive.
void releasePlotCaches();

} // namespace align
