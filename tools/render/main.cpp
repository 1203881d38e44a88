// tidewell-render: an offline VST 3 host that renders audio files through Tidewell.

#include "clicks.h"
#include "command_line.h"
#include "failure.h"
#include "plugin_path.h"
#include "render.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using render::Failure;

constexpr const char* helpText = R"(Usage: tidewell-render IN OUT [options]
       tidewell-render IN OUT --sidechain REF --detect [options]
       tidewell-render --save-preset FILE [--preset FILE] [parameter options]
       tidewell-render --make-clicks OUT
       tidewell-render --measure REFERENCE RENDERED

Renders the audio file IN through the Tidewell VST 3 plug-in into OUT, as a
host does: the plug-in's latency is compensated, so OUT lines up with IN except
for the offset that is set.

Options:
  --offset MS        Offset in milliseconds, -10 to 10 (default 0)
  --fine MS          Fine Offset in milliseconds, -1 to 1 (default 0)
  --gain G           Gain, -1 (inverted polarity) to 1 (default 1)
  --bypass           Switch the plug-in to bypass; the timing stays the same
  --preset FILE      Load a VST 3 preset (.vstpreset) first; the options above
                     then change its values
  --save-preset FILE Write the preset and the options above as a VST 3 preset
                     file (processor and controller state) instead of rendering
  --at SECONDS       Change the parameters given above at this time instead of
                     from the start; the plug-in cross-fades to them
  --sidechain REF    Play REF into the plug-in's side-chain input (with --detect)
  --detect           Press Detect at the start: IN and REF play until the
                     plug-in ends the detection (REF must be at IN's rate; an
                     end that comes first is followed by silence). What it
                     found is printed (state, offset in ms and samples,
                     polarity, match), then IN is rendered from its start
                     into OUT with the setting Detect applied. Gain keeps the
                     magnitude given (--gain, --preset) and takes the sign
                     found. A detection that changes nothing says why and
                     writes no OUT (exit status 7 or 8)
  --no-compensation  Keep the plug-in's latency in OUT (OUT is as long as IN)
  --block N          Samples per processing block, 1 to 65536 (default 512)
  --plugin PATH      The plug-in, a .vst3 bundle or the .so inside it (default:
                     the build tree's bundle, else ~/.vst3/Tidewell.vst3)
  --make-clicks OUT  Write a click track (stereo, 48 kHz, 24-bit, 4 s) and exit
  --measure REF OUT  Print how far the first click in OUT lies after the first
                     click in REF, in samples and milliseconds; a click is the
                     first sample reaching half the file's peak after at least
                     1 ms below a tenth of it
  -h, --help         Show this help

Files: WAV, AIFF and FLAC. OUT's extension picks its format, and its sample
format follows IN's where that format can hold it. Mono files are processed as
dual mono through the stereo plug-in and written back as mono; files with more
than two channels are refused. A file cut short (its header promises more
frames than it holds) is rendered as far as it goes, with a warning on stderr;
one that holds no audio at all is refused. Progress is shown on stderr for
files longer than 5 s when stderr is a terminal.

Writing: OUT (and the --save-preset file) is written under a temporary name and
renamed over OUT when complete, so a failed run leaves no OUT behind and an
existing OUT keeps its permissions. A symbolic link is followed and its target
written. A character device or FIFO (/dev/null, a pipe to another program) is
written to directly; audio goes into a FIFO only as FLAC, since WAV and AIFF go
back to their header. OUT must not be IN, and a read-only OUT, a directory or a
block device is refused.

Presets: the presets folder of the source tree holds factory presets made
with --save-preset. A preset file must be made for this plug-in; one that is
not a VST 3 preset, is larger than 1 MiB, is damaged, or was made for another
plug-in is refused.

Exit status: 0 done, 2 bad command line or option value, 3 input (audio or
preset) missing, unreadable or unsupported, 4 plug-in missing or failing,
5 OUT or the preset file not writable, 6 --measure found no click in a file,
7 --detect found no offset to apply (a silent or missing side-chain, a silent
track, several or no clear matches), 8 --detect found an offset beyond what
Offset and Fine reach, 130 interrupted.
)";

