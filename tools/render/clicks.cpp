#include "clicks.h"

#include "audio_file.h"
#include "failure.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace render {

void makeClicks(const std::string& path) {
    constexpr int rate = 48000;
    constexpr int seconds = 4;
    const int container = containerForPath(path);
    if (container == 0)
        throw Failure(exitUsage,
                      "cannot tell the format of " + path + " (use .wav, .aif, .aiff or .flac)");
    OutputFile out(path, container | SF_FORMAT_PCM_24, 2, rate);
    std::vector<double> frames(static_cast<std::size_t>(rate) * seconds * 2, 0.0);
    for (int k = rate / 4; k < rate * seconds; k += rate / 2) {
        frames[static_cast<std::size_t>(k) * 2] = 0.8;
        frames[static_cast<std::size_t>(k) * 2 + 1] = 0.8;
    }
    out.write(frames.data(), rate * seconds);
    out.commit();
}

namespace {

struct Onset {
    long long index;
    int sampleRate;
};

Onset firstOnset(const std::string& path) {
    InputFile in(path);
    const int channels = in.info().channels;
    std::vector<double> block(4096 * static_cast<std::size_t>(channels));
    std::vector<double> first;
    // A FLAC file that does not know its length says it is as long as can be.
    first.reserve(static_cast<std::size_t>(std::clamp<sf_count_t>(in.info().frames, 0, 1 << 24)));
    for (sf_count_t n; (n = in.read(block.data(), 4096)) > 0;)
        for (sf_count_t i = 0; i < n; ++i)
            first.push_back(block[i * channels]);
    double peak = 0.0;
    for (double v : first)
        peak = std::max(peak, std::fabs(v));
    if (peak == 0.0) throw Failure(exitNoClick, "no click found in " + path + ": it is silent");
    const auto onset = static_cast<std::size_t>(
        std::find_if(first.begin(), first.end(),
                     [&](double v) { return std::fabs(v) >= 0.5 * peak; }) -
        first.begin());
    // A click stands out of quiet; noise, a tone or a level present from the
    // start reach half their peak too, but measuring from there means nothing.
    const auto quiet = static_cast<std::size_t>(std::max(1, in.info().samplerate / 1000));
    const bool fromQuiet =
        onset >= quiet && std::all_of(first.begin() + static_cast<std::ptrdiff_t>(onset - quiet),
                                      first.begin() + static_cast<std::ptrdiff_t>(onset),
                                      [&](double v) { return std::fabs(v) < 0.1 * peak; });
    if (!fromQuiet)
        throw Failure(exitNoClick, "no click found in " + path +
                                       ": nothing rises to half its peak after 1 ms of quiet");
    return {static_cast<long long>(onset), in.info().samplerate};
}

} // namespace

Shift measureShift(const std::string& reference, const std::string& rendered) {
    const Onset a = firstOnset(reference);
    const Onset b = firstOnset(rendered);
    if (a.sampleRate != b.sampleRate)
        throw Failure(exitInput, reference + " and " + rendered + " differ in sample rate");
    const long long samples = b.index - a.index;
    return {samples, 1000.0 * static_cast<double>(samples) / a.sampleRate, a.sampleRate};
}

} // namespace render
