// Malformed and hostile documents: null or a partial image, never a crash, hang or blow-up.
#include "svg_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

using namespace svgtest;

namespace {

// Every number in the result is finite and every path has the 1 + 3k shape.
void expectWellFormed(const NSVGimage* image) {
    // The assertion macros with ASSERT return from the function they stand in, so this helper has
    // to return void. A fatal failure ends only the helper, not the test that called it.
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(std::isfinite(image->width) && std::isfinite(image->height));
    for (const NSVGshape* s : shapes(image)) {
        EXPECT_TRUE(std::isfinite(s->strokeWidth));
        // The terminator must lie inside the buffer, so a full-length id is still a proper string.
        EXPECT_LT(std::strlen(s->id), sizeof s->id);
        for (const NSVGpath* p : paths(s)) {
            // A path is one start point followed by three points for each cubic segment, so four
            // is the smallest that draws anything.
            ASSERT_GE(p->npts, 4);
            EXPECT_EQ((p->npts - 1) % 3, 0);
            // Points are stored as x,y pairs, hence twice npts values.
            for (int i = 0; i < 2 * p->npts; ++i)
                ASSERT_TRUE(std::isfinite(p->pts[i]));
        }
        for (const NSVGpaint* paint : {&s->fill, &s->stroke}) {
            if (paint->type != NSVG_PAINT_LINEAR_GRADIENT &&
                paint->type != NSVG_PAINT_RADIAL_GRADIENT)
                continue;
            // Gradients with fewer stops are turned into a solid colour or none, so a gradient
            // paint always has at least two.
            ASSERT_GE(paint->gradient->nstops, 2);
            for (float v : paint->gradient->xform)
                EXPECT_TRUE(std::isfinite(v));
        }
    }
}

// The name labels the case in failure output, since the text may be long or empty.
struct MalformedCase {
    const char* name;
    std::string text;
    int shapes; // -1: the result must be null
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class Malformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, YieldsNullOrAPartialImage) {
    const MalformedCase& c = GetParam();
    auto image = parse(c.text);
    // A negative count asks for null, and the checks after this branch need an image.
    if (c.shapes < 0) {
        EXPECT_FALSE(image) << c.name;
        return;
    }
    // Runs before the count so that a case with the right number of shapes still fails if one
    // holds an infinite value.
    expectWellFormed(image.get());
    EXPECT_EQ(static_cast<int>(shapes(image.get()).size()), c.shapes) << c.name;
}

// Left open on purpose: most cases append to it and never close it, so they also exercise input
// that ends early. Without a viewBox one user unit is one pixel.
const char* const head = "<svg width='10' height='10'>";

// Bad geometry drops the shape and leaves its siblings. 1e999 exceeds a double, while 1e-999
// underflows to zero and still draws, so that pair yields one shape. 1e300 fits a double but not
// the float output. Two nested scales of 1e200 multiply to 1e400, past the double range, and a
// view box of 1e-300 needs a scale of 1e301. An oversized stroke width keeps its shape, but the
// stored width must be finite. In the switch the foreignObject is passed over, the group is drawn
// and the later rectangle is not.
INSTANTIATE_TEST_SUITE_P(
    Documents, Malformed,
    testing::Values(
        MalformedCase{"empty", "", -1}, MalformedCase{"text", "hello", -1},
        MalformedCase{"other root", "<html><rect width='1' height='1'/></html>", -1},
        MalformedCase{"open tag", "<svg", -1},
        // Truncation: elements read before the break are kept, a cut attribute is not.
        MalformedCase{"truncated attribute",
                      std::string(head) + "<rect width='1' height='1'/><path d='M0 0 L5", 1},
        MalformedCase{"unclosed elements",
                      std::string(head) + "<g><rect width='1' height='1'/><g><rect", 1},
        MalformedCase{"mismatched tags", std::string(head) + "<g><rect width='1' height='1'/></x>",
                      1},
        MalformedCase{"bad numbers",
                      std::string(head) + "<rect width='1x' height='1'/><circle r='--1'/>"
                                          "<path d='M0 0 L.e5 1'/><path d='M nan 0 L1 1'/>",
                      0},
        MalformedCase{"number overflow",
                      std::string(head) + "<path d='M0 0 L1e999 0'/><path d='M0 0 L1 1e-999'/>", 1},
        MalformedCase{"float overflow", std::string(head) + "<path d='M0 0 L1e300 0'/>", 0},
        MalformedCase{"transform overflow",
                      std::string(head) + "<g transform='scale(1e200)'><g transform='scale(1e200)'>"
                                          "<rect width='1' height='1'/></g></g>",
                      0},
        MalformedCase{"huge arc radii",
                      std::string(head) + "<path d='M0 0 A1e308 1e308 0 1 1 10 10'/>"
                                          "<path d='M0 0 A1e-308 1e-308 0 1 1 10 10'/>",
                      2},
        MalformedCase{"huge view box",
                      "<svg width='10' height='10' viewBox='0 0 1e-300 1e-300'>"
                      "<rect width='1' height='1'/></svg>",
                      0},
        MalformedCase{"stroke width overflow",
                      std::string(head) + "<rect width='1' height='1' stroke='red' "
                                          "stroke-width='1e300'/>",
                      1},
        MalformedCase{"unsupported and skipped",
                      std::string(head) + "<defs><rect width='1' height='1'/></defs>"
                                          "<clipPath><rect width='1' height='1'/></clipPath>"
                                          "<mask><rect width='1' height='1'/></mask>"
                                          "<pattern><rect width='1' height='1'/></pattern>"
                                          "<symbol><rect width='1' height='1'/></symbol>"
                                          "<text>hi<tspan>there</tspan></text>"
                                          "<use href='#x'/><rect width='1' height='1'/></svg>",
                      1},
        MalformedCase{"switch draws its first drawable child",
                      std::string(head) + "<switch><foreignObject requiredExtensions='x'/>"
                                          "<g><rect width='1' height='1'/></g>"
                                          "<rect width='1' height='1'/></switch></svg>",
                      1},
        MalformedCase{"odd style text",
                      std::string(head) + "<rect width='1' height='1' style=';;:;fill:;:red;"
                                          "stroke:url(;opacity:x'/></svg>",
                      1}));

// The inner rectangle sits far below the depth limit and is dropped. The parser must still match
// up all the closing tags, or the last rectangle would not be seen as a child of the root.
TEST(Limits, DeepNestingIsCutOffWithoutCrashing) {
    std::string text = "<svg width='10' height='10'>";
    const int depth = 20000;
    for (int i = 0; i < depth; ++i)
        text += "<g>";
    text += "<rect width='1' height='1'/>";
    for (int i = 0; i < depth; ++i)
        text += "</g>";
    text += "<rect width='2' height='2'/></svg>";
    auto image = parse(text);
    expectWellFormed(image.get());
    auto list = shapes(image.get());
    ASSERT_EQ(list.size(), 1u); // only the shallow rectangle
    // The bounds run min x, min y, max x, max y. A right edge of 2 identifies the outer rectangle,
    // as the inner one is 1 wide.
    EXPECT_FLOAT_EQ(list[0]->bounds[2], 2);
}

// The counterpart to the cut-off: 100 levels must pass, each with its transform applied.
TEST(Limits, ModerateNestingIsDrawn) {
    std::string text = "<svg width='10' height='10'>";
    for (int i = 0; i < 100; ++i)
        text += "<g transform='translate(0.01)'>";
    text += "<rect width='1' height='1'/>";
    for (int i = 0; i < 100; ++i)
        text += "</g>";
    auto image = parse(text + "</svg>");
    ASSERT_TRUE(image);
    ASSERT_EQ(shapes(image.get()).size(), 1u);
    // 100 shifts of 0.01 add up to 1. The tolerance allows for rounding gathered over the levels.
    EXPECT_NEAR(image->shapes->bounds[0], 1.0, 1e-4);
}

// Output records may not grow faster than the input: many shapes sharing a gradient with many
// stops would otherwise multiply.
TEST(Limits, OutputStaysProportionalToInput) {
    std::string text = "<svg width='10' height='10'><linearGradient id='g'>";
    // If every shape had its own copy of the stops, this would make 3000 * 3000 = 9 million stop
    // records from about 183 kB of text.
    const int stopsCount = 3000, shapesCount = 3000;
    for (int i = 0; i < stopsCount; ++i)
        text += "<stop offset='1'/>";
    text += "</linearGradient>";
    for (int i = 0; i < shapesCount; ++i)
        text += "<rect width='1' height='1' fill='url(#g)'/>";
    text += "</svg>";
    auto image = parse(text);
    expectWellFormed(image.get());
    std::size_t bytes = 0;
    std::size_t count = 0;
    for (const NSVGshape* s : shapes(image.get())) {
        ++count;
        // Shapes without a gradient add nothing, and their gradient pointer must not be followed.
        if (s->fill.type == NSVG_PAINT_LINEAR_GRADIENT)
            bytes += sizeof(NSVGgradientStop) * s->fill.gradient->nstops;
    }
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, static_cast<std::size_t>(shapesCount)); // cut off: a partial image
    // The allowance is 64 bytes of stops per input byte plus one mebibyte, roughly 12.8 million
    // bytes here.
    EXPECT_LE(bytes, 64 * text.size() + (1u << 20));
}

