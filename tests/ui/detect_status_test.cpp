// Detect's status line: its text for every state, set in glyphs the readout
// has, within its window at the default and the smallest editor sizes.
#include "recording_context.h"
#include "ui/detect_status.h"
#include "ui/panel.h"
#include "ui/readout.h"

#include <gtest/gtest.h>

#include <string>

#include "vstgui/lib/cframe.h"

namespace {

using namespace uitest;
using fxparams::detect_report;
using fxparams::detect_state;
using tidewell::DetectReports;
using tidewell::DetectStatus;

struct Plain {
    double offset = 0., samples = 0., polarity = 0., match = 0., progress = 0.;
};

DetectReports reports(detect_state state, Plain p = {}) {
    DetectReports r{};
    auto set = [&](detect_report which, double plain) {
        r[fxparams::report_index(which)] = fxparams::report_normalized(which, plain);
    };
    set(detect_report::offset, p.offset);
    set(detect_report::samples, p.samples);
    set(detect_report::polarity, p.polarity);
    set(detect_report::match, p.match);
    set(detect_report::progress, p.progress);
    r[fxparams::report_index(detect_report::state)] = fxparams::state_normalized(state);
    return r;
}

struct StatusCase {
    const char* name;
    detect_state state;
    Plain plain;
    DetectStatus text;
};

const StatusCase statusCases[] = {
    {"Idle", detect_state::idle, {}, {}},
    // Whole per cent, rounded down: 100 only once the window is full.
    {"Listening", detect_state::listening, {.progress = 42.9}, {"LISTENING 42%", ""}},
    {"ListeningFull", detect_state::listening, {.progress = 100.}, {"LISTENING 100%", ""}},
    {"Analysing", detect_state::analysing, {.progress = 100.}, {"ANALYSING", ""}},
    {"Found",
     detect_state::found,
     {5.0104, 240., 1., 0.934, 100.},
     {"+5.010 MS  +240 SMP", "INVERTED  MATCH 0.93"}},
    {"FoundEarlier",
     detect_state::found,
     {-10.999, -2112., 0., 1., 100.},
     {"-10.999 MS  -2112 SMP", "NORMAL  MATCH 1.00"}},
    // A move that rounds to nothing carries no sign.
    {"FoundInPlace",
     detect_state::found,
     {-0.0004, 0., 0., 0.5, 100.},
     {"0.000 MS  0 SMP", "NORMAL  MATCH 0.50"}},
    {"NoReference", detect_state::silent_reference, {}, {"NO REFERENCE", ""}},
    {"SilentTrack", detect_state::silent_track, {}, {"SILENT TRACK", ""}},
    {"NoSidechain", detect_state::no_sidechain, {}, {"NO SIDE-CHAIN", ""}},
    {"SeveralPeaks", detect_state::several_peaks, {}, {"SEVERAL PEAKS", ""}},
    {"NoClearMatch", detect_state::no_clear_match, {.match = 0.2}, {"NO CLEAR MATCH", ""}},
    {"AtSearchEdge", detect_state::at_search_edge, {}, {"AT SEARCH EDGE", ""}},
    {"BeyondRange",
     detect_state::beyond_range,
     {.offset = -23.456, .samples = -1126.},
     {"BEYOND RANGE", "-23.456 MS"}},
    {"Cancelled", detect_state::cancelled, {.progress = 30.}, {"CANCELLED", ""}},
};

class StatusText : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusText, SaysWhatTheReportsSay) {
    const StatusCase& c = GetParam();
    EXPECT_EQ(tidewell::detectStatus(reports(c.state, c.plain)), c.text);
}

// Every character is in the readout's set: a space draws nothing and
// anything else without a glyph would leave a gap in the word.
TEST_P(StatusText, UsesOnlyCharactersTheGlyphsHave) {
    const DetectStatus status = tidewell::detectStatus(reports(GetParam().state, GetParam().plain));
    tidewell::ReadoutGlyphs glyphs;
    for (const std::string& line : {status.first, status.second})
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == ' ') continue;
            // Measured in context: the hyphen's glyph depends on its neighbour.
            EXPECT_GT(glyphs.width(line.substr(0, i + 1)), glyphs.width(line.substr(0, i)))
                << "'" << line[i] << "' in " << line;
        }
}

