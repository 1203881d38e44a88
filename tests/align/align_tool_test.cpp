// Runs tidewell-align as a user does, on files made here, and the plug-in
// through tidewell-render with what it writes.

#include "analysis.h"
#include "signals.h"
#include "support/tool_process.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace align::testing;

const fs::path bundle = fs::path(PLUGIN_BINARY).parent_path().parent_path().parent_path();

using Result = tidewell::testing::ToolResult;
using tidewell::testing::slurp;

// Interleaved frames of channels.
void writeAudio(const fs::path& path, int rate, int channels, const std::vector<double>& frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const auto n = static_cast<sf_count_t>(frames.size()) / channels;
    EXPECT_EQ(sf_writef_double(f, frames.data(), n), n);
    sf_close(f);
}

std::vector<double> readAudio(const fs::path& path, int& channels) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    channels = info.channels;
    std::vector<double> x(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_double(f, x.data(), info.frames);
    sf_close(f);
    return x;
}

// Two mono signals as one stereo file's frames.
std::vector<double> interleave(const std::vector<double>& left, const std::vector<double>& right) {
    std::vector<double> x;
    for (std::size_t i = 0; i < left.size(); ++i) {
        x.push_back(left[i]);
        x.push_back(right[i]);
    }
    return x;
}

class AlignTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "align_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    Result run(const std::string& exe, std::vector<std::string> args) {
        if (exe == ALIGN_EXE || std::find(args.begin(), args.end(), "--preset") != args.end()) {
            args.push_back("--plugin");
            args.push_back(bundle.string());
        }
        return tidewell::testing::runTool(exe, std::move(args), dir);
    }
    Result align(std::vector<std::string> args) { return run(ALIGN_EXE, std::move(args)); }

    // A stereo reference and a track that lags it by shift samples,
    // left and right from different sources.
    void writePair(std::int64_t shift, bool invert, int rate = 48000, double seconds = 1.5) {
        const auto length = static_cast<std::size_t>(seconds * rate);
        const std::size_t margin = 2000;
        const auto left = source(Kind::NoiseBursts, length + 2 * margin, rate, 3);
        const auto right = source(Kind::DrumHit, length + 2 * margin, rate, 4);
        const Pair l = shiftedPair(left, margin, shift, invert);
        const Pair r = shiftedPair(right, margin, shift, invert);
        writeAudio(dir / "ref.wav", rate, 2, interleave(l.reference, r.reference));
        writeAudio(dir / "track.wav", rate, 2, interleave(l.track, r.track));
    }

    std::string path(const char* name) const { return (dir / name).string(); }

    fs::path dir;
};

// A field of the one JSON line, as text.
std::string field(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const auto at = json.find(key);
    if (at == std::string::npos) return "<missing>";
    const auto start = at + key.size();
    std::size_t end = start;
    int depth = 0;
    for (; end < json.size(); ++end) {
        const char c = json[end];
        if (c == '{') ++depth;
        if (c == '}' && depth-- == 0) break;
        if (c == ',' && depth == 0) break;
    }
    return json.substr(start, end - start);
}

struct RoundTrip {
    const char* name;
    std::int64_t shift;
    bool invert;
    int rate;
};

class AlignRoundTrip : public AlignTool, public ::testing::WithParamInterface<RoundTrip> {};

