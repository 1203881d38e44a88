// tidewell-align: measures how far a track lies from a reference and writes the
// Tidewell setting that lines it up.

#include "audio_file.h"
#include "command_line.h"
#include "failure.h"
#include "file_writer.h"
#include "host/module.h"
#include "measure.h"
#include "plot.h"
#include "plugin_path.h"
#include "render.h"
#include "setting.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using render::Failure;

constexpr const char* helpText = R"(Usage: tidewell-align REFERENCE TRACK [TRACK...] [options]

Measures how far TRACK lies in time from REFERENCE (two recordings of one
source: a close mic and an overhead, a DI and an amp mic, a sample under a
real hit), and whether its polarity is inverted, by the phase-transform
cross-correlation (GCC-PHAT), which holds up when the two sound different.
Prints the offset in samples and milliseconds, a confidence, and the Tidewell
setting (Offset, Fine Offset, Gain) that moves TRACK onto REFERENCE to the
sample at the files' rate.

With several TRACKs (the microphones of one multitrack recording against one
reference), each is measured against REFERENCE in turn and the results are
printed as a table, one row per track, or with --json as a JSON array of the
objects one TRACK gives.

Options:
  --from S           Measure from S seconds into the files (default: the start)
  --to S             Measure up to S seconds (default: REFERENCE's end); a
                     short region around one hit is enough. TRACK is read
                     50 ms either side of the region, so that an early or
                     late hit is taken whole
  --channel N        Use channel N (1 = left) of both files instead of the mix
                     of all channels
  --save-preset FILE Write the setting as a VST 3 preset (.vstpreset) for a
                     host or for tidewell-render --preset. With several
                     TRACKs, FILE is an existing folder that receives one
                     preset per track, named from the track's file name
                     (kick.wav gives kick.vstpreset); two tracks that would
                     give one name are refused. All are written, or none
                     when any track has no setting
  --render OUT       Render TRACK through the plug-in with the setting into OUT
                     (WAV, AIFF or FLAC, as tidewell-render does); one TRACK only
  --plot FILE.png    Draw the correlation against the lag, the peak marked;
                     one TRACK only
  --json             Print the result as one line of JSON instead: an object,
                     or an array of them for several TRACKs (file names that
                     are not UTF-8 have each stray byte as U+FFFD). "reason"
                     says why: found, silent-reference, silent-track,
                     several-peaks, no-clear-match, at-search-edge or
                     beyond-range; a TRACK that could not be read has status
                     "error" with its exit "code" and "error" message
  --plugin PATH      The plug-in for --save-preset and --render (default: the
                     build tree's bundle, else ~/.vst3/Tidewell.vst3)
  -h, --help         Show this help

The search reaches 50 ms either way; Tidewell moves a track up to 11 ms
(528 samples at 48 kHz). Confidence is 1 minus the ratio of the strongest
other peak (more than 0.5 ms away) to the winner: "clear" from 0.5 (the
winner twice as strong), "weak" from 0.4 (the result is used, with a
warning), "none" below. A winner within 0.5 ms of the search's edge is
"none" too: a steady tone or hum repeats and has no one offset; so is a
winner with a rival nearly as strong (a held note, a chord). A progress
bar shows on stderr when the analysis takes over a second and stderr is a
terminal. Both files must be regular files at one sample rate (convert
one first, so that the offset is measured on the grid the track is played
on) of at most 10 MHz, Tidewell's own limit. Samples that are not numbers
or infinite are measured as silence, with a warning.

No output may be the same file as an input (REFERENCE, TRACK, the plug-in)
or as another output, under any name or link. The outputs are written
beside their targets under hidden names and renamed into place together
once all are complete, so on a failure none appears. Only a rename failing
partway, after every file is complete on disk, could leave the outputs
renamed before it in place. A device or FIFO named as an output is
written as the data comes.

Exit status: 0 measured, 2 bad command line or option value, a region or
channel the files do not have, or an output that is an input or another
output, 3 input missing, unreadable, empty, not a regular file or
unsupported (such as a rate above 10 MHz), 4 plug-in missing or failing,
5 an output file or standard output not writable, 6 the files differ in
sample rate, 7 no offset found (a file is silent, the confidence is "none"
or the winner lies at the search's edge), 8 the offset lies beyond
Tidewell's range (the measured value is printed), 130 interrupted. With
several TRACKs, each row or object says how its track fared, and the exit
status is that of the first TRACK, in the order given, that failed.
)";

[[noreturn]] void usage(const std::string& message) {
    throw Failure(render::exitUsage, message + " (see tidewell-align --help)");
}

int parseChannel(std::string_view text) {
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || v < 1)
        usage("--channel needs a channel number from 1 on, not \"" + std::string(text) + "\"");
    return v;
}

// The length of the well-formed UTF-8 sequence at the start of s (no
// overlong forms, surrogates or code points past U+10FFFF), or 0.
std::size_t utf8Length(std::string_view s) {
    const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(0);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF; // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n || byte(1) < lo || byte(1) > hi) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return n;
}

// A JSON string: valid UTF-8 whatever the bytes given (a file name need not
// be text), each stray byte as U+FFFD.
std::string jsonString(std::string_view s) {
    std::string out = "\"";
    while (!s.empty()) {
        const auto c = static_cast<unsigned char>(s[0]);
        const std::size_t n = utf8Length(s);
        if (n == 0) {
            out += "\\ufffd";
            s.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += s[0];
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out.append(s.substr(0, n));
        }
        s.remove_prefix(n);
    }
    return out + "\"";
}

// What was printed reached standard output, or the run fails: a result lost
// to a full disk or a failing device is no success.
void flushStandardOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw Failure(render::exitOutput,
                      std::string("cannot write to standard output: ") + std::strerror(errno));
}