INSTANTIATE_TEST_SUITE_P(States, StatusText, testing::ValuesIn(statusCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StatusText, EveryStateIsCovered) {
    bool seen[fxparams::detect_state_count] = {};
    for (const StatusCase& c : statusCases)
        seen[static_cast<std::size_t>(c.state)] = true;
    for (std::size_t i = 0; i < fxparams::detect_state_count; ++i)
        EXPECT_TRUE(seen[i]) << fxparams::detect_state_names[i];
}

// A hyphen-minus joins a word as a hyphen after a letter and stands for a
// minus anywhere else; each glyph advances by its document's width.
TEST(ReadoutGlyphs, HyphenAfterALetterMinusElsewhere) {
    tidewell::ReadoutGlyphs glyphs;
    const double line = 1.8152;
    EXPECT_NEAR(glyphs.width("SIDE-CHAIN") - glyphs.width("SIDECHAIN"), 0.9961 / line, 1e-4);
    EXPECT_NEAR(glyphs.width("-1") - glyphs.width("1"), 2.0109 / line, 1e-4);
    EXPECT_NEAR(glyphs.width("5 -1") - glyphs.width("5 1"), 2.0109 / line, 1e-4);
    EXPECT_NEAR(glyphs.width("42%") - glyphs.width("42"), 2.4047 / line, 1e-4);
    // The knob readouts' lower-case unit keeps its own glyphs.
    EXPECT_NEAR(glyphs.width("ms") - glyphs.width("MS"), (2.5008 + 1.4285 - 2.3883 - 1.7285) / line,
                1e-4);
}

// The status line's ink stays within its view, which lies clear of the
// Offset knob's caption; two lines never touch. Every text is short enough to
// be set at the full height the view gives it, never narrowed to fit, and
// that height is at least that of the Gain caption's letters, at every size.
class StatusFits : public testing::TestWithParam<std::pair<double, double>> {};

TEST_P(StatusFits, EveryTextStaysInItsWindow) {
    const auto [width, height] = GetParam();
    auto* frame = new VSTGUI::CFrame(CRect(0, 0, width, height), nullptr);
    const tidewell::Panel panel = tidewell::addPanelViews(*frame, nullptr);
    frame->parentSizeChanged();
    tidewell::StatusLine& status = *panel.status;
    const CRect box = status.getViewSize();
    const CRect caption = panel.offsetCaption->letterRect();
    ASSERT_LT(box.bottom, caption.top);
    const double gainLetters = panel.gainCaption->letterRect().getHeight();

    for (const StatusCase& c : statusCases) {
        SCOPED_TRACE(c.name);
        const DetectReports r = reports(c.state, c.plain);
        for (std::size_t i = 0; i < r.size(); ++i)
            status.showValue(status.shownIds()[i], r[i]);
        RecordingContext context;
        status.draw(&context);
        if (c.text.first.empty()) {
            EXPECT_TRUE(context.calls.empty());
            continue;
        }
        ASSERT_FALSE(context.calls.empty());
        CRect ink = context.calls[0].viewBounds();
        for (const DrawCall& call : context.calls)
            ink.unite(call.viewBounds());
        EXPECT_GE(ink.left, box.left);
        EXPECT_LE(ink.right, box.right);
        EXPECT_GE(ink.top, box.top);
        EXPECT_LE(ink.bottom, box.bottom);
        const double line = status.lineHeight();
        if (!c.text.second.empty()) {
            EXPECT_LT(status.lineCentre(0).y + line / 2., status.lineCentre(1).y - line / 2.);
        }
        EXPECT_GE(line, gainLetters);
        EXPECT_LT(ink.getWidth(), status.textRect().getWidth() * 0.95);
    }
    frame->forget();
}

INSTANTIATE_TEST_SUITE_P(Sizes, StatusFits,
                         testing::Values(std::pair{164., 286.}, std::pair{82., 143.},
                                         std::pair{600., 300.}),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.first)) + "x" +
                                    std::to_string(static_cast<int>(info.param.second));
                         });

} // namespace