// align -> --save-preset -> tidewell-render --preset gives a track that then
// measures 0 against the reference, and so does --render; the rendered track
// equals the reference where both hold the source.
TEST_P(AlignRoundTrip, PresetAndRenderLineTheTrackUp) {
    const RoundTrip& c = GetParam();
    writePair(c.shift, c.invert, c.rate);
    const Result first = align({path("ref.wav"), path("track.wav"), "--save-preset",
                                path("fix.vstpreset"), "--render", path("direct.wav"), "--json"});
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 1) << first.out;
    EXPECT_EQ(field(first.out, "status"), "\"ok\"");
    EXPECT_EQ(field(first.out, "offsetSamples"), std::to_string(c.shift));
    EXPECT_EQ(field(first.out, "inverted"), c.invert ? "true" : "false");
    EXPECT_EQ(field(first.out, "word"), "\"clear\"");
    EXPECT_EQ(field(field(first.out, "setting"), "gain"), c.invert ? "-1.00" : "1.00");

    const Result rendered = run(
        RENDER_EXE, {path("track.wav"), path("viaPreset.wav"), "--preset", path("fix.vstpreset")});
    ASSERT_EQ(rendered.code, 0) << rendered.err;
    for (const char* out : {"viaPreset.wav", "direct.wav"}) {
        SCOPED_TRACE(out);
        const Result again = align({path("ref.wav"), path(out), "--json"});
        ASSERT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(field(again.out, "offsetSamples"), "0");
        EXPECT_EQ(field(again.out, "inverted"), "false");

        int channels = 0, refChannels = 0;
        const std::vector<double> got = readAudio(dir / out, channels);
        const std::vector<double> want = readAudio(dir / "ref.wav", refChannels);
        ASSERT_EQ(got.size(), want.size());
        double worst = 0.0;
        const std::size_t edge = 2 * 600;
        for (std::size_t i = edge; i + edge < got.size(); ++i)
            worst = std::max(worst, std::fabs(got[i] - want[i]));
        EXPECT_LT(worst, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Align, AlignRoundTrip,
                         ::testing::Values(RoundTrip{"Late137Inverted", 137, true, 48000},
                                           RoundTrip{"Early528", -528, false, 48000},
                                           RoundTrip{"Late528Inverted", 528, true, 48000},
                                           RoundTrip{"Early1At44k1", -1, false, 44100},
                                           RoundTrip{"Late300At96k", 300, true, 96000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlignTool, PrintsTheOffsetAndTheSetting) {
    writePair(264, false);
    const Result r = align({path("ref.wav"), path("track.wav"), "--plot", path("plot.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Offset:     +264 samples (+5.500 ms at 48000 Hz): TRACK is late"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Polarity:   same"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(clear)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Setting:    Offset -5.5 ms, Fine Offset 0.0 ms, Gain 1.00"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(slurp(dir / "plot.png").substr(1, 3), "PNG");
}

// --channel picks one channel of both files; --from/--to one region.
TEST_F(AlignTool, ChannelAndRegion) {
    const int rate = 48000;
    const std::size_t length = 2 * rate, margin = 1000;
    const auto a = source(Kind::NoiseBursts, length + 2 * margin, rate, 5);
    const auto b = source(Kind::Sweep, length + 2 * margin, rate, 6);
    const Pair left = shiftedPair(a, margin, 50, false);
    const Pair right = shiftedPair(b, margin, -20, true);
    writeAudio(dir / "ref.wav", rate, 2, interleave(left.reference, right.reference));
    writeAudio(dir / "track.wav", rate, 2, interleave(left.track, right.track));
    // A four-channel file: its third channel is the late one.
    std::vector<double> four;
    for (std::size_t i = 0; i < length; ++i)
        four.insert(four.end(), {0.0, right.track[i], left.track[i], 0.0});
    writeAudio(dir / "four.wav", rate, 4, four);
    std::vector<double> fourRef;
    for (std::size_t i = 0; i < length; ++i)
        fourRef.insert(fourRef.end(), {0.0, right.reference[i], left.reference[i], 0.0});
    writeAudio(dir / "fourRef.wav", rate, 4, fourRef);

    // The second half of the track comes 30 samples later than the first.
    std::vector<double> halves = left.track;
    const Pair later = shiftedPair(a, margin, 80, false);
    std::copy(later.track.begin() + rate, later.track.end(), halves.begin() + rate);
    writeAudio(dir / "halves.wav", rate, 1, halves);
    writeAudio(dir / "monoRef.wav", rate, 1, left.reference);

    struct Case {
        std::vector<std::string> args;
        const char* offset;
        const char* inverted;
    };
    for (const Case& c : {
             Case{{path("ref.wav"), path("track.wav"), "--channel", "1"}, "50", "false"},
             Case{{path("ref.wav"), path("track.wav"), "--channel=2"}, "-20", "true"},
             Case{{path("fourRef.wav"), path("four.wav"), "--channel", "3"}, "50", "false"},
             Case{{path("monoRef.wav"), path("halves.wav"), "--to", "0.9"}, "50", "false"},
             Case{{path("monoRef.wav"), path("halves.wav"), "--from", "1.1"}, "80", "false"},
             Case{{path("monoRef.wav"), path("halves.wav"), "--from", "1.2", "--to", "1.5"},
                  "80",
                  "false"},
         }) {
        SCOPED_TRACE(c.args[2]);
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const Result r = align(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(field(r.out, "offsetSamples"), c.offset) << r.out;
        EXPECT_EQ(field(r.out, "inverted"), c.inverted) << r.out;
    }
}

// Every failure has its exit code and message, and writes nothing.
TEST_F(AlignTool, FailuresWriteNothing) {
    const int rate = 48000;
    writeAudio(dir / "silent.wav", rate, 2, std::vector<double>(2 * rate, 0.0));
    writeAudio(dir / "silent2.wav", rate, 1, std::vector<double>(rate, 0.0));
    const std::size_t margin = 2000;
    const auto src = source(Kind::NoiseBursts, rate + 2 * margin, rate, 8);
    const Pair far = shiftedPair(src, margin, 700, false);
    writeAudio(dir / "ref.wav", rate, 1, far.reference);
    writeAudio(dir / "far.wav", rate, 1, far.track);
    writeAudio(dir / "at44k1.wav", 44100, 1, far.track);
    // Four channels measure, but do not render.
    const Pair near = shiftedPair(src, margin, 100, false);
    std::vector<double> four, fourRef;
    for (std::size_t i = 0; i < near.track.size(); ++i) {
        four.insert(four.end(), 4, near.track[i]);
        fourRef.insert(fourRef.end(), 4, near.reference[i]);
    }
    writeAudio(dir / "four.wav", rate, 4, four);
    writeAudio(dir / "fourRef.wav", rate, 4, fourRef);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* err;
        const char* out;
    };
    const std::vector<Case> cases{
        {"both silent",
         {path("silent.wav"), path("silent2.wav")},
         7,
         "both files are silent",
         "Confidence: 0.00 (none)"},
        {"track silent", {path("ref.wav"), path("silent.wav")}, 7, "silent.wav is silent", ""},
        {"beyond range",
         {path("ref.wav"), path("far.wav")},
         8,
         "+700 samples (+14.583 ms), lies beyond Tidewell's range; Tidewell's range at 48000 Hz "
         "is -528 to +528 samples",
         "Offset:     +700 samples"},
        {"rates differ", {path("ref.wav"), path("at44k1.wav")}, 6, "at 48000 Hz and", ""},
        {"region outside",
         {path("ref.wav"), path("far.wav"), "--from", "1.5"},
         2,
         "lies outside",
         ""},
        {"region end outside",
         {path("ref.wav"), path("far.wav"), "--to", "1.01"},
         2,
         "lies outside",
         ""},
        {"to before from",
         {path("ref.wav"), path("far.wav"), "--from", "0.5", "--to", "0.4"},
         2,
         "--to must lie after --from",
         ""},
        {"no such channel",
         {path("ref.wav"), path("far.wav"), "--channel", "2"},
         2,
         "has 1 channel",
         ""},
        {"four channels rendered",
         {path("fourRef.wav"), path("four.wav")},
         3,
         "four.wav has 4 channels; only mono and stereo files can be rendered",
         "Offset:     +100 samples"},
        {"missing file", {path("ref.wav"), path("nothing.wav")}, 3, "cannot read", ""},
        {"one file", {path("ref.wav")}, 2, "expected a reference file and a track file", ""},
    };
    const auto before = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        for (const char* extra :
             {"--save-preset", "out.vstpreset", "--render", "out.wav", "--plot", "out.png"})
            args.push_back(std::string(extra).starts_with("--") ? extra : path(extra));
        const Result r = align(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), before);
    }
    // A script sees the same in one line.
    const Result json = align({path("silent.wav"), path("silent2.wav"), "--json"});
    EXPECT_EQ(json.code, 7);
    EXPECT_EQ(field(json.out, "word"), "\"none\"");
    EXPECT_EQ(field(json.out, "status"), "\"none\"");
    const Result beyond = align({path("ref.wav"), path("far.wav"), "--json"});
    EXPECT_EQ(beyond.code, 8);
    EXPECT_EQ(field(beyond.out, "status"), "\"out-of-range\"");
    EXPECT_EQ(field(beyond.out, "offsetSamples"), "700");
    EXPECT_EQ(field(beyond.out, "setting"), "null");
}

} // namespace

namespace {

// Every file in a folder with its bytes: what a run must leave as it was.
std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = slurp(entry.path());
        else
            files[name] = "<not a regular file>";
    }
    return files;
}

// Runs exe in folder cwd, its standard output going to out and its error
// into a file in cwd.
Result runIn(const std::string& exe, std::vector<std::string> args, const fs::path& cwd,
             const std::string& out) {
    std::string program = exe;
    std::vector<char*> argv{program.data()};
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path err = cwd / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {-1, "", "spawn failed"};
    int status = 0;
    waitpid(pid, &status, 0);
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), "", slurp(err)};
    fs::remove(err);
    return r;
}

