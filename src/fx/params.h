#pragma once

#include <string>

namespace fxparams {

// Names of one parameter, UTF-8.
struct ParamName {
    std::string name;
    std::string units;
    std::string short_name;
};

// How define_effect declares its parameters and learns their values.
// Index 0 is always the bypass switch; declarations get 1, 2, 3, ... in order.
class params {
public:
    virtual double amount(ParamName&& name, double def) = 0;
    virtual double bi(ParamName&& name, double def) = 0;
    virtual double time(ParamName&& name, double minimum, double maximum, double def) = 0;
    virtual double bypass() = 0;

protected:
    // Visitors live on the caller's stack and are never deleted through this interface.
    ~params() = default;
};

} // namespace fxparams
