#include "fx/param_meta.h"

#include <cmath>
#include <utility>

#include "fx/detect.h"
#include "fx/param_visitors.h"
#include "fx/value_text.h"

namespace fxparams {

param_data::param_data() {
    entries.push_back({{"Bypass", "", "Bypass"}, 0.0});
}

double param_data::amount(ParamName&& name, double def) {
    entries.push_back({std::move(name), def});
    return def;
}

double param_data::bi(ParamName&& name, double def) {
    const double normalized = bi_normalized(def);
    entries.push_back({std::move(name), normalized});
    return normalized;
}

double param_data::time(ParamName&& name, double minimum, double maximum, double def) {
    const double normalized = time_normalized(def, minimum, maximum);
    entries.push_back({std::move(name), normalized});
    return normalized;
}

double param_data::bypass() {
    return 0.0;
}

double param_data::detect() {
    entries.push_back({{detect_switch_name, "", detect_switch_name}, 0.0, param_role::trigger, 1});
    for (std::size_t i = 0; i < detect_report_count; ++i) {
        const detect_report_info& r = detect_reports[i];
        // A report starts where nothing was measured: 0 ms, normal, no match, idle.
        const double def = report_normalized(static_cast<detect_report>(i), 0.0);
        entries.push_back({{r.name, r.units, r.short_name}, def, param_role::report, r.steps});
    }
    return 0.0;
}

namespace {

// Only the exact text "on" switches bypass on; everything else reads as off.
std::string bypass_text(double x) {
    return x <= 0.5 ? "off" : "on";
}
std::optional<double> bypass_value(const std::string& s) {
    return s == "on" ? 1.0 : 0.0;
}

std::string amount_text(double x) {
    return format_fixed(x, 2);
}
std::optional<double> amount_value(const std::string& s) {
    const std::optional<double> u = read_number(s);
    if (!u) return std::nullopt;
    return amount_from_display(*u);
}

std::string bi_text(double x) {
    return format_fixed(bi_plain(x), 2);
}
std::optional<double> bi_value(const std::string& s) {
    const std::optional<double> u = read_number(s);
    if (!u) return std::nullopt;
    return bi_from_display(*u);
}

// A report's value as text, in its units.
std::string report_text(detect_report r, double x) {
    const double plain = report_plain(r, x);
    switch (r) {
    case detect_report::offset:
        return format_fixed(plain, 3);
    case detect_report::samples:
        return format_fixed(std::round(plain), 0);
    case detect_report::polarity:
        return plain >= 0.5 ? "inverted" : "normal";
    case detect_report::match:
        return format_fixed(plain, 2);
    case detect_report::state:
        return detect_state_names[static_cast<std::size_t>(state_from_normalized(x))];
    case detect_report::progress:
        return format_fixed(plain, 0);
    }
    return {};
}

// Reports are read-only, but hosts still ask for a value from text: a
// number in the report's units, a state's or polarity's name.
std::optional<double> report_value(detect_report r, const std::string& s) {
    if (r == detect_report::state) {
        for (std::size_t i = 0; i < detect_state_count; ++i)
            if (s == detect_state_names[i]) return state_normalized(static_cast<detect_state>(i));
    }
    if (r == detect_report::polarity) {
        if (s == "inverted") return 1.0;
        if (s == "normal") return 0.0;
    }
    const std::optional<double> u = read_number(s);
    if (!u) return std::nullopt;
    return report_normalized(r, *u);
}

} // namespace

param_str::param_str() {
    to_text.emplace_back(bypass_text);
    from_text.emplace_back(bypass_value);
}

double param_str::amount(ParamName&&, double def) {
    to_text.emplace_back(amount_text);
    from_text.emplace_back(amount_value);
    return clamp(def, 0.0, 1.0);
}

double param_str::bi(ParamName&&, double def) {
    to_text.emplace_back(bi_text);
    from_text.emplace_back(bi_value);
    return clamp(def, -1.0, 1.0);
}

// Time is shown in milliseconds with one decimal.
double param_str::time(ParamName&&, double minimum, double maximum, double def) {
    const double a = minimum;
    const double b = maximum;
    to_text.emplace_back([a, b](double x) { return format_fixed(((b - a) * x + a) * 1000.0, 1); });
    from_text.emplace_back([a, b](const std::string& s) -> std::optional<double> {
        const std::optional<double> u = read_number(s);
        if (!u) return std::nullopt;
        return time_from_display(*u, a, b);
    });
    return bound(def, minimum, maximum);
}

double param_str::bypass() {
    return 0.0;
}

double param_str::detect() {
    to_text.emplace_back(bypass_text);
    from_text.emplace_back(bypass_value);
    for (std::size_t i = 0; i < detect_report_count; ++i) {
        const auto r = static_cast<detect_report>(i);
        to_text.emplace_back([r](double x) { return report_text(r, x); });
        from_text.emplace_back([r](const std::string& s) { return report_value(r, s); });
    }
    return 0.0;
}

} // namespace fxparams
