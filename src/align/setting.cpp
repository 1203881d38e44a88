/*
 * Converts offset times in milliseconds to the whole-sample shift they cause at a sample rate, and
 * back. Forward, a series of visitors goes through define_effect: one collects normalised values,
 * one makes them plain, one reads the resulting delay, and the effect's latency is subtracted.
 * Backward, rounded times are proposed until the forward path returns the wanted shift.
 */
#include "setting.h"

#include "fx/effect.h"
#include "fx/param_visitors.h"
#include "fx/signal_visitors.h"
#include "processor/processor_state.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace align {

namespace {

// Normalised values, in parameter-id order, for Offset and Fine Offset in
// milliseconds and a gain, converted the way the controller converts typed text.
class Typed final : public fxparams::params {
public:
    Typed(double offsetMs, double fineMs, double gain)
        : offsetMs(offsetMs), fineMs(fineMs), gain(gain) {}

    // Id 0 is seeded here because bypass() appends nothing; the other overrides append one value
    // per call, so index and id stay equal.
    std::vector<double> values{0.0};

    double amount(fxparams::ParamName&&, double def) override {
        values.push_back(fxparams::clamp(def, 0.0, 1.0));
        return def;
    }
    double bi(fxparams::ParamName&& name, double def) override {
        const double plain = name.name == "Gain" ? gain : def;
        values.push_back(fxparams::clamp(fxparams::bi_normalized(plain), 0.0, 1.0));
        return def;
    }
    double time(fxparams::ParamName&& name, double a, double b, double def) override {
        double seconds = def;
        if (name.name == "Offset") seconds = offsetMs * 0.001;
        if (name.name == "Fine Offset") seconds = fineMs * 0.001;
        values.push_back(fxparams::clamp(fxparams::time_normalized(seconds, a, b), 0.0, 1.0));
        return def;
    }
    double bypass() override { return 0.0; }

private:
    double offsetMs;
    double fineMs;
    double gain;
};

// The delay line's whole-sample delay, by the line's own rule.
class DelayProbe final : public fxops::nothing {
public:
    explicit DelayProbe(double rate) : rate(rate) {}
    fxops::sample& delay(double maximum, double seconds) override {
        const double m = fxops::delay_max(maximum);
        const std::int64_t wanted = fxops::whole_samples(fxops::delay_time(seconds, m), rate);
        // A request longer than the line's frames is cut to them. Each call overwrites samples, so
        // the last delay in the graph counts.
        samples = std::min(wanted, static_cast<std::int64_t>(fxops::delay_frames(rate, maximum)));
        return *this;
    }

    double rate;
    std::int64_t samples = 0;
};

// Measuring at rate 1.0 gives the total in seconds, which then goes through the same whole_samples
// as the probe's delay.
std::int64_t latencyAt(double rate) {
    fxparams::nothing values;
    fxops::latency measure(1.0);
    define_effect(values, measure);
    return fxops::whole_samples(measure.total, rate);
}

} // namespace

std::int64_t shiftFor(double offsetMs, double fineMs, double rate, bool saved) {
    Typed typed(offsetMs, fineMs, 1.0);
    fxops::nothing shape;
    define_effect(typed, shape);
    std::vector<double> normalized = typed.values;
    if (saved)
        for (double& v : normalized)
            v = tidewell::dequantizeNormalized(tidewell::quantizeNormalized(v));
    std::vector<double> plain(normalized.size());
    fxparams::param_calc calc(normalized.data(), plain.data());
    define_effect(calc, shape);
    fxparams::param_vals values(plain.data());
    DelayProbe probe(rate);
    define_effect(values, probe);
    // A delay of 500 samples against a latency of 530 gives -30: the track moves earlier.
    return probe.samples - latencyAt(rate);
}

ShiftRange shiftRange(double rate) {
    return {shiftFor(-10.0, -1.0, rate, false), shiftFor(10.0, 1.0, rate, false)};
}

std::optional<Setting> settingFor(std::int64_t shift, bool invert, double rate) {
    const ShiftRange range = shiftRange(rate);
    if (shift < range.earliest || shift > range.latest) return std::nullopt;
    const double gain = invert ? -1.0 : 1.0;
    // Storage can nudge a value into a neighbouring sample, so a pair must hit the shift both as
    // typed and after the round trip.
    const auto works = [&](double offsetMs, double fineMs) {
        return shiftFor(offsetMs, fineMs, rate, false) == shift &&
               shiftFor(offsetMs, fineMs, rate, true) == shift;
    };
    // The time of the sample itself reads best (264 samples at 48 kHz is
    // 5.5 ms); the middle of the sample leaves the most room for rounding.
    const double exact = 1000.0 * static_cast<double>(shift) / rate;
    const double middle = 1000.0 * (static_cast<double>(shift) + 0.5) / rate;
    for (int decimals = 1; decimals <= 9; ++decimals) {
        const double step = std::pow(10.0, decimals);
        for (double total : {exact, middle}) {
            // Past 10 ms the clamp leaves the rest to fine: 504 samples at 48 kHz is 10.5 ms, so
            // 10.0 and 0.5.
            const double offset = std::clamp(std::round(total * 10.0) / 10.0, -10.0, 10.0);
            // For 100 samples at 48 kHz (2.0833 ms) offset is 2.1, and fine goes from -0.0 to
            // -0.02 to -0.017 as decimals grow.
            const double fine = std::clamp(std::round((total - offset) * step) / step, -1.0, 1.0);
            // Offset must carry the sign that prints it: no "-0.0".
            if (works(offset + 0.0, fine + 0.0))
                return Setting{offset + 0.0, fine + 0.0, gain, decimals};
        }
    }
    // Also reached for a shift within range when no pair of up to nine decimals works.
    return std::nullopt;
}

} // namespace align