// An output that is an input, or another output, under any name or link is
// refused before anything is measured, and every file stays as it was.
TEST_F(AlignTool, OutputsThatAreInputsOrEachOtherAreRefused) {
    writePair(137, false);
    fs::create_directory(dir / "sub");
    fs::create_symlink("ref.wav", dir / "link.wav");
    fs::create_hard_link(dir / "track.wav", dir / "hard.wav");
    fs::create_symlink("fresh.wav", dir / "dangling.wav");
    fs::create_symlink("sub", dir / "subLink");
    fs::copy_file(PLUGIN_BINARY, dir / "Copy.so");
    const std::string ref = path("ref.wav"), trk = path("track.wav");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* err;
    };
    const Case cases[] = {
        {"render onto REFERENCE", {"--render", ref}, "it is REFERENCE"},
        {"preset onto TRACK", {"--save-preset", trk}, "it is TRACK"},
        {"plot onto REFERENCE", {"--plot", ref}, "it is REFERENCE"},
        {"render through a link", {"--render", path("link.wav")}, "it is REFERENCE"},
        {"plot onto a hard link", {"--plot", path("hard.wav")}, "it is TRACK"},
        {"preset onto the plug-in",
         {"--plugin", path("Copy.so"), "--save-preset", path("Copy.so")},
         "it is the plug-in"},
        {"one existing file thrice",
         {"--render", path("sub/../link.wav"), "--save-preset", path("subLink/../link.wav"),
          "--plot", path("link.wav")},
         "it is REFERENCE"},
        {"one new file thrice",
         {"--render", path("out.wav"), "--save-preset", path("out.wav"), "--plot", path("out.wav")},
         "are the same file"},
        {"one new file by two names",
         {"--render", path("sub/new.wav"), "--plot", path("subLink/./new.wav")},
         "are the same file"},
        {"a new file and a dangling link to it",
         {"--render", path("dangling.wav"), "--plot", path("fresh.wav")},
         "are the same file"},
    };
    const auto before = contents(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{ref, trk};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (std::find(args.begin(), args.end(), "--plugin") == args.end())
            args.insert(args.end(), {"--plugin", bundle.string()});
        const Result r = tidewell::testing::runTool(ALIGN_EXE, args, dir);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_TRUE(contents(dir) == before);
        EXPECT_TRUE(fs::is_empty(dir / "sub"));
    }
    // REFERENCE and TRACK may be one file: it is only read.
    const Result self = align({ref, ref, "--json"});
    EXPECT_EQ(self.code, 0) << self.err;
    EXPECT_EQ(field(self.out, "offsetSamples"), "0");
}

