#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace align {

// A mono signal read front to back in pieces.
class Signal {
public:
    virtual ~Signal() = default;
    // Fills out with the next frames samples; fewer only at the end.
    virtual std::size_t read(double* out, std::size_t frames) = 0;
};

// Plain samples in memory, for tests and benchmarks.
class MemorySignal final : public Signal {
public:
    explicit MemorySignal(const std::vector<double>& samples) : samples(samples) {}
    std::size_t read(double* out, std::size_t frames) override;

private:
    const std::vector<double>& samples;
    std::size_t pos = 0;
};

// The phase-transform cross-correlation of a track against a reference at
// lags -maxLag..maxLag: values[maxLag + k] for the track k samples later.
struct Correlation {
    std::int64_t maxLag = 0;
    std::vector<double> values;
    // The largest magnitude of either signal, to tell silence.
    double referencePeak = 0.0;
    double trackPeak = 0.0;
    // The reference's own plain (not whitened) correlation at lags
    // 0..maxLag (it is symmetric), unscaled: past its main lobe near the
    // value at lag 0 for a steady or periodic sound, far below for one with
    // attacks. Empty when not measured.
    std::vector<double> referenceSelf;

    double at(std::int64_t lag) const { return values[static_cast<std::size_t>(maxLag + lag)]; }
};

// Called with the share of the work done so far, 0 to 1; returns false to stop.
using ProgressFn = std::function<bool(double)>;

// The FFT size the correlation works with for a search of maxLag samples.
std::size_t blockSize(std::int64_t maxLag);

// The blockwise correlation below, prepared once for one search length: its
// FFT plans and buffers are made by prepare() (which allocates, and takes the
// process-wide lock FFTW's planner needs), so that run() allocates nothing
// and may be called again and again, on any one thread at a time.
class Correlator {
public:
    Correlator();
    ~Correlator();
    Correlator(const Correlator&) = delete;
    Correlator& operator=(const Correlator&) = delete;

    void prepare(std::int64_t maxLag);
    bool prepared() const;
    std::int64_t maxLag() const { return result.maxLag; }

    // Correlates length samples of reference with the track around them into
    // correlation(); false (the correlation left empty of meaning) when
    // progress asked to stop. See correlate().
    bool run(Signal& reference, Signal& track, std::int64_t length,
             const ProgressFn* progress = nullptr);
    const Correlation& correlation() const { return result; }

private:
    struct Fft;
    std::unique_ptr<Fft> fft;
    Correlation result;
};

// Correlates length samples of reference with the track around them.
// track yields length + 2 * maxLag samples: the maxLag samples before the
// reference's first and after its last are where a late or early track lies.
// Works in blocks whose cross-spectra are summed and whitened once at the end
// (GCC-PHAT), so memory stays bounded and time grows as n log n. Returns an
// empty Correlation when progress asked to stop.
Correlation correlate(Signal& reference, Signal& track, std::int64_t length, std::int64_t maxLag,
                      const ProgressFn& progress = {});

// The same for two whole signals in memory: the track is taken as silent
// beyond its ends.
Correlation correlateSamples(const std::vector<double>& reference, const std::vector<double>& track,
                             std::int64_t maxLag);

// The offset that wins, and how clearly.
struct Estimate {
    std::int64_t lag = 0; // samples; positive when the track comes later
    bool inverted = false;
    double peak = 0.0;       // the winning correlation's magnitude
    double confidence = 0.0; // 0 (no offset wins) to 1 (one offset alone)
    // The strongest other arrival, as a share of the winner (1 - confidence
    // before clamping).
    double runnerUp = 0.0;
    // The reference's strongest match with itself (either polarity) past its
    // main lobe, as a share of lag 0: 0.96 and more for two tones, a chord or
    // a held organ note, whose copies fit at several offsets alike; at most
    // 0.48 on the accuracy table's noise bursts, drum hits and sweeps.
    double selfRival = 0.0;
    std::string word; // "clear", "weak" or "none"
    // The strongest lag lies within the guard of the search's edge: "none".
    bool atEdge = false;
};

// Below this peak magnitude (about -120 dBFS) a signal counts as silent.
inline constexpr double silenceLevel = 1e-6;

// The confidence words' thresholds: a winner at least twice the strongest
// other arrival is "clear", one less than 1/0.6 (1.67) times it "none". On
// the test signals that arrival is at most 0.37 of every winner that must be
// clear, and at least 0.65 of every wrong winner.
inline constexpr double clearConfidence = 0.5;
inline constexpr double weakConfidence = 0.4;

// The strongest lag, its polarity and a confidence: one minus the ratio of
// the strongest other arrival (a local maximum beyond guard samples of the
// winner) to the winner. Silence in either signal, or a winner within guard
// samples of the search's edge, gives "none" with confidence 0.
Estimate estimate(const Correlation& c, std::int64_t guard);

// The word for a confidence number.
const char* confidenceWord(double confidence);

} // namespace align
