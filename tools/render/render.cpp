#include "render.h"

#include "audio_file.h"
#include "failure.h"
#include "file_writer.h"
#include "preset.h"

#include "host/host_application.h"
#include "host/parameter_changes.h"
#include "host/plugin_instance.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace render {

// render() polls this before each block and throws, so a stop falls between two process calls and
// unwinds through the destructors.
volatile std::sig_atomic_t interrupted = 0;

using namespace Steinberg;
using namespace Steinberg::Vst;
using tidewell::host::HostApplication;
using tidewell::host::Module;
using tidewell::host::ParameterChanges;

namespace {

// value is normalised, 0 to 1 over the parameter's range, not the plain number the user typed.
struct Change {
    ParamID id;
    ParamValue value;
};

// to_chars writes the shortest text that reads back as the same double and ignores the locale:
// 2.50 becomes "2.5", with a point everywhere.
std::string formatNumber(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The leading number of a display text such as "-10.0" or "1.00 dB".
std::optional<double> leadingNumber(const std::string& text) {
    // from_chars skips no blanks and takes no plus sign, so both are stepped over first. Text
    // after the number is left unread: "1.00 dB" gives 1, and "-inf dB" gives minus infinity,
    // which leaves the range open at that end.
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return std::nullopt;
    if (text[i] == '+') ++i;
    double v = 0.0;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr == text.data() + i) return std::nullopt;
    return v;
}

// Turns a plain value typed by the user into the plug-in's normalised value,
// through the plug-in's own text conversion, and refuses values outside the
// range the plug-in displays for its two ends.
Change plainToChange(const PluginInstance& plugin, const char* title, const char* option,
                     double plain) {
    const auto param = plugin.findParameter(title);
    if (!param) throw Failure(exitPlugin, plugin.name() + " has no parameter \"" + title + "\"");
    const auto lo = plugin.textFromValue(param->id, 0.0);
    const auto hi = plugin.textFromValue(param->id, 1.0);
    const auto loValue = lo ? leadingNumber(*lo) : std::nullopt;
    const auto hiValue = hi ? leadingNumber(*hi) : std::nullopt;
    // If either end shows no number, the range test is skipped and valueFromText alone decides.
    if (loValue && hiValue) {
        // Sorted, because a display may fall as the normalised value rises. Ends shown as "-10.0"
        // and "10.0" accept 10 and refuse 10.5.
        const double a = std::min(*loValue, *hiValue);
        const double b = std::max(*loValue, *hiValue);
        if (plain < a || plain > b) {
            std::string units = param->units.empty() ? "" : " " + param->units;
            throw Failure(exitUsage, std::string(option) + " " + formatNumber(plain) +
                                         " is out of range (" + *lo + " to " + *hi + units + ")");
        }
    }
    const auto value = plugin.valueFromText(param->id, formatNumber(plain));
    if (!value)
        throw Failure(exitPlugin, plugin.name() + " does not accept " + formatNumber(plain) +
                                      " for \"" + title + "\"");
    return {param->id, *value};
}

// Options left unset add no change, so a loaded preset keeps its values for them. Bypass can be
// switched on here but not off: false adds nothing either.
std::vector<Change> requestedChanges(const PluginInstance& plugin, const RenderOptions& o) {
    std::vector<Change> changes;
    if (o.offsetMs) changes.push_back(plainToChange(plugin, "Offset", "--offset", *o.offsetMs));
    if (o.fineMs) changes.push_back(plainToChange(plugin, "Fine Offset", "--fine", *o.fineMs));
    if (o.gain) changes.push_back(plainToChange(plugin, "Gain", "--gain", *o.gain));
    if (o.bypass) {
        const auto param = plugin.findBypass();
        if (!param) throw Failure(exitPlugin, plugin.name() + " has no bypass parameter");
        // A switch: the top of its range is "on".
        changes.push_back({param->id, 1.0});
    }
    return changes;
}

// Hands values to the processor in a flush (a block of no audio), as a host
// does with parameters set while stopped, and shows them in the controller.
void flushChanges(PluginInstance& plugin, const std::vector<Change>& changes, int32 sampleSize) {
    ParameterChanges inChanges;
    ParameterChanges outChanges;
    for (const Change& c : changes)
        inChanges.add(c.id, c.value, 0);
    // ProcessData starts with no buses or buffers, and none are added, as a block of 0 samples
    // carries parameters only.
    ProcessData data;
    data.processMode = kOffline;
    data.symbolicSampleSize = sampleSize;
    data.numSamples = 0;
    data.inputParameterChanges = &inChanges;
    data.outputParameterChanges = &outChanges;
    if (plugin.processor().process(data) != kResultOk)
        throw Failure(exitPlugin, plugin.name() + " refused its parameter values");
    // Updated once the processor has accepted the values; savePreset() stores the state of both,
    // so they must agree.
    for (const Change& c : changes)
        plugin.controller().setParamNormalized(c.id, c.value);
}

// shown holds the state of the line on stderr: -1 when none is open, 0 to 99 while one is being
// rewritten, 100 once it has ended with its newline.
class Progress {
public:
    Progress(bool enabled, sf_count_t total)
        : enabled(enabled), total(std::max<sf_count_t>(total, 1)) {}
    // An exception or a shortened input can stop the display below 100; the newline keeps later
    // text off that line.
    ~Progress() {
        if (shown >= 0 && shown < 100) std::fputs("\n", stderr);
    }
    // A line of its own, also in the middle of the progress display.
    void warn(const std::string& message) {
        if (shown >= 0 && shown < 100) std::fputs("\n", stderr);
        std::fprintf(stderr, "tidewell-render: warning: %s\n", message.c_str());
        shown = -1;
    }
    void update(sf_count_t done) {
        if (!enabled) return;
        const int percent = static_cast<int>(done * 100 / total);
        if (percent == shown) return;
        shown = percent;
        std::fprintf(stderr, "\rtidewell-render: %3d%%%s", percent, percent == 100 ? "\n" : "");
        std::fflush(stderr);
    }

private:
    bool enabled;
    sf_count_t total;
    int shown = -1;
};

// Buffers for one block in either sample size, two channels on the main
// input, the side-chain and the output.
struct Buffers {
    Buffers(int32 size, int32 block) : sampleSize(size) {
        for (auto* v : {&in64, &side64, &out64})
            v->assign(2, std::vector<double>(block));
        for (auto* v : {&in32, &side32, &out32})
            v->assign(2, std::vector<float>(block));
        for (int c = 0; c < 2; ++c) {
            inPtr64[c] = in64[c].data();
            sidePtr64[c] = side64[c].data();
            outPtr64[c] = out64[c].data();
            inPtr32[c] = in32[c].data();
            sidePtr32[c] = side32[c].data();
            outPtr32[c] = out32[c].data();
        }
        for (AudioBusBuffers* bus : {&inputs[0], &inputs[1], &output})
            bus->numChannels = 2;
        if (sampleSize == kSample64) {
            inputs[0].channelBuffers64 = inPtr64;
            inputs[1].channelBuffers64 = sidePtr64;
            output.channelBuffers64 = outPtr64;
        } else {
            inputs[0].channelBuffers32 = inPtr32;
            inputs[1].channelBuffers32 = sidePtr32;
            output.channelBuffers32 = outPtr32;
        }
    }
    void setInput(int c, sf_count_t i, double v) {
        if (sampleSize == kSample64)
            in64[c][i] = v;
        else
            in32[c][i] = static_cast<float>(v);
    }
    void setSidechain(int c, sf_count_t i, double v) {
        if (sampleSize == kSample64)
            side64[c][i] = v;
        else
            side32[c][i] = static_cast<float>(v);
    }
    double getOutput(int c, sf_count_t i) const {
        return sampleSize == kSample64 ? out64[c][i] : static_cast<double>(out32[c][i]);
    }