// A later output failing leaves no earlier one behind, nor any temporary,
// and an existing file at an output's name keeps its bytes.
TEST_F(AlignTool, OutputsAppearTogetherOrNotAtAll) {
    writePair(-64, true);
    fs::create_directory(dir / "adir");
    std::ofstream(dir / "old.wav") << "kept";
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"preset onto a directory",
         {"--render", path("out.wav"), "--save-preset", path("adir"), "--plot", path("p.png")}},
        {"plot onto a directory",
         {"--render", path("old.wav"), "--save-preset", path("p.vstpreset"), "--plot",
          path("adir")}},
    };
    const auto before = contents(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{path("ref.wav"), path("track.wav")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = align(args);
        EXPECT_EQ(r.code, 5) << r.err;
        EXPECT_NE(r.err.find("it is a directory"), std::string::npos) << r.err;
        EXPECT_TRUE(contents(dir) == before);
        EXPECT_TRUE(fs::is_empty(dir / "adir"));
    }
    const Result ok = align({path("ref.wav"), path("track.wav"), "--render", path("old.wav"),
                             "--save-preset", path("p.vstpreset"), "--plot", path("p.png")});
    ASSERT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(contents(dir).size(), before.size() + 2);
    EXPECT_NE(slurp(dir / "old.wav"), "kept");
}

// Byte offsets of a canonical 44-byte WAV header.
constexpr std::streamoff wavRateAt = 24, wavByteRateAt = 28;

void patchWord(const fs::path& file, std::streamoff at, std::uint32_t v) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    f.seekp(at);
    f.write(bytes, 4);
}

