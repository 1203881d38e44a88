// Runs tidewell-align as a user does, on files made here, and the plug-in
// through tidewell-render with what it writes.

#include "signals.h"
#include "support/tool_process.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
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
