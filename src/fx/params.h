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
// Index 0 is always the bypass switch; declarations get 1, 2, 3, ... in order,
// Detect and its reports last.
class params {
public:
    virtual double amount(ParamName&& name, double def) = 0;
    virtual double bi(ParamName&& name, double def) = 0;
    virtual double time(ParamName&& name, double minimum, double maximum, double def) = 0;
    virtual double bypass() = 0;
    // Detect: a switch that measures the track against a reference on the
    // side-chain and sets the time parameters and Gain's sign to line it up,
    // with the reports of its result after it. Like bypass it takes no name:
    // the visitors that publish it take its names from fx/detect.h, and the
    // audio thread builds no strings for it. Declared after every stored
    // parameter and never saved, so visitors of the stored parameters
    // (values, state, the audio thread) pass it by: off.
    virtual double detect() { return 0.0; }

protected:
    // Visitors live on the caller's stack and are never deleted through this interface.
    ~params() = default;
};

} // namespace fxparams
