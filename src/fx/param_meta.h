#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fx/params.h"

namespace fxparams {

// What a parameter is for: a stored setting, the Detect switch (pressed, never
// saved) or one of Detect's reports (set by the plug-in, read-only).
enum class param_role { stored, trigger, report };

// What the host is told about one parameter.
struct param_entry {
    ParamName name;
    double default_normalized;
    param_role role = param_role::stored;
    // Steps above the first for a stepped value; 0 for a continuous one.
    int steps = 0;
};

// Collects names and default normalised values in parameter-id order. The
// bypass entry comes first, wherever define_effect declares the switch.
// Defaults are stored as computed, without limiting.
class param_data final : public params {
public:
    std::vector<param_entry> entries;

    param_data();

    double amount(ParamName&& name, double def) override;
    double bi(ParamName&& name, double def) override;
    double time(ParamName&& name, double minimum, double maximum, double def) override;
    double bypass() override;
    // Appends the Detect switch and its reports.
    double detect() override;
};

// Normalised value to display text; units are not part of the text.
using to_text_fn = std::function<std::string(double)>;
// Display text to normalised value; empty when the text holds no usable number.
using from_text_fn = std::function<std::optional<double>(const std::string&)>;

// Collects one converter of each direction per parameter, in parameter-id
// order, bypass first. Answers define_effect with the limited defaults.
class param_str final : public params {
public:
    std::vector<to_text_fn> to_text;
    std::vector<from_text_fn> from_text;

    param_str();

    double amount(ParamName&& name, double def) override;
    double bi(ParamName&& name, double def) override;
    double time(ParamName&& name, double minimum, double maximum, double def) override;
    double bypass() override;
    double detect() override;
};

} // namespace fxparams
