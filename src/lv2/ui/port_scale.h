#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "fx/param_visitors.h"
#include "lv2/ports.h"

namespace tidewell::lv2 {

// The editor's normalised values and the LV2 control ports' plain ones, read
// from define_effect as the controller reads its parameters: times in ms,
// the Enable port the inverted bypass (1 = processing).
class PortScale final : public fxparams::params {
public:
    PortScale();

    std::size_t size() const { return kinds.size(); }
    // The port's value for normalised `value` of parameter `id`.
    float toPort(uint32_t id, double value) const;
    // The normalised value for the port's `value`, limited to [0, 1]; NaN
    // for a value that is no number or a parameter that does not exist.
    double toNormalized(uint32_t id, float value) const;

    double amount(fxparams::ParamName&& name, double def) override;
    double bi(fxparams::ParamName&& name, double def) override;
    double time(fxparams::ParamName&& name, double minimum, double maximum, double def) override;
    double bypass() override { return 0.0; }

private:
    enum class Kind { bypass, amount, bi, time };
    struct Entry {
        Kind kind;
        double minimum;
        double maximum;
    };
    std::vector<Entry> kinds;
};

} // namespace tidewell::lv2