std::string fixed(double v, int decimals, bool sign = false) {
    char text[48];
    std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, v + 0.0);
    return text;
}

// A bar on stderr once the analysis has run for a second, if stderr is a terminal.
class ProgressBar {
public:
    ProgressBar() : enabled(isatty(STDERR_FILENO) != 0), start(Clock::now()) {}
    ~ProgressBar() { clear(); }

    bool update(double share) {
        if (render::interrupted) return false;
        if (!enabled || Clock::now() - start < std::chrono::seconds(1)) return true;
        const int percent = static_cast<int>(share * 100.0);
        if (percent == shown) return true;
        shown = percent;
        constexpr int cells = 40;
        const int full = percent * cells / 100;
        std::fprintf(stderr, "\rtidewell-align: [%s%s] %3d%%", std::string(full, '#').c_str(),
                     std::string(cells - full, ' ').c_str(), percent);
        std::fflush(stderr);
        return true;
    }
    void clear() {
        if (shown < 0) return;
        std::fprintf(stderr, "\r%60s\r", "");
        std::fflush(stderr);
        shown = -1;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool enabled;
    Clock::time_point start;
    int shown = -1;
};

void onSignal(int) {
    render::interrupted = 1;
}

struct Options {
    align::Request request; // its track is tracks' first
    std::vector<std::string> tracks;
    std::string savePreset;
    std::string renderOut;
    std::string plot;
    std::string plugin;
    bool json = false;
    bool help = false;
};

Options parse(int argc, char** argv) {
    render::CommandLine args(argc, argv, "tidewell-align");
    Options o;
    while (args.next()) {
        const std::string_view name = args.name();
        if (name == "-h" || name == "--help") {
            args.flag();
            o.help = true;
            return o;
        } else if (name == "--from") {
            const double v = args.number();
            if (v < 0.0) usage("--from needs a time from 0 on");
            o.request.fromSeconds = v;
        } else if (name == "--to") {
            const double v = args.number();
            if (v <= 0.0) usage("--to needs a time after 0");
            o.request.toSeconds = v;
        } else if (name == "--channel") {
            o.request.channel = parseChannel(args.value());
        } else if (name == "--save-preset") {
            o.savePreset = args.file();
        } else if (name == "--render") {
            o.renderOut = args.file();
        } else if (name == "--plot") {
            o.plot = args.file();
        } else if (name == "--plugin") {
            o.plugin = args.file();
        } else if (name == "--json") {
            args.flag();
            o.json = true;
        } else {
            args.unknown();
        }
    }
    const std::vector<std::string>& positional = args.positional();
    if (positional.size() < 2) usage("expected a reference file and a track file");
    o.request.reference = positional[0];
    o.request.track = positional[1];
    o.tracks.assign(positional.begin() + 1, positional.end());
    if (o.tracks.size() > 1 && !o.renderOut.empty())
        usage("--render takes one TRACK; render each track with its own run or with "
              "tidewell-render --preset");
    if (o.tracks.size() > 1 && !o.plot.empty()) usage("--plot takes one TRACK");
    if (o.request.fromSeconds && o.request.toSeconds &&
        *o.request.toSeconds <= *o.request.fromSeconds)
        usage("--to must lie after --from");
    return o;
}

// The module binary a plug-in path loads, if it can be found.
std::string pluginBinary(const std::string& plugin) {
    try {
        return tidewell::host::moduleBinary(plugin);
    } catch (const std::exception&) {
        return {};
    }
}

// The presets several TRACKs write into the folder --save-preset names: one
// per track, named from its file name.
std::vector<std::string> presetPaths(const Options& o) {
    std::vector<std::string> paths;
    for (const std::string& track : o.tracks)
        paths.push_back((std::filesystem::path(o.savePreset) /
                         (std::filesystem::path(track).filename().replace_extension(".vstpreset")))
                            .string());
    return paths;
}

// Refuses an output that would replace an input or another output, by the
// file each reaches rather than by name.
void refuseOverlaps(const Options& o, const std::string& plugin) {
    struct Named {
        std::string what;
        std::string path;
    };
    std::vector<Named> inputs{{"REFERENCE", o.request.reference}};
    for (const std::string& track : o.tracks)
        inputs.push_back({o.tracks.size() == 1 ? "TRACK" : "TRACK " + track, track});
    if (!plugin.empty()) inputs.push_back({"the plug-in", pluginBinary(plugin)});
    std::vector<Named> outputs;
    if (!o.renderOut.empty()) outputs.push_back({"--render", o.renderOut});
    if (!o.savePreset.empty()) {
        if (o.tracks.size() == 1) {
            outputs.push_back({"--save-preset", o.savePreset});
        } else {
            struct stat st {};
            if (stat(o.savePreset.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                throw Failure(render::exitOutput,
                              "--save-preset " + o.savePreset +
                                  " is not a folder; with several TRACKs it names the existing "
                                  "folder that receives one preset per track");
            const std::vector<std::string> paths = presetPaths(o);
            for (std::size_t i = 0; i < paths.size(); ++i) {
                for (std::size_t j = 0; j < i; ++j)
                    if (paths[j] == paths[i])
                        usage("TRACKs " + o.tracks[j] + " and " + o.tracks[i] +
                              " would both be saved as " + paths[i] +
                              " (rename one, or measure them in separate runs)");
                outputs.push_back({"the preset for " + o.tracks[i], paths[i]});
            }
        }
    }
    if (!o.plot.empty()) outputs.push_back({"--plot", o.plot});
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Named& out = outputs[i];
        const auto id = render::fileIdentity(out.path);
        if (!id) continue;
        for (const Named& in : inputs)
            if (!in.path.empty() && render::fileIdentity(in.path) == id)
                usage("will not write " + out.what + " " + out.path + ": it is " + in.what + ", " +
                      in.path + " (name another output file)");
        for (std::size_t j = 0; j < i; ++j)
            if (render::fileIdentity(outputs[j].path) == id)
                usage(outputs[j].what + " " + outputs[j].path + " and " + out.what + " " +
                      out.path + " are the same file (name one file per output)");
    }
}

// One track measured against the reference: its result and setting, or why
// there is none (code and message as the run would fail with).
struct Outcome {
    std::string track;
    bool measured = false; // false: the files could not be measured at all
    align::Measurement m;
    std::optional<align::Setting> setting;
    int code = render::exitOk;
    std::string message;
};

std::string jsonStatus(const Outcome& out) {
    if (!out.measured) return "error";
    if (out.m.result.status == align::Status::beyondRange) return "out-of-range";
    return out.m.result.found() ? "ok" : "none";
}

std::string rangeText(int rate) {
    const align::ShiftRange range = align::shiftRange(rate);
    return "Tidewell's range at " + std::to_string(rate) + " Hz is " +
           std::to_string(range.earliest) + " to +" + std::to_string(range.latest) + " samples";
}

// Why a measured track has no offset, as a sentence.
std::string refusal(const Options& o, const Outcome& out) {
    const align::Result& r = out.m.result;
    switch (r.status) {
    case align::Status::silentReference:
        return r.trackSilent ? "both files are silent in the region measured"
                             : o.request.reference + " is silent in the region measured";
    case align::Status::silentTrack:
        return out.track + " is silent in the region measured";
    case align::Status::atSearchEdge:
        return "no offset wins clearly: the strongest lag lies at the edge of the search, as a "
               "steady tone's or a hum's does (try --from/--to around one clear hit)";
    case align::Status::severalPeaks:
        return "no offset wins clearly: several offsets fit almost equally well, as with a "
               "steady or periodic sound such as a held note or a chord (try --from/--to around "
               "one clear hit)";
    case align::Status::noClearMatch:
        return "no offset wins clearly: the files may not hold the same source in this region "
               "(try --from/--to around one clear hit)";
    default:
        return align::statusReason(r.status);
    }
}

Outcome assess(const Options& o, const std::string& track, align::Analyzer& analyzer) {
    Outcome out;
    out.track = track;
    align::Request request = o.request;
    request.track = track;
    out.m = align::measure(request, analyzer);
    out.measured = true;
    const align::Result& r = out.m.result;
    const double rate = out.m.rate;
    if (r.status == align::Status::beyondRange) {
        out.code = align::exitOutOfRange;
        out.message = "the offset, " + std::string(r.lag > 0 ? "+" : "") + std::to_string(r.lag) +
                      " samples (" + fixed(1000.0 * r.lagSeconds, 3, true) +
                      " ms), lies beyond Tidewell's range; " + rangeText(out.m.rate);
    } else if (!r.found()) {
        out.code = align::exitNoOffset;
        out.message = refusal(o, out);
    } else if (!(out.setting = align::settingFor(r.shift(), r.inverted, rate))) {
        out.code = render::exitPlugin;
        out.message = "no setting gives a move of " + std::to_string(r.shift()) + " samples";
    }
    return out;
}

void warnBadSamples(const std::string& path, std::int64_t bad) {
    if (bad > 0)
        std::fprintf(stderr,
                     "tidewell-align: warning: %s holds %lld sample%s in the region measured "
                     "that %s not a number or infinite; measured as silence\n",
                     path.c_str(), static_cast<long long>(bad), bad == 1 ? "" : "s",
                     bad == 1 ? "is" : "are");
}

std::string jsonObject(const Options& o, const Outcome& out) {
    std::string line = "{\"status\":" + jsonString(jsonStatus(out)) +
                       ",\"reference\":" + jsonString(o.request.reference) +
                       ",\"track\":" + jsonString(out.track);
    if (!out.measured)
        return line + ",\"code\":" + std::to_string(out.code) +
               ",\"error\":" + jsonString(out.message) + "}";
    const align::Measurement& m = out.m;
    const align::Result& r = m.result;
    const double rate = m.rate;
    line += ",\"rate\":" + std::to_string(m.rate) + ",\"from\":" + fixed(m.from / rate, 6) +
            ",\"to\":" + fixed(m.to / rate, 6);
    if (r.measured())
        line += ",\"offsetSamples\":" + std::to_string(r.lag) +
                ",\"offsetMs\":" + fixed(1000.0 * r.lagSeconds, 4) +
                ",\"inverted\":" + (r.inverted ? "true" : "false");
    else
        line += ",\"offsetSamples\":null,\"offsetMs\":null,\"inverted\":null";
    line += ",\"confidence\":" + fixed(r.confidence, 3) + ",\"word\":" + jsonString(r.word) +
            ",\"inRange\":" + (r.found() ? "true" : "false");
    if (out.setting)
        line += ",\"setting\":{\"offsetMs\":" + fixed(out.setting->offsetMs, 1) +
                ",\"fineMs\":" + fixed(out.setting->fineMs, out.setting->fineDecimals) +
                ",\"gain\":" + fixed(out.setting->gain, 2) + "}";
    else
        line += ",\"setting\":null";
    return line + ",\"reason\":" + jsonString(align::statusName(r.status)) + "}";
}

std::string settingText(const align::Setting& s) {
    return "Offset " + fixed(s.offsetMs, 1) + " ms, Fine Offset " +
           fixed(s.fineMs, s.fineDecimals) + " ms, Gain " + fixed(s.gain, 2);
}

// One track's result as lines of text.
void printOne(const Outcome& out) {
    const align::Result& r = out.m.result;
    if (r.measured()) {
        std::printf("Offset:     %+lld samples (%+.3f ms at %d Hz): TRACK is %s\n",
                    static_cast<long long>(r.lag), 1000.0 * r.lagSeconds, out.m.rate,
                    r.lag > 0   ? "late"
                    : r.lag < 0 ? "early"
                                : "in time");
        std::printf("Polarity:   %s\n", r.inverted ? "inverted" : "same");
        std::printf("Confidence: %.2f (%s)\n", r.confidence, r.word);
        if (out.setting) std::printf("Setting:    %s\n", settingText(*out.setting).c_str());
    } else {
        std::printf("Confidence: %.2f (none)\n", r.confidence);
    }
}

// Several tracks' results, one row each.
void printTable(const std::vector<Outcome>& outcomes) {
    int width = 5;
    for (const Outcome& out : outcomes)
        width = std::max(width, static_cast<int>(out.track.size()));
    std::printf("%-*s  %8s  %9s  %-8s  %-10s  %s\n", width, "Track", "Samples", "ms", "Polarity",
                "Confidence", "Setting");
    for (const Outcome& out : outcomes) {
        const align::Result& r = out.m.result;
        std::string samples = "-", ms = "-", polarity = "-", confidence = "-", setting;
        if (out.measured) confidence = fixed(r.confidence, 2) + " " + r.word;
        if (out.measured && r.measured()) {
            samples = (r.lag > 0 ? "+" : "") + std::to_string(r.lag);
            ms = fixed(1000.0 * r.lagSeconds, 3, true);
            polarity = r.inverted ? "inverted" : "same";
        }
        if (out.setting)
            setting = settingText(*out.setting);
        else if (!out.measured)
            setting = "error: " + out.message;
        else if (r.status == align::Status::beyondRange)
            setting = "none: beyond Tidewell's range (" +
                      std::to_string(align::shiftRange(out.m.rate).earliest) + " to +" +
                      std::to_string(align::shiftRange(out.m.rate).latest) + " samples at " +
                      std::to_string(out.m.rate) + " Hz)";
        else
            setting = "none: " + out.message;
        std::printf("%-*s  %8s  %9s  %-8s  %-10s  %s\n", width, out.track.c_str(), samples.c_str(),
                    ms.c_str(), polarity.c_str(), confidence.c_str(), setting.c_str());
    }
}

void warnWeak(const Outcome& out, bool named) {
    if (out.code == render::exitOk && std::string_view(out.m.result.word) == "weak")
        std::fprintf(stderr,
                     "tidewell-align: warning: %s%sthe confidence is weak; listen before "
                     "trusting it, or measure a region around one clear hit\n",
                     named ? out.track.c_str() : "", named ? ": " : "");
}

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
}

// One TRACK: the result printed, then the outputs asked for.
int runOne(const Options& o, const std::string& plugin, align::Analyzer& analyzer) {
    ProgressBar bar;
    Options withBar = o;
    withBar.request.progress = [&bar](double share) { return bar.update(share); };
    const Outcome out = assess(withBar, o.tracks.front(), analyzer);
    bar.clear();
    const align::Measurement& m = out.m;
    warnBadSamples(o.request.reference, m.result.referenceBadSamples);
    warnBadSamples(out.track, m.result.trackBadSamples);
    if (o.json)
        std::printf("%s\n", jsonObject(o, out).c_str());
    else
        printOne(out);
    flushStandardOutput();
    if (out.code != render::exitOk) throw Failure(out.code, out.message);
    warnWeak(out, false);

    if (!o.renderOut.empty() && m.trackChannels > 2)
        throw Failure(render::exitInput,
                      out.track + " has " + std::to_string(m.trackChannels) +
                          " channels; only mono and stereo files can be "
                          "rendered (the offset above holds for it all the same)");
    // Every output is made in full before any appears; the render, the one
    // most likely to fail, comes first.
    render::CommitGroup outputs;
    if (!plugin.empty()) {
        render::RenderOptions r;
        r.plugin = plugin;
        r.offsetMs = out.setting->offsetMs;
        r.fineMs = out.setting->fineMs;
        r.gain = out.setting->gain;
        if (!o.renderOut.empty()) {
            r.input = out.track;
            r.output = o.renderOut;
            r.progress = isatty(STDERR_FILENO) != 0;
            render::renderFile(r);
        }
        if (!o.savePreset.empty()) render::writePresetFile(r, o.savePreset);
    }
    if (!o.plot.empty())
        align::writePlot(o.plot, m.correlation, m.estimate, m.rate,
                         align::shiftRange(static_cast<double>(m.rate)));
    if (render::interrupted) throw Failure(render::exitInterrupted, "interrupted");
    outputs.commit();
    return render::exitOk;
}

// Several TRACKs: each measured in turn (one that cannot be read is its row's
// error, not the run's end), a table or an array, and the presets together.
int runMany(const Options& o, const std::string& plugin, align::Analyzer& analyzer) {
    std::vector<Outcome> outcomes;
    for (std::size_t i = 0; i < o.tracks.size(); ++i) {
        ProgressBar bar;
        Options withBar = o;
        withBar.request.progress = [&bar, i, n = o.tracks.size()](double share) {
            return bar.update((static_cast<double>(i) + share) / static_cast<double>(n));
        };
        try {
            outcomes.push_back(assess(withBar, o.tracks[i], analyzer));
        } catch (const Failure& f) {
            if (f.code == render::exitInterrupted) throw;
            Outcome failed;
            failed.track = o.tracks[i];
            failed.code = f.code;
            failed.message = f.what();
            outcomes.push_back(std::move(failed));
        }
    }
    bool referenceWarned = false;
    for (const Outcome& out : outcomes) {
        if (!out.measured) continue;
        if (!referenceWarned) warnBadSamples(o.request.reference, out.m.result.referenceBadSamples);
        referenceWarned = true;
        warnBadSamples(out.track, out.m.result.trackBadSamples);
    }
    if (o.json) {
        std::string line;
        for (const Outcome& out : outcomes) {
            line += line.empty() ? '[' : ',';
            line += jsonObject(o, out);
        }
        std::printf("%s]\n", line.c_str());
    } else {
        printTable(outcomes);
    }
    flushStandardOutput();

    int code = render::exitOk;
    std::size_t failed = 0;
    for (const Outcome& out : outcomes) {
        if (out.code == render::exitOk) {
            warnWeak(out, true);
            continue;
        }
        std::fprintf(stderr, "tidewell-align: %s: %s\n", out.track.c_str(), out.message.c_str());
        if (code == render::exitOk) code = out.code;
        ++failed;
    }
    if (o.savePreset.empty()) return code;
    if (failed > 0) {
        std::fprintf(stderr,
                     "tidewell-align: no presets written: %zu of %zu tracks %s no setting\n",
                     failed, outcomes.size(), failed == 1 ? "has" : "have");
        return code;
    }
    render::CommitGroup outputs;
    const std::vector<std::string> paths = presetPaths(o);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        render::RenderOptions r;
        r.plugin = plugin;
        r.offsetMs = outcomes[i].setting->offsetMs;
        r.fineMs = outcomes[i].setting->fineMs;
        r.gain = outcomes[i].setting->gain;
        render::writePresetFile(r, paths[i]);
    }
    if (render::interrupted) throw Failure(render::exitInterrupted, "interrupted");
    outputs.commit();
    return code;
}

