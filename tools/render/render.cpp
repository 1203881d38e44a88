/*
 * Runs a plug-in offline over an audio file, block by block, or sets one up without audio to save
 * its state as a preset. Both paths build host, module and instance, load the preset if one is
 * named, turn the options into normalised parameter changes and then start processing. Values
 * meant from the start go in through an empty block; a timed change goes in with the block that
 * begins at its frame. The output is committed after the last block, so an exception on the way
 * leaves it uncommitted.
 */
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
#include <cmath>
#include <cstdio>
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

// Buffers for one block in either sample size, two channels.
struct Buffers {
    // input and output point at the pointer arrays in this object, and those at the vectors' data.
    // Resizing a vector or copying the object would leave pointers to the wrong storage.
    Buffers(int32 size, int32 block) : sampleSize(size) {
        for (auto* v : {&in64, &out64})
            v->assign(2, std::vector<double>(block));
        for (auto* v : {&in32, &out32})
            v->assign(2, std::vector<float>(block));
        for (int c = 0; c < 2; ++c) {
            inPtr64[c] = in64[c].data();
            outPtr64[c] = out64[c].data();
            inPtr32[c] = in32[c].data();
            outPtr32[c] = out32[c].data();
        }
        input.numChannels = 2;
        output.numChannels = 2;
        if (sampleSize == kSample64) {
            input.channelBuffers64 = inPtr64;
            output.channelBuffers64 = outPtr64;
        } else {
            input.channelBuffers32 = inPtr32;
            output.channelBuffers32 = outPtr32;
        }
    }
    void setInput(int c, sf_count_t i, double v) {
        if (sampleSize == kSample64)
            in64[c][i] = v;
        else
            in32[c][i] = static_cast<float>(v);
    }
    double getOutput(int c, sf_count_t i) const {
        return sampleSize == kSample64 ? out64[c][i] : static_cast<double>(out32[c][i]);
    }

    int32 sampleSize;
    std::vector<std::vector<double>> in64, out64;
    std::vector<std::vector<float>> in32, out32;
    double* inPtr64[2];
    double* outPtr64[2];
    float* inPtr32[2];
    float* outPtr32[2];
    AudioBusBuffers input;
    AudioBusBuffers output;
};

void render(const RenderOptions& o) {
    const int container = containerForPath(o.output);
    if (container == 0)
        throw Failure(exitUsage, "cannot tell the format of " + o.output +
                                     " (use .wav, .aif, .aiff or .flac)");
    if (sameFile(o.input, o.output))
        throw Failure(exitUsage, "will not write " + o.output + ": it is the input file " +
                                     o.input + " (name another output file)");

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

    // -1 stands for no timed change; pos never takes that value, so the test in the loop stays
    // false.
    sf_count_t changeAt = -1;
    if (o.atSeconds) {
        // Rounded to the nearest frame: 0.5 s at 44100 Hz is frame 22050. In a file of 44100
        // frames, 1 s gives 44100, one past the last frame, and is refused.
        changeAt = static_cast<sf_count_t>(std::llround(*o.atSeconds * rate));
        if (changeAt >= frames)
            throw Failure(exitUsage, "--at " + formatNumber(*o.atSeconds) +
                                         " is not before the end of " + o.input + " (" +
                                         formatNumber(static_cast<double>(frames) / rate) + " s)");
    }

    // Declaration order matters: destruction runs backwards, so the instance goes before its
    // module and the module before the host.
    HostApplication host("tidewell-render", HostApplication::Objects::offered);
    Module module(o.plugin);
    PluginInstance plugin(module, &host);
    // Loaded before activation, the preset holds from the first sample.
    if (!o.preset.empty()) loadPreset(plugin, o.preset);
    const std::vector<Change> changes = requestedChanges(plugin, o);

    const int32 block = o.block;
    const int32 sampleSize = plugin.start(rate, block);
    Buffers buffers(sampleSize, block);
    ParameterChanges inChanges;
    ParameterChanges outChanges;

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
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &buffers.input;
    data.outputs = &buffers.output;
    data.inputParameterChanges = &inChanges;
    data.outputParameterChanges = &outChanges;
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

    // Read after the flush and restart, since the latency may depend on the values just applied.
    // The loop feeds that many extra frames of silence to push out the tail: 1000 frames with a
    // latency of 64 make a total of 1064, of which the first 64 are dropped and 1000 written.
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
                // No further read follows, as readPos now equals frames. Without latency, if 100
                // of 488 wanted frames come after the first 512, frames becomes 612 and n drops to
                // 100; if none come, n is 0 and the loop ends after an empty block.
                frames = readPos;
                total = frames + latency;
                n = std::min(n, total - pos);
            }
        }
        for (sf_count_t i = 0; i < n; ++i) {
            for (int c = 0; c < 2; ++c) {
                // Mono goes through both channels; the left one comes back.
                const int src = info.channels == 2 ? c : 0;
                // inFrames is valid up to got; beyond it the plug-in gets silence, not samples
                // left from the last block.
                buffers.setInput(c, i, i < got ? inFrames[i * info.channels + src] : 0.0);
            }
        }

        // The split above makes a block start exactly here, so offset 0 is the exact frame.
        if (pos == changeAt) {
            for (const Change& c : changes)
                inChanges.add(c.id, c.value, 0);
            tellController();
        }
        context.projectTimeSamples = pos;
        context.continousTimeSamples = pos;
        data.numSamples = static_cast<int32>(n);
        outChanges.clear();
        if (plugin.processor().process(data) != kResultOk)
            throw Failure(exitPlugin, plugin.name() + " failed to process audio");
        // Emptied so that a change is sent once, not again with each later block.
        inChanges.clear();

        // The first `latency` samples out are the plug-in's delay, not audio.
        const sf_count_t skip = std::clamp<sf_count_t>(latency - pos, 0, n);
        // A latency of 700 in blocks of 512 skips all of the first block and 188 samples of the
        // second, whose other 324 are packed to the front of outFrames.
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