// Inputs the aligner cannot use say why, with exit 3 (or 2 for a region the
// file does not have), quickly, whatever the outputs asked for.
TEST_F(AlignTool, UnusableInputsAndRegions) {
    writePair(100, false);
    // A header's rate is believed only up to the plug-in's own limit: above
    // it the search's memory would follow the header.
    for (const std::uint32_t rate : {10'000'001u, 200'000'000u, 2'147'483'647u}) {
        const std::string name = "at" + std::to_string(rate) + ".wav";
        writeAudio(dir / name, 48000, 1, std::vector<double>(4800, 0.1));
        patchWord(dir / name, wavRateAt, rate);
        patchWord(dir / name, wavByteRateAt, rate * 4);
    }
    writeAudio(dir / "empty.wav", 48000, 1, {});
    ASSERT_EQ(mkfifo(path("fifo.wav").c_str(), 0644), 0) << std::strerror(errno);

    // Before the fix a FIFO was opened, read twice and found unreadable; a
    // writer feeding it keeps such a run from waiting for ever, and a reader
    // leaving early must not end this test.
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        const std::string wav = slurp(dir / "track.wav");
        while (!stop) {
            const int fd = open(path("fifo.wav").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            fcntl(fd, F_SETFL, 0);
            for (std::size_t done = 0; done < wav.size();) {
                const ssize_t n = write(fd, wav.data() + done, wav.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            close(fd);
        }
    });

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* err;
    };
    const std::string ref = path("ref.wav"), trk = path("track.wav");
    const Case cases[] = {
        {"just above the limit",
         {path("at10000001.wav"), path("at10000001.wav")},
         3,
         "at10000001.wav is at 10000001 Hz, above the 10000000 Hz Tidewell runs at"},
        {"200 MHz", {ref, path("at200000000.wav")}, 3, "above the 10000000 Hz"},
        {"2 GHz", {path("at2147483647.wav"), trk}, 3, "above the 10000000 Hz"},
        {"no frames", {ref, path("empty.wav")}, 3, "empty.wav holds no audio"},
        {"a FIFO", {ref, path("fifo.wav")}, 3, "it is a FIFO"},
        {"a directory", {dir.string(), trk}, 3, "it is a directory"},
        {"--from far beyond",
         {ref, trk, "--from", "1e15"},
         2,
         "the region 1e+15 s to 1.500 s lies outside"},
        {"--to far beyond",
         {ref, trk, "--to", "1e300"},
         2,
         "the region 0.000 s to 1e+300 s lies outside"},
        {"a region of no whole sample",
         {ref, trk, "--from", "1", "--to", "1.000001"},
         2,
         "holds no whole sample"},
    };
    const auto before = contents(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        for (const char* extra : {"--render", "out.wav", "--plot", "out.png"})
            args.push_back(std::string(extra).starts_with("--") ? extra : path(extra));
        const Result r = align(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_TRUE(contents(dir) == before);
    }
    stop = true;
    feeder.join();
}

// A steady tone against itself, or delayed, has no one offset: "none", exit 7.
TEST_F(AlignTool, SteadyToneIsNoClearOffset) {
    const int rate = 48000;
    std::vector<double> tone(static_cast<std::size_t>(rate)), late(tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        tone[i] = 0.5 * std::sin(2.0 * 3.141592653589793 * 441.0 * t);
        late[i] = 0.5 * std::sin(2.0 * 3.141592653589793 * 441.0 * (t - 0.0052));
    }
    writeAudio(dir / "tone.wav", rate, 1, tone);
    writeAudio(dir / "late.wav", rate, 1, late);
    for (const char* track : {"tone.wav", "late.wav"}) {
        SCOPED_TRACE(track);
        const Result r = align({path("tone.wav"), path(track), "--json"});
        EXPECT_EQ(r.code, 7) << r.out;
        EXPECT_EQ(field(r.out, "word"), "\"none\"");
        EXPECT_NE(r.err.find("edge of the search"), std::string::npos) << r.err;
    }
}

// A sample that is not a number, or infinite, counts as silence, with a
// warning, and the rest is measured.
TEST_F(AlignTool, BadSamplesAreMeasuredAsSilence) {
    writePair(-200, true);
    int channels = 0;
    std::vector<double> track = readAudio(dir / "track.wav", channels);
    track[1000] = std::numeric_limits<double>::quiet_NaN();
    track[30001] = std::numeric_limits<double>::infinity();
    writeAudio(dir / "bad.wav", 48000, channels, track);
    const Result r = align({path("ref.wav"), path("bad.wav"), "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(field(r.out, "offsetSamples"), "-200");
    EXPECT_EQ(field(r.out, "inverted"), "true");
    EXPECT_NE(r.err.find("bad.wav holds 2 samples in the region measured that are not a number "
                         "or infinite; measured as silence"),
              std::string::npos)
        << r.err;
}

// The JSON line is UTF-8 whatever bytes the file names hold.
TEST_F(AlignTool, JsonEscapesNamesThatAreNotUtf8) {
    writePair(10, false);
    const std::string odd = path("r\xff\xc3(\xe2\x82\xac.wav");
    fs::rename(dir / "ref.wav", odd);
    const Result r = align({odd, path("track.wav"), "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(field(r.out, "reference").find("r\\ufffd\\ufffd(\xe2\x82\xac.wav\""),
              std::string::npos)
        << field(r.out, "reference");
    EXPECT_EQ(r.out.find('\xff'), std::string::npos);
}

// A result that cannot be printed is a failure, not a success.
TEST_F(AlignTool, FailedStandardOutputIsAFailure) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    writePair(10, false);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{path("ref.wav"), path("track.wav"), "--json"},
          std::vector<std::string>{path("ref.wav"), path("track.wav"), "--plot", path("p.png")},
          std::vector<std::string>{"--help"}}) {
        SCOPED_TRACE(args.back());
        const Result r = runIn(ALIGN_EXE, args, dir, "/dev/full");
        EXPECT_EQ(r.code, 5) << r.err;
        EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "p.png"));
}

// --plugin with a bare file name means the file in the current folder, not
// one on the library path.
TEST_F(AlignTool, PluginNamedWithoutAFolder) {
    writePair(10, false);
    fs::copy_file(PLUGIN_BINARY, dir / "Tidewell.so");
    const Result r =
        runIn(ALIGN_EXE,
              {"ref.wav", "track.wav", "--plugin", "Tidewell.so", "--save-preset", "fix.vstpreset"},
              dir, (dir / "out.txt").string());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "fix.vstpreset"));
}

} // namespace