int run(int argc, char** argv) {
    Options o = parse(argc, argv);
    if (o.help) {
        std::fputs(helpText, stdout);
        flushStandardOutput();
        return render::exitOk;
    }
    if (!o.renderOut.empty() && render::containerForPath(o.renderOut) == 0)
        usage("cannot tell the format of " + o.renderOut + " (use .wav, .aif, .aiff or .flac)");
    // A name without a slash would be looked for on the library path.
    if (!o.plugin.empty() && o.plugin.find('/') == std::string::npos) o.plugin = "./" + o.plugin;
    const bool needsPlugin = !o.renderOut.empty() || !o.savePreset.empty();
    const std::string plugin = !needsPlugin       ? std::string()
                               : o.plugin.empty() ? render::defaultPlugin(TIDEWELL_BUILD_BUNDLE)
                                                  : o.plugin;
    refuseOverlaps(o, plugin);
    installSignalHandlers();
    // One analysis, prepared once for the rate, serves every track.
    align::Analyzer analyzer;
    return o.tracks.size() == 1 ? runOne(o, plugin, analyzer) : runMany(o, plugin, analyzer);
}

} // namespace

int main(int argc, char** argv) {
    int code = 1;
    try {
        code = run(argc, argv);
    } catch (const Failure& f) {
        std::fprintf(stderr, "tidewell-align: %s\n", f.what());
        code = f.code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tidewell-align: %s\n", e.what());
    }
    align::releasePlotCaches();
    return code;
}
