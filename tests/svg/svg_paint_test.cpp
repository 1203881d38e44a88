// Styles, inheritance, colours, opacity and gradients, through nsvgParse.
#include "svg_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

using namespace svgtest;

namespace {

// Checks how paint-related SVG markup ends up in the fields of the parsed shapes: packed colours,
// alpha, visibility, stroke settings and gradients. The parameterised suites pair small document
// bodies with expected values, and one test body per fixture parses a case with parseBody, picks
// out a shape and compares. Gradients are checked by sending points through toGradient, so the
// tests pin down where geometry lands and not how the matrix is stored. Shape and gradient
// pointers lead into the parsed image, so each test keeps the image in a local while it reads
// them. The gradient tables depend on this rectangle's box, x from 10 to 50 and y from 20 to 30.
const char* const rect = "x='10' y='20' width='40' height='10'";
// White at the start and black at the end. The order matters: degenerate gradients are expected to
// collapse to the last stop, which is why those cases look for 0xFF000000.
const char* const stops =
    "<stop offset='0' stop-color='#fff'/><stop offset='1' stop-color='#000'/>";

// The attributes are pasted in verbatim, so they must bring their own quotes. Returning
// std::string also lets the tables append further literals with +.
std::string rectWith(const std::string& attributes) {
    return std::string("<rect ") + rect + " " + attributes + "/>";
}

// Null stands for any count other than one, so a body that yields no shape or an extra one fails
// the caller's null check. The result points into the image, which has to outlive it.
const NSVGshape* onlyShape(const Image& image) {
    auto list = shapes(image.get());
    return list.size() == 1 ? list[0] : nullptr;
}

// The colour is packed with alpha in the top byte, then blue, green and red, so opaque red is
// 0xFF0000FF. It is compared only when type is NSVG_PAINT_COLOR; other rows put 0 there as a
// filler.
struct ColorCase {
    const char* body;
    signed char type;
    unsigned int color;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ColorCase. Without it a failing parameter would not be shown as its markup.
void PrintTo(const ColorCase& c, std::ostream* os) {
    *os << c.body;
}

class FillColor : public testing::TestWithParam<ColorCase> {};

TEST_P(FillColor, ParsesSyntaxAndCascade) {
    const ColorCase& c = GetParam();
    auto image = parseBody(c.body);
    // Fatal, because onlyShape goes on to read the image.
    ASSERT_TRUE(image);
    const NSVGshape* s = onlyShape(image);
    ASSERT_NE(s, nullptr) << c.body;
    EXPECT_EQ(s->fill.type, c.type) << c.body;
    // A fill of none has no colour to speak of, so only its type is checked.
    if (c.type == NSVG_PAINT_COLOR) {
        EXPECT_EQ(s->fill.color, c.color) << std::hex << c.body;
    }
}

// Hex input reads red first while the packed value keeps red lowest: #FF8000 becomes 0xFF0080FF,
// and #ff800080 moves its last pair to the top as 0x800080FF. In the short form each digit
// doubles, so #f008 has alpha 0x88. Percentages round to nearest: 50% of 255 is 127.5 and gives
// 0x80. Channels out of range are clamped, so rgb(300,-5,0) equals plain red. Names match in any
// letter case, and currentColor with no color set falls back to black.
INSTANTIATE_TEST_SUITE_P(
    Syntax, FillColor,
    testing::Values(
        ColorCase{"<rect width='1' height='1'/>", NSVG_PAINT_COLOR, 0xFF000000},
        ColorCase{"<rect width='1' height='1' fill='#f00'/>", NSVG_PAINT_COLOR, 0xFF0000FF},
        ColorCase{"<rect width='1' height='1' fill='#FF8000'/>", NSVG_PAINT_COLOR, 0xFF0080FF},
        ColorCase{"<rect width='1' height='1' fill='#ff800080'/>", NSVG_PAINT_COLOR, 0x800080FF},
        ColorCase{"<rect width='1' height='1' fill='#f008'/>", NSVG_PAINT_COLOR, 0x880000FF},
        ColorCase{"<rect width='1' height='1' fill='rgb(255,128,0)'/>", NSVG_PAINT_COLOR,
                  0xFF0080FF},
        ColorCase{"<rect width='1' height='1' fill='rgb( 100% , 50% , 0% )'/>", NSVG_PAINT_COLOR,
                  0xFF0080FF},
        ColorCase{"<rect width='1' height='1' fill='rgb(0 0 255 / 50%)'/>", NSVG_PAINT_COLOR,
                  0x80FF0000},
        ColorCase{"<rect width='1' height='1' fill='rgba(0,0,255,0.5)'/>", NSVG_PAINT_COLOR,
                  0x80FF0000},
        ColorCase{"<rect width='1' height='1' fill='rgb(300,-5,0)'/>", NSVG_PAINT_COLOR,
                  0xFF0000FF},
        ColorCase{"<rect width='1' height='1' fill='orange'/>", NSVG_PAINT_COLOR, 0xFF00A5FF},
        ColorCase{"<rect width='1' height='1' fill='Grey'/>", NSVG_PAINT_COLOR, 0xFF808080},
        ColorCase{"<rect width='1' height='1' fill='gray'/>", NSVG_PAINT_COLOR, 0xFF808080},
        ColorCase{"<rect width='1' height='1' fill='WHITE'/>", NSVG_PAINT_COLOR, 0xFFFFFFFF},
        ColorCase{"<rect width='1' height='1' fill='transparent'/>", NSVG_PAINT_COLOR, 0x00000000},
        ColorCase{"<rect width='1' height='1' fill='none'/>", NSVG_PAINT_NONE, 0},
        ColorCase{"<rect width='1' height='1' color='#00f' fill='currentColor'/>", NSVG_PAINT_COLOR,
                  0xFFFF0000},
        ColorCase{"<g color='lime'><rect width='1' height='1' fill='currentColor'/></g>",
                  NSVG_PAINT_COLOR, 0xFF00FF00},
        // currentColor follows the colour of the element that uses it.
        ColorCase{
            "<g color='lime' fill='currentColor'><rect width='1' height='1' color='red'/></g>",
            NSVG_PAINT_COLOR, 0xFF0000FF},
        ColorCase{"<rect width='1' height='1' fill='currentColor'/>", NSVG_PAINT_COLOR,
                  0xFF000000}));

// A second instantiation of the same fixture needs its own prefix, here Cascade. Inheritance ranks
// below anything set on the element itself, so a plain fill='blue' on the rectangle beats fill:red
// in the parent's style attribute. An ignored value behaves as if it had not been written: with
// '#ggg', 'bogus' or a style declaration lacking its colon, the parent's red shows through and not
// the default black.
INSTANTIATE_TEST_SUITE_P(
    Cascade, FillColor,
    testing::Values(
        // The style attribute beats presentation attributes.
        ColorCase{"<rect width='1' height='1' fill='red' style='fill:blue'/>", NSVG_PAINT_COLOR,
                  0xFFFF0000},
        ColorCase{"<rect width='1' height='1' style='fill : #00f !important ; stroke:red'/>",
                  NSVG_PAINT_COLOR, 0xFFFF0000},
        // Children inherit, and their own values win.
        ColorCase{"<g fill='red'><g><rect width='1' height='1'/></g></g>", NSVG_PAINT_COLOR,
                  0xFF0000FF},
        ColorCase{"<g style='fill:red'><rect width='1' height='1' fill='blue'/></g>",
                  NSVG_PAINT_COLOR, 0xFFFF0000},
        ColorCase{"<g fill='red'><rect width='1' height='1' fill='inherit'/></g>", NSVG_PAINT_COLOR,
                  0xFF0000FF},
        // Invalid values are ignored rather than turned into some colour.
        ColorCase{"<g fill='red'><rect width='1' height='1' fill='#ggg'/></g>", NSVG_PAINT_COLOR,
                  0xFF0000FF},
        ColorCase{"<g fill='red'><rect width='1' height='1' fill='bogus'/></g>", NSVG_PAINT_COLOR,
                  0xFF0000FF},
        ColorCase{"<g fill='red'><rect width='1' height='1' style='fill'/></g>", NSVG_PAINT_COLOR,
                  0xFF0000FF}));

// The alphas are the expected top bytes, 0 to 255, after all opacities are folded in. The opacity
// member is the product of group and element opacity alone, without fill-opacity or
// stroke-opacity.
struct OpacityCase {
    const char* body;
    unsigned fillAlpha, strokeAlpha;
    float opacity;
};

void PrintTo(const OpacityCase& c, std::ostream* os) {
    *os << c.body;
}

class Opacity : public testing::TestWithParam<OpacityCase> {};

TEST_P(Opacity, FoldsIntoAlpha) {
    const OpacityCase& c = GetParam();
    auto image = parseBody(c.body);
    ASSERT_TRUE(image);
    const NSVGshape* s = onlyShape(image);
    ASSERT_NE(s, nullptr);
    // Both paints must be solid before their color fields are read, so every body in the table
    // gives a colour for fill and stroke.
    ASSERT_EQ(s->fill.type, NSVG_PAINT_COLOR);
    ASSERT_EQ(s->stroke.type, NSVG_PAINT_COLOR);
    EXPECT_EQ(s->fill.color >> 24, c.fillAlpha) << c.body;
    EXPECT_EQ(s->stroke.color >> 24, c.strokeAlpha) << c.body;
    // Opacity may change only the top byte. Premultiplied colours would scale the red byte too and
    // fail here, which is why each case uses red for its fill.
    EXPECT_EQ(s->fill.color & 0xFFFFFF, 0x0000FFu) << "colour bytes untouched";
    EXPECT_FLOAT_EQ(s->opacity, c.opacity) << c.body;
}

// In the second case 0.5 * 0.5 leaves a shape opacity of 0.25. The fill alpha is then 0.25 * 0.5 *
// 255 = 31.9, rounded to 32, and the stroke alpha 0.25 * 0.25 * 255 = 15.9, rounded to 16. Alpha
// inside the colour multiplies in as well, so rgba with 0.5 and fill-opacity 0.5 gives 64. A
// stroke-opacity of 2 is clamped to 1 and gives 255, while fill-opacity, unlike opacity, reaches
// the child by inheritance.
INSTANTIATE_TEST_SUITE_P(
    Folding, Opacity,
    testing::Values(
        OpacityCase{"<rect width='1' height='1' fill='red' stroke='red'/>", 255, 255, 1},
        // Group and element opacity multiply; fill- and stroke-opacity apply on top.
        OpacityCase{"<g opacity='0.5'><rect width='1' height='1' fill='red' stroke='red' "
                    "opacity='0.5' fill-opacity='0.5' stroke-opacity='0.25'/></g>",
                    32, 16, 0.25f},
        OpacityCase{"<rect width='1' height='1' fill='rgba(255,0,0,0.5)' stroke='red' "
                    "fill-opacity='0.5'/>",
                    64, 255, 1},
        OpacityCase{"<rect width='1' height='1' fill='red' stroke='red' opacity='1' "
                    "style='opacity:0.5'/>",
                    128, 128, 0.5f},
        OpacityCase{"<g fill-opacity='50%'><rect width='1' height='1' fill='red' stroke='red' "
                    "stroke-opacity='2'/></g>",
                    128, 255, 1}));

// The flag is the only thing that differs between cases: a hidden shape is still expected in the
// image.
struct VisibilityCase {
    const char* body;
    bool visible;
};

void PrintTo(const VisibilityCase& c, std::ostream* os) {
    *os << c.body;
}

class Visibility : public testing::TestWithParam<VisibilityCase> {};

TEST_P(Visibility, SetsTheFlag) {
    const VisibilityCase& c = GetParam();
    auto image = parseBody(c.body);
    ASSERT_TRUE(image);
    const NSVGshape* s = onlyShape(image);
    // Also proves that display='none' and visibility='hidden' do not drop the shape from the list.
    ASSERT_NE(s, nullptr);
    // Only the visible bit is tested, so other bits in flags cannot disturb the result.
    EXPECT_EQ((s->flags & NSVG_FLAGS_VISIBLE) != 0, c.visible) << c.body;
}

// The two properties differ in how they pass down. Once an ancestor has display none, nothing
// below can bring the shape back, as the nested inline group shows. Visibility is merely
// inherited, so a child that says visible is shown inside a hidden group. On a single element the
// style attribute wins for display as it does for colours.
INSTANTIATE_TEST_SUITE_P(
    Flags, Visibility,
    testing::Values(
        VisibilityCase{"<rect width='1' height='1'/>", true},
        VisibilityCase{"<g display='none'><rect width='1' height='1'/></g>", false},
        VisibilityCase{
            "<g style='display:none'><g display='inline'><rect width='1' height='1'/></g></g>",
            false},
        VisibilityCase{"<rect width='1' height='1' display='none' style='display:inline'/>", true},
        VisibilityCase{"<g visibility='hidden'><rect width='1' height='1'/></g>", false},
        VisibilityCase{
            "<g visibility='hidden'><rect width='1' height='1' visibility='visible'/></g>", true}));

// Twenty user units span 20mm, so at 96 dpi one unit is 96/25.4, about 3.78 pixels. The second
// rectangle adds scale(2 4), which stretches the axes unequally; a stroke has one width, so the
// mean (2 + 4) / 2 = 3 is used.
TEST(Stroke, WidthScalesWithTheAverageTransformScale) {
    auto image = parse("<svg width='20mm' height='20mm' viewBox='0 0 20 20'>"
                       "<rect width='1' height='1' stroke='red' stroke-width='0.5'/>"
                       "<g stroke='red' stroke-width='3' transform='scale(2 4)'>"
                       "<rect width='1' height='1'/></g>"
                       "<rect width='1' height='1' stroke='red' stroke-width='1mm'/></svg>");
    ASSERT_TRUE(image);
    auto list = shapes(image.get());
    // Fatal, since the checks below index the list, which follows document order.
    ASSERT_EQ(list.size(), 3u);
    const double mm = 96 / 25.4;
    EXPECT_NEAR(list[0]->strokeWidth, 0.5 * mm, 1e-5);
    // The first 3 is the declared width and the second the mean scale, so the result is about 34.0
    // pixels.
    EXPECT_NEAR(list[1]->strokeWidth, 3 * 3 * mm, 1e-4);
    // A millimetre inside the document is 96/25.4 user units, then scaled to pixels again.
    EXPECT_NEAR(list[2]->strokeWidth, mm * mm, 1e-4);
}

// The group sets every property and scales by 2. The first rectangle inherits them all, the second
// overrides them, and the third gives a bad dash list that must fall back to the inherited one.
// Lengths grow with the transform, while the miter limit is a ratio and stays as written.
TEST(Stroke, StyleProperties) {
    auto image = parseBody("<g transform='scale(2)' stroke='red' stroke-dasharray='1 2 3' "
                           "stroke-dashoffset='1.5' stroke-linejoin='round' "
                           "stroke-linecap='square' stroke-miterlimit='7' fill-rule='evenodd'>"
                           "<rect width='1' height='1'/>"
                           "<rect width='1' height='1' stroke-dasharray='none' "
                           "stroke-linejoin='bevel' stroke-linecap='round' "
                           "stroke-miterlimit='0.5' fill-rule='nonzero'/>"
                           "<rect width='1' height='1' stroke-dasharray='1 -2'/></g>");
    ASSERT_TRUE(image);
    auto list = shapes(image.get());
    ASSERT_EQ(list.size(), 3u);
    const NSVGshape* s = list[0];
    // Fatal, because the loop below reads six entries.
    ASSERT_EQ(s->strokeDashCount, 6); // an odd list repeats
    // The list 1 2 3 is written twice to get an even count, then each length is doubled by the
    // group's scale.
    const float dashes[6] = {2, 4, 6, 2, 4, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(s->strokeDashArray[i], dashes[i]);
    // The offset is a length along the dashes, so it scales with them: 1.5 * 2.
    EXPECT_FLOAT_EQ(s->strokeDashOffset, 3);
    EXPECT_EQ(s->strokeLineJoin, NSVG_JOIN_ROUND);
    EXPECT_EQ(s->strokeLineCap, NSVG_CAP_SQUARE);
    EXPECT_FLOAT_EQ(s->miterLimit, 7);
    EXPECT_EQ(s->fillRule, NSVG_FILLRULE_EVENODD);

    s = list[1];
    // The keyword none is a valid value that clears the inherited dashes, unlike the invalid list
    // of the third rectangle.
    EXPECT_EQ(s->strokeDashCount, 0);
    EXPECT_EQ(s->strokeLineJoin, NSVG_JOIN_BEVEL);
    EXPECT_EQ(s->strokeLineCap, NSVG_CAP_ROUND);
    EXPECT_FLOAT_EQ(s->miterLimit, 7); // below 1 is invalid
    EXPECT_EQ(s->fillRule, NSVG_FILLRULE_NONZERO);
    EXPECT_EQ(list[2]->strokeDashCount, 6); // a negative dash invalidates only that value
}

// The middle id is longer than the shape's fixed buffer can hold, and it must be shortened without
// disturbing the shapes on either side.
TEST(Shape, IdIsCopiedAndTruncated) {
    std::string longId(100, 'x');
    auto image = parseBody("<rect id='knob' width='1' height='1'/><rect id='" + longId +
                           "' width='1' height='1'/><rect width='1' height='1'/>");
    ASSERT_TRUE(image);
    auto list = shapes(image.get());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(list[0]->id, "knob");
    // 63 characters are kept, leaving room for the terminator in a buffer of 64.
    EXPECT_EQ(std::string(list[1]->id), longId.substr(0, 63));
    EXPECT_STREQ(list[2]->id, "");
}

// Points a and b are in output pixels, and their partners are where the gradient's matrix should
// send them. For a linear gradient the mapped y is the position along the stops, 0 at the start
// and 1 at the end. For a radial one the distance from the origin plays that part. The body is a
// std::string because the tables build it by concatenation.
struct GradientCase {
    std::string body; // one shape filled with gradient "g"
    Point a, aGradient, b, bGradient;
};

void PrintTo(const GradientCase& c, std::ostream* os) {
    *os << c.body;
}

class GradientMatrix : public testing::TestWithParam<GradientCase> {};

TEST_P(GradientMatrix, MapsDeclaredGeometryToGradientSpace) {
    const GradientCase& c = GetParam();
    auto image = parseBody(c.body);
    ASSERT_TRUE(image);
    const NSVGshape* s = onlyShape(image);
    ASSERT_NE(s, nullptr);
    // The gradient pointer may be followed only for these two paint types, so this has to be fatal
    // and come before toGradient.
    ASSERT_TRUE(s->fill.type == NSVG_PAINT_LINEAR_GRADIENT ||
                s->fill.type == NSVG_PAINT_RADIAL_GRADIENT)
        << c.body;
    // The shape records the id it refers to itself, even when the stops or coordinates come from
    // another gradient through href.
    EXPECT_STREQ(s->fillGradient, "g");
    Point a = toGradient(s->fill.gradient, c.a), b = toGradient(s->fill.gradient, c.b);
    EXPECT_NEAR(a.x, c.aGradient.x, 1e-5) << c.body;
    EXPECT_NEAR(a.y, c.aGradient.y, 1e-5) << c.body;
    EXPECT_NEAR(b.x, c.bGradient.x, 1e-5) << c.body;
    EXPECT_NEAR(b.y, c.bGradient.y, 1e-5) << c.body;
}

INSTANTIATE_TEST_SUITE_P(
    Linear, GradientMatrix,
    testing::Values(
        // User space: the declared end points land on (0,0) and (0,1); defined after use.
        GradientCase{rectWith("fill='url(#g)'") +
                         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='10' y1='0' "
                         "x2='10' y2='20'>" +
                         stops + "</linearGradient>",
                     {10, 0},
                     {0, 0},
                     {10, 20},
                     {0, 1}},
        // Bounding box units with the defaults: left edge to right edge.
        GradientCase{rectWith("fill='url(#g)'") + "<defs><linearGradient id='g'>" + stops +
                         "</linearGradient></defs>",
                     {10, 20},
                     {0, 0},
                     {50, 20},
                     {0, 1}},
        GradientCase{rectWith("fill='url(#g)'") +
                         "<linearGradient id='g' x1='0' y1='0' x2='0' y2='1'>" + stops +
                         "</linearGradient>",
                     {10, 20},
                     {0, 0},
                     {10, 30},
                     {0, 1}},
        GradientCase{rectWith("fill='url(#g)'") +
                         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' y1='0' "
                         "x2='10' y2='0' gradientTransform='rotate(90)'>" +
                         stops + "</linearGradient>",
                     {0, 0},
                     {0, 0},
                     {0, 10},
                     {0, 1}},
        GradientCase{rectWith("fill='url(#g)'") +
                         "<linearGradient id='g' x1='0' x2='0.5' gradientTransform='translate(0.5 "
                         "0)'>" +
                         stops + "</linearGradient>",
                     {30, 20},
                     {0, 0},
                     {50, 20},
                     {0, 1}},
        // The element's own transform carries the user-space gradient along.
        GradientCase{"<rect width='5' height='5' transform='scale(2)' fill='url(#g)'/>"
                     "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' y1='0' "
                     "x2='10' y2='0'>" +
                         std::string(stops) + "</linearGradient>",
                     {0, 0},
                     {0, 0},
                     {20, 0},
                     {0, 1}},
        // href: stops and attributes come from the referenced gradient unless overridden.
        GradientCase{rectWith("fill='url(#g)'") +
                         "<linearGradient id='base' gradientUnits='userSpaceOnUse' x1='0' "
                         "y1='0' x2='0' y2='50'>" +
                         stops +
                         "</linearGradient>"
                         "<linearGradient id='g' xlink:href='#base' y2='100'/>",
                     {0, 0},
                     {0, 0},
                     {0, 100},
                     {0, 1}},
        // Across kinds only the common attributes and the stops are inherited.
        GradientCase{rectWith("fill='url(#g)'") +
                         "<radialGradient id='r' gradientUnits='userSpaceOnUse' cx='70' "
                         "cy='70' r='3'>" +
                         stops +
                         "</radialGradient>"
                         "<linearGradient id='g' href='#r' x2='0' y2='10'/>",
                     {0, 0},
                     {0, 0},
                     {0, 10},
                     {0, 1}}));

// In the first case (60,40) lies one radius right of the centre, so (60 - 50) / 10 gives 1. With
// box defaults the centre is (30,25) and the radii are 20 and 5, so the circle becomes an ellipse
// and both (50,25) and (30,30) land at distance one. With scale(2) the centre moves to (20,20) and
// the radius grows to 10.
INSTANTIATE_TEST_SUITE_P(
    Radial, GradientMatrix,
    testing::Values(
        // The centre goes to the origin and the radius to one.
        GradientCase{rectWith("fill='url(#g)'") +
                         "<radialGradient id='g' gradientUnits='userSpaceOnUse' cx='50' cy='40' "
                         "r='10'>" +
                         stops + "</radialGradient>",
                     {60, 40},
                     {1, 0},
                     {50, 50},
                     {0, 1}},
        // Bounding box defaults: centred, half the box in each direction.
        GradientCase{rectWith("fill='url(#g)'") + "<radialGradient id='g'>" + stops +
                         "</radialGradient>",
                     {50, 25},
                     {1, 0},
                     {30, 30},
                     {0, 1}},
        GradientCase{rectWith("fill='url(#g)'") +
                         "<radialGradient id='g' gradientUnits='userSpaceOnUse' cx='10' cy='10' "
                         "r='5' gradientTransform='scale(2)'>" +
                         stops + "</radialGradient>",
                     {20, 20},
                     {0, 0},
                     {30, 20},
                     {1, 0}}));

// Combines three mappings: the gradient's user space, the translation of the group that holds the
// shape, and the document's millimetre scale. The gradient is declared outside the group, yet the
// group's translation applies, because user space means that of the element being painted.
TEST(Gradient, ReadsInMillimetreDocuments) {
    auto image = parse(std::string("<svg width='20mm' height='20mm' viewBox='0 0 20 20'>"
                                   "<g transform='translate(2 3)'>") +
                       rectWith("fill='url(#g)'") +
                       "</g><linearGradient id='g' gradientUnits='userSpaceOnUse' x1='1' "
                       "y1='2' x2='5' y2='8'>" +
                       stops + "</linearGradient></svg>");
    ASSERT_TRUE(image);
    const NSVGshape* s = onlyShape(image);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->fill.type, NSVG_PAINT_LINEAR_GRADIENT);
    const double mm = 96 / 25.4;
    // The start (1,2) shifted by (2,3) is (3,5), and the end (5,8) becomes (7,11); both are then
    // scaled to pixels. The slanted direction makes a swapped or unevenly scaled axis show up.
    Point start = toGradient(s->fill.gradient, {3 * mm, 5 * mm});
    Point end = toGradient(s->fill.gradient, {7 * mm, 11 * mm});
    EXPECT_NEAR(start.x, 0, 1e-5);
    EXPECT_NEAR(start.y, 0, 1e-5);
    EXPECT_NEAR(end.x, 0, 1e-5);
    EXPECT_NEAR(end.y, 1, 1e-5);
}

// One gradient paints both fill and stroke, and only the fill has an opacity. The stops also cover
// style against attribute, an offset that runs backwards, one beyond the end, and currentColor
// taken from the stop itself.
TEST(Gradient, StopsAreOrderedAndCarryOpacity) {
    auto image = parseBody(rectWith("fill='url(#g)' fill-opacity='0.5' stroke='url(#g)'") +
                           "<linearGradient id='g'>"
                           "<stop offset='10%' stop-color='red' style='stop-color:blue'/>"
                           "<stop offset='0.5' stop-color='lime' stop-opacity='0.5'/>"
                           "<stop offset='0.3' style='stop-color:#fff;stop-opacity:0'/>"
                           "<stop offset='2' stop-color='currentColor' color='red'/>"
                           "</linearGradient>");
    ASSERT_TRUE(image);
    const NSVGshape* s = onlyShape(image);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->fill.type, NSVG_PAINT_LINEAR_GRADIENT);
    const NSVGgradient* g = s->fill.gradient;
    // Fatal, because the loop below reads four stops.
    ASSERT_EQ(g->nstops, 4);
    // Stops keep document order. The third says 0.3 but follows 0.5, so it is raised to 0.5 and
    // not sorted forward; the last is clamped from 2 to 1.
    const float offsets[4] = {0.1f, 0.5f, 0.5f, 1.0f};
    // The fill's 0.5 multiplies each stop's own opacity: blue gets 0x80, lime 0.5 * 0.5 = 0.25
    // gives 0x40, and white with opacity 0 keeps its colour bytes.
    const unsigned colors[4] = {0x80FF0000, 0x4000FF00, 0x00FFFFFF, 0x800000FF};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(g->stops[i].offset, offsets[i]) << i;
        EXPECT_EQ(g->stops[i].color, colors[i]) << std::hex << i;
    }
    // The stroke gets its own copy with the stroke opacity.
    ASSERT_EQ(s->stroke.type, NSVG_PAINT_LINEAR_GRADIENT);
    // Opacity is baked into the stop colours, so fill and stroke cannot share one gradient once
    // their opacities differ.
    EXPECT_NE(s->stroke.gradient, g);
    // With no stroke-opacity the same blue stop stays fully opaque, where the fill has 0x80.
    EXPECT_EQ(s->stroke.gradient->stops[0].color, 0xFFFF0000u);
    EXPECT_STREQ(s->strokeGradient, "g");
}

