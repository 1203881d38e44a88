#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "fx/inline.h"
#include "fx/sample.h"

namespace fxops {

inline constexpr double sqrt_half = 0.7071067811865475;

// Ignores the graph: used where only the parameters matter. Forced inline
// so that the kernel's parameter swap resolves it statically too.
class nothing : public sample {
public:
    FX_INLINE sample& gain(double) override { return *this; }
    FX_INLINE sample& split(const graph&, const graph&) override { return *this; }
    FX_INLINE sample& midside(const graph&, const graph&) override { return *this; }
    FX_INLINE sample& parallel(const graph&, const graph&) override { return *this; }
    FX_INLINE sample& repeat(std::uint64_t, const graph&) override { return *this; }
    FX_INLINE sample& every(std::uint64_t, const graph&) override { return *this; }
    FX_INLINE sample& unit_delay() override { return *this; }
    FX_INLINE sample& feedback(const graph&) override { return *this; }
    FX_INLINE sample& add_fn(double (*)(double)) override { return *this; }
    FX_INLINE sample& delay(double, double) override { return *this; }
    FX_INLINE sample& add_latency(double) override { return *this; }
};

// Adds up the latency declared at the top level of the graph, in samples.
class latency final : public nothing {
public:
    double rate;
    double total = 0.0;

    explicit latency(double rate_) : rate(rate_) {}

    sample& add_latency(double seconds) override {
        total = seconds * rate + total;
        return *this;
    }
};

// The longest delay a line is built for: max raised to 0.1 ms (NaN included).
FX_INLINE double delay_max(double maximum) {
    return maximum >= 0.0001 ? maximum : 0.0001;
}

// 2^52: from here up every double is a whole number.
inline constexpr double whole_from = 4503599627370496.0;

// std::ceil for arguments that are never negative, by truncation, so the
// audio thread needs no library call (the result is the same).
FX_INLINE double ceil_nonneg(double x) {
    if (!(x < whole_from)) return x;
    const double t = static_cast<double>(static_cast<std::int64_t>(x));
    return t < x ? t + 1.0 : t;
}

// How far below a whole number of samples a delay time may fall and still
// count as that whole number, in seconds. Saved states store values as 32-bit
// fractions at or below the value (older versions truncated toward zero; the
// writer now takes the step above only within 1/1024 of a step), so a reloaded
// delay can come back up to one stored step of Offset plus one of Fine short
// (5.1e-12 s) and at most 5e-15 s long, and sums such as 0.011 - 0.01 land a
// few units in the last place low. Anything further below is rounded down. The
// slack, plus those 5e-15 s, stays under 6.6e-12 s, the closest that a time in
// whole microseconds comes below a sample boundary at the odd rates hosts try
// (12345.678 Hz and its multiples by ten), so such settings still floor exactly.
// A writer rounding to the nearest step would need a slack below 4.5e-12 s
// there, while the states older versions saved need 5.1e-12 s.
inline constexpr double delay_slack = 6e-12;

// Delay time c (seconds, never negative) at rate in whole samples: rounded
// down, except within delay_slack below a whole sample. Truncation floors the
// never-negative product with no library call.
FX_INLINE std::int64_t whole_samples(double seconds, double rate) {
    return static_cast<std::int64_t>((seconds + delay_slack) * rate);
}

// Frames in a delay ring, minus one: the longest delay in whole samples.
FX_INLINE std::uint64_t delay_frames(double rate, double maximum) {
    return static_cast<std::uint64_t>(ceil_nonneg(rate * delay_max(maximum)));
}

// The delay time c of a line: 0 when seconds is negative, otherwise the
// smaller of seconds and m (which a NaN never is, so NaN gives m). Worked on
// the bit patterns, where integer order is numeric order for doubles that are
// not negative: minimum and maximum by sign masks, with no branch or select
// for the compiler to split, so a loop whose values do not change computes
// it once. A NaN loses its sign bit and then
// sorts above every number; -0.0 comes out as +0.0, which floors alike.
FX_INLINE double delay_time(double seconds, double m) {
    constexpr std::int64_t sign = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t infinity = 0x7FF0000000000000;
    const auto s = std::bit_cast<std::int64_t>(seconds);
    const std::int64_t nan = -static_cast<std::int64_t>((s & ~sign) > infinity);
    const std::int64_t t = s & ~(nan & sign);
    const std::int64_t low = t & ~(t >> 63);
    const std::int64_t over = low - std::bit_cast<std::int64_t>(m);
    return std::bit_cast<double>(low - (over & ~(over >> 63)));
}

// A delay line in whole samples at one rate: its longest delay (its ring
// holds one frame more) and the delay of one time, capped by that.
struct line_span {
    std::int64_t frames;
    std::int64_t delay;
};

// Truncation floors or (plus one where it fell short) ceils the
// never-negative products: a ring that fits in memory keeps every count far
// below 2^52. The limits are min/max selections, so everything here stays
// branch-free and can leave a sample loop. The slack can lift a time at the
// maximum past floor(rate * m), never past the ring: capped all the same, so
// no rate reads out of bounds.
FX_INLINE line_span delay_span(double rate, double maximum, double seconds) {
    const double m = delay_max(maximum);
    const double longest = rate * m;
    const auto whole = static_cast<std::int64_t>(longest);
    const std::int64_t frames = whole + (static_cast<double>(whole) < longest ? 1 : 0);
    const std::int64_t wanted = whole_samples(delay_time(seconds, m), rate);
    return {frames, wanted < frames ? wanted : frames};
}

// Measures how many doubles of state one run of the graph consumes.
class state_count final : public sample {
public:
    std::uint64_t channels;
    bool stereo;
    std::uint64_t total = 0;
    double rate;

