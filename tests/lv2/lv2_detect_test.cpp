// Detect through lilv as an LV2 host drives it: the side-chain and report
// ports as described, presses and cancels on the Detect port, a found
// result and the refusals on the report ports, with the host's worker
// (inside schedule_work or on a thread) and without one; then the result
// applied to the ports as the UI applies it, which lines the track up.

#include "align/analysis.h"
#include "align/setting.h"
#include "align/signals.h"
#include "fx/detect.h"
#include "lv2/detected_offset.h"
#include "lv2/lilv_host.h"
#include "lv2/ports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using fxparams::detect_report;
using fxparams::detect_state;
using tidewell::testing::HostWorker;
using tidewell::testing::Lv2Instance;
namespace lv2 = tidewell::lv2;

constexpr uint32_t block = 512;

const char* workerName(HostWorker w) {
    switch (w) {
    case HostWorker::none:
        return "NoWorker";
    case HostWorker::synchronous:
        return "SynchronousWorker";
    case HostWorker::threaded:
        return "ThreadedWorker";
    }
    return "?";
}

// A reference and the track that shares its source `lag` samples later
// (earlier when negative), inverted when asked.
struct Pair {
    std::vector<float> refL, refR, trackL, trackR;
    std::size_t frames() const { return refL.size(); }
};

Pair makePair(double rate, double seconds, std::int64_t lag, bool inverted) {
    const auto n = static_cast<std::size_t>(seconds * rate);
    const std::size_t margin = static_cast<std::size_t>(0.06 * rate);
    const std::vector<double> src =
        align::testing::source(align::testing::Kind::NoiseBursts, n + 2 * margin, rate, 7);
    Pair p;
    const float sign = inverted ? -1.0f : 1.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = src[i + margin];
        const double t = src[static_cast<std::size_t>(static_cast<std::int64_t>(i + margin) - lag)];
        p.refL.push_back(static_cast<float>(r));
        p.refR.push_back(static_cast<float>(0.7 * r));
        p.trackL.push_back(sign * static_cast<float>(t));
        p.trackR.push_back(sign * static_cast<float>(0.8 * t));
    }
    return p;
}

struct Reports {
    detect_state state = detect_state::idle;
    float offsetMs = 0, samples = 0, polarity = 0, match = 0, listening = 0;
};

// The plug-in with buffers connected, driven a block at a time.
class Driven {
public:
    Driven(double rate, HostWorker worker, bool sideChain = true,
           tidewell::testing::HostKind kind = tidewell::testing::HostKind::any)
        : plugin(LV2_BUNDLE, rate, worker, kind), rate(rate), inL(block), inR(block), scL(block),
          scR(block), outL(block), outR(block) {
        plugin.connectAudio(inL.data(), inR.data(), outL.data(), outR.data());
        if (sideChain)
            plugin.connectSideChain(scL.data(), scR.data());
        else
            plugin.connectSideChain(nullptr, nullptr);
        plugin.activate();
        run(); // the switch's first value: where it stands, no press
    }

    // One block of the pair from `at` (silence past its end).
    void run(const Pair* pair = nullptr, std::size_t at = 0) {
        for (uint32_t i = 0; i < block; ++i) {
            const bool in = pair != nullptr && at + i < pair->frames();
            inL[i] = in ? pair->trackL[at + i] : 0.0f;
            inR[i] = in ? pair->trackR[at + i] : 0.0f;
            scL[i] = in ? pair->refL[at + i] : 0.0f;
            scR[i] = in ? pair->refR[at + i] : 0.0f;
        }
        plugin.run(block);
    }

    void press() {
        const uint32_t port = plugin.portIndex("detect");
        plugin.setIndex(port, plugin.get("detect") >= 0.5f ? 0.0f : 1.0f);
    }

    Reports reports() const {
        const auto at = [this](detect_report r) { return plugin.output(lv2::reportPort(r)); };
        return {static_cast<detect_state>(std::lround(at(detect_report::state))),
                at(detect_report::offset),
                at(detect_report::samples),
                at(detect_report::polarity),
                at(detect_report::match),
                at(detect_report::progress)};
    }