// Gradients b and c take centre, radius and stops from a through href and override only what they
// state. Gradient d gives no spread method, which shows the default.
TEST(Gradient, SpreadAndFocalPoint) {
    auto image = parseBody(rectWith("fill='url(#a)'") + rectWith("fill='url(#b)'") +
                           rectWith("fill='url(#c)'") + rectWith("fill='url(#d)'") +
                           "<radialGradient id='a' gradientUnits='userSpaceOnUse' cx='50' "
                           "cy='50' r='10' fx='55' fy='45' spreadMethod='reflect'>" +
                           stops +
                           "</radialGradient>"
                           "<radialGradient id='b' href='#a' fx='500' fy='50' "
                           "spreadMethod='repeat'/>"
                           "<radialGradient id='c' href='#a' spreadMethod='pad'/>"
                           "<linearGradient id='d'>" +
                           stops + "</linearGradient>");
    ASSERT_TRUE(image);
    auto list = shapes(image.get());
    ASSERT_EQ(list.size(), 4u);
    const NSVGgradient* a = list[0]->fill.gradient;
    EXPECT_EQ(a->spread, NSVG_SPREAD_REFLECT);
    // The focal point is stored in gradient space, relative to the centre and divided by the
    // radius: (55 - 50) / 10 = 0.5 and (45 - 50) / 10 = -0.5.
    EXPECT_FLOAT_EQ(a->fx, 0.5f);
    EXPECT_FLOAT_EQ(a->fy, -0.5f);
    const NSVGgradient* b = list[1]->fill.gradient;
    EXPECT_EQ(b->spread, NSVG_SPREAD_REPEAT);
    // The declared focus lies (500 - 50) / 10 = 45 radii out and is pulled back along the same
    // direction.
    EXPECT_FLOAT_EQ(b->fx, 1.0f); // kept on the circle
    EXPECT_FLOAT_EQ(b->fy, 0.0f);
    // Gradient c has to write pad out, since it would otherwise inherit reflect from a.
    EXPECT_EQ(list[2]->fill.gradient->spread, NSVG_SPREAD_PAD);
    EXPECT_EQ(list[3]->fill.gradient->spread, NSVG_SPREAD_PAD);
}