namespace {

// A file's channels as the float samples it holds.
std::vector<std::vector<float>> readChannels(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::vector<float> x(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, x.data(), info.frames);
    sf_close(f);
    std::vector<std::vector<float>> channels(static_cast<std::size_t>(info.channels));
    for (std::size_t i = 0; i < x.size(); ++i)
        channels[i % channels.size()].push_back(x[i]);
    return channels;
}

// The shared analysis's answer on two files' samples, as a plug-in gets it.
align::Result analyseFiles(const fs::path& reference, const fs::path& track, double rate) {
    const auto ref = readChannels(reference), trk = readChannels(track);
    std::vector<const float*> r, t;
    for (const auto& c : ref)
        r.push_back(c.data());
    for (const auto& c : trk)
        t.push_back(c.data());
    align::Analyzer a;
    a.prepare(rate, align::elevenMilliseconds(rate));
    return a.analyse({r.data(), static_cast<int>(r.size()), ref.at(0).size()},
                     {t.data(), static_cast<int>(t.size()), trk.at(0).size()});
}

// The objects of a one-line JSON array.
std::vector<std::string> jsonObjects(const std::string& json) {
    std::vector<std::string> objects;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] == '{' && depth++ == 0) start = i;
        if (json[i] == '}' && --depth == 0) objects.push_back(json.substr(start, i + 1 - start));
    }
    return objects;
}

std::vector<double> steady(const std::vector<Partial>& partials, int rate, double delay) {
    return steadyTone(partials, static_cast<std::size_t>(rate), rate, delay);
}

