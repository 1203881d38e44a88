#include "recording_context.h"
#include "ui/artwork/artwork.h"
#include "ui/caption.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace uitest;
namespace art = tidewell::artwork;

struct ReadoutCase {
    const char* name;
    const char* caption;
    CRect view;
    const char* readout;
    int glyphs; // characters drawn: the space and characters outside the set draw nothing
};

class CaptionReadout : public testing::TestWithParam<ReadoutCase> {};

// The readout is set in the caption's colour, as tall as the caption's letters
// and centred on them, and never wider than the view.
TEST_P(CaptionReadout, TakesTheCaptionsPlaceColourAndHeight) {
    const ReadoutCase& c = GetParam();
    tidewell::Caption caption(c.view, c.caption);
    ASSERT_NE(caption.getDocument(), nullptr);
    const CColor captionColour = [&] {
        RecordingContext context;
        caption.draw(&context);
        return context.calls.at(0).color;
    }();
    const CRect letters = caption.letterRect();

    caption.showReadout(c.readout);
    RecordingContext context;
    caption.draw(&context);
    ASSERT_EQ(static_cast<int>(context.calls.size()), c.glyphs);
    if (c.glyphs == 0) return;
    CRect ink = context.calls[0].viewBounds();
    for (const DrawCall& call : context.calls) {
        EXPECT_EQ(call.kind, DrawCall::fill);
        EXPECT_EQ(call.color, captionColour);
        ink.unite(call.viewBounds());
    }
    EXPECT_GE(ink.left, c.view.left);
    EXPECT_LE(ink.right, c.view.right);
    EXPECT_NEAR((ink.left + ink.right) / 2., c.view.getCenter().x, c.view.getWidth() * 0.03);
    EXPECT_NEAR((ink.top + ink.bottom) / 2., letters.getCenter().y, letters.getHeight() * 0.1);
    EXPECT_LE(ink.getHeight(), letters.getHeight() * 1.01);
}

INSTANTIATE_TEST_SUITE_P(
    Readouts, CaptionReadout,
    testing::Values(
        // The large knob's band at the default window.
        ReadoutCase{"Offset", art::captionLargeKnobSvg, CRect(0, 16.5, 164, 24.8), "+5.5 ms", 6},
        ReadoutCase{"Gain", art::captionSmallKnob2Svg, CRect(106, 256, 142, 260.6), "-1.00", 5},
        // Far wider than its view: narrowed to fit.
        ReadoutCase{"TooWide", art::captionSmallKnob2Svg, CRect(0, 0, 20, 10), "-10.0 ms -10.0 ms",
                    14},
        ReadoutCase{"OutsideTheSet", art::captionLargeKnobSvg, CRect(0, 0, 164, 8), "nan", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Caption, ReadoutTextSignsPositiveValuesAndAppendsTheUnit) {
    const struct {
        const char *value, *units, *readout;
    } cases[] = {{"5.5", "ms", "+5.5 ms"},  {"-0.3", "ms", "-0.3 ms"}, {"0.0", "ms", "0.0 ms"},
                 {"-0.0", "ms", "-0.0 ms"}, {"0.25", "", "+0.25"},     {"-1.00", "", "-1.00"},
                 {"0.00", "", "0.00"}};
    for (const auto& c : cases)
        EXPECT_EQ(tidewell::readoutText(c.value, c.units), c.readout) << c.value;
}

} // namespace
