#include "analysis.h"

#include <algorithm>
#include <cmath>

namespace align {

namespace {

// One input mixed to mono, from frame start on: zeros outside its frames.
// A sample that is not a number or infinite counts as silence: one would
// turn every lag's correlation into NaN.
class MixedInput final : public Signal {
public:
    MixedInput(const Input& input, std::int64_t start) : input(input), position(start) {}

    std::size_t read(double* out, std::size_t frames) override {
        const auto end = static_cast<std::int64_t>(input.frames);
        const double scale = 1.0 / input.channelCount;
        for (std::size_t i = 0; i < frames; ++i, ++position) {
            if (position < 0 || position >= end) {
                out[i] = 0.0;
                continue;
            }
            double sum = 0.0;
            for (int c = 0; c < input.channelCount; ++c) {
                const double v = input.channels[c][position];
                if (std::isfinite(v))
                    sum += v;
                else
                    ++bad;
            }
            out[i] = sum * scale;
        }
        return frames;
    }

    std::int64_t bad = 0;

private:
    const Input& input;
    std::int64_t position;
};

bool complete(const Input& input) {
    if (input.channelCount < 1 || input.channels == nullptr) return false;
    for (int c = 0; c < input.channelCount; ++c)
        if (input.channels[c] == nullptr) return false;
    return true;
}

} // namespace

std::int64_t searchLag(double rate) {
    return static_cast<std::int64_t>(std::ceil(searchSeconds * rate));
}

std::int64_t guardLag(double rate) {
    return std::max<std::int64_t>(2, std::llround(guardSeconds * rate));
}

Range elevenMilliseconds(double rate) {
    // Tidewell delays by 11 ms plus the offset (0 to 22 ms) in whole samples,
    // less its latency of 11 ms in whole samples: at some rates the late end
    // is a sample farther than the early one.
    const auto whole = [rate](double seconds) {
        return static_cast<std::int64_t>(std::floor((seconds + 6e-12) * rate));
    };
    return {-whole(0.011), whole(0.022) - whole(0.011)};
}

const char* statusName(Status s) {
    switch (s) {
    case Status::found:
        return "found";
    case Status::silentReference:
        return "silent-reference";
    case Status::silentTrack:
        return "silent-track";
    case Status::missingChannel:
        return "missing-channel";
    case Status::severalPeaks:
        return "several-peaks";
    case Status::noClearMatch:
        return "no-clear-match";
    case Status::atSearchEdge:
        return "at-search-edge";
    case Status::beyondRange:
        return "beyond-range";
    case Status::cancelled:
        return "cancelled";
    }
    return "?";
}

const char* statusReason(Status s) {
    switch (s) {
    case Status::found:
        return "the offset was found";
    case Status::silentReference:
        return "the reference is silent";
    case Status::silentTrack:
        return "the track is silent";
    case Status::missingChannel:
        return "an input channel is missing";
    case Status::severalPeaks:
        return "several offsets fit almost equally well, as with a steady or periodic sound "
               "(a held note, a chord, a hum)";
    case Status::noClearMatch:
        return "no offset stands out: the two may not hold the same source";
    case Status::atSearchEdge:
        return "the strongest lag lies at the edge of the search, as a steady tone's or a hum's "
               "does";
    case Status::beyondRange:
        return "the offset lies beyond the range";
    case Status::cancelled:
        return "cancelled";
    }
    return "?";
}

Analyzer::Analyzer() = default;
Analyzer::~Analyzer() = default;

void Analyzer::prepare(double rate, Range r) {
    correlator.prepare(searchLag(rate));
    sampleRate = rate;
    range = r;
}

Result Analyzer::analyse(const Input& reference, const Input& track, const ProgressFn* progress) {
    if (!complete(reference) || !complete(track)) {
        Result r;
        r.status = Status::missingChannel;
        return r;
    }
    MixedInput ref(reference, 0);
    MixedInput trk(track, -correlator.maxLag());
    Result r = analyse(ref, trk, static_cast<std::int64_t>(reference.frames), progress);
    r.referenceBadSamples = ref.bad;
    r.trackBadSamples = trk.bad;
    return r;
}

Result Analyzer::analyse(Signal& reference, Signal& track, std::int64_t length,
                         const ProgressFn* progress) {
    // Unprepared, there is nothing to analyse with: no answer, no crash.
    if (!correlator.prepared() || !correlator.run(reference, track, length, progress)) {
        Result r;
        r.status = Status::cancelled;
        return r;
    }
    winner = estimate(correlator.correlation(), guardLag(sampleRate));
    return decide();
}

Result Analyzer::decide() {
    const Correlation& c = correlator.correlation();
    const Estimate& e = winner;
    Result r;
    r.referenceSilent = c.referencePeak < silenceLevel;
    r.trackSilent = c.trackPeak < silenceLevel;
    r.lag = e.lag;
    r.lagSeconds = static_cast<double>(e.lag) / sampleRate;
    r.inverted = e.inverted;
    r.confidence = e.confidence;
    r.word = confidenceWord(e.confidence);
    if (r.referenceSilent) {
        r.status = Status::silentReference;
    } else if (r.trackSilent) {
        r.status = Status::silentTrack;
    } else if (e.atEdge) {
        r.status = Status::atSearchEdge;
    } else if (e.selfRival >= periodicShare) {
        // However the track's peaks fell, a copy of this reference would fit
        // one period on nearly as well: the match is only as clear as that.
        r.status = Status::severalPeaks;
        r.confidence = std::min(r.confidence, std::clamp(1.0 - e.selfRival, 0.0, 1.0));
    } else if (e.word == "none") {
        // A strong winner with a rival as strong: the same source, but a
        // steady or repeating one. A weak winner: little in common at all.
        r.status = e.peak >= relatedLevel && e.runnerUp >= nearEqualShare ? Status::severalPeaks
                                                                          : Status::noClearMatch;
    } else if (r.shift() < range.earliest || r.shift() > range.latest) {
        r.status = Status::beyondRange;
    } else {
        r.status = Status::found;
    }
    if (r.status != Status::found && r.status != Status::beyondRange) {
        r.confidence = r.referenceSilent || r.trackSilent || e.atEdge ? 0.0 : r.confidence;
        r.word = "none";
    }
    return r;
}

} // namespace align
