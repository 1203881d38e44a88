#include "fx/param_meta.h"

#include <utility>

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

} // namespace fxparams
