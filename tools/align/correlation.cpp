#include "correlation.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace align {

namespace {

// How far the phase transform flattens the cross-spectrum: 1 keeps the phase
// alone; a little less lets bins that hold more of the common signal count a
// little more than those that noise fills.
constexpr double whitening = 0.8;

// FFTW's planner is not thread-safe; plans are made under one lock.
std::mutex plannerLock;

template <typename T> struct FftwFree {
    void operator()(T* p) const { fftw_free(p); }
};
template <typename T> using FftwBuffer = std::unique_ptr<T[], FftwFree<T>>;

template <typename T> FftwBuffer<T> allocate(std::size_t n) {
    auto* p = static_cast<T*>(fftw_malloc(sizeof(T) * n));
    if (!p) throw std::bad_alloc();
    std::memset(static_cast<void*>(p), 0, sizeof(T) * n);
    return FftwBuffer<T>(p);
}

struct PlanFree {
    void operator()(fftw_plan_s* p) const {
        const std::lock_guard lock(plannerLock);
        fftw_destroy_plan(p);
    }
};
using Plan = std::unique_ptr<fftw_plan_s, PlanFree>;

// Reads exactly n samples unless the signal ends; zeros fill the rest.
std::size_t readFully(Signal& s, double* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const std::size_t r = s.read(out + got, n - got);
        if (r == 0) break;
        got += r;
    }
    std::fill(out + got, out + n, 0.0);
    return got;
}

double peakOf(const double* x, std::size_t n) {
    double p = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

} // namespace

std::size_t MemorySignal::read(double* out, std::size_t frames) {
    const std::size_t n = std::min(frames, samples.size() - pos);
    std::copy_n(samples.data() + pos, n, out);
    pos += n;
    return n;
}

std::size_t blockSize(std::int64_t maxLag) {
    // Eight times the search keeps the share of each block that the track's
    // overlap costs at a quarter, and the FFT at a few thousand points at least.
    std::size_t n = 4096;
    while (n < 8 * static_cast<std::size_t>(maxLag))
        n *= 2;
    return n;
}

Correlation correlate(Signal& reference, Signal& track, std::int64_t length, std::int64_t maxLag,
                      const ProgressFn& progress) {
    const std::size_t n = blockSize(maxLag);
    const std::size_t bins = n / 2 + 1;
    const auto m = static_cast<std::size_t>(maxLag);
    // Each block correlates hop reference samples with the hop + 2 m track
    // samples around them, exactly (no wrap-around) at lags -m..m: the
    // circular correlation of the two n-point buffers at m + k.
    const std::size_t hop = n - 2 * m;

    auto ref = allocate<double>(n);
    auto trk = allocate<double>(n);
    auto refSpectrum = allocate<fftw_complex>(bins);
    auto trkSpectrum = allocate<fftw_complex>(bins);
    auto sum = allocate<fftw_complex>(bins);
    Plan refPlan, trkPlan, inversePlan;
    {
        const std::lock_guard lock(plannerLock);
        refPlan.reset(
            fftw_plan_dft_r2c_1d(static_cast<int>(n), ref.get(), refSpectrum.get(), FFTW_ESTIMATE));
        trkPlan.reset(
            fftw_plan_dft_r2c_1d(static_cast<int>(n), trk.get(), trkSpectrum.get(), FFTW_ESTIMATE));
        inversePlan.reset(
            fftw_plan_dft_c2r_1d(static_cast<int>(n), sum.get(), ref.get(), FFTW_ESTIMATE));
    }

    Correlation result;
    result.maxLag = maxLag;
    const auto total = static_cast<std::size_t>(std::max<std::int64_t>(length, 0));
    // The track's first 2 m samples; each block then adds hop more.
    readFully(track, trk.get(), 2 * m);
    result.trackPeak = peakOf(trk.get(), 2 * m);
    for (std::size_t done = 0; done < total; done += hop) {
        if (progress && !progress(static_cast<double>(done) / static_cast<double>(total)))
            return {};
        const std::size_t take = std::min(hop, total - done);
        readFully(reference, ref.get(), take);
        std::fill(ref.get() + take, ref.get() + n, 0.0);
        result.referencePeak = std::max(result.referencePeak, peakOf(ref.get(), take));
        readFully(track, trk.get() + 2 * m, hop);
        result.trackPeak = std::max(result.trackPeak, peakOf(trk.get() + 2 * m, take));

        fftw_execute(refPlan.get());
        fftw_execute(trkPlan.get());
        for (std::size_t i = 0; i < bins; ++i) {
            const double ar = refSpectrum[i][0], ai = refSpectrum[i][1];
            const double br = trkSpectrum[i][0], bi = trkSpectrum[i][1];
            // conj(a) * b
            sum[i][0] += ar * br + ai * bi;
            sum[i][1] += ar * bi - ai * br;
        }
        // The last 2 m track samples start the next block.
        std::copy_n(trk.get() + hop, 2 * m, trk.get());
    }
    if (progress) progress(1.0);

    // Phase transform: every bin that holds anything counts alike, so the
    // timbre of either side (its magnitude response) drops out and only the
    // delay (the phase) is left. Bins far below the strongest are numerical
    // dust, not signal, and are left out.
    double strongest = 0.0;
    for (std::size_t i = 0; i < bins; ++i)
        strongest = std::max(strongest, std::hypot(sum[i][0], sum[i][1]));
    double used = 0.0;
    for (std::size_t i = 0; i < bins; ++i) {
        const double mag = std::hypot(sum[i][0], sum[i][1]);
        if (strongest > 0.0 && mag > strongest * 1e-12) {
            const double kept = std::pow(mag / strongest, 1.0 - whitening);
            sum[i][0] *= kept / mag;
            sum[i][1] *= kept / mag;
            // DC and Nyquist stand for one bin of the full spectrum, the rest for two.
            used += ((i == 0 || i == n / 2) ? 1.0 : 2.0) * kept;
        } else {
            sum[i][0] = sum[i][1] = 0.0;
        }
    }
    fftw_execute(inversePlan.get());
    // A delayed copy then peaks at 1.
    const double scale = used > 0.0 ? 1.0 / used : 0.0;
    result.values.resize(2 * m + 1);
    for (std::size_t i = 0; i < 2 * m + 1; ++i)
        result.values[i] = ref[i] * scale;
    return result;
}

