#pragma once

// Test signals for the aligner, made here so that every case knows its truth:
// noise bursts, a synthetic drum hit, a swept sine; shifted by whole samples,
// filtered, and with noise added at a chosen signal-to-noise ratio.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace align::testing {

enum class Kind { NoiseBursts, DrumHit, Sweep };

inline const char* kindName(Kind k) {
    switch (k) {
    case Kind::NoiseBursts:
        return "noise bursts";
    case Kind::DrumHit:
        return "drum hit";
    case Kind::Sweep:
        return "swept sine";
    }
    return "?";
}

// length samples of the kind at rate.
inline std::vector<double> source(Kind kind, std::size_t length, double rate, unsigned seed = 1) {
    std::vector<double> x(length, 0.0);
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    constexpr double pi = 3.141592653589793;
    switch (kind) {
    case Kind::NoiseBursts: {
        // 60 ms bursts every 250 ms, each at its own level, with soft edges.
        const auto period = static_cast<std::size_t>(0.25 * rate);
        const auto burst = static_cast<std::size_t>(0.06 * rate);
        std::uniform_real_distribution<double> level(0.1, 0.4);
        for (std::size_t start = period / 5; start + burst < length; start += period) {
            const double a = level(rng);
            for (std::size_t i = 0; i < burst; ++i)
                x[start + i] = a * std::sin(pi * i / burst) * gauss(rng);
        }
        break;
    }
    case Kind::DrumHit: {
        // One kick a quarter of the way in: a short click of noise, then a
        // body gliding from 160 Hz down to 50 Hz, dying away over 150 ms.
        const auto at = length / 4;
        double phase = 0.0;
        for (std::size_t i = 0; at + i < length; ++i) {
            const double t = i / rate;
            const double f = 50.0 + 110.0 * std::exp(-t / 0.03);
            phase += 2.0 * pi * f / rate;
            double v = 0.8 * std::exp(-t / 0.15) * std::sin(phase);
            if (t < 0.003) v += 0.5 * (1.0 - t / 0.003) * gauss(rng);
            x[at + i] = v;
        }
        break;
    }
    case Kind::Sweep: {
        // Exponential sweep, 40 Hz to 16 kHz over the whole length.
        const double f0 = 40.0, f1 = 16000.0;
        const double duration = length / rate;
        const double k = std::log(f1 / f0);
        for (std::size_t i = 0; i < length; ++i) {
            const double t = i / rate;
            x[i] =
                0.5 * std::sin(2.0 * pi * f0 * duration / k * (std::exp(t * k / duration) - 1.0));
        }
        break;
    }
    }
    return x;
}

// A second-order section (the audio cookbook's low- and high-pass).
struct Biquad {
    double b0, b1, b2, a1, a2;

    static Biquad lowPass(double f, double rate, double q = 0.7071) {
        const double w = 2.0 * 3.141592653589793 * f / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        return {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0,
                (1.0 - alpha) / a0};
    }
    static Biquad highPass(double f, double rate, double q = 0.7071) {
        const double w = 2.0 * 3.141592653589793 * f / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        return {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0,
                (1.0 - alpha) / a0};
    }
    void apply(std::vector<double>& x) const {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x) {
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
};

// Adds white noise snrDb below the signal's mean power.
inline void addNoise(std::vector<double>& x, double snrDb, unsigned seed) {
    double power = 0.0;
    for (double v : x)
        power += v * v;
    power /= static_cast<double>(x.size());
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, std::sqrt(power / std::pow(10.0, snrDb / 10.0)));
    for (double& v : x)
        v += gauss(rng);
}

// The reference and a track that lags it by shift samples (negative: leads),
// both length long, cut from one source with margin to spare on either side.
struct Pair {
    std::vector<double> reference;
    std::vector<double> track;
};

inline Pair shiftedPair(const std::vector<double>& src, std::size_t margin, std::int64_t shift,
                        bool invert) {
    const std::size_t length = src.size() - 2 * margin;
    Pair p;
    p.reference.assign(src.begin() + margin, src.begin() + margin + length);
    p.track.resize(length);
    for (std::size_t n = 0; n < length; ++n)
        p.track[n] = (invert ? -1.0 : 1.0) * src[margin + n - shift];
    return p;
}

// A steady sum of sines (frequency, amplitude) delayed by delay samples,
// peaking near 0.5: two tones, a chord, a held organ note.
struct Partial {
    double frequency;
    double amplitude;
};
inline std::vector<double> steadyTone(const std::vector<Partial>& partials, std::size_t length,
                                      double rate, double delay) {
    std::vector<double> x(length, 0.0);
    double total = 0.0;
    for (const Partial& p : partials)
        total += p.amplitude;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = (static_cast<double>(i) - delay) / rate;
        for (const Partial& p : partials)
            x[i] += 0.5 / total * p.amplitude * std::sin(2.0 * 3.141592653589793 * p.frequency * t);
    }
    return x;
}

} // namespace align::testing
