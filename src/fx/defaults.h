#pragma once

#include <vector>

#include "fx/effect.h"
#include "fx/param_visitors.h"
#include "fx/signal_visitors.h"

namespace fxparams {

// The normalised value each parameter starts at, in id order: what a new
// processor runs with and what a new controller shows, from one place.
inline std::vector<double> default_values() {
    count counter;
    fxops::nothing shape;
    define_effect(counter, shape);
    std::vector<double> values(counter.n, 0.0);
    param_init init(values.data());
    define_effect(init, shape);
    return values;
}

} // namespace fxparams
