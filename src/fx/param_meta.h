#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fx/params.h"

namespace fxparams {

// What the host is told about one parameter.
struct param_entry {
    ParamName name;
    double default_normalized;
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
};

} // namespace fxparams
