// Every embedded artwork document parses completely and at exactly its declared size.
#include "svg_test_util.h"
#include "ui/artwork/artwork.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

using namespace svgtest;

namespace {

struct Declared {
    const char* name;
    double widthMm, heightMm;
};

void PrintTo(const Declared& d, std::ostream* os) {
    *os << d.name;
}

class Artwork : public testing::TestWithParam<Declared> {};

TEST_P(Artwork, ParsesAtItsDeclaredSize) {
    const Declared& d = GetParam();
    const char* text = nullptr;
    for (const auto& doc : tidewell::artwork::documents) {
        if (std::strcmp(doc.name, d.name) == 0) text = doc.text;
    }
    ASSERT_NE(text, nullptr) << d.name << " is not embedded";
    auto image = parse(text);
    ASSERT_TRUE(image) << d.name;
    EXPECT_EQ(image->width, static_cast<float>(d.widthMm * 96 / 25.4));
    EXPECT_EQ(image->height, static_cast<float>(d.heightMm * 96 / 25.4));
    auto list = shapes(image.get());
    EXPECT_FALSE(list.empty());
    for (const NSVGshape* s : list) {
        EXPECT_NE(s->paths, nullptr);
        // Every gradient reference resolves to a real gradient.
        if (s->fillGradient[0] != '\0') {
            EXPECT_TRUE(s->fill.type == NSVG_PAINT_LINEAR_GRADIENT ||
                        s->fill.type == NSVG_PAINT_RADIAL_GRADIENT)
                << d.name << " fill " << s->fillGradient;
        }
        if (s->strokeGradient[0] != '\0') {
            EXPECT_TRUE(s->stroke.type == NSVG_PAINT_LINEAR_GRADIENT ||
                        s->stroke.type == NSVG_PAINT_RADIAL_GRADIENT)
                << d.name << " stroke " << s->strokeGradient;
        }
    }
}

// The catalogue of declared sizes, in millimetres.
INSTANTIATE_TEST_SUITE_P(Catalogue, Artwork,
                         testing::Values(Declared{"backdropSvg", 38.67495, 38.379723},
                                         Declared{"panelSvg", 43.381, 75.694},
                                         Declared{"captionLargeKnobSvg", 4.6737, 2.1232},
                                         Declared{"largeKnobBodySvg", 29.002, 29.003},
                                         Declared{"largeKnobCounterSvg", 29.002, 29.003},
                                         Declared{"largeKnobCoverSvg", 29.002, 29.003},
                                         Declared{"largeKnobPointerSvg", 29.002, 29.003},
                                         Declared{"captionSmallKnob1Svg", 3.0631, 1.3982},
                                         Declared{"smallKnob1BackdropSvg", 18.229, 18.229},
                                         Declared{"smallKnob1Svg", 17.889, 17.889},
                                         Declared{"captionSmallKnob2Svg", 4.2851, 1.4808},
                                         Declared{"smallKnob2BackdropSvg", 10.468, 10.468},
                                         Declared{"smallKnob2Svg", 10.187589, 10.187574},
                                         Declared{"switchOffSvg", 14.351, 6.4174},
                                         Declared{"switchOnSvg", 14.385, 6.4173},
                                         Declared{"emblemSvg", 9.4177, 7.1221}),
                         [](const testing::TestParamInfo<Declared>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