[[noreturn]] void usage(const std::string& message) {
    throw Failure(render::exitUsage, message + " (see tidewell-render --help)");
}

int parseBlock(std::string_view text) {
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || v < 1 ||
        v > 65536)
        usage("--block needs a whole number from 1 to 65536, not \"" + std::string(text) + "\"");
    return v;
}

void onSignal(int) {
    render::interrupted = 1;
}

int run(int argc, char** argv) {
    render::CommandLine args(argc, argv, "tidewell-render");
    render::RenderOptions o;
    std::string makeClicks;
    std::string savePreset;
    bool measure = false;

    while (args.next()) {
        const std::string_view name = args.name();
        if (name == "-h" || name == "--help") {
            args.flag();
            std::fputs(helpText, stdout);
            return render::exitOk;
        } else if (name == "--offset") {
            o.offsetMs = args.number();
        } else if (name == "--fine") {
            o.fineMs = args.number();
        } else if (name == "--gain") {
            o.gain = args.number();
        } else if (name == "--bypass") {
            args.flag();
            o.bypass = true;
        } else if (name == "--at") {
            const double at = args.number();
            if (at < 0.0) {
                char text[32];
                std::snprintf(text, sizeof text, "%g", at);
                usage(std::string("--at needs a time from 0 on, not ") + text);
            }
            o.atSeconds = at;
        } else if (name == "--sidechain") {
            o.sidechain = args.file();
        } else if (name == "--detect") {
            args.flag();
            o.detect = true;
        } else if (name == "--no-compensation") {
            args.flag();
            o.compensate = false;
        } else if (name == "--block") {
            o.block = parseBlock(args.value());
        } else if (name == "--plugin") {
            o.plugin = args.value();
            if (o.plugin.empty()) usage("--plugin needs a path");
        } else if (name == "--preset") {
            o.preset = args.file();
        } else if (name == "--save-preset") {
            savePreset = args.file();
        } else if (name == "--make-clicks") {
            makeClicks = args.value();
        } else if (name == "--measure") {
            args.flag();
            measure = true;
        } else {
            args.unknown();
        }
    }
    const std::vector<std::string>& positional = args.positional();

    if (!makeClicks.empty()) {
        if (!positional.empty() || measure) usage("--make-clicks takes only its output file");
        render::makeClicks(makeClicks);
        return render::exitOk;
    }
    if (measure) {
        if (positional.size() != 2) usage("--measure needs a reference file and a rendered file");
        const render::Shift s = render::measureShift(positional[0], positional[1]);
        std::printf("Shift: %+lld samples (%+.3f ms at %d Hz)\n", s.samples, s.milliseconds,
                    s.sampleRate);
        return render::exitOk;
    }

    if (o.detect != !o.sidechain.empty()) usage("--sidechain and --detect go together");
    if (!savePreset.empty()) {
        if (!positional.empty() || o.atSeconds || !o.compensate || o.detect)
            usage("--save-preset takes only --preset, --plugin and parameter values");
        if (o.plugin.empty()) o.plugin = render::defaultPlugin(TIDEWELL_BUILD_BUNDLE);
        render::writePresetFile(o, savePreset);
        return render::exitOk;
    }
    if (positional.size() != 2) usage("expected an input file and an output file");
    o.input = positional[0];
    o.output = positional[1];
    if (o.detect && o.atSeconds) usage("--detect sets the parameters from the start; --at cannot");
    if (o.atSeconds && !o.offsetMs && !o.fineMs && !o.gain && !o.bypass)
        usage("--at needs a parameter to change (--offset, --fine, --gain or --bypass)");
    if (o.plugin.empty()) o.plugin = render::defaultPlugin(TIDEWELL_BUILD_BUNDLE);
    o.progress = isatty(STDERR_FILENO) != 0;

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);

    render::renderFile(o);
    return render::exitOk;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Failure& f) {
        std::fprintf(stderr, "tidewell-render: %s\n", f.what());
        return f.code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tidewell-render: %s\n", e.what());
        return 1;
    }
}