    // Presses Detect and plays the pair until the detection ends (the worker
    // given ten seconds at most); the reports it ended with.
    Reports detect(const Pair& pair) {
        press();
        std::size_t at = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            run(&pair, at);
            at += block;
            const detect_state s = reports().state;
            if (s != detect_state::listening && s != detect_state::analysing) break;
            if (std::chrono::steady_clock::now() > deadline) break;
            if (at > pair.frames()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return reports();
    }

    Lv2Instance plugin;
    double rate;
    std::vector<float> inL, inR, scL, scR, outL, outR;
};

TEST(Lv2Detect, PortsAreDescribedForHosts) {
    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, LV2_BUNDLE "/");
    lilv_world_load_bundle(world, bundle);
    LilvNode* uri = lilv_new_uri(world, TIDEWELL_LV2_URI);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    ASSERT_NE(plugin, nullptr);
    LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* output = lilv_new_uri(world, LV2_CORE__OutputPort);
    LilvNode* sideChain = lilv_new_uri(world, LV2_CORE_PREFIX "isSideChain");
    LilvNode* toggled = lilv_new_uri(world, LV2_CORE__toggled);
    LilvNode* enumeration = lilv_new_uri(world, LV2_CORE__enumeration);
    LilvNode* schedule = lilv_new_uri(world, LV2_WORKER__schedule);
    LilvNode* interface = lilv_new_uri(world, LV2_WORKER__interface);

    EXPECT_EQ(lilv_plugin_get_num_ports(plugin), lv2::portCount);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(plugin, audio, input, nullptr), 4u);
    for (const uint32_t index : {lv2::sideChainLeft, lv2::sideChainRight}) {
        const LilvPort* p = lilv_plugin_get_port_by_index(plugin, index);
        EXPECT_TRUE(lilv_port_is_a(plugin, p, audio) && lilv_port_is_a(plugin, p, input));
        EXPECT_TRUE(lilv_port_has_property(plugin, p, sideChain)) << index;
    }
    for (const uint32_t index : {lv2::audioInLeft, lv2::audioInRight})
        EXPECT_FALSE(lilv_port_has_property(plugin, lilv_plugin_get_port_by_index(plugin, index),
                                            sideChain));

    const fxparams::detect_ids ids = fxparams::detect_layout();
    const LilvPort* press = lilv_plugin_get_port_by_index(plugin, lv2::detectPort);
    EXPECT_TRUE(lilv_port_is_a(plugin, press, control) && lilv_port_is_a(plugin, press, input));
    EXPECT_TRUE(lilv_port_has_property(plugin, press, toggled));
    EXPECT_NE(ids.switch_id, 0u);
    // Each report on an output with its range.
    for (std::size_t i = 0; i < fxparams::detect_report_count; ++i) {
        const auto r = static_cast<detect_report>(i);
        const fxparams::detect_report_info& info = fxparams::detect_reports[i];
        SCOPED_TRACE(info.name);
        const LilvPort* p = lilv_plugin_get_port_by_index(plugin, lv2::reportPort(r));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(lilv_port_is_a(plugin, p, control) && lilv_port_is_a(plugin, p, output));
        LilvNode* name = lilv_port_get_name(plugin, p);
        EXPECT_STREQ(lilv_node_as_string(name), info.name);
        lilv_node_free(name);
        LilvNode *def = nullptr, *lo = nullptr, *hi = nullptr;
        lilv_port_get_range(plugin, p, &def, &lo, &hi);
        ASSERT_TRUE(lo && hi);
        EXPECT_EQ(lilv_node_as_float(lo), static_cast<float>(info.minimum));
        EXPECT_EQ(lilv_node_as_float(hi), static_cast<float>(info.maximum));
        for (LilvNode* n : {def, lo, hi})
            lilv_node_free(n);
    }
    // The state names every value.
    const LilvPort* state =
        lilv_plugin_get_port_by_index(plugin, lv2::reportPort(detect_report::state));
    EXPECT_TRUE(lilv_port_has_property(plugin, state, enumeration));
    LilvScalePoints* points = lilv_port_get_scale_points(plugin, state);
    std::vector<std::string> names(fxparams::detect_state_count);
    LILV_FOREACH(scale_points, i, points) {
        const LilvScalePoint* sp = lilv_scale_points_get(points, i);
        const auto v = static_cast<std::size_t>(lilv_node_as_float(lilv_scale_point_get_value(sp)));
        ASSERT_LT(v, names.size());
        names[v] = lilv_node_as_string(lilv_scale_point_get_label(sp));
    }
    lilv_scale_points_free(points);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], fxparams::detect_state_names[i]);
    // The worker is asked for, not required.
    EXPECT_TRUE(lilv_plugin_has_feature(plugin, schedule));
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    EXPECT_FALSE(lilv_nodes_contains(required, schedule));
    lilv_nodes_free(required);
    EXPECT_TRUE(lilv_plugin_has_extension_data(plugin, interface));

    for (LilvNode* n : {bundle, uri, audio, control, input, output, sideChain, toggled, enumeration,
                        schedule, interface})
        lilv_node_free(n);
    lilv_world_free(world);
}