    state_count(std::uint64_t channels_, bool stereo_, double rate_)
        : channels(channels_), stereo(stereo_), rate(rate_) {}

    sample& gain(double) override { return *this; }
    sample& split(const graph& first, const graph& second) override {
        state_count branch(1, false, rate);
        first(branch);
        second(branch);
        total += branch.total;
        return *this;
    }
    sample& midside(const graph& mid, const graph& side) override {
        state_count branch(1, false, rate);
        mid(branch);
        if (stereo) side(branch);
        total += branch.total;
        return *this;
    }
    sample& parallel(const graph& first, const graph& second) override {
        first(*this);
        second(*this);
        return *this;
    }
    sample& repeat(std::uint64_t, const graph& body) override {
        body(*this);
        return *this;
    }
    sample& every(std::uint64_t, const graph& body) override {
        total += channels + 1;
        body(*this);
        return *this;
    }
    sample& unit_delay() override {
        total += channels;
        return *this;
    }
    sample& feedback(const graph& body) override {
        total += channels;
        body(*this);
        return *this;
    }
    sample& add_fn(double (*)(double)) override { return *this; }
    sample& delay(double maximum, double) override {
        total += (delay_frames(rate, maximum) + 1) * channels + 1;
        return *this;
    }
    sample& add_latency(double) override { return *this; }
};

// Processes one sample of N channels over a caller-owned state buffer.
// Every stateful operation consumes the next doubles at cursor.
template <std::size_t N> class channels : public sample {
public:
    double values[N];
    double rate;
    double* cursor;

    channels(const double (&v)[N], double rate_, double* cursor_) : rate(rate_), cursor(cursor_) {
        for (std::size_t i = 0; i < N; ++i)
            values[i] = v[i];
    }
    channels(double v, double rate_, double* cursor_) : rate(rate_), cursor(cursor_) {
        for (std::size_t i = 0; i < N; ++i)
            values[i] = v;
    }

    FX_INLINE sample& gain(double factor) override {
        for (std::size_t i = 0; i < N; ++i)
            values[i] *= factor;
        return *this;
    }
    sample& split(const graph& first, const graph& second) override;
    sample& midside(const graph& mid, const graph& side) override;

    sample& parallel(const graph& first, const graph& second) override {
        const Frame x = frame();
        first(*this);
        const Frame y = frame();
        load(x);
        second(*this);
        for (std::size_t i = 0; i < N; ++i)
            values[i] += y.v[i];
        return *this;
    }
    sample& repeat(std::uint64_t n, const graph& body) override {
        double* const start = cursor;
        body(*this);
        const Frame y = frame();
        for (std::uint64_t k = 1; k < n; ++k) {
            for (std::size_t i = 0; i < N; ++i)
                values[i] = 0.0;
            cursor = start;
            body(*this);
        }
        load(y);
        return *this;
    }
    sample& every(std::uint64_t n, const graph& body) override {
        double* const counter = cursor++;
        const auto k = static_cast<std::uint64_t>(*counter);
        if (k != 0) {
            skip(body);
            for (std::size_t i = 0; i < N; ++i)
                values[i] = cursor[i];
        } else {
            body(*this);
            for (std::size_t i = 0; i < N; ++i)
                cursor[i] = values[i];
        }
        cursor += N;
        // A period of 0 would divide by zero; it behaves as 1.
        *counter = static_cast<double>(n > 1 ? (k + 1) % n : 0);
        return *this;
    }
    sample& unit_delay() override {
        for (std::size_t i = 0; i < N; ++i)
            std::swap(values[i], cursor[i]);
        cursor += N;
        return *this;
    }
    sample& feedback(const graph& body) override {
        double* const held = cursor;
        cursor += N;
        const Frame x = frame();
        for (std::size_t i = 0; i < N; ++i)
            values[i] = held[i];
        body(*this);
        for (std::size_t i = 0; i < N; ++i) {
            values[i] += x.v[i];
            held[i] = values[i];
        }
        return *this;
    }
    sample& add_fn(double (*fn)(double)) override {
        for (std::size_t i = 0; i < N; ++i)
            values[i] += fn(values[i]);
        return *this;
    }

    // One position slot, then a ring of M + 1 frames. The write position walks
    // backwards, so the frame written d samples ago sits N * d doubles ahead.
    // (The processing kernel's block path moves whole blocks through this
    // same layout; its tests compare the two bit for bit.)
    //
    // Cheap arithmetic for the audio thread, with the same results (see
    // delay_span). Since pos < length and N * d < length, one subtraction
    // replaces each modulo; the position slot is stepped as a whole-number
    // double.
    FX_INLINE sample& delay(double maximum, double seconds) override {
        constexpr auto n = static_cast<std::int64_t>(N);
        const line_span span = delay_span(rate, maximum, seconds);
        const std::int64_t frames = span.frames;
        const std::int64_t length = (frames + 1) * n;
        const std::int64_t d = span.delay;
        double* const ring = cursor + 1;
        const double slot = cursor[0];
        const auto pos = static_cast<std::int64_t>(slot);
        for (std::size_t i = 0; i < N; ++i)
            ring[pos + static_cast<std::int64_t>(i)] = values[i];
        std::int64_t read = pos + n * d;
        if (read >= length) read -= length;
        for (std::size_t i = 0; i < N; ++i)
            values[i] = ring[read + static_cast<std::int64_t>(i)];
        double next = slot + static_cast<double>(n * frames);
        if (next >= static_cast<double>(length)) next -= static_cast<double>(length);
        cursor[0] = next;
        cursor += 1 + length;
        return *this;
    }
    FX_INLINE sample& add_latency(double) override { return *this; }

    // Advances past the state of a sub-graph without running it on the signal.
    sample& skip(const graph& body) {
        state_count counter(N, N == 2, rate);
        body(counter);
        cursor += counter.total;
        return *this;
    }

private:
    struct Frame {
        double v[N];
    };
    Frame frame() const {
        Frame f;
        for (std::size_t i = 0; i < N; ++i)
            f.v[i] = values[i];
        return f;
    }
    void load(const Frame& f) {
        for (std::size_t i = 0; i < N; ++i)
            values[i] = f.v[i];
    }
};

// Learns whether a graph, while its values hold, is a plain delay: one delay
// line, whose state then comes first, followed by one gain and nothing else
// that touches the signal or the state. What such a graph does to a whole
// block is the input delayed by span.delay samples times factor, so the
// kernel can move blocks through the ring the channel visitors keep instead
// of running the graph once per sample.
class line_shape final : public sample {
public:
    double rate;
    line_span span{0, 0};
    double factor = 1.0;