// The tool and the shared analysis, fed the same pair, give the same answer:
// offset, polarity, confidence and, when there is none, the reason.
TEST_F(AlignTool, SameAnswerAsTheSharedAnalysis) {
    const int rate = 48000;
    const std::size_t margin = 2000;
    const auto src = source(Kind::DrumHit, rate + 2 * margin, rate, 12);
    const Pair far = shiftedPair(src, margin, -700, true);
    writeAudio(dir / "farRef.wav", rate, 1, far.reference);
    writeAudio(dir / "far.wav", rate, 1, far.track);
    writeAudio(dir / "two.wav", rate, 1, steady({{220.0, 1.0}, {330.0, 1.0}}, rate, 0.0));
    writeAudio(dir / "silent.wav", rate, 1, std::vector<double>(rate, 0.0));
    struct Case {
        const char* name;
        std::int64_t shift; // a writePair() of this, if the files are ref.wav and track.wav
        bool invert;
        const char* reference;
        const char* track;
        const char* reason;
    };
    const Case cases[] = {
        {"late", 137, false, "ref.wav", "track.wav", "found"},
        {"early inverted", -300, true, "ref.wav", "track.wav", "found"},
        {"beyond the range", 0, false, "farRef.wav", "far.wav", "beyond-range"},
        {"two tones against themselves", 0, false, "two.wav", "two.wav", nullptr},
        {"silent track", 0, false, "farRef.wav", "silent.wav", "silent-track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shift != 0) writePair(c.shift, c.invert);
        const Result r = align({path(c.reference), path(c.track), "--json"});
        const align::Result lib = analyseFiles(dir / c.reference, dir / c.track, rate);
        if (c.reason) {
            EXPECT_STREQ(align::statusName(lib.status), c.reason);
        }
        EXPECT_EQ(field(r.out, "reason"), "\"" + std::string(align::statusName(lib.status)) + "\"");
        EXPECT_EQ(field(r.out, "offsetSamples"), lib.measured() ? std::to_string(lib.lag) : "null");
        EXPECT_EQ(field(r.out, "inverted"), !lib.measured() ? "null"
                                            : lib.inverted  ? "true"
                                                            : "false");
        char confidence[16];
        std::snprintf(confidence, sizeof confidence, "%.3f", lib.confidence);
        EXPECT_EQ(field(r.out, "confidence"), confidence);
        EXPECT_EQ(field(r.out, "word"), "\"" + std::string(lib.word) + "\"");
        EXPECT_EQ(r.code, lib.found() ? 0 : lib.status == align::Status::beyondRange ? 8 : 7);
        if (c.shift != 0) {
            EXPECT_EQ(lib.lag, c.shift);
        }
    }
}

// Two tones, a chord and a held organ note, as a user would try them against
// themselves or a delayed copy: no offset, exit 7, and the reason said.
// Before, two tones against themselves answered ±2400 samples, "clear".
TEST_F(AlignTool, SteadySourcesGiveNoOffset) {
    const int rate = 48000;
    std::vector<Partial> organ;
    for (int k = 1; k <= 8; ++k)
        organ.push_back({110.0 * k, 1.0 / k});
    const std::vector<Partial> two{{220.0, 1.0}, {330.0, 1.0}};
    const std::vector<Partial> chord{{261.63, 1.0}, {329.63, 1.0}, {392.0, 1.0}};
    struct Case {
        const char* name;
        const std::vector<Partial>& partials;
        double delay;
    };
    const Case cases[] = {{"two tones", two, 0.0},    {"two tones late", two, 37.5},
                          {"chord", chord, 0.0},      {"chord early", chord, -251.0},
                          {"organ note", organ, 0.0}, {"organ note late", organ, 100.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAudio(dir / "a.wav", rate, 1, steady(c.partials, rate, 0.0));
        writeAudio(dir / "b.wav", rate, 1, steady(c.partials, rate, c.delay));
        const Result r = align({path("a.wav"), path("b.wav"), "--json"});
        EXPECT_EQ(r.code, 7) << r.out;
        EXPECT_EQ(field(r.out, "status"), "\"none\"");
        EXPECT_EQ(field(r.out, "offsetSamples"), "null");
        EXPECT_TRUE(field(r.out, "reason") == "\"several-peaks\"" ||
                    field(r.out, "reason") == "\"at-search-edge\"")
            << r.out;
        EXPECT_NE(r.err.find("no offset wins clearly"), std::string::npos) << r.err;
        EXPECT_LT(std::stod(field(r.out, "confidence")), 0.2) << r.out;
        const Result text = align({path("a.wav"), path("b.wav")});
        EXPECT_TRUE(text.out.starts_with("Confidence: 0.")) << text.out;
        EXPECT_TRUE(text.out.ends_with(" (none)\n")) << text.out;
    }
}

class AlignTracks : public AlignTool {
protected:
    // A stereo reference and tracks late by 137, early by 64 and inverted,
    // and silent.
    void SetUp() override {
        AlignTool::SetUp();
        const int rate = 48000;
        const std::size_t length = 3 * rate / 2, margin = 2000;
        const auto left = source(Kind::NoiseBursts, length + 2 * margin, rate, 3);
        const auto right = source(Kind::Sweep, length + 2 * margin, rate, 4);
        for (const auto& [name, shift, invert] :
             {std::tuple{"late.wav", 137, false}, std::tuple{"early.wav", -64, true}}) {
            const Pair l = shiftedPair(left, margin, shift, invert);
            const Pair r = shiftedPair(right, margin, shift, invert);
            writeAudio(dir / "ref.wav", rate, 2, interleave(l.reference, r.reference));
            writeAudio(dir / name, rate, 2, interleave(l.track, r.track));
        }
        writeAudio(dir / "silent.wav", rate, 2, std::vector<double>(2 * length, 0.0));
        fs::create_directory(dir / "presets");
    }
};

// REF TRACK...: a table, one row per track; an array of the one-track
// objects; the exit status of the first track that failed.
TEST_F(AlignTracks, TableAndJsonArray) {
    const Result table = align({path("ref.wav"), path("late.wav"), path("early.wav"),
                                path("silent.wav"), path("missing.wav")});
    EXPECT_EQ(table.code, 7) << table.err;
    std::vector<std::string> rows;
    std::istringstream lines(table.out);
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 5u) << table.out;
    EXPECT_EQ(rows[0].find("Track"), 0u);
    const auto row = [&rows](std::size_t i, const std::string& name) {
        EXPECT_NE(rows[i].find(name), std::string::npos) << rows[i];
        return rows[i];
    };
    EXPECT_NE(row(1, "late.wav").find("+137  "), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find("same"), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find("Gain 1.00"), std::string::npos) << rows[1];
    EXPECT_NE(row(2, "early.wav").find("-64  "), std::string::npos) << rows[2];
    EXPECT_NE(rows[2].find("inverted"), std::string::npos) << rows[2];
    EXPECT_NE(rows[2].find("Gain -1.00"), std::string::npos) << rows[2];
    EXPECT_NE(row(3, "silent.wav").find("none: " + path("silent.wav") + " is silent"),
              std::string::npos)
        << rows[3];
    EXPECT_NE(row(4, "missing.wav").find("error: cannot read"), std::string::npos) << rows[4];
    EXPECT_NE(table.err.find("silent.wav: " + path("silent.wav") + " is silent"), std::string::npos)
        << table.err;

    const Result json = align(
        {path("ref.wav"), path("missing.wav"), path("late.wav"), path("early.wav"), "--json"});
    EXPECT_EQ(json.code, 3);
    EXPECT_EQ(json.out.front(), '[');
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1);
    const std::vector<std::string> objects = jsonObjects(json.out);
    ASSERT_EQ(objects.size(), 3u) << json.out;
    EXPECT_EQ(field(objects[0], "status"), "\"error\"");
    EXPECT_EQ(field(objects[0], "code"), "3");
    EXPECT_EQ(field(objects[1], "offsetSamples"), "137");
    EXPECT_EQ(field(objects[1], "track"), "\"" + path("late.wav") + "\"");
    EXPECT_EQ(field(objects[2], "offsetSamples"), "-64");
    EXPECT_EQ(field(objects[2], "inverted"), "true");
    // The same track alone gives the object it gave in the array.
    const Result one = align({path("ref.wav"), path("early.wav"), "--json"});
    EXPECT_EQ(one.out, objects[2] + "\n");
}

