#include "measure.h"

#include "audio_file.h"
#include "failure.h"
#include "processor/effect_engine.h"
#include "setting.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace align {

using render::Failure;

const int maxRate = static_cast<int>(tidewell::EffectEngine::maxSampleRate);

namespace {

// Files with more channels than any real recording are refused.
constexpr int maxChannels = 64;

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, s < 1e9 ? "%.3f s" : "%.4g s", s);
    return text;
}

// libsndfile takes a FIFO or a device for a file, but an input is opened more
// than once (its header first): anything but a regular file is refused here,
// by what it is. A file not there is left to the reader's own message.
void requireRegularFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        throw Failure(render::exitInput, "cannot read " + path + ": " + std::strerror(errno));
    }
    if (S_ISREG(st.st_mode)) return;
    const char* kind = S_ISDIR(st.st_mode)    ? "a directory"
                       : S_ISFIFO(st.st_mode) ? "a FIFO (a named pipe)"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "not a regular file";
    throw Failure(render::exitInput,
                  "cannot read " + path + ": it is " + kind +
                      "; tidewell-align reads its inputs more than once, so they must be "
                      "regular files (save a stream to a file first)");
}

// One channel, or the mix of all of them, of a file from frame start on
// (zeros before the file's first frame and after its last).
class FileSignal final : public Signal {
public:
    FileSignal(render::InputFile& file, int channel, std::int64_t start)
        : file(file), channels(file.info().channels), channel(channel), position(start) {}

    // Samples read that were not numbers or infinite.
    std::int64_t badSamples() const { return bad; }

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
    double sample(const double* frame) {
        if (channel > 0) return finite(frame[channel - 1]);
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
            sum += finite(frame[c]);
        return sum / channels;
    }
    // One bad sample would turn every lag's correlation into NaN: it counts
    // as silence instead.
    double finite(double v) {
        if (std::isfinite(v)) return v;
        ++bad;
        return 0.0;
    }

    static constexpr std::size_t blockFrames = 8192;
    render::InputFile& file;
    int channels;
    int channel;
    std::int64_t position;
    std::int64_t skip = 0;
    std::int64_t bad = 0;
    bool ended = false;
    std::vector<double> buffer;
};

} // namespace

Measurement measure(const Request& request, Analyzer& analyzer) {
    requireRegularFile(request.reference);
    requireRegularFile(request.track);
    render::InputFile reference(request.reference, maxChannels);
    render::InputFile track(request.track, maxChannels);
    const SF_INFO& ri = reference.info();
    const SF_INFO& ti = track.info();
    for (const render::InputFile* f : {&reference, &track}) {
        const std::string& name = f == &reference ? request.reference : request.track;
        if (f->info().samplerate > maxRate)
            throw Failure(render::exitInput, name + " is at " +
                                                 std::to_string(f->info().samplerate) +
                                                 " Hz, above the " + std::to_string(maxRate) +
                                                 " Hz Tidewell runs at (is its header damaged?)");
        if (f->info().frames <= 0)
            throw Failure(render::exitInput,
                          f->promisedFrames() > 0
                              ? render::cutShortMessage(name, f->promisedFrames(), 0)
                              : name + " holds no audio (no frames)");
    }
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
    const double toS = request.toSeconds.value_or(static_cast<double>(refFrames) / rate);
    const double refSeconds = static_cast<double>(refFrames) / rate;
    const double trkSeconds = static_cast<double>(trkFrames) / rate;
    // Compared as seconds first: a time far beyond the file would overflow a
    // frame count.
    if (fromS >= refSeconds || toS > refSeconds + 0.5 / rate)
        throw Failure(render::exitUsage, "the region " + seconds(fromS) + " to " + seconds(toS) +
                                             " lies outside " + request.reference + " (" +
                                             seconds(refSeconds) + " long)");
    m.from = std::llround(fromS * rate);
    m.to = request.toSeconds ? std::llround(toS * rate) : refFrames;
    if (m.from >= refFrames || m.to > refFrames)
        throw Failure(render::exitUsage, "the region " + seconds(fromS) + " to " + seconds(toS) +
                                             " lies outside " + request.reference + " (" +
                                             seconds(refSeconds) + " long)");
    if (m.to <= m.from)
        throw Failure(render::exitUsage, "the region " + seconds(fromS) + " to " + seconds(toS) +
                                             " holds no whole sample at " +
                                             std::to_string(ri.samplerate) + " Hz");
    if (m.from >= trkFrames)
        throw Failure(render::exitUsage, "the region starting at " + seconds(fromS) +
                                             " lies outside " + request.track + " (" +
                                             seconds(trkSeconds) + " long)");

    const ShiftRange range = shiftRange(rate);
    analyzer.prepare(rate, {range.earliest, range.latest});
    const std::int64_t maxLag = searchLag(rate);
    FileSignal ref(reference, request.channel, 0);
    ref.skipFrames(m.from);
    // The track from maxLag before the region on: zeros where that is before
    // the file's start.
    const std::int64_t trackStart = m.from - maxLag;
    FileSignal trk(track, request.channel, std::min<std::int64_t>(trackStart, 0));
    trk.skipFrames(std::max<std::int64_t>(trackStart, 0));

    m.result = analyzer.analyse(ref, trk, m.to - m.from, &request.progress);
    if (m.result.status == Status::cancelled) throw Failure(render::exitInterrupted, "interrupted");
    m.result.referenceBadSamples = ref.badSamples();
    m.result.trackBadSamples = trk.badSamples();
    m.correlation = analyzer.correlation();
    m.estimate = analyzer.lastEstimate();
    return m;
}

Measurement measure(const Request& request) {
    Analyzer analyzer;
    return measure(request, analyzer);
}

} // namespace align