    explicit line_shape(double rate_) : rate(rate_) {}

    FX_INLINE bool plain() const { return !other && delays == 1 && gains == 1; }

    // A gain before the line would scale what the ring holds.
    FX_INLINE sample& gain(double f) override {
        if (delays == 0) other = true;
        ++gains;
        factor = f;
        return *this;
    }
    FX_INLINE sample& split(const graph&, const graph&) override { return mark(); }
    FX_INLINE sample& midside(const graph&, const graph&) override { return mark(); }
    FX_INLINE sample& parallel(const graph&, const graph&) override { return mark(); }
    FX_INLINE sample& repeat(std::uint64_t, const graph&) override { return mark(); }
    FX_INLINE sample& every(std::uint64_t, const graph&) override { return mark(); }
    FX_INLINE sample& unit_delay() override { return mark(); }
    FX_INLINE sample& feedback(const graph&) override { return mark(); }
    FX_INLINE sample& add_fn(double (*)(double)) override { return mark(); }
    FX_INLINE sample& delay(double maximum, double seconds) override {
        ++delays;
        span = delay_span(rate, maximum, seconds);
        return *this;
    }
    FX_INLINE sample& add_latency(double) override { return *this; }

private:
    FX_INLINE sample& mark() {
        other = true;
        return *this;
    }

    int delays = 0;
    int gains = 0;
    bool other = false;
};

class mono final : public channels<1> {
public:
    mono(double v, double rate_, double* cursor_) : channels<1>(v, rate_, cursor_) {}
};

class stereo final : public channels<2> {
public:
    stereo(const double (&v)[2], double rate_, double* cursor_) : channels<2>(v, rate_, cursor_) {}
};

template <std::size_t N> sample& channels<N>::split(const graph& first, const graph& second) {
    if constexpr (N == 1) {
        const double x = values[0];
        first(gain(sqrt_half));
        gain(sqrt_half);
        const double y = values[0];
        values[0] = x;
        second(gain(sqrt_half));
        gain(sqrt_half);
        values[0] = y + values[0];
    } else {
        static_assert(N == 2, "split takes one or two channels");
        mono left(values[0], rate, cursor);
        first(left);
        mono right(values[1], rate, left.cursor);
        second(right);
        values[0] = left.values[0];
        values[1] = right.values[0];
        cursor = right.cursor;
    }
    return *this;
}

template <std::size_t N> sample& channels<N>::midside(const graph& mid, const graph& side) {
    if constexpr (N == 1) {
        mid(*this);
    } else {
        static_assert(N == 2, "midside takes one or two channels");
        mono m((values[0] + values[1]) * sqrt_half, rate, cursor);
        mid(m);
        m.gain(sqrt_half);
        mono s((values[0] - values[1]) * sqrt_half, rate, m.cursor);
        side(s);
        s.gain(sqrt_half);
        values[0] = m.values[0] + s.values[0];
        values[1] = m.values[0] - s.values[0];
        cursor = s.cursor;
    }
    return *this;
}

} // namespace fxops
