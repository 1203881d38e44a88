#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fx/control_values.h"
#include "fx/defaults.h"
#include "fx/detect.h"
#include "fx/effect.h"
#include "fx/param_visitors.h"
#include "fx/signal_visitors.h"
#include "lv2/ports.h"

// What each LV2 control port carries, learnt from define_effect: LV2 ports
// hold plain values in the units the user sees (time in milliseconds), the
// engine normalised ones. Shared by the DSP, the UI and the generated
// description, so all three convert alike.
namespace tidewell::lv2 {

// The stored kinds, then the Detect switch and its reports (outputs).
enum class PortKind { enabled, amount, bi, time, trigger, report };

struct ControlPort {
    PortKind kind;
    std::string name;
    std::string units;
    std::string symbol; // the name as a C identifier, as LV2 wants it
    double minimum;     // range and default in the port's units
    double maximum;
    double defaultValue;
    double a = 0.0; // a time parameter's range in seconds
    double b = 1.0;
    // How far off a whole microsecond a time port's value may lie and still
    // be read as it, in the port's units (see portTime).
    double slack = 0.0;
    uint32_t port = 0;                                                // the port's index
    fxparams::detect_report report = fxparams::detect_report::offset; // for PortKind::report
    int steps = 0; // 0 for a continuous value; otherwise steps above the first
    bool output() const { return kind == PortKind::report; }
};

// Float steps a host's single-precision arithmetic may put a value off the
// one meant: a slider or automation point worked out in float, as 2 × 0.7f
// - 1 or 20 × 0.7f - 10, ends a step or two from the decimal it stands for.
inline constexpr double slackSteps = 4.0;

// The spacing of floats at the largest magnitude in [minimum, maximum]: the
// coarsest step of a float anywhere in the range, so values near zero, worked
// out as differences of larger ones, are covered too.
inline double floatStepAt(double minimum, double maximum) {
    const auto top = static_cast<float>(std::max(std::fabs(minimum), std::fabs(maximum)));
    return static_cast<double>(std::nextafter(top, std::numeric_limits<float>::infinity()) - top);
}

// A time port's value in milliseconds as the engine is to read it: hosts
// write the float nearest a decimal, or a step or two beside it (+4.0 ms read
// from 3.9999998 played 191 samples at 48 kHz where 192 are due).
inline double portTime(const ControlPort& control, double ms) {
    return fxparams::near_whole_microsecond(ms, control.slack).value_or(ms);
}

// Port value to the engine's normalised value. The enable switch is the
// inverted bypass: above zero, as LV2 reads a toggle, means processing.
inline double normalizedFromPort(const ControlPort& control, double value) {
    switch (control.kind) {
    case PortKind::enabled:
        return value > 0.0 ? 0.0 : 1.0;
    case PortKind::amount:
        return fxparams::amount_from_display(value);
    case PortKind::bi:
        return fxparams::bi_from_display(value);
    case PortKind::time:
        return fxparams::time_from_display(portTime(control, value), control.a, control.b);
    case PortKind::trigger:
        return fxparams::clamp(value, 0.0, 1.0);
    case PortKind::report:
        return fxparams::report_normalized(control.report, value);
    }
    return 0.0;
}

// Normalised value to the port value, as the engine reads it.
inline double portFromNormalized(const ControlPort& control, double x) {
    switch (control.kind) {
    case PortKind::enabled:
        return fxparams::bypass_plain(x) > 0.5 ? 0.0 : 1.0;
    case PortKind::amount:
        return x;
    case PortKind::bi:
        return fxparams::bi_plain(x);
    case PortKind::time:
        return fxparams::time_plain(x, control.a, control.b) * 1000.0;
    case PortKind::trigger:
        return fxparams::clamp(x, 0.0, 1.0);
    case PortKind::report:
        return fxparams::report_plain(control.report, x);
    }
    return 0.0;
}

inline std::string symbolFor(const std::string& name) {
    std::string symbol;
    for (const char c : name) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        symbol += alnum ? static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) : '_';
    }
    return symbol;
}

// Collects one ControlPort per parameter id in id order, the enable switch
// first, each with its port: the stored parameters on the ports saved
// sessions name (4 on), Detect and its reports after the side-chain.
class PortTable final : public fxparams::params {
public:
    std::vector<ControlPort> controls;

    PortTable() { add({PortKind::enabled, "Enabled", "", "enabled", 0.0, 1.0, 1.0}); }

    double amount(fxparams::ParamName&& n, double def) override {
        const double d = fxparams::clamp(def, 0.0, 1.0);
        add({PortKind::amount, n.name, n.units, symbolFor(n.name), 0.0, 1.0, d});
        return d;
    }
    double bi(fxparams::ParamName&& n, double def) override {
        const double d = fxparams::clamp(def, -1.0, 1.0);
        add({PortKind::bi, n.name, n.units, symbolFor(n.name), -1.0, 1.0, d});
        return d;
    }
    double time(fxparams::ParamName&& n, double a, double b, double def) override {
        const double d = fxparams::bound(def, a, b);
        add({PortKind::time, n.name, n.units, symbolFor(n.name), a * 1000.0, b * 1000.0, d * 1000.0,
             a, b, slackSteps * floatStepAt(a * 1000.0, b * 1000.0)});
        return d;
    }
    double bypass() override { return 0.0; }
    double detect() override {
        const std::string name = fxparams::detect_switch_name;
        ControlPort press{PortKind::trigger, name, "", symbolFor(name), 0.0, 1.0, 0.0};
        press.port = detectPort;
        press.steps = 1;
        controls.push_back(press);
        for (std::size_t i = 0; i < fxparams::detect_report_count; ++i) {
            const auto r = static_cast<fxparams::detect_report>(i);
            const fxparams::detect_report_info& info = fxparams::detect_reports[i];
            ControlPort out{PortKind::report,
                            info.name,
                            info.units,
                            symbolFor(info.name),
                            info.minimum,
                            info.maximum,
                            fxparams::clamp(0.0, info.minimum, info.maximum)};
            out.port = reportPort(r);
            out.report = r;
            out.steps = info.steps;
            controls.push_back(out);
        }
        return 0.0;
    }

private:
    void add(ControlPort control) {
        control.port = storedParameterPort(stored++);
        controls.push_back(std::move(control));
    }
    uint32_t stored = 0;
};

inline std::vector<ControlPort> controlPorts() {
    PortTable table;
    fxops::nothing shape;
    define_effect(table, shape);
    return table.controls;
}

// The parameter id on `port`, or -1 when no parameter sits there (audio, the
// latency). Allocates nothing: safe wherever the table is already built.
inline int parameterOnPort(const std::vector<ControlPort>& controls, uint32_t port) {
    for (std::size_t id = 0; id < controls.size(); ++id)
        if (controls[id].port == port) return static_cast<int>(id);
    return -1;
}

} // namespace tidewell::lv2
