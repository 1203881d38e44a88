#pragma once

// The offset and polarity of a track against a reference, and whether to
// trust them: one analysis for every Tidewell front end (the plug-ins'
// Detect and tidewell-align). Format-neutral and free of file I/O.

#include "correlation.h"

#include <cstddef>
#include <cstdint>

namespace align {

// How far the search reaches either way: far enough past the plug-in's
// 11 ms to measure what lies beyond it.
inline constexpr double searchSeconds = 0.05;
// Lags closer than this to the winner count as the same arrival: a filter's
// own phase smears a peak over a few samples.
inline constexpr double guardSeconds = 0.0005;

// The search and the guard in samples at a rate.
std::int64_t searchLag(double rate);
std::int64_t guardLag(double rate);

// A refused winner whose rival reaches this share of it, with the winner
// itself at least relatedLevel high, is one of several near-equal peaks (a
// steady or periodic source) rather than no match at all. A delayed copy
// peaks at 1; material that shares nothing stays near 0.05.
inline constexpr double nearEqualShare = 0.6;
inline constexpr double relatedLevel = 0.15;

// A reference that matches itself past its main lobe this well (see
// Estimate::selfRival) repeats: its offset is refused as one of several.
inline constexpr double periodicShare = 0.8;

enum class Status {
    found,           // the offset is within range and wins clearly enough
    silentReference, // the reference holds nothing above about -120 dBFS
    silentTrack,
    missingChannel, // an input channel the caller named is not there
    severalPeaks,   // a steady or periodic source: several offsets fit alike
    noClearMatch,   // nothing stands out: the inputs may not share a source
    atSearchEdge,   // the winner lies at the search's edge
    beyondRange,    // measured, but farther than the caller can move
    cancelled,      // stopped by its progress callback, or never prepared
};

// A short stable name ("several-peaks") for scripts, and a sentence for people.
const char* statusName(Status s);
const char* statusReason(Status s);

// The moves, in whole samples, that the caller can apply (negative: earlier).
struct Range {
    std::int64_t earliest = 0;
    std::int64_t latest = 0;
};
// Whole samples within 11 ms either way, as Tidewell rounds them: its range.
Range elevenMilliseconds(double rate);

struct Result {
    Status status = Status::noClearMatch;
    // What was measured, set for found and beyondRange (and, for the other
    // refusals, the refused winner): positive when the track comes later.
    std::int64_t lag = 0;
    double lagSeconds = 0.0;
    // The move that lines the track up: -lag.
    std::int64_t shift() const { return -lag; }
    bool inverted = false;
    double confidence = 0.0; // 0 to 1; "clear" from 0.5
    const char* word = "none";
    bool referenceSilent = false;
    bool trackSilent = false;
    // Samples that were not numbers or infinite, measured as silence.
    std::int64_t referenceBadSamples = 0;
    std::int64_t trackBadSamples = 0;

    bool found() const { return status == Status::found; }
    // Whether lag holds a measured offset (found, or beyond the range).
    bool measured() const { return status == Status::found || status == Status::beyondRange; }
};

// Samples of one input: channelCount channel pointers of frames samples
// each, mixed to one signal by their mean.
struct Input {
    const float* const* channels = nullptr;
    int channelCount = 0;
    std::size_t frames = 0;
};

// The analysis prepared for one rate: prepare() allocates and makes the FFT
// plans (under the planner's lock), so analyse() allocates nothing and may
// run on a worker thread while the caller's buffers hold still. The memory
// needed depends on the rate alone (the correlation works block by block),
// not on the inputs' length. One thread at a time per object.
class Analyzer {
public:
    Analyzer();
    ~Analyzer();
    Analyzer(const Analyzer&) = delete;
    Analyzer& operator=(const Analyzer&) = delete;

    void prepare(double rate, Range range);
    bool prepared() const { return correlator.prepared(); }
    double rate() const { return sampleRate; }

    // The reference against the track over the reference's length; the track
    // counts as silent before its start and after its end.
    Result analyse(const Input& reference, const Input& track,
                   const ProgressFn* progress = nullptr);
    // The same on signals read in pieces (see correlate()): track yields
    // length + 2 * searchLag(rate) samples starting searchLag before the
    // reference's first. The signals' own bad samples are the caller's count.
    Result analyse(Signal& reference, Signal& track, std::int64_t length,
                   const ProgressFn* progress = nullptr);

    // The last analysis's correlation and its estimate.
    const Correlation& correlation() const { return correlator.correlation(); }
    const Estimate& lastEstimate() const { return winner; }

private:
    Result decide();

    Correlator correlator;
    Estimate winner;
    double sampleRate = 0.0;
    Range range;
};

} // namespace align
