#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fx/defaults.h"
#include "fx/effect.h"
#include "fx/param_visitors.h"
#include "fx/signal_visitors.h"

// What each LV2 control port carries, learnt from define_effect: LV2 ports
// hold plain values in the units the user sees (time in milliseconds), the
// engine normalised ones. Shared by the DSP, the UI and the generated
// description, so all three convert alike.
namespace tidewell::lv2 {

enum class PortKind { enabled, amount, bi, time };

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
};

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
        return fxparams::time_from_display(value, control.a, control.b);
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

// Collects one ControlPort per parameter in id order, the enable switch first.
class PortTable final : public fxparams::params {
public:
    std::vector<ControlPort> controls;

    PortTable() {
        controls.push_back({PortKind::enabled, "Enabled", "", "enabled", 0.0, 1.0, 1.0});
    }

    double amount(fxparams::ParamName&& n, double def) override {
        const double d = fxparams::clamp(def, 0.0, 1.0);
        controls.push_back({PortKind::amount, n.name, n.units, symbolFor(n.name), 0.0, 1.0, d});
        return d;
    }
    double bi(fxparams::ParamName&& n, double def) override {
        const double d = fxparams::clamp(def, -1.0, 1.0);
        controls.push_back({PortKind::bi, n.name, n.units, symbolFor(n.name), -1.0, 1.0, d});
        return d;
    }
    double time(fxparams::ParamName&& n, double a, double b, double def) override {
        const double d = fxparams::bound(def, a, b);
        controls.push_back({PortKind::time, n.name, n.units, symbolFor(n.name), a * 1000.0,
                            b * 1000.0, d * 1000.0, a, b});
        return d;
    }
    double bypass() override { return 0.0; }
};

inline std::vector<ControlPort> controlPorts() {
    PortTable table;
    fxops::nothing shape;
    define_effect(table, shape);
    return table.controls;
}

} // namespace tidewell::lv2
