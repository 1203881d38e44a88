#include "correlation.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace align {

namespace {

// How far the phase transform flattens the cross-spectrum: 1 keeps the phase
// alone; a little less lets bins that hold more of the common signal count a
// little more than those that noise fills.
constexpr double whitening = 0.8;

// FFTW's planner (plan making and destroying) is not thread-safe; every plan
// of this library is made under this one lock. Executing a plan is safe from
// any thread. The library links FFTW statically where it can, and binaries
// that hosts load hide it (TidewellModule), so no other code in a host's
// process shares this copy's planner.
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

// Phase transform: every bin that holds anything counts alike, so the
// timbre of either side (its magnitude response) drops out and only the
// delay (the phase) is left. Bins far below the strongest are numerical
// dust, not signal, and are left out. Scaled so that the inverse transform
// of a delayed copy's cross-spectrum peaks at 1.
void whiten(fftw_complex* sum, std::size_t bins, std::size_t n) {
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
    const double scale = used > 0.0 ? 1.0 / used : 0.0;
    for (std::size_t i = 0; i < bins; ++i) {
        sum[i][0] *= scale;
        sum[i][1] *= scale;
    }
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

struct Correlator::Fft {
    std::size_t n = 0;
    FftwBuffer<double> ref;
    FftwBuffer<double> trk;
    FftwBuffer<fftw_complex> refSpectrum;
    FftwBuffer<fftw_complex> trkSpectrum;
    FftwBuffer<fftw_complex> sum;
    FftwBuffer<double> power; // the reference's own spectrum, summed
    Plan refPlan, trkPlan, inversePlan;
};

Correlator::Correlator() = default;
Correlator::~Correlator() = default;

bool Correlator::prepared() const {
    return fft != nullptr;
}

void Correlator::prepare(std::int64_t maxLag) {
    if (fft && result.maxLag == maxLag) return;
    auto f = std::make_unique<Fft>();
    f->n = blockSize(maxLag);
    const std::size_t n = f->n;
    const std::size_t bins = n / 2 + 1;
    f->ref = allocate<double>(n);
    f->trk = allocate<double>(n);
    f->refSpectrum = allocate<fftw_complex>(bins);
    f->trkSpectrum = allocate<fftw_complex>(bins);
    f->sum = allocate<fftw_complex>(bins);
    f->power = allocate<double>(bins);
    {
        const std::lock_guard lock(plannerLock);
        f->refPlan.reset(fftw_plan_dft_r2c_1d(static_cast<int>(n), f->ref.get(),
                                              f->refSpectrum.get(), FFTW_ESTIMATE));
        f->trkPlan.reset(fftw_plan_dft_r2c_1d(static_cast<int>(n), f->trk.get(),
                                              f->trkSpectrum.get(), FFTW_ESTIMATE));
        f->inversePlan.reset(
            fftw_plan_dft_c2r_1d(static_cast<int>(n), f->sum.get(), f->ref.get(), FFTW_ESTIMATE));
    }
    if (!f->refPlan || !f->trkPlan || !f->inversePlan) throw std::bad_alloc();
    result.values.assign(2 * static_cast<std::size_t>(maxLag) + 1, 0.0);
    result.referenceSelf.assign(static_cast<std::size_t>(maxLag) + 1, 0.0);
    result.maxLag = maxLag;
    fft = std::move(f);
}

bool Correlator::run(Signal& reference, Signal& track, std::int64_t length,
                     const ProgressFn* progress) {
    Fft& f = *fft;
    const std::size_t n = f.n;
    const std::size_t bins = n / 2 + 1;
    const auto m = static_cast<std::size_t>(result.maxLag);
    // Each block correlates hop reference samples with the hop + 2 m track
    // samples around them, exactly (no wrap-around) at lags -m..m: the
    // circular correlation of the two n-point buffers at m + k.
    const std::size_t hop = n - 2 * m;
    double* const ref = f.ref.get();
    double* const trk = f.trk.get();
    fftw_complex* const refSpectrum = f.refSpectrum.get();
    fftw_complex* const trkSpectrum = f.trkSpectrum.get();
    fftw_complex* const sum = f.sum.get();
    double* const power = f.power.get();
    std::fill_n(trk, n, 0.0);
    std::fill_n(power, bins, 0.0);
    for (std::size_t i = 0; i < bins; ++i)
        sum[i][0] = sum[i][1] = 0.0;
    result.referencePeak = 0.0;
    result.trackPeak = 0.0;

    const auto total = static_cast<std::size_t>(std::max<std::int64_t>(length, 0));
    // The track's first 2 m samples; each block then adds hop more.
    readFully(track, trk, 2 * m);
    result.trackPeak = peakOf(trk, 2 * m);
    for (std::size_t done = 0; done < total; done += hop) {
        if (progress && *progress &&
            !(*progress)(static_cast<double>(done) / static_cast<double>(total)))
            return false;
        const std::size_t take = std::min(hop, total - done);
        readFully(reference, ref, take);
        std::fill(ref + take, ref + n, 0.0);
        result.referencePeak = std::max(result.referencePeak, peakOf(ref, take));
        readFully(track, trk + 2 * m, hop);
        result.trackPeak = std::max(result.trackPeak, peakOf(trk + 2 * m, take));

        fftw_execute(f.refPlan.get());
        fftw_execute(f.trkPlan.get());
        for (std::size_t i = 0; i < bins; ++i) {
            const double ar = refSpectrum[i][0], ai = refSpectrum[i][1];
            const double br = trkSpectrum[i][0], bi = trkSpectrum[i][1];
            // conj(a) * b
            sum[i][0] += ar * br + ai * bi;
            sum[i][1] += ar * bi - ai * br;
            power[i] += ar * ar + ai * ai;
        }
        // The last 2 m track samples start the next block.
        std::copy_n(trk + hop, 2 * m, trk);
    }
    if (progress && *progress) (*progress)(1.0);

    whiten(sum, bins, n);
    fftw_execute(f.inversePlan.get());
    // A delayed copy then peaks at 1.
    for (std::size_t i = 0; i < 2 * m + 1; ++i)
        result.values[i] = ref[i];

    // The reference against itself, not whitened (whitening would spread a
    // steady tone's few lines over the leakage around them and hide its
    // period): beyond its main lobe, a held note or a chord matches itself
    // again, one period on, nearly as well as at lag 0.
    for (std::size_t i = 0; i < bins; ++i) {
        sum[i][0] = power[i];
        sum[i][1] = 0.0;
    }
    fftw_execute(f.inversePlan.get());
    for (std::size_t i = 0; i <= m; ++i)
        result.referenceSelf[i] = ref[i];
    return true;
}

Correlation correlate(Signal& reference, Signal& track, std::int64_t length, std::int64_t maxLag,
                      const ProgressFn& progress) {
    Correlator c;
    c.prepare(maxLag);
    if (!c.run(reference, track, length, &progress)) return {};
    return c.correlation();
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
    if (!c.referenceSelf.empty() && c.referenceSelf[0] > 0.0) {
        const auto& self = c.referenceSelf;
        const auto last = static_cast<std::int64_t>(self.size()) - 1;
        const auto at = [&self](std::int64_t k) { return self[static_cast<std::size_t>(k)]; };
        // Past the main lobe (where the correlation first crosses zero), the
        // strongest match of either polarity.
        std::int64_t k = 1;
        while (k <= last && at(k) > 0.0)
            ++k;
        k = std::max(k, guard + 1);
        double rival = 0.0;
        for (; k <= last; ++k)
            rival = std::max(rival, std::fabs(at(k)));
        e.selfRival = rival / self[0];
    }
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
    e.runnerUp = other / e.peak;
    e.confidence = std::clamp(1.0 - e.runnerUp, 0.0, 1.0);
    e.word = confidenceWord(e.confidence);
    return e;
}

} // namespace align
