#include "recording_context.h"
#include "ui/artwork/artwork.h"
#include "ui/draw_svg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

using namespace uitest;

struct Declared {
    double widthMm, heightMm;
};

// The sizes every document must keep: the views fit them by their proportions.
const std::map<std::string, Declared> declaredSizes = {
    {"backdropSvg", {38.67495, 38.379723}},
    {"panelSvg", {43.381, 75.694}},
    {"captionLargeKnobSvg", {4.6737, 2.1232}},
    {"largeKnobBodySvg", {29.002, 29.003}},
    {"largeKnobCounterSvg", {29.002, 29.003}},
    {"largeKnobCoverSvg", {29.002, 29.003}},
    {"largeKnobPointerSvg", {29.002, 29.003}},
    {"captionSmallKnob1Svg", {3.0631, 1.3982}},
    {"smallKnob1BackdropSvg", {18.229, 18.229}},
    {"smallKnob1Svg", {17.889, 17.889}},
    {"captionSmallKnob2Svg", {4.2851, 1.4808}},
    {"smallKnob2BackdropSvg", {10.468, 10.468}},
    {"smallKnob2Svg", {10.187589, 10.187574}},
    {"switchOffSvg", {14.351, 6.4174}},
    {"switchOnSvg", {14.385, 6.4173}},
    {"emblemSvg", {9.4177, 7.1221}},
    // The value readout's characters: each as wide as its advance, all one line high.
    {"readoutDigit0Svg", {1.6699, 1.8152}},
    {"readoutDigit1Svg", {1.6699, 1.8152}},
    {"readoutDigit2Svg", {1.6699, 1.8152}},
    {"readoutDigit3Svg", {1.6699, 1.8152}},
    {"readoutDigit4Svg", {1.6699, 1.8152}},
    {"readoutDigit5Svg", {1.6699, 1.8152}},
    {"readoutDigit6Svg", {1.6699, 1.8152}},
    {"readoutDigit7Svg", {1.6699, 1.8152}},
    {"readoutDigit8Svg", {1.6699, 1.8152}},
    {"readoutDigit9Svg", {1.6699, 1.8152}},
    {"readoutPlusSvg", {2.0109, 1.8152}},
    {"readoutMinusSvg", {2.0109, 1.8152}},
    {"readoutPointSvg", {0.9117, 1.8152}},
    {"readoutLetterMSvg", {2.5008, 1.8152}},
    {"readoutLetterSSvg", {1.4285, 1.8152}},
    // The Detect status line's capitals, per cent sign and word hyphen, on the same line.
    {"readoutCapitalASvg", {1.8574, 1.8152}},
    {"readoutCapitalBSvg", {1.8293, 1.8152}},
    {"readoutCapitalCSvg", {1.7613, 1.8152}},
    {"readoutCapitalDSvg", {1.9922, 1.8152}},
    {"readoutCapitalESvg", {1.6395, 1.8152}},
    {"readoutCapitalFSvg", {1.6395, 1.8152}},
    {"readoutCapitalGSvg", {1.9699, 1.8152}},
    {"readoutCapitalHSvg", {2.0086, 1.8152}},
    {"readoutCapitalISvg", {0.893, 1.8152}},
    {"readoutCapitalKSvg", {1.8598, 1.8152}},
    {"readoutCapitalLSvg", {1.5293, 1.8152}},
    {"readoutCapitalMSvg", {2.3883, 1.8152}},
    {"readoutCapitalNSvg", {2.0086, 1.8152}},
    {"readoutCapitalOSvg", {2.0402, 1.8152}},
    {"readoutCapitalPSvg", {1.759, 1.8152}},
    {"readoutCapitalRSvg", {1.848, 1.8152}},
    {"readoutCapitalSSvg", {1.7285, 1.8152}},
    {"readoutCapitalTSvg", {1.6371, 1.8152}},
    {"readoutCapitalUSvg", {1.9488, 1.8152}},
    {"readoutCapitalVSvg", {1.8574, 1.8152}},
    {"readoutCapitalYSvg", {1.7379, 1.8152}},
    {"readoutPercentSvg", {2.4047, 1.8152}},
    {"readoutHyphenSvg", {0.9961, 1.8152}},
    {"captionDetectSvg", {6.3652, 1.3701}},
    // The Detect button unlit and lit: one size, so that they stack exactly.
    {"detectButtonSvg", {8.4, 8.4}},
    {"detectButtonLitSvg", {8.4, 8.4}},
};

class Artwork : public testing::TestWithParam<tidewell::artwork::Document> {};

TEST_P(Artwork, ParsesAtItsDeclaredSize) {
    const auto& doc = GetParam();
    ASSERT_EQ(doc.text[0], '\n') << "documents begin with a line break";
    auto image = parse(doc.text);
    ASSERT_TRUE(image);
    const auto it = declaredSizes.find(doc.name);
    ASSERT_NE(it, declaredSizes.end()) << doc.name;
    EXPECT_FLOAT_EQ(image->width, static_cast<float>(it->second.widthMm * 96. / 25.4));
    EXPECT_FLOAT_EQ(image->height, static_cast<float>(it->second.heightMm * 96. / 25.4));
    EXPECT_NE(image->shapes, nullptr);
}

TEST_P(Artwork, DrawsOnlyWhatTheDrawingSubsetCovers) {
    const auto& doc = GetParam();
    auto image = parse(doc.text);
    ASSERT_TRUE(image);
    RecordingContext context;
    tidewell::drawSvg(&context, image.get(), CRect(0, 0, 200, 200), false, {});
    EXPECT_FALSE(context.calls.empty());
    int strokes = 0;
    for (const DrawCall& call : context.calls)
        strokes += call.kind == DrawCall::stroke;
    // Only the first small knob's backdrop carries a solid stroke.
    if (std::strcmp(doc.name, "smallKnob1BackdropSvg") == 0)
        EXPECT_GT(strokes, 0);
    else
        EXPECT_EQ(strokes, 0);
}

INSTANTIATE_TEST_SUITE_P(Embedded, Artwork, testing::ValuesIn(tidewell::artwork::documents),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Artwork, CatalogueIsComplete) {
    EXPECT_EQ(tidewell::artwork::documentCount, declaredSizes.size());
    for (const auto& doc : tidewell::artwork::documents)
        EXPECT_EQ(declaredSizes.count(doc.name), 1u) << doc.name;
}

} // namespace
