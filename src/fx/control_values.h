#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "fx/param_visitors.h"
#include "fx/params.h"

namespace fxparams {

// The whole microsecond a time in milliseconds lies within `slack` of, if
// any. What is shown, typed and saved is a decimal of a few digits, but it
// arrives through single precision (a float port, a knob) as the float
// nearest it or a step or two beside it, and the delay, rounded down to
// whole samples, would land a sample early from a float just below a
// decimal that falls on a sample boundary. The engine floors whole
// microseconds exactly.
inline std::optional<double> near_whole_microsecond(double ms, double slack) {
    const double whole = std::round(ms * 1000.0) / 1000.0;
    if (std::fabs(ms - whole) <= slack) return whole;
    return std::nullopt;
}

// The normalised values that controls holding single precision stand for.
//
// A knob turned to "+4.0 ms" holds 0.7f, which is 0.69999998807907 as a
// double: a delay a hair below the 192 samples that 4 ms gives at 48 kHz,
// which the delay rounds down to 191. Within a few float steps of a whole
// microsecond, a time parameter's value is read as that microsecond, through
// the same conversion as typed text, so a value reached by dragging plays
// exactly as the same value typed. Values further from one keep the float's
// value: a few float steps are a thousandth of a microsecond, far below a
// sample at any rate.
class control_values final : public params {
public:
    control_values() { ranges.push_back({0.0, 0.0}); }

    // The normalised value for parameter id from a control's value.
    double value(std::size_t id, float control) const {
        const double x = control;
        // Values beyond the range go on as the control holds them.
        if (id >= ranges.size() || ranges[id].width() <= 0.0 || !(x >= 0.0 && x <= 1.0)) return x;
        const range r = ranges[id];
        const double ms = time_plain(x, r.a, r.b) * 1000.0;
        // Float steps below 1.0 are 2^-24 of the range; four of them allow
        // for arithmetic a control did on its value in single precision.
        const double slack = 4.0 * 0x1p-24 * r.width() * 1000.0;
        const std::optional<double> whole = near_whole_microsecond(ms, slack);
        return whole ? time_from_display(*whole, r.a, r.b) : x;
    }

    double amount(ParamName&&, double def) override {
        ranges.push_back({0.0, 0.0});
        return clamp(def, 0.0, 1.0);
    }
    double bi(ParamName&&, double def) override {
        ranges.push_back({0.0, 0.0});
        return clamp(def, -1.0, 1.0);
    }
    double time(ParamName&&, double a, double b, double def) override {
        ranges.push_back({a, b});
        return bound(def, a, b);
    }
    double bypass() override { return 0.0; }

private:
    // A time parameter's range in seconds; empty for every other kind.
    struct range {
        double a;
        double b;
        double width() const { return b - a; }
    };
    // Indexed by parameter id, the bypass switch first.
    std::vector<range> ranges;
};

} // namespace fxparams
