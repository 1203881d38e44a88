// Tidewell.lv2 through lilv against tidewell-render's VST 3 output: the same
// input and settings must give the same samples, bit for bit.

#include "lv2/lilv_host.h"
#include "support/tool_process.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tidewell::testing::Lv2Instance;
using tidewell::testing::runTool;

constexpr uint32_t block = 512;

struct Audio {
    int rate = 48000;
    std::vector<float> left, right;
    std::size_t frames() const { return left.size(); }
};

// Clicks every 0.25 s on a bed of quiet noise, different on each side, so
// that gain and cross-fade arithmetic shows in every sample.
Audio clickTrack(int rate, double seconds) {
    Audio a{rate, {}, {}};
    const auto n = static_cast<std::size_t>(std::lround(seconds * rate));
    a.left.resize(n);
    a.right.resize(n);
    std::mt19937 random(static_cast<unsigned>(rate));
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    for (std::size_t i = 0; i < n; ++i) {
        a.left[i] = noise(random);
        a.right[i] = noise(random);
    }
    for (std::size_t i = static_cast<std::size_t>(rate / 10); i < n; i += rate / 4) {
        a.left[i] = 0.9f;
        a.right[i] = -0.7f;
    }
    return a;
}

void writeAudio(const fs::path& path, const Audio& a) {
    SF_INFO info{};
    info.samplerate = a.rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<float> frames(a.frames() * 2);
    for (std::size_t i = 0; i < a.frames(); ++i) {
        frames[2 * i] = a.left[i];
        frames[2 * i + 1] = a.right[i];
    }
    EXPECT_EQ(sf_writef_float(f, frames.data(), static_cast<sf_count_t>(a.frames())),
              static_cast<sf_count_t>(a.frames()));
    sf_close(f);
}

Audio readAudio(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    Audio a{info.samplerate, {}, {}};
    for (sf_count_t i = 0; i < info.frames; ++i) {
        a.left.push_back(frames[static_cast<std::size_t>(i * info.channels)]);
        a.right.push_back(frames[static_cast<std::size_t>(i * info.channels + info.channels - 1)]);
    }
    return a;
}

// Port values by symbol; the VST 3 renderer gets the same values as text.
struct Settings {
    float offset = 0.0f;
    float fine = 0.0f;
    float gain = 1.0f;
    bool bypass = false;
};

void apply(Lv2Instance& plugin, const Settings& s) {
    plugin.set("offset", s.offset);
    plugin.set("fine_offset", s.fine);
    plugin.set("gain", s.gain);
    plugin.set("enabled", s.bypass ? 0.0f : 1.0f);
}

// The float's value as text that reads back as exactly that double, so the
// renderer gets the number the port carries.
std::string text(float v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.17g", static_cast<double>(v));
    return s;
}

std::vector<std::string> renderArgs(const Settings& s) {
    std::vector<std::string> args{"--offset",   text(s.offset), "--fine",
                                  text(s.fine), "--gain",       text(s.gain)};
    if (s.bypass) args.push_back("--bypass");
    return args;
}

// Renders as tidewell-render does: blocks of 512, a block cut where the
// settings change, the latency taken off the front.
Audio renderLv2(const Audio& in, const Settings& initial,
                std::optional<std::pair<std::size_t, Settings>> change = std::nullopt) {
    Lv2Instance plugin(LV2_BUNDLE, in.rate);
    apply(plugin, initial);
    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    plugin.connectAudio(inL.data(), inR.data(), outL.data(), outR.data());
    plugin.activate();
    plugin.run(0); // reads the latency port, as hosts do before playing
    const auto latency = static_cast<std::size_t>(plugin.latency());
    Audio out{in.rate, {}, {}};
    const std::size_t total = in.frames() + latency;
    for (std::size_t pos = 0; pos < total;) {
        std::size_t n = std::min<std::size_t>(block, total - pos);
        if (change && change->first > pos && change->first < pos + n) n = change->first - pos;
        if (change && change->first == pos) apply(plugin, change->second);
        for (std::size_t i = 0; i < n; ++i) {
            inL[i] = pos + i < in.frames() ? in.left[pos + i] : 0.0f;
            inR[i] = pos + i < in.frames() ? in.right[pos + i] : 0.0f;
        }
        plugin.run(static_cast<uint32_t>(n));
        for (std::size_t i = pos < latency ? latency - pos : 0; i < n; ++i) {
            out.left.push_back(outL[i]);
            out.right.push_back(outR[i]);
        }
        pos += n;
    }
    return out;
}

// Samples compared as bit patterns: -0 against +0 or two NaNs count too.
std::size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return std::min(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return i;
    return a.size();
}

class Lv2RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "lv2_render.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    tidewell::testing::ToolResult render(std::vector<std::string> args) {
        args.push_back("--plugin");
        args.push_back(VST3_BUNDLE);
        return runTool(RENDER_EXE, std::move(args), dir);
    }

    void expectSame(const Audio& vst3, const Audio& lv2) {
        ASSERT_EQ(vst3.frames(), lv2.frames());
        EXPECT_EQ(firstDifference(vst3.left, lv2.left), vst3.frames()) << "left";
        EXPECT_EQ(firstDifference(vst3.right, lv2.right), vst3.frames()) << "right";
    }

    fs::path dir;
};

struct SameCase {
    const char* name;
    int rate;
    Settings settings;
};