// A press starts listening, the next cancels, the one after starts afresh;
// a switch that stands on when the plug-in first runs is no press.
TEST(Lv2Detect, PressListensPressAgainCancels) {
    for (const HostWorker worker : {HostWorker::none, HostWorker::synchronous}) {
        SCOPED_TRACE(workerName(worker));
        Driven d(48000.0, worker);
        const Pair pair = makePair(48000.0, 1.0, 100, false);
        EXPECT_EQ(d.reports().state, detect_state::idle);
        d.press();
        for (std::size_t at = 0; at < 20 * block; at += block)
            d.run(&pair, at);
        Reports r = d.reports();
        EXPECT_EQ(r.state, detect_state::listening);
        // 20 blocks of a 3 s window.
        EXPECT_NEAR(r.listening, 100.0 * 20 * block / (3.0 * 48000.0), 1e-3);
        d.press();
        d.run(&pair);
        r = d.reports();
        EXPECT_EQ(r.state, detect_state::cancelled);
        EXPECT_EQ(r.listening, 0.0f);
        d.press();
        d.run(&pair);
        d.run(&pair);
        r = d.reports();
        EXPECT_EQ(r.state, detect_state::listening);
        EXPECT_NEAR(r.listening, 100.0 * 2 * block / (3.0 * 48000.0), 1e-3);
        EXPECT_EQ(d.plugin.scheduled(), 0);
    }
    // Reopened with the switch left on: nothing starts until it changes.
    Lv2Instance plugin(LV2_BUNDLE, 48000.0);
    std::vector<float> buffer(block);
    plugin.connectAudio(buffer.data(), buffer.data(), buffer.data(), buffer.data());
    plugin.connectSideChain(buffer.data(), buffer.data());
    plugin.set("detect", 1.0f);
    plugin.activate();
    for (int i = 0; i < 3; ++i)
        plugin.run(block);
    EXPECT_EQ(plugin.output(lv2::reportPort(detect_report::state)),
              static_cast<float>(detect_state::idle));
    plugin.set("detect", 0.0f);
    plugin.run(block);
    EXPECT_EQ(plugin.output(lv2::reportPort(detect_report::state)),
              static_cast<float>(detect_state::listening));
}

struct FoundCase {
    double rate;
    std::int64_t lag; // samples the track comes after the reference
    bool inverted;
    HostWorker worker;
};

std::string foundName(const ::testing::TestParamInfo<FoundCase>& info) {
    const FoundCase& c = info.param;
    return std::to_string(static_cast<int>(c.rate)) + "Hz" + (c.lag < 0 ? "Early" : "Late") +
           std::to_string(std::llabs(c.lag)) + (c.inverted ? "Inverted" : "") +
           workerName(c.worker);
}

class Found : public ::testing::TestWithParam<FoundCase> {};

