#include "lv2/ui/port_scale.h"

#include "fx/effect.h"
#include "fx/signal_visitors.h"

namespace tidewell::lv2 {

namespace {
// Times are seconds in the effect and milliseconds on the ports.
constexpr double msPerSecond = 1000.0;
} // namespace

PortScale::PortScale() {
    kinds.push_back({Kind::bypass, 0.0, 1.0});
    fxops::nothing graph;
    define_effect(*this, graph);
}

double PortScale::amount(fxparams::ParamName&&, double def) {
    kinds.push_back({Kind::amount, 0.0, 1.0});
    return fxparams::clamp(def, 0.0, 1.0);
}

double PortScale::bi(fxparams::ParamName&&, double def) {
    kinds.push_back({Kind::bi, -1.0, 1.0});
    return fxparams::clamp(def, -1.0, 1.0);
}

double PortScale::time(fxparams::ParamName&&, double minimum, double maximum, double def) {
    kinds.push_back({Kind::time, minimum, maximum});
    return fxparams::bound(def, minimum, maximum);
}

float PortScale::toPort(uint32_t id, double value) const {
    if (id >= kinds.size()) return 0.f;
    const Entry& e = kinds[id];
    const double x = fxparams::clamp(value, 0.0, 1.0);
    switch (e.kind) {
    case Kind::bypass:
        return static_cast<float>(1.0 - fxparams::bypass_plain(x));
    case Kind::amount:
        return static_cast<float>(x);
    case Kind::bi:
        return static_cast<float>(fxparams::bi_plain(x));
    case Kind::time:
        return static_cast<float>(fxparams::time_plain(x, e.minimum, e.maximum) * msPerSecond);
    }
    return 0.f;
}

double PortScale::toNormalized(uint32_t id, float value) const {
    if (id >= kinds.size() || !std::isfinite(value)) return NAN;
    const Entry& e = kinds[id];
    const double v = value;
    double x = v;
    switch (e.kind) {
    case Kind::bypass:
        x = v >= 0.5 ? 0.0 : 1.0;
        break;
    case Kind::amount:
        break;
    case Kind::bi:
        x = fxparams::bi_normalized(v);
        break;
    case Kind::time:
        x = fxparams::time_normalized(v / msPerSecond, e.minimum, e.maximum);
        break;
    }
    return fxparams::clamp(x, 0.0, 1.0);
}

} // namespace tidewell::lv2