    int32 sampleSize;
    std::vector<std::vector<double>> in64, side64, out64;
    std::vector<std::vector<float>> in32, side32, out32;
    double* inPtr64[2];
    double* sidePtr64[2];
    double* outPtr64[2];
    float* inPtr32[2];
    float* sidePtr32[2];
    float* outPtr32[2];
    AudioBusBuffers inputs[2];
    AudioBusBuffers output;
};

// Reads up to n frames of a file into one bus of the buffers, silence past
// its end (mono into both channels); the frames read.
sf_count_t readInto(InputFile& file, std::vector<double>& frames, sf_count_t n, Buffers& b,
                    bool sidechain) {
    const int channels = file.info().channels;
    const sf_count_t got = file.read(frames.data(), n);
    for (sf_count_t i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c) {
            const double v = i < got ? frames[i * channels + (channels == 2 ? c : 0)] : 0.0;
            if (sidechain)
                b.setSidechain(c, i, v);
            else
                b.setInput(c, i, v);
        }
    return got;
}

// The parameters Detect works with, as the controller names them.
struct DetectParameters {
    explicit DetectParameters(const PluginInstance& plugin) {
        const auto find = [&](const char* title) {
            const auto p = plugin.findParameter(title);
            if (!p)
                throw Failure(exitPlugin, plugin.name() + " has no parameter \"" + title +
                                              "\" (it cannot detect)");
            return p->id;
        };
        press = find("Detect");
        state = find("Detect State");
        offset = find("Detected Offset");
        samples = find("Detected Samples");
        polarity = find("Detected Polarity");
        match = find("Match");
    }
    ParamID press, state, offset, samples, polarity, match;
};

// Why a detection changed nothing, by the state the plug-in reports.
std::string detectReason(const std::string& state) {
    const struct {
        const char* state;
        const char* reason;
    } reasons[] = {
        {"No reference", "the side-chain (REF) is silent"},
        {"Silent track", "the track is silent"},
        {"No side-chain", "the side-chain is not connected"},
        {"Several peaks", "several offsets fit almost equally well, as with a steady or "
                          "periodic sound (a held note, a chord, a hum)"},
        {"No clear match", "no offset stands out: the two may not hold the same source"},
        {"At search edge", "the strongest match lies at the edge of the search"},
        {"Beyond range", "the offset lies beyond what Offset and Fine reach"},
        {"Cancelled", "the detection was cancelled"},
    };
    for (const auto& r : reasons)
        if (state == r.state) return r.reason;
    return "the plug-in reports \"" + state + "\"";
}

// Presses Detect at the start and plays input and the side-chain file until
// the plug-in ends the detection (sets Detect back to off); prints the
// outcome. Throws Failure when the detection changed nothing.
void detect(PluginInstance& plugin, const RenderOptions& o, Buffers& buffers, ProcessData& data,
            ParameterChanges& inChanges, double rate) {
    const DetectParameters ids(plugin);
    InputFile track(o.input);
    InputFile reference(o.sidechain);
    if (reference.info().samplerate != static_cast<int>(rate))
        throw Failure(exitInput, o.sidechain + " is at " +
                                     std::to_string(reference.info().samplerate) + " Hz, " +
                                     o.input + " at " + formatNumber(rate) +
                                     " Hz: the side-chain must run at the track's rate");
    const int32 block = o.block;
    std::vector<double> trackFrames(static_cast<std::size_t>(block) * 2);
    std::vector<double> refFrames(static_cast<std::size_t>(block) * 2);

    inChanges.add(ids.press, 1.0, 0);
    plugin.controller().setParamNormalized(ids.press, 1.0);
    // The window fills within seconds of audio; the analysis then takes a
    // moment on the plug-in's own thread, while the host keeps calling.
    const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool ended = false;
    bool listening = true;
    while (!ended) {
        if (interrupted) throw Failure(exitInterrupted, "interrupted");
        if (std::chrono::steady_clock::now() > cap)
            throw Failure(exitPlugin, plugin.name() + ": the detection did not end");
        if (listening) {
            readInto(track, trackFrames, block, buffers, false);
            readInto(reference, refFrames, block, buffers, true);
            data.numSamples = block;
        } else {
            // A block of no audio: the plug-in still reports.
            data.numSamples = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (plugin.process(data) != kResultOk)
            throw Failure(exitPlugin, plugin.name() + " failed to process audio");
        inChanges.clear();
        for (const auto& queue : plugin.outputChanges().queues) {
            ParamValue value = 0.0;
            if (queue.id == ids.press && queue.lastValue(value) && value < 0.5) ended = true;
        }
        const auto state =
            plugin.textFromValue(ids.state, plugin.controller().getParamNormalized(ids.state));
        if (state && *state != "Listening") listening = false;
    }

    const auto text = [&](ParamID id) {
        return plugin.textFromValue(id, plugin.controller().getParamNormalized(id)).value_or("?");
    };
    const std::string state = text(ids.state);
    std::printf("Detect: %s\n", state.c_str());
    if (state == "Found" || state == "Beyond range") {
        std::printf("Offset: %s ms (%s samples)\n", text(ids.offset).c_str(),
                    text(ids.samples).c_str());
        std::printf("Polarity: %s\n", text(ids.polarity).c_str());
    }
    std::printf("Match: %s\n", text(ids.match).c_str());
    std::fflush(stdout);
    if (state != "Found")
        throw Failure(state == "Beyond range" ? exitOutOfRange : exitNoOffset,
                      "Detect changed nothing: " + detectReason(state) + "; no " + o.output +
                          " written");
}

void render(const RenderOptions& o) {
    const int container = containerForPath(o.output);
    if (container == 0)
        throw Failure(exitUsage, "cannot tell the format of " + o.output +
                                     " (use .wav, .aif, .aiff or .flac)");
    if (sameFile(o.input, o.output))
        throw Failure(exitUsage, "will not write " + o.output + ": it is the input file " +
                                     o.input + " (name another output file)");

    if (!o.sidechain.empty() && sameFile(o.sidechain, o.output))
        throw Failure(exitUsage, "will not write " + o.output + ": it is the side-chain file " +
                                     o.sidechain + " (name another output file)");
    InputFile in(o.input);
    const SF_INFO info = in.info();
    const double rate = info.samplerate;
    sf_count_t frames = info.frames;
    // A file cut short is rendered as far as it goes, as players play it (the
    // audio there is good), with a warning; one with no audio at all would
    // give an empty OUT that only looks like a result.
    const sf_count_t promised = in.promisedFrames();
    if (promised > frames && frames == 0)
        throw Failure(exitInput, cutShortMessage(o.input, promised, frames));
    const int format = outputFormat(container, info.format, info.channels, info.samplerate);
    if (format == 0)
        throw Failure(exitUsage, o.output + ": this format cannot hold " +
                                     std::to_string(info.channels) + " channels at " +
                                     std::to_string(info.samplerate) + " Hz");

    sf_count_t changeAt = -1;
    if (o.atSeconds) {
        changeAt = static_cast<sf_count_t>(std::llround(*o.atSeconds * rate));
        if (changeAt >= frames)
            throw Failure(exitUsage, "--at " + formatNumber(*o.atSeconds) +
                                         " is not before the end of " + o.input + " (" +
                                         formatNumber(static_cast<double>(frames) / rate) + " s)");
    }

    HostApplication host("tidewell-render", HostApplication::Objects::offered);
    Module module(o.plugin);
    PluginInstance plugin(module, &host);
    // Loaded before activation, the preset holds from the first sample.
    if (!o.preset.empty()) loadPreset(plugin, o.preset);
    const std::vector<Change> changes = requestedChanges(plugin, o);

    const int32 block = o.block;
    const bool sidechain = !o.sidechain.empty();
    const int32 sampleSize = plugin.start(rate, block, sidechain);
    Buffers buffers(sampleSize, block);
    ParameterChanges inChanges;

    ProcessContext context{};
    context.sampleRate = rate;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    context.state =
        ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;

    ProcessData data;
    data.processMode = kOffline;
    data.symbolicSampleSize = sampleSize;
    data.numInputs = sidechain ? 2 : 1;
    data.numOutputs = 1;
    data.inputs = buffers.inputs;
    data.outputs = &buffers.output;
    data.inputParameterChanges = &inChanges;
    data.processContext = &context;

    auto tellController = [&] {
        for (const Change& c : changes)
            plugin.controller().setParamNormalized(c.id, c.value);
    };

    if (!changes.empty() && changeAt < 0) {
        // Values that hold from the start: a restart after the flush applies
        // them without a transition.
        flushChanges(plugin, changes, sampleSize);
        plugin.restart();
    }
    if (o.detect) {
        detect(plugin, o, buffers, data, inChanges, rate);
        // The setting Detect applied, from the track's start, as a user
        // plays it back: no fade, no history from the detection.
        plugin.restart();
        for (auto& channel : buffers.side64)
            std::fill(channel.begin(), channel.end(), 0.0);
        for (auto& channel : buffers.side32)
            std::fill(channel.begin(), channel.end(), 0.0f);
    }

    const sf_count_t latency = o.compensate ? plugin.processor().getLatencySamples() : 0;
    sf_count_t total = frames + latency;

    OutputFile out(o.output, format, info.channels, info.samplerate);
    std::vector<double> inFrames(static_cast<std::size_t>(block) * info.channels);
    std::vector<double> outFrames(static_cast<std::size_t>(block) * info.channels);
    Progress progress(o.progress && frames > 5 * info.samplerate, total);
    if (promised > frames) progress.warn(cutShortMessage(o.input, promised, frames));

    sf_count_t readPos = 0;
    for (sf_count_t pos = 0; pos < total;) {
        if (interrupted) throw Failure(exitInterrupted, "interrupted");
        sf_count_t n = std::min<sf_count_t>(block, total - pos);
        // A change starts its own block, so that it lands on its exact sample
        // whether or not the plug-in honours sample offsets inside a block.
        if (changeAt > pos && changeAt < pos + n) n = changeAt - pos;

        sf_count_t got = 0;
        if (readPos < frames) {
            const sf_count_t wanted = std::min(n, frames - readPos);
            got = in.read(inFrames.data(), wanted);
            readPos += got;
            if (got < wanted) {
                // Only decoding finds where some files (FLAC) really end.
                if (readPos == 0)
                    throw Failure(exitInput, cutShortMessage(o.input, promised, readPos));
                progress.warn(cutShortMessage(o.input, promised, readPos));
                frames = readPos;
                total = frames + latency;
                n = std::min(n, total - pos);
            }
        }
        for (sf_count_t i = 0; i < n; ++i) {
            for (int c = 0; c < 2; ++c) {
                // Mono goes through both channels; the left one comes back.
                const int src = info.channels == 2 ? c : 0;
                buffers.setInput(c, i, i < got ? inFrames[i * info.channels + src] : 0.0);
            }
        }

        if (pos == changeAt) {
            for (const Change& c : changes)
                inChanges.add(c.id, c.value, 0);
            tellController();
        }
        context.projectTimeSamples = pos;
        context.continousTimeSamples = pos;
        data.numSamples = static_cast<int32>(n);
        if (plugin.process(data) != kResultOk)
            throw Failure(exitPlugin, plugin.name() + " failed to process audio");
        inChanges.clear();

        // The first `latency` samples out are the plug-in's delay, not audio.
        const sf_count_t skip = std::clamp<sf_count_t>(latency - pos, 0, n);
        sf_count_t written = 0;
        for (sf_count_t i = skip; i < n; ++i, ++written)
            for (int c = 0; c < info.channels; ++c)
                outFrames[written * info.channels + c] = buffers.getOutput(c, i);
        if (written > 0) out.write(outFrames.data(), written);

        pos += n;
        progress.update(pos);
    }
    out.commit();
}

// Needs no input or output file and ignores atSeconds: the values are flushed at once and saved.
void writePreset(const RenderOptions& o, const std::string& path) {
    HostApplication host("tidewell-render", HostApplication::Objects::offered);
    Module module(o.plugin);
    PluginInstance plugin(module, &host);
    if (!o.preset.empty()) loadPreset(plugin, o.preset);
    const std::vector<Change> changes = requestedChanges(plugin, o);
    // Processing set up, as hosts hand parameters over only then.
    const int32 sampleSize = plugin.start(48000.0, o.block);
    if (!changes.empty()) flushChanges(plugin, changes, sampleSize);
    savePreset(plugin, path);
}

// The host kit's failures are the plug-in's.
template <class Work> void asPluginFailure(Work&& work) {
    // Only HostError is converted; anything else that work throws passes through, so a Failure
    // keeps its own exit code.
    try {
        work();
    } catch (const tidewell::host::HostError& e) {
        throw Failure(exitPlugin, e.what());
    }
}

} // namespace

void renderFile(const RenderOptions& o) {
    asPluginFailure([&] { render(o); });
}

void writePresetFile(const RenderOptions& o, const std::string& path) {
    asPluginFailure([&] { writePreset(o, path); });
}

} // namespace render
