// Runs tidewell-render as a process on generated files, through the built bundle.

#include "align/analysis.h"
#include "align/signals.h"
#include "support/tool_process.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The bundle directory around the module: Tidewell.vst3/Contents/<arch>/Tidewell.so.
const fs::path bundle = fs::path(PLUGIN_BINARY).parent_path().parent_path().parent_path();

struct Audio {
    int rate = 48000;
    int channels = 2;
    int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<double> samples; // interleaved

    long frames() const { return static_cast<long>(samples.size()) / channels; }
    double& at(long frame, int channel) {
        return samples[static_cast<std::size_t>(frame * channels + channel)];
    }
};

Audio silence(int rate, int channels, double seconds, int format) {
    Audio a{rate, channels, format, {}};
    a.samples.assign(static_cast<std::size_t>(std::lround(seconds * rate)) * channels, 0.0);
    return a;
}

void writeAudio(const fs::path& path, const Audio& a) {
    SF_INFO info{};
    info.samplerate = a.rate;
    info.channels = a.channels;
    info.format = a.format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(sf_writef_double(f, a.samples.data(), a.frames()), a.frames());
    sf_close(f);
}

Audio readAudio(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return {};
    }
    Audio a{info.samplerate, info.channels, info.format, {}};
    a.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_double(f, a.samples.data(), info.frames);
    sf_close(f);
    return a;
}

struct Sample {
    long frame;
    int channel;
    double value;
    bool operator==(const Sample&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Sample& s) {
    return os << "{" << s.frame << ", ch" << s.channel << ", " << s.value << "}";
}

// Every sample that is not (almost) silent.
std::vector<Sample> nonSilent(Audio& a, double floor = 1e-9) {
    std::vector<Sample> out;
    for (long i = 0; i < a.frames(); ++i)
        for (int c = 0; c < a.channels; ++c)
            if (std::fabs(a.at(i, c)) > floor) out.push_back({i, c, a.at(i, c)});
    return out;
}

using Result = tidewell::testing::ToolResult;
using tidewell::testing::slurp;

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "render_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the tool; "--plugin" is added (the bundle) unless the arguments name one.
    Result run(std::vector<std::string> args, bool addPlugin = true) {
        if (addPlugin && std::find(args.begin(), args.end(), "--plugin") == args.end()) {
            args.push_back("--plugin");
            args.push_back(bundle.string());
        }
        return tidewell::testing::runTool(RENDER_EXE, std::move(args), dir);
    }