// As with the colour cases, color counts only for a solid fill. A row expecting a gradient or none
// carries 0.
struct DegenerateCase {
    std::string body;
    signed char type;
    unsigned int color;
};

void PrintTo(const DegenerateCase& c, std::ostream* os) {
    *os << c.body;
}

class DegenerateGradient : public testing::TestWithParam<DegenerateCase> {};

TEST_P(DegenerateGradient, FallsBackToNoneOrSolid) {
    const DegenerateCase& c = GetParam();
    auto image = parseBody(c.body);
    ASSERT_TRUE(image);
    auto list = shapes(image.get());
    // The painted shape comes first in every body, and this guards the indexing of it below.
    ASSERT_FALSE(list.empty()) << c.body;
    EXPECT_EQ(list[0]->fill.type, c.type) << c.body;
    if (c.type == NSVG_PAINT_COLOR) {
        EXPECT_EQ(list[0]->fill.color, c.color) << c.body;
    }
}

// With no stops there is nothing to paint, and a single stop becomes a solid fill of its colour. A
// zero-length vector (x2='0' against the default x1), a zero radius or a transform that cannot be
// inverted collapses to the last stop, here black. A missing target gives none unless a fallback
// follows the reference, as in 'url(#missing) red'. A reference into another document counts as
// missing. In the last cycle g has no stops of its own but reaches those of h before the loop
// closes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DegenerateGradient,
    testing::Values(
        DegenerateCase{rectWith("fill='url(#g)'") + "<linearGradient id='g'/>", NSVG_PAINT_NONE, 0},
        DegenerateCase{rectWith("fill='url(#g)'") +
                           "<linearGradient id='g'><stop stop-color='red'/></linearGradient>",
                       NSVG_PAINT_COLOR, 0xFF0000FF},
        DegenerateCase{rectWith("fill='url(#g)'") + "<linearGradient id='g' x2='0'>" + stops +
                           "</linearGradient>",
                       NSVG_PAINT_COLOR, 0xFF000000},
        DegenerateCase{rectWith("fill='url(#g)'") + "<radialGradient id='g' r='0'>" + stops +
                           "</radialGradient>",
                       NSVG_PAINT_COLOR, 0xFF000000},
        DegenerateCase{rectWith("fill='url(#g)'") +
                           "<linearGradient id='g' "
                           "gradientTransform='scale(0)'>" +
                           stops + "</linearGradient>",
                       NSVG_PAINT_COLOR, 0xFF000000},
        // A bounding box without area cannot carry a bounding-box gradient.
        DegenerateCase{"<line x1='0' y1='5' x2='10' y2='5' fill='url(#g)'/><linearGradient "
                       "id='g'>" +
                           std::string(stops) + "</linearGradient>",
                       NSVG_PAINT_NONE, 0},
        DegenerateCase{rectWith("fill='url(#missing)'"), NSVG_PAINT_NONE, 0},
        DegenerateCase{rectWith("fill='url(#missing) red'"), NSVG_PAINT_COLOR, 0xFF0000FF},
        DegenerateCase{rectWith("fill=\"url('#missing') none\""), NSVG_PAINT_NONE, 0},
        DegenerateCase{rectWith("fill='url(other.svg#g)'"), NSVG_PAINT_NONE, 0},
        // Reference cycles end; stops reachable along the cycle are still found.
        DegenerateCase{rectWith("fill='url(#g)'") + "<linearGradient id='g' href='#h'/>"
                                                    "<linearGradient id='h' href='#g'/>",
                       NSVG_PAINT_NONE, 0},
        DegenerateCase{rectWith("fill='url(#g)'") + "<linearGradient id='g' href='#g'/>",
                       NSVG_PAINT_NONE, 0},
        DegenerateCase{rectWith("fill='url(#g)'") +
                           "<linearGradient id='g' href='#h'/>"
                           "<linearGradient id='h' href='#g'>" +
                           stops + "</linearGradient>",
                       NSVG_PAINT_LINEAR_GRADIENT, 0}));

} // namespace