// --save-preset DIR: one preset per track, named from its file, each moving
// its track onto the reference; none when any track has no setting.
TEST_F(AlignTracks, PresetPerTrack) {
    const Result all = align(
        {path("ref.wav"), path("late.wav"), path("early.wav"), "--save-preset", path("presets")});
    ASSERT_EQ(all.code, 0) << all.err;
    for (const char* name : {"late", "early"}) {
        SCOPED_TRACE(name);
        const std::string preset = (dir / "presets" / (std::string(name) + ".vstpreset")).string();
        ASSERT_TRUE(fs::exists(preset));
        const std::string out = path("fixed.wav");
        const Result rendered =
            run(RENDER_EXE, {path((std::string(name) + ".wav").c_str()), out, "--preset", preset});
        ASSERT_EQ(rendered.code, 0) << rendered.err;
        const Result again = align({path("ref.wav"), out, "--json"});
        EXPECT_EQ(field(again.out, "offsetSamples"), "0");
        EXPECT_EQ(field(again.out, "inverted"), "false");
    }
    fs::remove_all(dir / "presets");
    fs::create_directory(dir / "presets");
    const Result some = align(
        {path("ref.wav"), path("late.wav"), path("silent.wav"), "--save-preset", path("presets")});
    EXPECT_EQ(some.code, 7);
    EXPECT_NE(some.err.find("no presets written: 1 of 2 tracks has no setting"), std::string::npos)
        << some.err;
    EXPECT_TRUE(fs::is_empty(dir / "presets"));
}

// Preset names that collide, presets onto inputs, and options that take one
// track are refused before anything is measured, and nothing is written.
TEST_F(AlignTracks, RefusedBeforeMeasuring) {
    fs::create_directory(dir / "other");
    fs::copy_file(dir / "late.wav", dir / "other" / "late.wav");
    fs::copy_file(dir / "early.wav", dir / "presets" / "take.vstpreset");
    std::ofstream(dir / "plain.txt") << "a file";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const std::vector<Case> cases{
        {"one name twice",
         {path("late.wav"), path("other/late.wav"), "--save-preset", path("presets")},
         2,
         "would both be saved as " + path("presets") + "/late.vstpreset"},
        {"a preset onto a track",
         {path("late.wav"), path("presets/take.vstpreset"), "--save-preset", path("presets")},
         2,
         "it is TRACK " + path("presets/take.vstpreset")},
        {"not a folder",
         {path("late.wav"), path("early.wav"), "--save-preset", path("plain.txt")},
         5,
         "is not a folder"},
        {"render",
         {path("late.wav"), path("early.wav"), "--render", path("r.wav")},
         2,
         "one TRACK"},
        {"plot", {path("late.wav"), path("early.wav"), "--plot", path("p.png")}, 2, "one TRACK"},
    };
    const auto before = contents(dir);
    const auto presets = contents(dir / "presets");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{path("ref.wav")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = align(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(contents(dir) == before);
        EXPECT_TRUE(contents(dir / "presets") == presets);
    }
}

} // namespace
