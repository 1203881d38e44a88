#pragma once

#include <cstdint>
#include <optional>

namespace align {

// How far the plug-in can move a track at a rate, in whole samples
// (negative: earlier).
struct ShiftRange {
    std::int64_t earliest;
    std::int64_t latest;
};
ShiftRange shiftRange(double rate);

// The whole-sample move the plug-in makes at rate for Offset and Fine Offset
// (milliseconds, as typed into a host), worked out by the plug-in's own rule.
// With saved set, the values first go through the saved state's storage, as
// a preset or a reopened project hands them back.
std::int64_t shiftFor(double offsetMs, double fineMs, double rate, bool saved);

// A Tidewell setting: what to type into the host, and the decimals that
// print it exactly.
struct Setting {
    double offsetMs = 0.0;
    double fineMs = 0.0;
    double gain = 1.0;
    int fineDecimals = 0;
};

// Offset and Fine Offset that move a track by shift samples at rate, whether
// typed into a host or loaded from a preset: Offset in tenths of a
// millisecond, Fine with as few decimals as it takes. Empty when shift lies
// beyond the plug-in's range.
std::optional<Setting> settingFor(std::int64_t shift, bool invert, double rate);

} // namespace align
