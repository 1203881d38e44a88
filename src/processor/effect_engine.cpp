#include "processor/effect_engine.h"

#include <algorithm>
#include <cmath>

#include "fx/defaults.h"
#include "fx/effect.h"
#include "fx/param_visitors.h"
#include "fx/signal_visitors.h"

namespace tidewell {

namespace {

// Cross-fades last 50 ms.
constexpr double fadeSeconds = 0.05;

std::uint64_t stateSize(double rate) {
    fxparams::nothing values;
    fxops::state_count counter(2, true, rate);
    define_effect(values, counter);
    return counter.total;
}

// The declared latency in whole samples, by the same rule as the delay line's
// whole-sample count, so that the default delay always equals it. Counted in
// seconds (at a rate of 1 Hz) and then converted.
std::int64_t latencyAt(double rate) {
    fxparams::nothing values;
    fxops::latency measure(1.0);
    define_effect(values, measure);
    return fxops::whole_samples(measure.total, rate);
}

// Above 1 Hz and at most maxSampleRate (NaN fails both tests). Within that
// range the fade length, the state size and the latency all fit their types.
bool rateIsUsable(double rate) {
    return rate > 1.0 && rate <= EffectEngine::maxSampleRate;
}
static_assert(EffectEngine::maxSampleRate * fadeSeconds < 2147483647.0,
              "the fade length at the highest rate fits a signed 32-bit count");

} // namespace

EffectEngine::EffectEngine() : normalized(fxparams::default_values()) {
    const std::size_t n = normalized.size();
    prevValues.assign(n, 0.0);
    currValues.assign(n, 0.0);
}

void EffectEngine::resetToDefaults() {
    fxparams::param_init init(normalized.data());
    fxops::nothing shape;
    define_effect(init, shape);
    recalculateChains();
}

bool EffectEngine::setRate(double rate) {
    if (!rateIsUsable(rate)) return false;
    sampleRate = rate;
    fadeLength = static_cast<std::int32_t>(std::ceil(rate * fadeSeconds));
    return true;
}

bool EffectEngine::allocate() {
    const std::uint64_t size = stateSize(sampleRate);
    if (size == prevState.size() && size == currState.size()) {
        clearHistory();
    } else {
        // Build the new buffers first, so a failed allocation leaves the
        // engine exactly as it was.
        try {
            std::vector<double> prev(static_cast<std::size_t>(size), 0.0);
            std::vector<double> curr(static_cast<std::size_t>(size), 0.0);
            std::vector<float> shadow(static_cast<std::size_t>(size), 0.0f);
            prevState.swap(prev);
            currState.swap(curr);
            shadowRing.swap(shadow);
            historyShared = false;
            shadowActive = false;
        } catch (...) {
            return false;
        }
    }
    stateRate = sampleRate;
    recalculateChains();
    return true;
}

void EffectEngine::clearHistory() {
    std::fill(prevState.begin(), prevState.end(), 0.0);
    std::fill(currState.begin(), currState.end(), 0.0);
    historyShared = false;
    shadowActive = false;
}

void EffectEngine::recalculateChains() {
    fxops::nothing shape;
    fxparams::param_calc prev(normalized.data(), prevValues.data());
    define_effect(prev, shape);
    fxparams::param_calc curr(normalized.data(), currValues.data());
    define_effect(curr, shape);
    fadeRemaining = 0;
    paramsChanged = false;
}

bool EffectEngine::ready() const {
    // Rate 0: allocated before any accepted setRate.
    return sampleRate > 0.0 && !prevState.empty() && prevState.size() == currState.size() &&
           stateRate == sampleRate;
}

std::uint32_t EffectEngine::latencySamples() const {
    return static_cast<std::uint32_t>(latencyAt(sampleRate));
}

} // namespace tidewell
