#include "measure.h"

#include "audio_file.h"
#include "failure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace align {

using render::Failure;

namespace {

// Files with more channels than any real recording are refused.
constexpr int maxChannels = 64;

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", s);
    return text;
}

// One channel, or the mix of all of them, of a file from frame start on
// (zeros before the file's first frame and after its last).
class FileSignal final : public Signal {
public:
    FileSignal(render::InputFile& file, int channel, std::int64_t start)
        : file(file), channels(file.info().channels), channel(channel), position(start) {}

    std::size_t read(double* out, std::size_t frames) override {
        std::size_t done = 0;
        // Before the file: silence.
        while (done < frames && position < 0) {
            out[done++] = 0.0;
            ++position;
        }
        while (done < frames) {
            if (ended) {
                std::fill(out + done, out + frames, 0.0);
                return frames;
            }
            // Up to the region's start, frames are read and dropped.
            const auto want = static_cast<sf_count_t>(std::min<std::size_t>(
                blockFrames, skip > 0 ? static_cast<std::size_t>(skip) : frames - done));
            buffer.resize(static_cast<std::size_t>(want) * static_cast<std::size_t>(channels));
            const sf_count_t got = file.read(buffer.data(), want);
            if (got < want) ended = true;
            if (skip > 0) {
                skip -= got;
                continue;
            }
            for (sf_count_t i = 0; i < got; ++i)
                out[done++] = sample(buffer.data() + i * channels);
            position += got;
        }
        return done;
    }

    // Skips the file's first frames before reading.
    void skipFrames(std::int64_t frames) { skip = frames; }

private:
    double sample(const double* frame) const {
        if (channel > 0) return frame[channel - 1];
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
            sum += frame[c];
        return sum / channels;
    }

    static constexpr std::size_t blockFrames = 8192;
    render::InputFile& file;
    int channels;
    int channel;
    std::int64_t position;
    std::int64_t skip = 0;
    bool ended = false;
    std::vector<double> buffer;
};

} // namespace

Measurement measure(const Request& request) {
    render::InputFile reference(request.reference, maxChannels);
    render::InputFile track(request.track, maxChannels);
    const SF_INFO& ri = reference.info();
    const SF_INFO& ti = track.info();
    if (ri.samplerate != ti.samplerate)
        throw Failure(exitRates, request.reference + " is at " + std::to_string(ri.samplerate) +
                                     " Hz and " + request.track + " at " +
                                     std::to_string(ti.samplerate) +
                                     " Hz; convert one to the other's rate first");
    for (const auto* f : {&request.reference, &request.track}) {
        const int channels = f == &request.reference ? ri.channels : ti.channels;
        if (request.channel > channels)
            throw Failure(render::exitUsage, "--channel " + std::to_string(request.channel) + ": " +
                                                 *f + " has " + std::to_string(channels) +
                                                 " channel" + (channels == 1 ? "" : "s"));
    }

    Measurement m;
    m.rate = ri.samplerate;
    m.trackChannels = ti.channels;
    const double rate = ri.samplerate;
    const std::int64_t refFrames = ri.frames;
    const std::int64_t trkFrames = ti.frames;
    const double fromS = request.fromSeconds.value_or(0.0);
    m.from = std::llround(fromS * rate);
    m.to = request.toSeconds ? std::llround(*request.toSeconds * rate) : refFrames;
    if (request.toSeconds && m.to <= m.from)
        throw Failure(render::exitUsage, "--to must lie after --from");
    const double refSeconds = static_cast<double>(refFrames) / rate;
    const double trkSeconds = static_cast<double>(trkFrames) / rate;
    if (m.from >= refFrames || m.to > refFrames)
        throw Failure(render::exitUsage, "the region " + seconds(fromS) + " to " +
                                             seconds(static_cast<double>(m.to) / rate) +
                                             " lies outside " + request.reference + " (" +
                                             seconds(refSeconds) + " long)");
    if (m.from >= trkFrames)
        throw Failure(render::exitUsage, "the region starting at " + seconds(fromS) +
                                             " lies outside " + request.track + " (" +
                                             seconds(trkSeconds) + " long)");

    const auto maxLag = static_cast<std::int64_t>(std::ceil(searchSeconds * rate));
    FileSignal ref(reference, request.channel, 0);
    ref.skipFrames(m.from);
    // The track from maxLag before the region on: zeros where that is before
    // the file's start.
    const std::int64_t trackStart = m.from - maxLag;
    FileSignal trk(track, request.channel, std::min<std::int64_t>(trackStart, 0));
    trk.skipFrames(std::max<std::int64_t>(trackStart, 0));

    m.correlation = correlate(ref, trk, m.to - m.from, maxLag, request.progress);
    if (m.correlation.values.empty()) throw Failure(render::exitInterrupted, "interrupted");
    m.referenceSilent = m.correlation.referencePeak < silenceLevel;
    m.trackSilent = m.correlation.trackPeak < silenceLevel;
    m.estimate =
        estimate(m.correlation, std::max<std::int64_t>(2, std::llround(guardSeconds * rate)));
    return m;
}

} // namespace align