class SameOutput : public Lv2RenderTest, public ::testing::WithParamInterface<SameCase> {};

TEST_P(SameOutput, AsTheVst3Renderer) {
    const SameCase& c = GetParam();
    const Audio in = clickTrack(c.rate, 1.0);
    writeAudio(dir / "in.wav", in);
    std::vector<std::string> args{(dir / "in.wav").string(), (dir / "vst3.wav").string()};
    for (auto& a : renderArgs(c.settings))
        args.push_back(a);
    const auto r = render(args);
    ASSERT_EQ(r.code, 0) << r.err;
    expectSame(readAudio(dir / "vst3.wav"), renderLv2(in, c.settings));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SameOutput,
    ::testing::Values(SameCase{"Defaults44k", 44100, {}},
                      SameCase{"OffsetAndFine48k", 48000, {5.0f, 0.5f, 1.0f, false}},
                      SameCase{"EarliestInverted44k", 44100, {-10.0f, -1.0f, -1.0f, false}},
                      SameCase{"LatestHalfGain96k", 96000, {10.0f, 1.0f, 0.5f, false}},
                      SameCase{"InexactValues48k", 48000, {-3.3f, 0.71f, -0.37f, false}},
                      SameCase{"InexactValues96k", 96000, {7.77f, -0.123f, 0.9f, false}},
                      SameCase{"Bypassed44k", 44100, {4.0f, 0.3f, -1.0f, true}},
                      SameCase{"SilentGain48k", 48000, {1.5f, 0.0f, 0.0f, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// A change while playing cross-fades from the block it arrives in, as a
// parameter change does through the VST 3 interface.
TEST_F(Lv2RenderTest, ChangeWhilePlayingFadesAsVst3) {
    for (const int rate : {44100, 96000}) {
        const Audio in = clickTrack(rate, 0.8);
        writeAudio(dir / "in.wav", in);
        const Settings to{-6.5f, 0.25f, -0.8f, false};
        const std::size_t at = static_cast<std::size_t>(std::llround(0.3 * rate));
        std::vector<std::string> args{(dir / "in.wav").string(), (dir / "vst3.wav").string(),
                                      "--at", "0.3"};
        for (auto& a : renderArgs(to))
            args.push_back(a);
        const auto r = render(args);
        ASSERT_EQ(r.code, 0) << r.err;
        SCOPED_TRACE(rate);
        expectSame(readAudio(dir / "vst3.wav"), renderLv2(in, Settings{}, std::pair{at, to}));
    }
}

// The click track tidewell-render writes, moved by Offset 5 + Fine 0.5 ms,
// measured by the same tool once the reported latency is taken off.
TEST_F(Lv2RenderTest, ClickTrackShiftIs264SamplesAt48k) {
    const fs::path clicks = dir / "clicks.wav";
    ASSERT_EQ(runTool(RENDER_EXE, {"--make-clicks", clicks.string()}, dir).code, 0);
    const Audio in = readAudio(clicks);
    ASSERT_EQ(in.rate, 48000);
    writeAudio(dir / "lv2.wav", renderLv2(in, {5.0f, 0.5f, 1.0f, false}));
    const auto r =
        runTool(RENDER_EXE, {"--measure", clicks.string(), (dir / "lv2.wav").string()}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Shift: +264 samples (+5.500 ms at 48000 Hz)\n");
}

TEST(Lv2Ports, LatencyIsElevenMillisecondsInWholeSamples) {
    for (const auto& [rate, expected] : {std::pair{44100, 485}, {48000, 528}, {96000, 1056}}) {
        Lv2Instance plugin(LV2_BUNDLE, rate);
        EXPECT_EQ(plugin.latencyPortIndex(), tidewell::lv2::latencyPort);
        std::vector<float> buffer(4);
        plugin.connectAudio(buffer.data(), buffer.data(), buffer.data(), buffer.data());
        plugin.activate();
        plugin.run(4);
        EXPECT_EQ(plugin.latency(), static_cast<float>(expected)) << rate;
    }
}

// The LV2 presets carry the factory .vstpreset values, and each renders as
// tidewell-render renders the .vstpreset file.
TEST_F(Lv2RenderTest, PresetsMatchTheFactoryPresets) {
    Lv2Instance reader(LV2_BUNDLE, 48000);
    const auto presets = reader.presets();
    ASSERT_EQ(presets.size(), 3u);
    const Audio in = clickTrack(48000, 0.5);
    writeAudio(dir / "in.wav", in);
    for (const auto& [name, values] : presets) {
        SCOPED_TRACE(name);
        ASSERT_EQ(values.size(), 4u);
        const Settings s{values.at("offset"), values.at("fine_offset"), values.at("gain"),
                         values.at("enabled") <= 0.0f};
        const fs::path preset = fs::path(PRESETS_DIR) / (name + ".vstpreset");
        ASSERT_TRUE(fs::exists(preset));
        const auto r = render(
            {(dir / "in.wav").string(), (dir / "vst3.wav").string(), "--preset", preset.string()});
        ASSERT_EQ(r.code, 0) << r.err;
        expectSame(readAudio(dir / "vst3.wav"), renderLv2(in, s));
    }
    EXPECT_EQ(presets.at("Pull -5 ms").at("offset"), -5.0f);
    EXPECT_EQ(presets.at("Nudge +1 ms").at("offset"), 1.0f);
    EXPECT_EQ(presets.at("Polarity flip").at("gain"), -1.0f);
}

} // namespace