TEST(Limits, LongGradientChainsAreCut) {
    std::string text = "<svg width='10' height='10'><rect width='1' height='1' fill='url(#g0)'/>";
    // Each gradient refers to the next, so the only stops, in g1000, are 1000 references away from
    // the g0 that the rectangle uses.
    for (int i = 0; i < 1000; ++i)
        text += "<linearGradient id='g" + std::to_string(i) + "' href='#g" + std::to_string(i + 1) +
                "'/>";
    text += "<linearGradient id='g1000'><stop/><stop offset='1'/></linearGradient></svg>";
    auto image = parse(text);
    expectWellFormed(image.get());
    // Cutting the chain costs the rectangle its fill, not its place in the image.
    ASSERT_EQ(shapes(image.get()).size(), 1u);
    EXPECT_EQ(image->shapes->fill.type, NSVG_PAINT_NONE); // the stops are out of reach
}

TEST(Api, NullArgumentsAreHandled) {
    // Null text gives a null result, and deleting null does nothing.
    EXPECT_EQ(nsvgParse(nullptr, "px", 96), nullptr);
    nsvgDelete(nullptr);
    // A writable array, because nsvgParse takes a non-const char pointer and a string literal
    // would not convert to it.
    char text[] = "<svg width='1in' height='1in'/>";
    // A null unit and a NaN resolution both fall back to defaults, so one inch comes out as 96
    // pixels.
    NSVGimage* image = nsvgParse(text, nullptr, NAN);
    ASSERT_NE(image, nullptr);
    EXPECT_FLOAT_EQ(image->width, 96); // defaults: pixels at 96 dpi
    // The raw pointer came straight from nsvgParse, so the test has to release it itself.
    nsvgDelete(image);
}

// The fuzzer's seed corpus doubles as a regression suite.
TEST(Corpus, EverySeedParsesCleanly) {
    namespace fs = std::filesystem;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(TIDEWELL_SVG_CORPUS_DIR)) {
        // Binary mode hands the parser the exact bytes of the file, with no line-ending
        // translation.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto image = parse(text.str());
        // Null is an accepted outcome for a seed. Only an image that is returned has to be well
        // formed.
        if (image) expectWellFormed(image.get());
        ++files;
    }
    // Keeps the test from passing on an empty or nearly empty directory, where the loop would
    // check next to nothing.
    EXPECT_GT(files, 5);
}

} // namespace