// The move, the polarity and the total to apply stand on the report ports;
// applied as the UI applies them, the rendered track lines up with the
// reference to the sample, as the shared analysis measures it.
TEST_P(Found, ReportsTheMoveAndApplyingItLinesTheTrackUp) {
    const FoundCase& c = GetParam();
    const Pair pair = makePair(c.rate, fxparams::detect_window_seconds + 0.1, c.lag, c.inverted);
    Driven d(c.rate, c.worker);
    const Reports r = d.detect(pair);
    ASSERT_EQ(r.state, detect_state::found) << static_cast<int>(r.state);
    EXPECT_EQ(r.samples, static_cast<float>(-c.lag));
    EXPECT_EQ(r.polarity, c.inverted ? 1.0f : 0.0f);
    EXPECT_GE(r.match, 0.5f);
    EXPECT_EQ(r.listening, 100.0f);
    EXPECT_EQ(r.offsetMs, lv2::detectedOffsetFor(-c.lag, c.rate).value_or(NAN));
    if (c.worker != HostWorker::none) {
        EXPECT_EQ(d.plugin.scheduled(), 1);
    } else {
        EXPECT_EQ(d.plugin.scheduled(), 0);
    }
    // The report stands while nothing is pressed.
    d.run();
    EXPECT_EQ(d.reports().state, detect_state::found);

    // Applied as the UI does, from a gain of 0.5.
    const lv2::DetectedPorts move = lv2::portsForDetectedOffset(r.offsetMs);
    d.plugin.set("offset", move.offset);
    d.plugin.set("fine_offset", move.fine);
    d.plugin.set("gain", static_cast<float>(fxparams::signed_gain(0.5, r.polarity >= 0.5f)));
    d.plugin.deactivate();
    d.plugin.activate();
    const auto latency = static_cast<std::size_t>(d.plugin.latency());
    std::vector<float> outL, outR;
    for (std::size_t at = 0; at < pair.frames() + latency; at += block) {
        d.run(&pair, at);
        outL.insert(outL.end(), d.outL.begin(), d.outL.end());
        outR.insert(outR.end(), d.outR.begin(), d.outR.end());
    }
    outL.erase(outL.begin(), outL.begin() + static_cast<std::ptrdiff_t>(latency));
    outR.erase(outR.begin(), outR.begin() + static_cast<std::ptrdiff_t>(latency));
    outL.resize(pair.frames());
    outR.resize(pair.frames());

    align::Analyzer analyzer;
    analyzer.prepare(c.rate, align::elevenMilliseconds(c.rate));
    const float* ref[] = {pair.refL.data(), pair.refR.data()};
    const float* out[] = {outL.data(), outR.data()};
    const align::Result after = analyzer.analyse({ref, 2, pair.frames()}, {out, 2, pair.frames()});
    EXPECT_EQ(after.status, align::Status::found);
    EXPECT_EQ(after.lag, 0);
    EXPECT_FALSE(after.inverted);
}

// Near both ends of the range at each rate, inverted and not, through
// every worker a host may offer.
INSTANTIATE_TEST_SUITE_P(Lv2Detect, Found,
                         ::testing::Values(FoundCase{44100.0, 480, false, HostWorker::none},
                                           FoundCase{44100.0, -481, true, HostWorker::threaded},
                                           FoundCase{48000.0, 523, true, HostWorker::synchronous},
                                           FoundCase{48000.0, -37, false, HostWorker::threaded},
                                           FoundCase{96000.0, -1051, false,
                                                     HostWorker::synchronous},
                                           FoundCase{96000.0, 1052, true, HostWorker::none}),
                         foundName);

// Ardour hands the side-chain over lined up with the plug-in's output, late
// by its latency; known by its features, it gets the move it would have got
// on time. Any other host gets what it delivers.
TEST(Lv2Detect, ReferenceLateByTheLatencyInArdour) {
    using tidewell::testing::HostKind;
    constexpr double rate = 48000.0;
    constexpr std::int64_t lag = 240;
    Pair pair = makePair(rate, fxparams::detect_window_seconds + 0.1, lag, true);
    const auto latency = static_cast<std::size_t>(Driven(rate, HostWorker::none).plugin.latency());
    ASSERT_EQ(latency, 528u);
    for (std::vector<float>* ref : {&pair.refL, &pair.refR}) {
        ref->insert(ref->begin(), latency, 0.0f);
        ref->resize(pair.trackL.size());
    }
    const struct {
        HostKind kind;
        HostWorker worker;
        std::int64_t reported;
    } cases[] = {
        {HostKind::ardour, HostWorker::synchronous, -lag},
        {HostKind::ardour, HostWorker::none, -lag},
        {HostKind::any, HostWorker::synchronous, static_cast<std::int64_t>(latency) - lag}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind == HostKind::ardour ? "Ardour" : "any host");
        Driven d(rate, c.worker, true, c.kind);
        const Reports r = d.detect(pair);
        ASSERT_EQ(r.state, detect_state::found) << static_cast<int>(r.state);
        EXPECT_EQ(r.samples, static_cast<float>(c.reported));
        EXPECT_EQ(r.polarity, 1.0f);
    }
}

