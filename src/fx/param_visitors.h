#pragma once

#include <cstdint>

#include "fx/inline.h"
#include "fx/params.h"

namespace fxparams {

// hi when x is not below hi (NaN included), then lo when not above lo.
FX_INLINE double clamp(double x, double lo, double hi) {
    const double upper = x < hi ? x : hi;
    return upper > lo ? upper : lo;
}

// a when d is below a, otherwise the smaller of b and d.
FX_INLINE double bound(double d, double a, double b) {
    return d < a ? a : (d < b ? d : b);
}

// Plain value from normalised x, per kind.
FX_INLINE double bi_plain(double x) {
    return 2.0 * x - 1.0;
}
FX_INLINE double time_plain(double x, double a, double b) {
    return a + (b - a) * x;
}
FX_INLINE double bypass_plain(double x) {
    return x < 0.5 ? 0.0 : 1.0;
}

// Normalised default from plain default d, per kind.
FX_INLINE double bi_normalized(double d) {
    return d * 0.5 + 0.5;
}
FX_INLINE double time_normalized(double d, double a, double b) {
    return (d - a) / (b - a);
}

// Normalised value from a value in the units the user sees (time in
// milliseconds), limited to [0, 1]: what typed text and plug-in formats that
// carry plain values both go through.
FX_INLINE double amount_from_display(double u) {
    return clamp(u, 0.0, 1.0);
}
FX_INLINE double bi_from_display(double u) {
    return clamp(bi_normalized(u), 0.0, 1.0);
}
FX_INLINE double time_from_display(double ms, double a, double b) {
    return clamp((ms * 0.001 - a) / (b - a), 0.0, 1.0);
}

// Answers with the defaults, limited to each kind's range.
class nothing : public params {
public:
    double amount(ParamName&&, double def) override { return clamp(def, 0.0, 1.0); }
    double bi(ParamName&&, double def) override { return clamp(def, -1.0, 1.0); }
    double time(ParamName&&, double a, double b, double def) override { return bound(def, a, b); }
    double bypass() override { return 0.0; }
};

// Counts the parameters, the bypass switch included.
class count final : public params {
public:
    std::uint64_t n = 1;

    double amount(ParamName&&, double def) override {
        ++n;
        return clamp(def, 0.0, 1.0);
    }
    double bi(ParamName&&, double def) override {
        ++n;
        return clamp(def, -1.0, 1.0);
    }
    double time(ParamName&&, double a, double b, double def) override {
        ++n;
        return bound(def, a, b);
    }
    double bypass() override { return 0.0; }
};

// Writes each parameter's default normalised value.
class param_init final : public params {
public:
    double* items;
    std::uint64_t index = 1;

    explicit param_init(double* items_) : items(items_) {}

    double amount(ParamName&&, double def) override {
        items[index++] = clamp(def, 0.0, 1.0);
        return items[index - 1];
    }
    double bi(ParamName&&, double def) override {
        items[index++] = clamp(bi_normalized(def), 0.0, 1.0);
        return clamp(def, -1.0, 1.0);
    }
    double time(ParamName&&, double a, double b, double def) override {
        items[index++] = clamp(time_normalized(def, a, b), 0.0, 1.0);
        return bound(def, a, b);
    }
    double bypass() override {
        items[0] = 0.0;
        return 0.0;
    }
};

// Turns normalised values into plain ones. Does not clamp: an out-of-range
// normalised value gives an out-of-range plain value.
class param_calc final : public params {
public:
    const double* source;
    double* dest;
    std::uint64_t index = 1;

    param_calc(const double* source_, double* dest_) : source(source_), dest(dest_) {}

    double amount(ParamName&&, double) override {
        dest[index] = source[index];
        return dest[index++];
    }
    double bi(ParamName&&, double) override {
        dest[index] = bi_plain(source[index]);
        return dest[index++];
    }
    double time(ParamName&&, double a, double b, double) override {
        dest[index] = time_plain(source[index], a, b);
        return dest[index++];
    }
    double bypass() override {
        dest[0] = bypass_plain(source[0]);
        return dest[0];
    }
};

// Serves stored plain values in declaration order; runs on the audio thread.
class param_vals final : public params {
public:
    const double* items;
    std::uint64_t index = 1;

    explicit param_vals(const double* items_) : items(items_) {}

    FX_INLINE double amount(ParamName&&, double) override { return items[index++]; }
    FX_INLINE double bi(ParamName&&, double) override { return items[index++]; }
    FX_INLINE double time(ParamName&&, double, double, double) override { return items[index++]; }
    FX_INLINE double bypass() override { return items[0]; }
    // Detect changes the parameters, never what the graph does with them.
    FX_INLINE double detect() override { return 0.0; }
};

} // namespace fxparams