Correlation correlateSamples(const std::vector<double>& reference, const std::vector<double>& track,
                             std::int64_t maxLag) {
    const auto m = static_cast<std::size_t>(maxLag);
    std::vector<double> around(m, 0.0);
    around.insert(around.end(), track.begin(), track.end());
    around.resize(reference.size() + 2 * m, 0.0);
    MemorySignal ref(reference);
    MemorySignal trk(around);
    return correlate(ref, trk, static_cast<std::int64_t>(reference.size()), maxLag);
}

const char* confidenceWord(double confidence) {
    if (confidence >= clearConfidence) return "clear";
    if (confidence >= weakConfidence) return "weak";
    return "none";
}

Estimate estimate(const Correlation& c, std::int64_t guard) {
    Estimate e;
    e.word = "none";
    if (c.values.empty() || c.referencePeak < silenceLevel || c.trackPeak < silenceLevel) return e;
    const auto magnitude = [&c](std::int64_t k) { return std::fabs(c.at(k)); };
    std::int64_t best = 0;
    for (std::int64_t k = -c.maxLag; k <= c.maxLag; ++k)
        if (magnitude(k) > magnitude(best)) best = k;
    e.lag = best;
    e.peak = magnitude(best);
    e.inverted = c.at(best) < 0.0;
    if (!(e.peak > 0.0)) return e;
    // A winner at the window's edge may be the slope of a peak beyond it, and
    // is where a steady tone's whitened correlation piles up: no offset.
    if (best - guard <= -c.maxLag || best + guard >= c.maxLag) {
        e.atEdge = true;
        return e;
    }
    // The strongest other arrival: a local maximum beyond the guard, so that
    // the winner's own slope does not count against it.
    double other = 0.0;
    for (std::int64_t k = -c.maxLag; k <= c.maxLag; ++k) {
        if (std::abs(k - best) <= guard) continue;
        const double v = magnitude(k);
        const bool peak =
            (k == -c.maxLag || v >= magnitude(k - 1)) && (k == c.maxLag || v >= magnitude(k + 1));
        if (peak) other = std::max(other, v);
    }
    e.confidence = std::clamp(1.0 - other / e.peak, 0.0, 1.0);
    e.word = confidenceWord(e.confidence);
    return e;
}

} // namespace align