    // Stereo float WAV with one impulse per channel at `frame`: 0.5 left, -0.25 right.
    fs::path impulseFile(int rate, long frame, double seconds = 0.2) {
        Audio a = silence(rate, 2, seconds, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        a.at(frame, 0) = 0.5;
        a.at(frame, 1) = -0.25;
        const fs::path path = dir / "in.wav";
        writeAudio(path, a);
        return path;
    }

    // Variants of a factory preset that a user might be handed: one made for
    // another plug-in, cut short, pointing past its end, or holding a state
    // the plug-in cannot read.
    void writeDamagedPresets() {
        const std::string good = slurp(factoryPreset("Polarity flip"));
        ASSERT_GT(good.size(), 100u);
        const auto write = [&](const char* name, const std::string& bytes) {
            std::ofstream(dir / name, std::ios::binary) << bytes;
        };
        std::string foreign = good;
        foreign.replace(8, 32, "00112233445566778899AABBCCDDEEFF");
        write("foreign.vstpreset", foreign);
        write("cut.vstpreset", good.substr(0, good.size() - 7));
        write("cutInState.vstpreset", good.substr(0, 60));
        std::string pastEnd = good;
        pastEnd[pastEnd.size() - 30] = '\x7F'; // the first chunk's offset, a high byte
        write("pastEnd.vstpreset", pastEnd);
        std::string version3 = good;
        version3[48] = 3; // the processor state's version word
        write("version3.vstpreset", version3);
        std::string badId = good;
        badId.replace(8, 32, "not a class id, not hex at all!!");
        write("badId.vstpreset", badId);
    }

    static fs::path factoryPreset(const std::string& name) {
        return fs::path(PRESETS_DIR) / (name + ".vstpreset");
    }

    fs::path dir;
};

// Shifts the plug-in produces against the input once its latency is compensated.
struct ShiftCase {
    const char* name;
    int rate;
    std::vector<std::string> args;
    long shift;    // samples
    double factor; // level of the impulse afterwards
};

void PrintTo(const ShiftCase& c, std::ostream* os) {
    *os << c.name;
}

class ShiftTest : public RenderTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftTest, ImpulseMovesByTheOffsetOnly) {
    const ShiftCase& c = GetParam();
    // 20 ms in: within the first 50 ms, where a transition to the requested
    // values would show if they were not in place from the first sample.
    const long at = c.rate / 50;
    const fs::path in = impulseFile(c.rate, at);
    const fs::path out = dir / "out.wav";
    std::vector<std::string> args{in.string(), out.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const Result r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    Audio result = readAudio(out);
    EXPECT_EQ(result.rate, c.rate);
    EXPECT_EQ(result.channels, 2);
    EXPECT_EQ(result.frames(), std::lround(0.2 * c.rate));
    const std::vector<Sample> expected{{at + c.shift, 0, 0.5 * c.factor},
                                       {at + c.shift, 1, -0.25 * c.factor}};
    EXPECT_EQ(nonSilent(result), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Render, ShiftTest,
    ::testing::Values(
        ShiftCase{"Defaults", 48000, {}, 0, 1.0},
        ShiftCase{"Plus5msAt48k", 48000, {"--offset", "5"}, 240, 1.0},
        ShiftCase{"Minus11msAt48k", 48000, {"--offset", "-10", "--fine", "-1"}, -528, 1.0},
        ShiftCase{"Plus11msAt44k1", 44100, {"--offset=10", "--fine=1"}, 485, 1.0},
        ShiftCase{"FineHalfMsAt96k", 96000, {"--fine", "0.5"}, 48, 1.0},
        ShiftCase{"GainMinusOneInverts", 48000, {"--gain", "-1"}, 0, -1.0},
        ShiftCase{"GainHalf", 48000, {"--gain", "0.5", "--offset", "-5.5"}, -264, 0.5},
        ShiftCase{"BypassKeepsTimingAndLevel",
                  48000,
                  {"--bypass", "--offset", "5", "--gain", "-1"},
                  0,
                  1.0},
        ShiftCase{"OddSmallBlocks", 48000, {"--block", "7", "--offset", "5"}, 240, 1.0},
        ShiftCase{
            "SharedObjectPath", 48000, {"--offset", "5", "--plugin", PLUGIN_BINARY}, 240, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, WithoutCompensationTheLatencyStays) {
    for (const auto& [rate, latency] : {std::pair{48000, 528L}, std::pair{44100, 485L}}) {
        SCOPED_TRACE(rate);
        const long at = rate / 50;
        const fs::path out = dir / "raw.wav";
        const Result r = run({impulseFile(rate, at).string(), out.string(), "--no-compensation"});
        ASSERT_EQ(r.code, 0) << r.err;
        Audio result = readAudio(out);
        EXPECT_EQ(result.frames(), std::lround(0.2 * rate));
        const std::vector<Sample> expected{{at + latency, 0, 0.5}, {at + latency, 1, -0.25}};
        EXPECT_EQ(nonSilent(result), expected);
    }
}

TEST_F(RenderTest, MonoIsRenderedAsDualMonoAndWrittenAsMono) {
    Audio a = silence(48000, 1, 0.1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    a.at(1000, 0) = 0.5;
    writeAudio(dir / "mono.wav", a);
    const Result r =
        run({(dir / "mono.wav").string(), (dir / "out.wav").string(), "--offset", "5"});
    ASSERT_EQ(r.code, 0) << r.err;
    Audio result = readAudio(dir / "out.wav");
    EXPECT_EQ(result.channels, 1);
    EXPECT_EQ(result.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(result.frames(), a.frames());
    EXPECT_EQ(nonSilent(result), (std::vector<Sample>{{1240, 0, 0.5}}));
}

// --at changes the parameters at an exact sample, even inside a block: the
// plug-in then blends linearly from the old to the new values over 50 ms
// (2400 samples at 48 kHz), counted in its own time, which runs the latency
// (528 samples) ahead of the compensated output.
TEST_F(RenderTest, AtChangesTheParametersAtThatSampleWithACrossFade) {
    constexpr long change = 14400; // 0.3 s, in the middle of a 512-sample block
    constexpr double fade = 2400.0;
    constexpr long latency = 528;
    Audio a = silence(48000, 1, 0.6, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    a.at(4800, 0) = 1.0;         // long before the change
    a.at(change + 100, 0) = 1.0; // during the cross-fade
    a.at(24000, 0) = 1.0;        // long after it
    writeAudio(dir / "in.wav", a);

    const Result r = run({(dir / "in.wav").string(), (dir / "out.wav").string(), "--offset", "5",
                          "--at", "0.3", "--block", "512"});
    ASSERT_EQ(r.code, 0) << r.err;
    Audio result = readAudio(dir / "out.wav");
    const std::vector<Sample> found = nonSilent(result);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0], (Sample{4800, 0, 1.0}));
    // The same impulse heard through the old delay, fading out, and the new one, fading in.
    const double g1 = static_cast<double>(100 + latency) * (1.0 / fade);
    const double g2 = static_cast<double>(100 + 240 + latency) * (1.0 / fade);
    EXPECT_EQ(found[1].frame, change + 100);
    EXPECT_NEAR(found[1].value, 1.0 - g1, 1e-6);
    EXPECT_EQ(found[2].frame, change + 100 + 240);
    EXPECT_NEAR(found[2].value, g2, 1e-6);
    EXPECT_EQ(found[3], (Sample{24240, 0, 1.0}));
}

struct FormatCase {
    const char* name;
    const char* inFile;
    int inFormat;
    const char* outFile;
    int outFormat; // what the output is expected to be written as
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatTest : public RenderTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, RoundTripsKeepingTheSampleFormatWherePossible) {
    const FormatCase& c = GetParam();
    Audio a = silence(44100, 2, 0.1, c.inFormat);
    a.at(1000, 0) = 0.5;
    a.at(1000, 1) = -0.5;
    writeAudio(dir / c.inFile, a);
    const Result r = run({(dir / c.inFile).string(), (dir / c.outFile).string(), "--offset", "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    Audio result = readAudio(dir / c.outFile);
    EXPECT_EQ(result.format, c.outFormat);
    EXPECT_EQ(result.rate, 44100);
    EXPECT_EQ(result.frames(), a.frames());
    const std::vector<Sample> found = nonSilent(result, 1e-3);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].frame, 1441);
    EXPECT_NEAR(found[0].value, 0.5, 1e-4);
    EXPECT_NEAR(found[1].value, -0.5, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Render, FormatTest,
    ::testing::Values(FormatCase{"WavToFlac", "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                 "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                      FormatCase{"FloatWavToFlac", "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                 "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                      FormatCase{"FlacToAiff", "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                                 "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
                      FormatCase{"AiffToWav", "in.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                                 "out.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                      FormatCase{"DoubleWavToAiff", "in.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE,
                                 "out.aif", SF_FORMAT_AIFF | SF_FORMAT_DOUBLE}),
    [](const auto& info) { return std::string(info.param.name); });

// Failures: the exit code names the kind, the message says what is wrong, and
// an existing output file is left exactly as it was, with no temporary beside it.
struct FailureCase {
    const char* name;
    std::vector<std::string> args; // {in}, {out}, {dir} are filled in
    int code;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailureTest : public RenderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, ExitsWithItsCodeAndLeavesNoOutput) {
    const FailureCase& c = GetParam();
    impulseFile(48000, 100);
    writeAudio(dir / "quad.wav", silence(48000, 4, 0.01, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    writeAudio(dir / "rate44.wav", silence(44100, 1, 0.01, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    std::ofstream(dir / "text.txt") << "not audio, not a module";
    fs::create_directory(dir / "Empty.vst3");
    writeDamagedPresets();
    const std::string sentinel = "the previous render";
    std::ofstream(dir / "out.wav") << sentinel;

    std::vector<std::string> args;
    for (std::string a : c.args) {
        for (const auto& [key, value] : {std::pair<std::string, fs::path>{"{in}", dir / "in.wav"},
                                         {"{out}", dir / "out.wav"},
                                         {"{dir}", dir}}) {
            if (const auto p = a.find(key); p != std::string::npos)
                a.replace(p, key.size(), value.string());
        }
        args.push_back(a);
    }
    const Result r = run(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir / "out.wav"), sentinel);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Render, FailureTest,
    ::testing::Values(
        FailureCase{"NoArguments", {}, 2, "expected an input file and an output file"},
        FailureCase{"UnknownOption", {"{in}", "{out}", "--ofset", "5"}, 2, "unknown option"},
        FailureCase{"OffsetNotANumber", {"{in}", "{out}", "--offset", "5ms"}, 2, "needs a number"},
        FailureCase{"GainNaN", {"{in}", "{out}", "--gain", "nan"}, 2, "needs a number"},
        FailureCase{"OffsetTooLarge",
                    {"{in}", "{out}", "--offset", "10.5"},
                    2,
                    "--offset 10.5 is out of range (-10.0 to 10.0 ms)"},
        FailureCase{"FineTooSmall", {"{in}", "{out}", "--fine", "-1.5"}, 2, "out of range"},
        FailureCase{"GainTooLarge",
                    {"{in}", "{out}", "--gain", "1.01"},
                    2,
                    "--gain 1.01 is out of range (-1.00 to 1.00)"},
        FailureCase{"BlockZero", {"{in}", "{out}", "--block", "0"}, 2, "--block"},
        FailureCase{"AtWithoutParameters", {"{in}", "{out}", "--at", "0.1"}, 2, "--at needs"},
        FailureCase{"AtBeyondTheEnd",
                    {"{in}", "{out}", "--at", "0.2", "--gain", "0"},
                    2,
                    "is not before the end"},
        FailureCase{"UnknownOutputFormat", {"{in}", "{dir}/out.mp3"}, 2, "cannot tell the format"},
        FailureCase{"MissingInput", {"{dir}/missing.wav", "{out}"}, 3, "cannot read"},
        FailureCase{"InputNotAudio", {"{dir}/text.txt", "{out}"}, 3, "cannot read"},
        FailureCase{"FourChannels", {"{dir}/quad.wav", "{out}"}, 3, "4 channels"},
        FailureCase{
            "MissingPlugin", {"{in}", "{out}", "--plugin", "{dir}/None.vst3"}, 4, "no plug-in"},
        FailureCase{
            "PluginNotAModule", {"{in}", "{out}", "--plugin", "{dir}/text.txt"}, 4, "cannot load"},
        FailureCase{"BundleWithoutBinary",
                    {"{in}", "{out}", "--plugin", "{dir}/Empty.vst3"},
                    4,
                    "not a VST 3 bundle"},
        FailureCase{"OutputDirectoryMissing", {"{in}", "{dir}/nowhere/out.wav"}, 5, "cannot write"},
        FailureCase{"PresetMissing",
                    {"{in}", "{out}", "--preset", "{dir}/none.vstpreset"},
                    3,
                    "cannot read"},
        FailureCase{"PresetNotAPreset",
                    {"{in}", "{out}", "--preset", "{dir}/text.txt"},
                    3,
                    "not a VST 3 preset file"},
        FailureCase{"PresetForAnotherPlugIn",
                    {"{in}", "{out}", "--preset", "{dir}/foreign.vstpreset"},
                    3,
                    "a preset for another plug-in (class 00112233445566778899AABBCCDDEEFF)"},
        FailureCase{"PresetCutShort",
                    {"{in}", "{out}", "--preset", "{dir}/cut.vstpreset"},
                    3,
                    "the chunk list is incomplete"},
        FailureCase{"PresetCutInItsState",
                    {"{in}", "{out}", "--preset", "{dir}/cutInState.vstpreset"},
                    3,
                    "cut short or damaged"},
        FailureCase{"PresetChunkPastTheEnd",
                    {"{in}", "{out}", "--preset", "{dir}/pastEnd.vstpreset"},
                    3,
                    "a chunk lies outside the file"},
        FailureCase{"PresetClassIdNotHex",
                    {"{in}", "{out}", "--preset", "{dir}/badId.vstpreset"},
                    3,
                    "its class id \"not a class id, not hex at all!!\" is malformed"},
        FailureCase{"PresetStateRefused",
                    {"{in}", "{out}", "--preset", "{dir}/version3.vstpreset"},
                    3,
                    "refuses the processor state"},
        FailureCase{"SavePresetFromABadPreset",
                    {"--save-preset", "{out}", "--preset", "{dir}/foreign.vstpreset"},
                    3,
                    "another plug-in"},
        FailureCase{"SavePresetWithAudio",
                    {"{in}", "--save-preset", "{out}"},
                    2,
                    "--save-preset takes only"},
        FailureCase{"DetectWithoutSidechain",
                    {"{in}", "{out}", "--detect"},
                    2,
                    "--sidechain and --detect go together"},
        FailureCase{"SidechainWithoutDetect",
                    {"{in}", "{out}", "--sidechain", "{in}"},
                    2,
                    "--sidechain and --detect go together"},
        FailureCase{
            "DetectAt",
            {"{in}", "{out}", "--sidechain", "{in}", "--detect", "--at", "0.1", "--gain", "0"},
            2,
            "--detect sets the parameters from the start"},
        FailureCase{"SidechainIsTheOutput",
                    {"{in}", "{out}", "--sidechain", "{out}", "--detect"},
                    2,
                    "it is the side-chain file"},
        FailureCase{"SidechainMissing",
                    {"{in}", "{out}", "--sidechain", "{dir}/missing.wav", "--detect"},
                    3,
                    "cannot read"},
        FailureCase{"SidechainFourChannels",
                    {"{in}", "{out}", "--sidechain", "{dir}/quad.wav", "--detect"},
                    3,
                    "4 channels"},
        FailureCase{"SidechainAtAnotherRate",
                    {"{in}", "{out}", "--sidechain", "{dir}/rate44.wav", "--detect"},
                    3,
                    "the side-chain must run at the track's rate"},
        FailureCase{"SavePresetDirectoryMissing",
                    {"--save-preset", "{dir}/nowhere/x.vstpreset", "--gain", "-1"},
                    5,
                    "cannot write"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, ClickTrackShiftIsMeasured) {
    const std::string clicks = (dir / "clicks.wav").string();
    const std::string shifted = (dir / "shifted.flac").string();
    ASSERT_EQ(run({"--make-clicks", clicks}, false).code, 0);
    ASSERT_EQ(run({clicks, shifted, "--offset", "5", "--fine", "0.5"}).code, 0);
    const Result r = run({"--measure", clicks, shifted}, false);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Shift: +264 samples (+5.500 ms at 48000 Hz)\n");
}

// The factory presets load as a host loads them and do what their names say.
TEST_F(RenderTest, FactoryPresetsRenderAsNamed) {
    const struct {
        const char* name;
        long shift;
        double factor;
    } presets[] = {{"Polarity flip", 0, -1.0}, {"Nudge +1 ms", 48, 1.0}, {"Pull -5 ms", -240, 1.0}};
    const long at = 960;
    const fs::path in = impulseFile(48000, at);
    for (const auto& p : presets) {
        SCOPED_TRACE(p.name);
        const fs::path out = dir / "out.wav";
        const Result r = run({in.string(), out.string(), "--preset", factoryPreset(p.name)});
        ASSERT_EQ(r.code, 0) << r.err;
        Audio result = readAudio(out);
        const std::vector<Sample> expected{{at + p.shift, 0, 0.5 * p.factor},
                                           {at + p.shift, 1, -0.25 * p.factor}};
        EXPECT_EQ(nonSilent(result), expected);
    }
}

// The shipped files are exactly what the tool writes for those settings, so
// they can be made again (see presets/README).
TEST_F(RenderTest, FactoryPresetsAreWhatSavePresetWrites) {
    const struct {
        const char* name;
        std::vector<std::string> args;
    } presets[] = {{"Polarity flip", {"--gain", "-1"}},
                   {"Nudge +1 ms", {"--offset", "1"}},
                   {"Pull -5 ms", {"--offset", "-5"}}};
    for (const auto& p : presets) {
        SCOPED_TRACE(p.name);
        const fs::path made = dir / "made.vstpreset";
        std::vector<std::string> args{"--save-preset", made.string()};
        args.insert(args.end(), p.args.begin(), p.args.end());
        const Result r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(slurp(made), slurp(factoryPreset(p.name)));
    }
}

// A saved preset renders exactly as the options it was made from; options
// given with --preset change its values.
TEST_F(RenderTest, SavedPresetRendersAsItsSettings) {
    const fs::path in = impulseFile(48000, 2000);
    const fs::path preset = dir / "mine.vstpreset";
    const std::vector<std::string> settings{"--offset", "3.5", "--fine", "-0.25", "--gain", "-0.5"};
    std::vector<std::string> save{"--save-preset", preset.string()};
    save.insert(save.end(), settings.begin(), settings.end());
    ASSERT_EQ(run(save).code, 0);

    std::vector<std::string> direct{in.string(), (dir / "direct.wav").string()};
    direct.insert(direct.end(), settings.begin(), settings.end());
    ASSERT_EQ(run(direct).code, 0);
    ASSERT_EQ(run({in.string(), (dir / "preset.wav").string(), "--preset", preset.string()}).code,
              0);
    // Samples, not bytes: a float WAV's PEAK chunk holds the time it was written.
    EXPECT_EQ(readAudio(dir / "preset.wav").samples, readAudio(dir / "direct.wav").samples);
    Audio rendered = readAudio(dir / "preset.wav");
    EXPECT_EQ(nonSilent(rendered).size(), 2u);

    const Result r = run({in.string(), (dir / "over.wav").string(), "--preset",
                          factoryPreset("Pull -5 ms").string(), "--gain", "-1"});
    ASSERT_EQ(r.code, 0) << r.err;
    Audio over = readAudio(dir / "over.wav");
    EXPECT_EQ(nonSilent(over), (std::vector<Sample>{{2000 - 240, 0, -0.5}, {2000 - 240, 1, 0.25}}));
}

TEST_F(RenderTest, HelpDocumentsMonoHandlingAndExitCodes) {
    const Result r = run({"--help"}, false);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("dual mono"), std::string::npos);
    EXPECT_NE(r.out.find("Exit status"), std::string::npos);
    EXPECT_NE(r.out.find("6 --measure found no click"), std::string::npos);
    EXPECT_NE(r.out.find("--sidechain REF"), std::string::npos);
    EXPECT_NE(r.out.find("7 --detect found no offset"), std::string::npos);
    EXPECT_NE(r.out.find("8 --detect found an offset beyond"), std::string::npos);
}

// --- Detect: --sidechain REF --detect -------------------------------------------------

// A mono reference of noise bursts and a track that lags it by lag samples,
// 3.5 s long, as float WAV files in dir.
void writeDetectPair(const fs::path& dir, int rate, long lag, bool invert, bool silentReference) {
    using namespace align::testing;
    const auto n = static_cast<std::size_t>(3.5 * rate);
    const Pair p = shiftedPair(source(Kind::NoiseBursts, n + 4000, rate, 8), 2000, lag, invert);
    Audio ref{rate, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, p.reference};
    if (silentReference) std::fill(ref.samples.begin(), ref.samples.end(), 0.0);
    writeAudio(dir / "ref.wav", ref);
    writeAudio(dir / "track.wav", Audio{rate, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, p.track});
}

// What align's analysis measures between two files' first channels.
align::Result measure(Audio& reference, Audio& rendered) {
    std::vector<float> r, t;
    for (long i = 0; i < reference.frames(); ++i)
        r.push_back(static_cast<float>(reference.at(i, 0)));
    for (long i = 0; i < rendered.frames(); ++i)
        t.push_back(static_cast<float>(rendered.at(i, 0)));
    align::Analyzer a;
    a.prepare(reference.rate, align::elevenMilliseconds(reference.rate));
    const float* rp[] = {r.data()};
    const float* tp[] = {t.data()};
    return a.analyse({rp, 1, r.size()}, {tp, 1, t.size()});
}

struct DetectCase {
    const char* name;
    int rate;
    long shift; // the move that lines the track up
    bool invert;
    int block;
};

void PrintTo(const DetectCase& c, std::ostream* os) {
    *os << c.name;
}

class DetectRenderTest : public RenderTest, public ::testing::WithParamInterface<DetectCase> {};

// The rendered track lines up with the reference: align's analysis measures
// it in time and in polarity, near both ends of the range at three rates.
TEST_P(DetectRenderTest, RenderedTrackMeasuresInTime) {
    const DetectCase& c = GetParam();
    writeDetectPair(dir, c.rate, -c.shift, c.invert, false);
    const Result r =
        run({(dir / "track.wav").string(), (dir / "out.wav").string(), "--sidechain",
             (dir / "ref.wav").string(), "--detect", "--block", std::to_string(c.block)});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Detect: Found"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(" + std::to_string(c.shift) + " samples)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.invert ? "Polarity: inverted" : "Polarity: normal"), std::string::npos)
        << r.out;
    Audio ref = readAudio(dir / "ref.wav");
    Audio out = readAudio(dir / "out.wav");
    ASSERT_EQ(out.frames(), readAudio(dir / "track.wav").frames());
    const align::Result m = measure(ref, out);
    EXPECT_EQ(m.status, align::Status::found) << align::statusName(m.status);
    EXPECT_EQ(m.lag, 0);
    EXPECT_FALSE(m.inverted);
}

INSTANTIATE_TEST_SUITE_P(
    Render, DetectRenderTest,
    ::testing::Values(DetectCase{"Latest44k", 44100, 485, false, 512},
                      DetectCase{"EarliestInverted44k", 44100, -484, true, 4096},
                      DetectCase{"LatestInverted48k", 48000, 528, true, 64},
                      DetectCase{"Earliest48k", 48000, -528, false, 1000},
                      DetectCase{"Latest96k", 96000, 1055, false, 2048},
                      DetectCase{"EarliestInverted96k", 96000, -1056, true, 256}),
    [](const auto& info) { return std::string(info.param.name); });

// A detection that changes nothing says what it found and why, exits with
// tidewell-align's codes for the same outcomes, and writes no OUT.
TEST_F(RenderTest, DetectThatChangesNothingWritesNoOutput) {
    const struct {
        const char* name;
        long lag;
        bool silentReference;
        int code;
        std::vector<std::string> out; // lines printed
        const char* reason;
    } cases[] = {
        {"silent reference",
         100,
         true,
         7,
         {"Detect: No reference"},
         "the side-chain (REF) is silent"},
        {"beyond the range",
         1000,
         false,
         8,
         {"Detect: Beyond range", "Offset: -20.833 ms (-1000 samples)", "Polarity: normal"},
         "beyond what Offset and Fine reach"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeDetectPair(dir, 48000, c.lag, false, c.silentReference);
        const Result r = run({(dir / "track.wav").string(), (dir / "out.wav").string(),
                              "--sidechain", (dir / "ref.wav").string(), "--detect"});
        EXPECT_EQ(r.code, c.code) << r.err;
        for (const std::string& line : c.out)
            EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
}

// Writing never destroys what the user did not name.

// A render into its own input would replace the audio it reads.
TEST_F(RenderTest, OutputThatIsTheInputIsRefused) {
    const fs::path in = impulseFile(48000, 100);
    fs::create_symlink("in.wav", dir / "link.wav");
    fs::create_hard_link(in, dir / "hard.wav");
    const std::string original = slurp(in);
    const std::pair<const char*, const char*> cases[] = {{"in.wav", "in.wav"},
                                                         {"in.wav", "link.wav"},
                                                         {"in.wav", "hard.wav"},
                                                         {"link.wav", "hard.wav"}};
    for (const auto& [input, output] : cases) {
        SCOPED_TRACE(std::string(input) + " into " + output);
        const Result r = run({(dir / input).string(), (dir / output).string(), "--gain", "-1"});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(
            r.err.find("will not write " + (dir / output).string() + ": it is the input file"),
            std::string::npos)
            << r.err;
        EXPECT_TRUE(slurp(in) == original) << "the input was overwritten";
        EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    }
}

// The two kinds of file the tool writes; {in} and {out} are filled in.
struct Writer {
    const char* name;
    std::vector<std::string> args;
    const char* magic; // how a file written by it begins
};

const Writer writers[] = {{"audio", {"{in}", "{out}", "--gain", "-1"}, "RIFF"},
                          {"preset", {"--save-preset", "{out}", "--gain", "-1"}, "VST3"}};

class WriteTest : public RenderTest {
protected:
    Result write(const Writer& w, const fs::path& out) {
        const fs::path in = impulseFile(48000, 100);
        std::vector<std::string> args;
        for (const std::string& a : w.args)
            args.push_back(a == "{in}" ? in.string() : a == "{out}" ? out.string() : a);
        return run(args);
    }
    std::string begin(const fs::path& path) { return slurp(path).substr(0, 4); }
};

TEST_F(WriteTest, ReadOnlyOutputIsRefusedAndKept) {
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const fs::path out = dir / "kept.wav";
        std::ofstream(out) << "keep me";
        fs::permissions(out, static_cast<fs::perms>(0444));
        const Result r = write(w, out);
        EXPECT_EQ(r.code, 5);
        EXPECT_NE(r.err.find("cannot write " + out.string() + ": it is read-only"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(slurp(out), "keep me");
        EXPECT_EQ(fs::status(out).permissions(), static_cast<fs::perms>(0444));
        fs::remove(out);
    }
}

TEST_F(WriteTest, ReplacedOutputKeepsItsPermissions) {
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const fs::path out = dir / "private.wav";
        std::ofstream(out) << "the previous one";
        fs::permissions(out, static_cast<fs::perms>(0640));
        ASSERT_EQ(write(w, out).code, 0);
        EXPECT_EQ(begin(out), w.magic);
        EXPECT_EQ(fs::status(out).permissions(), static_cast<fs::perms>(0640));
        fs::remove(out);
    }
}

// The link stays and its target is written, whether it exists yet or not.
TEST_F(WriteTest, SymbolicLinkIsFollowed) {
    fs::create_directory(dir / "sub");
    for (const Writer& w : writers) {
        for (const bool targetExists : {true, false}) {
            SCOPED_TRACE(std::string(w.name) +
                         (targetExists ? ", existing target" : ", new target"));
            if (targetExists) std::ofstream(dir / "sub" / "target.wav") << "the previous one";
            fs::create_symlink("sub/target.wav", dir / "link.wav");
            const Result r = write(w, dir / "link.wav");
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
            EXPECT_EQ(begin(dir / "sub" / "target.wav"), w.magic);
            fs::remove(dir / "link.wav");
            fs::remove(dir / "sub" / "target.wav");
        }
    }
}

// /dev/null reached through a link in the test's directory: renaming over it
// would put a plain file there (and, run as root with OUT = /dev/null, in
// /dev). Writing to /dev/null itself is harmless.
TEST_F(WriteTest, CharacterDeviceIsWrittenToNotReplaced) {
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        fs::create_symlink("/dev/null", dir / "null.wav");
        const Result r = write(w, dir / "null.wav");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(dir / "null.wav"));
        EXPECT_TRUE(fs::is_character_file(dir / "null.wav"));
        fs::remove(dir / "null.wav");
    }
}

// Collects what is written into a FIFO it makes while a command runs.
class FifoReader {
public:
    explicit FifoReader(const fs::path& path) {
        EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
        readFd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        // A writer of our own: no end of file until the command has had its turn.
        holdFd = open(path.c_str(), O_WRONLY);
        fcntl(readFd, F_SETFL, 0);
        thread = std::thread([this] {
            char buf[4096];
            for (ssize_t n; (n = read(readFd, buf, sizeof buf)) > 0;)
                data.append(buf, static_cast<std::size_t>(n));
        });
    }
    ~FifoReader() { finish(); }
    const std::string& finish() {
        if (thread.joinable()) {
            close(holdFd);
            thread.join();
            close(readFd);
        }
        return data;
    }

private:
    int readFd = -1;
    int holdFd = -1;
    std::string data;
    std::thread thread;
};

TEST_F(WriteTest, FifoIsWrittenToNotReplaced) {
    // WAV and AIFF need to go back to their header; FLAC streams.
    const struct {
        Writer writer;
        const char* name;
    } cases[] = {{{"audio", {"{in}", "{out}", "--gain", "-1"}, "fLaC"}, "pipe.flac"},
                 {writers[1], "pipe.vstpreset"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer.name);
        const fs::path fifo = dir / c.name;
        FifoReader reader(fifo);
        const Result r = write(c.writer, fifo);
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string received = reader.finish();
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
        EXPECT_EQ(received.substr(0, 4), c.writer.magic);
        fs::remove(fifo);
    }
    // What went through the FIFO is the preset a file gets.
    FifoReader reader(dir / "again.vstpreset");
    ASSERT_EQ(write(writers[1], dir / "again.vstpreset").code, 0);
    ASSERT_EQ(write(writers[1], dir / "file.vstpreset").code, 0);
    EXPECT_EQ(reader.finish(), slurp(dir / "file.vstpreset"));
}

// --preset stops reading far above any real preset: a valid preset padded to
// 2 MiB, and a FIFO that never ends (as /dev/zero does).
TEST_F(RenderTest, PresetLargerThanAnyPresetIsRefused) {
    const fs::path in = impulseFile(48000, 100);
    std::string padded = slurp(factoryPreset("Polarity flip"));
    padded.resize(std::size_t{2} << 20, '\0');
    std::ofstream(dir / "padded.vstpreset", std::ios::binary) << padded;
    Result r = run(
        {in.string(), (dir / "out.wav").string(), "--preset", (dir / "padded.vstpreset").string()});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("padded.vstpreset is too large for a preset (more than 1 MiB)"),
              std::string::npos)
        << r.err;

    const fs::path endless = dir / "endless.vstpreset";
    ASSERT_EQ(mkfifo(endless.c_str(), 0644), 0);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::thread zeros([&] {
        const int fd = open(endless.c_str(), O_WRONLY);
        const std::vector<char> block(1 << 20, '\0');
        for (int i = 0; i < 64 && fd >= 0; ++i)
            if (::write(fd, block.data(), block.size()) < 0) break;
        if (fd >= 0) close(fd);
    });
    r = run({in.string(), (dir / "out.wav").string(), "--preset", endless.string()});
    // Lets the writer go on and find no reader, had the tool never opened the FIFO.
    close(open(endless.c_str(), O_RDONLY | O_NONBLOCK));
    zeros.join();
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("is too large for a preset"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

// A file whose header promises more than it holds: rendered as far as it
// goes, with a warning giving both counts; with no audio at all, refused.
struct CutCase {
    const char* name;
    const char* file;
    int format;
    long keep; // frames left of 4800
    int code;
    const char* message;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class CutShortTest : public RenderTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutShortTest, SaysSoWithBothCounts) {
    const CutCase& c = GetParam();
    Audio a = silence(48000, 2, 0.1, c.format);
    a.at(3, 0) = 0.5;
    a.at(3, 1) = -0.25;
    const fs::path in = dir / c.file;
    writeAudio(in, a);
    const auto size = fs::file_size(in);
    // 16-bit stereo with the audio last; FLAC's first 42 bytes are its stream header.
    const bool flac = (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
    fs::resize_file(in, flac ? 42 : size - static_cast<std::uintmax_t>(4800 - c.keep) * 4);

    const fs::path out = dir / "out.wav";
    const Result r = run({in.string(), out.string()});
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(in.string() + " is cut short: its header promises 4800 frames, but " +
                         c.message + " there"),
              std::string::npos)
        << r.err;
    if (c.code != 0) {
        EXPECT_FALSE(fs::exists(out));
        return;
    }
    Audio result = readAudio(out);
    EXPECT_EQ(result.frames(), c.keep);
    EXPECT_EQ(nonSilent(result), (std::vector<Sample>{{3, 0, 0.5}, {3, 1, -0.25}}));
}

INSTANTIATE_TEST_SUITE_P(
    Render, CutShortTest,
    ::testing::Values(
        CutCase{"Wav", "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 14, 0, "14 are"},
        CutCase{"Aiff", "cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 14, 0, "14 are"},
        CutCase{"WavHeaderOnly", "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, 3, "none are"},
        CutCase{"FlacHeaderOnly", "cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0, 3, "none are"}),
    [](const auto& info) { return std::string(info.param.name); });

// AIFF's 80-bit extended float.
std::string extended(double v) {
    unsigned char b[10] = {};
    if (std::isnan(v)) {
        b[0] = 0x7F, b[1] = 0xFF, b[2] = 0xC0;
    } else if (std::isinf(v)) {
        b[0] = 0x7F, b[1] = 0xFF, b[2] = 0x80;
    } else if (v != 0.0) {
        int e = 0;
        const double m = std::frexp(v, &e); // v = m * 2^e, m in [0.5, 1)
        const int exponent = e - 1 + 16383;
        const auto mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
        b[0] = static_cast<unsigned char>(exponent >> 8);
        b[1] = static_cast<unsigned char>(exponent & 0xFF);
        for (int i = 0; i < 8; ++i)
            b[2 + i] = static_cast<unsigned char>(mantissa >> (56 - 8 * i));
    }
    return std::string(reinterpret_cast<char*>(b), sizeof b);
}

// An impossible rate in a header is the file's fault and is named as such,
// not the plug-in's refusal of whatever rate the reader turned it into.
TEST_F(RenderTest, ImpossibleSampleRateIsNamed) {
    const struct {
        const char* file;
        double rate;
        const char* text;
    } cases[] = {{"zero.aiff", 0.0, "0"},
                 {"huge.aiff", 4e9, "4000000000"},
                 {"inf.aiff", HUGE_VAL, "inf"},
                 {"nan.aiff", std::nan(""), "NaN"},
                 {"zero.wav", 0.0, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path in = dir / c.file;
        const bool aiff = in.extension() == ".aiff";
        writeAudio(in, silence(48000, 2, 0.01,
                               (aiff ? SF_FORMAT_AIFF : SF_FORMAT_WAV) | SF_FORMAT_PCM_16));
        std::string bytes = slurp(in);
        if (aiff) // COMM: channels, frames and sample size, then the rate
            bytes.replace(bytes.find("COMM") + 16, 10, extended(c.rate));
        else // fmt: format tag and channels, then the rate
            bytes.replace(bytes.find("fmt ") + 12, 4, std::string(4, '\0'));
        std::ofstream(in, std::ios::binary) << bytes;
        const Result r = run({in.string(), (dir / "out.wav").string()});
        EXPECT_EQ(r.code, 3);
        EXPECT_NE(r.err.find(in.string() + " has an impossible sample rate in its header (" +
                             c.text + " Hz)"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
}

// --measure needs a click in both files: noise, a tone, a level from the start
// or silence has none, and a shift measured from them would mean nothing.
TEST_F(RenderTest, MeasureWithoutAClickSaysSo) {
    const std::string clicks = (dir / "clicks.wav").string();
    ASSERT_EQ(run({"--make-clicks", clicks}, false).code, 0);
    std::uint32_t seed = 1;
    const std::function<double(long)> signals[] = {
        [&](long) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<double>(seed) / 4294967296.0 - 0.5;
        },
        [](long i) {
            return 0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 48000.0);
        },
        [](long) { return 0.5; }, [](long) { return 0.0; }};
    const char* names[] = {"noise", "tone", "level", "silence"};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(names[k]);
        Audio a = silence(48000, 2, 0.5, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        for (long i = 0; i < a.frames(); ++i)
            a.at(i, 0) = a.at(i, 1) = signals[k](i);
        const fs::path file = dir / (std::string(names[k]) + ".wav");
        writeAudio(file, a);
        const Result r = run({"--measure", clicks, file.string()}, false);
        EXPECT_EQ(r.code, 6);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("no click found in " + file.string()), std::string::npos) << r.err;
    }
}

} // namespace