// What the analysis refuses stands on the state port, with what was
// measured where something was.
TEST(Lv2Detect, Refusals) {
    constexpr double rate = 48000.0;
    const double seconds = fxparams::detect_window_seconds + 0.1;
    const Pair normal = makePair(rate, seconds, 200, false);
    Pair silentRef = normal;
    std::fill(silentRef.refL.begin(), silentRef.refL.end(), 0.0f);
    std::fill(silentRef.refR.begin(), silentRef.refR.end(), 0.0f);
    Pair silentTrack = normal;
    std::fill(silentTrack.trackL.begin(), silentTrack.trackL.end(), 0.0f);
    std::fill(silentTrack.trackR.begin(), silentTrack.trackR.end(), 0.0f);
    // 20 ms late: measured, but beyond what Offset and Fine Offset reach.
    const Pair far = makePair(rate, seconds, 960, false);
    const struct {
        const char* name;
        const Pair* pair;
        bool sideChain;
        detect_state state;
    } cases[] = {
        {"no side-chain", &normal, false, detect_state::no_sidechain},
        {"silent side-chain", &silentRef, true, detect_state::silent_reference},
        {"silent track", &silentTrack, true, detect_state::silent_track},
        {"beyond range", &far, true, detect_state::beyond_range},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Driven d(rate, HostWorker::threaded, c.sideChain);
        const Reports r = d.detect(*c.pair);
        EXPECT_EQ(r.state, c.state) << static_cast<int>(r.state);
        if (c.state == detect_state::beyond_range) {
            EXPECT_EQ(r.samples, -960.0f);
            EXPECT_FLOAT_EQ(r.offsetMs, -20.0f);
        }
        // Nothing to apply: the stored ports are the host's alone.
        EXPECT_EQ(d.plugin.get("offset"), 0.0f);
    }
}

// What the UI writes from the Detected Offset report plays exactly the move
// detected: every shift in range at each rate, the total split into float
// Offset and Fine Offset ports, read by the DSP as it reads them, puts an
// impulse at latency + shift.
TEST(Lv2Detect, EveryDetectedOffsetSplitIntoPortsPlaysItsShift) {
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        const align::ShiftRange range = align::shiftRange(rate);
        Lv2Instance plugin(LV2_BUNDLE, rate);
        const auto frames = static_cast<uint32_t>(std::ceil(0.023 * rate));
        std::vector<float> in(frames), out(frames);
        in[0] = 1.0f;
        plugin.connectAudio(in.data(), in.data(), out.data(), out.data());
        plugin.activate();
        plugin.run(0);
        const auto latency = static_cast<std::int64_t>(plugin.latency());
        int failures = 0;
        for (std::int64_t shift = range.earliest; shift <= range.latest && failures < 5; ++shift) {
            const std::optional<float> total = lv2::detectedOffsetFor(shift, rate);
            ASSERT_TRUE(total) << shift;
            const lv2::DetectedPorts p = lv2::portsForDetectedOffset(*total);
            plugin.set("offset", p.offset);
            plugin.set("fine_offset", p.fine);
            plugin.deactivate();
            plugin.activate();
            plugin.run(frames);
            const auto at = std::find_if(out.begin(), out.end(), [](float v) { return v != 0.0f; });
            const std::int64_t played = at - out.begin() - latency;
            if (played != shift) {
                ++failures;
                ADD_FAILURE() << "shift " << shift << ": " << *total << " ms as " << p.offset
                              << " + " << p.fine << " plays " << played;
            }
        }
        // Beyond the range there is nothing to report.
        EXPECT_FALSE(lv2::detectedOffsetFor(range.earliest - 1, rate));
        EXPECT_FALSE(lv2::detectedOffsetFor(range.latest + 1, rate));
    }
}

} // namespace
