#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "fx/effect.h"
#include "fx/param_visitors.h"
#include "fx/params.h"
#include "fx/signal_visitors.h"

// What Detect reports after it listened: the values every format publishes
// right after the Detect switch (VST 3 read-only parameters, LV2 output
// ports), in this order. They are results, never settings: nothing saves
// them and no host automates them. Values cross the formats normalised, as
// every parameter does; a report's plain value is minimum + (maximum -
// minimum) * normalised.
namespace fxparams {

// The Detect switch's title and short title (it has no units).
inline constexpr const char* detect_switch_name = "Detect";

// Where a detection stands, or why it changed nothing.
enum class detect_state : std::uint8_t {
    idle,             // never pressed since the plug-in was made
    listening,        // filling the window from both inputs
    analysing,        // the window is full; the measurement runs
    found,            // measured and applied
    silent_reference, // nothing on the side-chain
    silent_track,     // nothing on the track's own input
    no_sidechain,     // the side-chain is not connected (a channel missing)
    several_peaks,    // a steady or periodic source: several offsets fit alike
    no_clear_match,   // nothing stands out: the inputs may not share a source
    at_search_edge,   // the best match lies at the edge of the search
    beyond_range,     // measured, but farther than Offset and Fine reach
    cancelled,        // a second press stopped it
};
inline constexpr std::size_t detect_state_count = 12;

// The state's name where a host shows a report as text, and a short word for
// scripts and LV2 scale points.
inline constexpr std::array<const char*, detect_state_count> detect_state_names = {
    "Idle",           "Listening",      "Analysing",     "Found",
    "No reference",   "Silent track",   "No side-chain", "Several peaks",
    "No clear match", "At search edge", "Beyond range",  "Cancelled",
};

enum class detect_report : std::uint8_t {
    // The move in ms: once found, the Offset + Fine Offset applied (which may
    // sit half a sample past the move's own time, safe from rounding); when
    // beyond the range, the move measured (the track's lag, negated).
    offset,
    samples,  // the same move in whole samples at the current rate
    polarity, // 1 when the track is inverted against the reference
    match,    // how clearly the winner stood out, 0 to 1 ("clear" from 0.5)
    state,    // a detect_state
    progress, // share of the listening window filled, 0 to 1
};
inline constexpr std::size_t detect_report_count = 6;

struct detect_report_info {
    const char* name;
    const char* units;
    const char* short_name;
    double minimum;
    double maximum;
    // 0 for a continuous value; otherwise the number of steps above the first.
    std::int32_t steps;
};

// The search reaches 50 ms either way, so a move beyond the 11 ms the
// effect makes is still reported with its value.
inline constexpr std::array<detect_report_info, detect_report_count> detect_reports = {{
    {"Detected Offset", "ms", "Found", -50.0, 50.0, 0},
    // 50 ms at 2 MHz.
    {"Detected Samples", "smp", "Samples", -100000.0, 100000.0, 0},
    {"Detected Polarity", "", "Polarity", 0.0, 1.0, 1},
    {"Match", "", "Match", 0.0, 1.0, 0},
    {"Detect State", "", "State", 0.0, static_cast<double>(detect_state_count - 1),
     static_cast<std::int32_t>(detect_state_count - 1)},
    {"Listening", "%", "Listen", 0.0, 100.0, 0},
}};

// How long Detect listens: long enough for several attacks of most
// material, short enough to wait for.
inline constexpr double detect_window_seconds = 3.0;

inline constexpr std::size_t report_index(detect_report r) {
    return static_cast<std::size_t>(r);
}

inline double report_normalized(detect_report r, double plain) {
    const detect_report_info& info = detect_reports[report_index(r)];
    return clamp((plain - info.minimum) / (info.maximum - info.minimum), 0.0, 1.0);
}
inline double report_plain(detect_report r, double normalized) {
    const detect_report_info& info = detect_reports[report_index(r)];
    return info.minimum + (info.maximum - info.minimum) * clamp(normalized, 0.0, 1.0);
}
inline double state_normalized(detect_state s) {
    return report_normalized(detect_report::state, static_cast<double>(s));
}
// The state a normalised report stands for (the nearest step).
inline detect_state state_from_normalized(double normalized) {
    const double step = report_plain(detect_report::state, normalized) + 0.5;
    const auto i = static_cast<std::size_t>(step);
    return static_cast<detect_state>(i < detect_state_count ? i : detect_state_count - 1);
}

// The Detect switch: each change of its value is one press (a press starts
// listening, a press while listening cancels), so a host that shows it as a
// toggle and one whose controls the plug-in resets both work.
inline bool detect_on(double normalized) {
    return normalized >= 0.5;
}

// The parameter id of the Detect switch and of each report, learnt from
// define_effect: the switch sits wherever the description declares it.
class detect_ids final : public params {
public:
    std::uint32_t next = 1;
    std::uint32_t switch_id = 0; // 0: the description has no Detect

    double amount(ParamName&&, double def) override {
        ++next;
        return clamp(def, 0.0, 1.0);
    }
    double bi(ParamName&&, double def) override {
        ++next;
        return clamp(def, -1.0, 1.0);
    }
    double time(ParamName&&, double a, double b, double def) override {
        ++next;
        return bound(def, a, b);
    }
    double bypass() override { return 0.0; }
    double detect() override {
        switch_id = next;
        next += 1 + static_cast<std::uint32_t>(detect_report_count);
        return 0.0;
    }

    std::uint32_t report(detect_report r) const {
        return switch_id + 1 + static_cast<std::uint32_t>(report_index(r));
    }
    // Every id the description declares, the stored ones, Detect and its reports.
    std::uint32_t total() const { return next; }
};

// The stored parameters a detection sets, found by their names in
// define_effect: Offset and Fine Offset take the move, Gain the polarity.
struct detect_targets {
    std::uint32_t offset = 0, fine = 0, gain = 0;
    // The time parameters' ranges, in seconds.
    double offsetMinimum = 0.0, offsetMaximum = 0.0, fineMinimum = 0.0, fineMaximum = 0.0;
};

class detect_target_finder final : public nothing {
public:
    detect_targets targets;

    double amount(ParamName&& name, double def) override {
        ++next;
        return nothing::amount(std::move(name), def);
    }
    double bi(ParamName&& name, double def) override {
        if (name.name == "Gain") targets.gain = next;
        ++next;
        return nothing::bi(std::move(name), def);
    }
    double time(ParamName&& name, double a, double b, double def) override {
        if (name.name == "Offset") {
            targets.offset = next;
            targets.offsetMinimum = a;
            targets.offsetMaximum = b;
        } else if (name.name == "Fine Offset") {
            targets.fine = next;
            targets.fineMinimum = a;
            targets.fineMaximum = b;
        }
        ++next;
        return nothing::time(std::move(name), a, b, def);
    }

private:
    std::uint32_t next = 1;
};

// A plain Gain with the detected polarity: its magnitude, negative for an
// inverted track. A silent Gain stays 0, not -0.
inline double signed_gain(double plain, bool inverted) {
    const double magnitude = std::fabs(plain);
    return inverted && magnitude != 0.0 ? -magnitude : magnitude;
}

// The ids of the effect's Detect switch and reports.
inline detect_ids detect_layout() {
    detect_ids ids;
    fxops::nothing shape;
    define_effect(ids, shape);
    return ids;
}

inline detect_targets detect_targets_of_effect() {
    detect_target_finder finder;
    fxops::nothing shape;
    define_effect(finder, shape);
    return finder.targets;
}

} // namespace fxparams
