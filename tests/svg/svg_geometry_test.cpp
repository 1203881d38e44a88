// Sizes, view boxes, transforms, path data and basic shapes, through nsvgParse.
#include "svg_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

using namespace svgtest;

namespace {

// The first point of the only shape of a document: where a user-space point lands.
Point firstPoint(const NSVGimage* image) {
    auto list = shapes(image);
    if (list.size() != 1 || !list[0]->paths) return {NAN, NAN};
    return {list[0]->paths->pts[0], list[0]->paths->pts[1]};
}

std::string marker(double x, double y) {
    return "<path d='M" + std::to_string(x) + " " + std::to_string(y) + " h1'/>";
}

struct UnitCase {
    const char* size;
    double px;
};

void PrintTo(const UnitCase& c, std::ostream* os) {
    *os << c.size;
}

class DeclaredSize : public testing::TestWithParam<UnitCase> {};

TEST_P(DeclaredSize, ConvertsToPixelsAt96Dpi) {
    const UnitCase& c = GetParam();
    auto image = parse(std::string("<svg width='") + c.size + "' height='" + c.size + "'/>");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, static_cast<float>(c.px));
    EXPECT_EQ(image->height, static_cast<float>(c.px));
    EXPECT_EQ(image->shapes, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Units, DeclaredSize,
                         testing::Values(UnitCase{"29.002mm", 29.002 * 96 / 25.4},
                                         UnitCase{"2.5cm", 2.5 * 96 / 2.54}, UnitCase{"1.5in", 144},
                                         UnitCase{"72pt", 96}, UnitCase{"6pc", 96},
                                         UnitCase{"37px", 37}, UnitCase{"37", 37},
                                         UnitCase{" 4.6737mm ", 4.6737 * 96 / 25.4}));

TEST(DeclaredSize, OtherOutputUnitsAndDpi) {
    std::string text = "<svg width='25.4mm' height='1in'/>";
    auto mm = std::vector<char>(text.begin(), text.end());
    mm.push_back('\0');
    NSVGimage* image = nsvgParse(mm.data(), "mm", 96.0f);
    ASSERT_NE(image, nullptr);
    EXPECT_NEAR(image->width, 25.4f, 1e-5);
    EXPECT_NEAR(image->height, 25.4f, 1e-5);
    nsvgDelete(image);

    auto copy = std::vector<char>(text.begin(), text.end());
    copy.push_back('\0');
    image = nsvgParse(copy.data(), "px", 72.0f);
    ASSERT_NE(image, nullptr);
    EXPECT_FLOAT_EQ(image->width, 72.0f);
    nsvgDelete(image);
}

TEST(DeclaredSize, FallsBackToViewBoxThenContent) {
    auto fromViewBox = parse("<svg viewBox='0 0 40 30'/>");
    ASSERT_TRUE(fromViewBox);
    EXPECT_EQ(fromViewBox->width, 40.0f);
    EXPECT_EQ(fromViewBox->height, 30.0f);

    auto percent = parse("<svg width='50%' height='100%' viewBox='0 0 40 30'/>");
    ASSERT_TRUE(percent);
    EXPECT_EQ(percent->width, 20.0f);
    EXPECT_EQ(percent->height, 30.0f);

    auto content = parse("<svg><rect x='5' y='6' width='10' height='20'/></svg>");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->width, 15.0f);
    EXPECT_EQ(content->height, 26.0f);
}

struct ViewBoxCase {
    const char* attributes; // on the svg element
    Point user;
    Point expected;
};

void PrintTo(const ViewBoxCase& c, std::ostream* os) {
    *os << c.attributes;
}

class ViewBoxMapping : public testing::TestWithParam<ViewBoxCase> {};

TEST_P(ViewBoxMapping, MapsUserUnitsToPixels) {
    const ViewBoxCase& c = GetParam();
    auto image =
        parse(std::string("<svg ") + c.attributes + ">" + marker(c.user.x, c.user.y) + "</svg>");
    ASSERT_TRUE(image);
    Point p = firstPoint(image.get());
    EXPECT_NEAR(p.x, c.expected.x, 1e-4);
    EXPECT_NEAR(p.y, c.expected.y, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ViewBoxMapping,
    testing::Values(
        // Millimetre documents: one user unit is one millimetre.
        ViewBoxCase{"width='10mm' height='20mm' viewBox='0 0 10 20'",
                    {10, 20},
                    {10 * 96 / 25.4, 20 * 96 / 25.4}},
        ViewBoxCase{"width='200' height='100' viewBox='10 20 100 50'", {10, 20}, {0, 0}},
        ViewBoxCase{"width='200' height='100' viewBox='10 20 100 50'", {110, 70}, {200, 100}},
        // Default xMidYMid meet: uniform scale 1, centred horizontally.
        ViewBoxCase{"width='200' height='100' viewBox='0 0 100 100'", {0, 0}, {50, 0}},
        ViewBoxCase{"width='200' height='100' viewBox='0 0 100 100'", {100, 100}, {150, 100}},
        ViewBoxCase{"width='200' height='100' viewBox='0 0 100 100' "
                    "preserveAspectRatio='xMinYMin'",
                    {100, 100},
                    {100, 100}},
        ViewBoxCase{"width='200' height='100' viewBox='0 0 100 100' "
                    "preserveAspectRatio='xMaxYMax meet'",
                    {0, 0},
                    {100, 0}},
        ViewBoxCase{"width='200' height='100' viewBox='0 0 100 100' preserveAspectRatio='none'",
                    {100, 100},
                    {200, 100}},
        // slice: scale 2, the excess cut evenly above and below.
        ViewBoxCase{"width='200' height='100' viewBox='0 0 100 100' "
                    "preserveAspectRatio='xMidYMid slice'",
                    {0, 0},
                    {0, -50}},
        ViewBoxCase{"width='200' height='100' viewBox='0,0,0,100'", {7, 8}, {7, 8}}));

TEST(ViewBoxMapping, NestedViewportsMapTheirContent) {
    auto image = parse("<svg width='100' height='100'>"
                       "<svg x='10' y='20' width='50' height='50' viewBox='0 0 10 10'>"
                       "<path d='M10 10 h1'/></svg>"
                       "<svg width='0' height='10'><rect width='1' height='1'/></svg></svg>");
    ASSERT_TRUE(image);
    Point p = firstPoint(image.get()); // also: the empty viewport draws nothing
    EXPECT_NEAR(p.x, 60, 1e-4);
    EXPECT_NEAR(p.y, 70, 1e-4);
}

struct TransformCase {
    const char* transform;
    Point user;
    Point expected;
};

void PrintTo(const TransformCase& c, std::ostream* os) {
    *os << c.transform;
}

class Transforms : public testing::TestWithParam<TransformCase> {};

TEST_P(Transforms, ApplyToPoints) {
    const TransformCase& c = GetParam();
    auto image = parseBody(std::string("<path transform='") + c.transform + "' d='M" +
                           std::to_string(c.user.x) + " " + std::to_string(c.user.y) + " h1'/>");
    ASSERT_TRUE(image);
    Point p = firstPoint(image.get());
    EXPECT_NEAR(p.x, c.expected.x, 1e-4) << c.transform;
    EXPECT_NEAR(p.y, c.expected.y, 1e-4) << c.transform;
}

INSTANTIATE_TEST_SUITE_P(Lists, Transforms,
                         testing::Values(TransformCase{"translate(10)", {1, 2}, {11, 2}},
                                         TransformCase{"translate(10,5)", {1, 2}, {11, 7}},
                                         TransformCase{"scale(2)", {1, 2}, {2, 4}},
                                         TransformCase{"scale(2 3)", {1, 2}, {2, 6}},
                                         TransformCase{"rotate(90)", {1, 0}, {0, 1}},
                                         TransformCase{"rotate(90 10 10)", {20, 10}, {10, 20}},
                                         TransformCase{"rotate(-90,10,10)", {20, 10}, {10, 0}},
                                         TransformCase{"skewX(45)", {0, 2}, {2, 2}},
                                         TransformCase{"skewY(45)", {2, 0}, {2, 2}},
                                         TransformCase{"matrix(1 2 3 4 5 6)", {1, 1}, {9, 12}},
                                         // The rightmost transform applies first.
                                         TransformCase{"translate(10) scale(2)", {1, 1}, {12, 2}},
                                         TransformCase{"scale(2),translate(10)", {1, 1}, {22, 2}},
                                         // A malformed list is ignored as a whole.
                                         TransformCase{"translate(10) scale(", {1, 1}, {1, 1}},
                                         TransformCase{"translate(1 2 3)", {1, 1}, {1, 1}},
                                         TransformCase{"spin(3)", {1, 1}, {1, 1}}));

TEST(Transforms, NestedGroupsComposeOutsideIn) {
    auto image = parse("<svg width='20mm' height='20mm' viewBox='0 0 20 20'>"
                       "<g transform='translate(10 0)'><g transform='rotate(90 2 2)'>"
                       "<g transform='scale(2)'><path d='M2 1 h1'/></g></g></g></svg>");
    ASSERT_TRUE(image);
    // scale: (4, 2); rotate 90° about (2, 2): (2, 4); translate: (12, 4); then mm to px.
    Point p = firstPoint(image.get());
    EXPECT_NEAR(p.x, 12 * 96 / 25.4, 1e-4);
    EXPECT_NEAR(p.y, 4 * 96 / 25.4, 1e-4);
}

struct PathCase {
    const char* d;
    std::vector<std::vector<float>> subpaths; // every point of every sub-path
    std::vector<bool> closed;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.d;
}

class PathData : public testing::TestWithParam<PathCase> {};

TEST_P(PathData, BecomesCubicSubpaths) {
    const PathCase& c = GetParam();
    auto image = parseBody(std::string("<path d='") + c.d + "'/>");
    ASSERT_TRUE(image);
    auto list = shapes(image.get());
    if (c.subpaths.empty()) {
        EXPECT_TRUE(list.empty()) << c.d;
        return;
    }
    ASSERT_EQ(list.size(), 1u) << c.d;
    auto ps = paths(list[0]);
    ASSERT_EQ(ps.size(), c.subpaths.size()) << c.d;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        const std::vector<float>& want = c.subpaths[i];
        ASSERT_EQ(ps[i]->npts * 2, static_cast<int>(want.size())) << c.d << " sub-path " << i;
        EXPECT_EQ((ps[i]->npts - 1) % 3, 0);
        for (std::size_t k = 0; k < want.size(); ++k)
            EXPECT_NEAR(ps[i]->pts[k], want[k], 1e-5) << c.d << " sub-path " << i << " value " << k;
        EXPECT_EQ(ps[i]->closed != 0, c.closed[i]) << c.d;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PathData,
    testing::Values(
        PathCase{"M1 2 L4 5", {{1, 2, 2, 3, 3, 4, 4, 5}}, {false}},
        PathCase{"m1 2 l3 3", {{1, 2, 2, 3, 3, 4, 4, 5}}, {false}},
        // Extra pairs after a move are lines.
        PathCase{"M0 0 3 3 m1 0 3 0",
                 {{0, 0, 1, 1, 2, 2, 3, 3}, {4, 3, 5, 3, 6, 3, 7, 3}},
                 {false, false}},
        PathCase{"M0 0H3V6h-3v-6",
                 {{0, 0, 1, 0, 2, 0, 3, 0, 3, 2, 3, 4, 3, 6, 2, 6, 1, 6, 0, 6, 0, 4, 0, 2, 0, 0}},
                 {false}},
        // Smooth cubic: the first control point mirrors the previous second one.
        PathCase{
            "M0 0C1 1 2 1 3 0S5-1 6 0", {{0, 0, 1, 1, 2, 1, 3, 0, 4, -1, 5, -1, 6, 0}}, {false}},
        PathCase{
            "M0 0c1 1 2 1 3 0s2-1 3 0", {{0, 0, 1, 1, 2, 1, 3, 0, 4, -1, 5, -1, 6, 0}}, {false}},
        // S after a non-cubic takes the current point as its first control point.
        PathCase{"M0 0L3 0S5 1 6 0", {{0, 0, 1, 0, 2, 0, 3, 0, 3, 0, 5, 1, 6, 0}}, {false}},
        // Quadratics are raised to cubics; T mirrors the previous control point.
        PathCase{"M0 0Q3 3 6 0T12 0", {{0, 0, 2, 2, 4, 2, 6, 0, 8, -2, 10, -2, 12, 0}}, {false}},
        PathCase{"M0 0q3 3 6 0t6 0", {{0, 0, 2, 2, 4, 2, 6, 0, 8, -2, 10, -2, 12, 0}}, {false}},
        // Compact numbers.
        PathCase{"M1.5.5L-1-2",
                 {{1.5f, 0.5f, 2.0f / 3, -2.0f / 6, -1.0f / 6, -7.0f / 6, -1, -2}},
                 {false}},
        PathCase{"M1e1,0L0,1E-3",
                 {{10, 0, 20.0f / 3, 1e-3f / 3, 10.0f / 3, 2e-3f / 3, 0, 1e-3f}},
                 {false}},
        PathCase{"M0,0L3,0,3,3", {{0, 0, 1, 0, 2, 0, 3, 0, 3, 1, 3, 2, 3, 3}}, {false}},
        // Close adds the segment back to the start; a relative move after it starts there.
        PathCase{"M0 0h3v3z m1 1h3",
                 {{0, 0, 1, 0, 2, 0, 3, 0, 3, 1, 3, 2, 3, 3, 2, 2, 1, 1, 0, 0},
                  {1, 1, 2, 1, 3, 1, 4, 1}},
                 {true, false}},
        // Drawing after a close continues from the sub-path's start.
        PathCase{"M1 1h2Zh-1",
                 {{1, 1, 5.0f / 3, 1, 7.0f / 3, 1, 3, 1, 7.0f / 3, 1, 5.0f / 3, 1, 1, 1},
                  {1, 1, 2.0f / 3, 1, 1.0f / 3, 1, 0, 1}},
                 {true, false}},
        // Errors keep what came before them.
        PathCase{"M0 0L3 0L6", {{0, 0, 1, 0, 2, 0, 3, 0}}, {false}},
        PathCase{"M0 0L3 0X6 6", {{0, 0, 1, 0, 2, 0, 3, 0}}, {false}},
        PathCase{"M0 0L3 0 z 4 4", {{0, 0, 1, 0, 2, 0, 3, 0, 2, 0, 1, 0, 0, 0}}, {true}},
        PathCase{"L3 0", {}, {}}, PathCase{"3 0", {}, {}}, PathCase{"M1 1", {}, {}},
        PathCase{"", {}, {}}));

struct ArcCase {
    const char* d;
    Point centre;
    double rx, ry, rotationDegrees;
    Point end;
    int segments;
};

void PrintTo(const ArcCase& c, std::ostream* os) {
    *os << c.d;
}

class Arcs : public testing::TestWithParam<ArcCase> {};

TEST_P(Arcs, EndExactlyAndFollowTheEllipse) {
    const ArcCase& c = GetParam();
    auto image = parseBody(std::string("<path d='") + c.d + "'/>");
    ASSERT_TRUE(image);
    auto list = shapes(image.get());
    ASSERT_EQ(list.size(), 1u);
    const NSVGpath* p = list[0]->paths;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->npts, 1 + 3 * c.segments) << c.d;
    EXPECT_EQ(p->pts[2 * (p->npts - 1)], static_cast<float>(c.end.x));
    EXPECT_EQ(p->pts[2 * (p->npts - 1) + 1], static_cast<float>(c.end.y));
    double phi = c.rotationDegrees * std::numbers::pi / 180;
    auto radius = [&](Point q) { // 1 on the ellipse
        double dx = q.x - c.centre.x, dy = q.y - c.centre.y;
        double u = std::cos(phi) * dx + std::sin(phi) * dy;
        double v = -std::sin(phi) * dx + std::cos(phi) * dy;
        return std::hypot(u / c.rx, v / c.ry);
    };
    for (int i = 0; i + 3 < p->npts; i += 3) {
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0})
            EXPECT_NEAR(radius(cubicAt(p, i, t)), 1.0, 1e-3) << c.d << " segment " << i / 3;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Arcs,
    testing::Values(
        ArcCase{"M10 0A10 10 0 0 1 0 10", {0, 0}, 10, 10, 0, {0, 10}, 1},
        ArcCase{"M0 0A5 5 0 0 1 10 0", {5, 0}, 5, 5, 0, {10, 0}, 2},
        ArcCase{"M0 0a5 5 0 0110 0", {5, 0}, 5, 5, 0, {10, 0}, 2},
        // Radii too small for the chord grow until they fit.
        ArcCase{"M0 0A1 1 0 0 0 10 0", {5, 0}, 5, 5, 0, {10, 0}, 2},
        // Large arc: three quarters of the circle.
        ArcCase{"M10 0A10 10 0 1 0 0 10", {0, 0}, 10, 10, 0, {0, 10}, 3},
        ArcCase{"M10 0A10 10 0 1 1 0 -10", {0, 0}, 10, 10, 0, {0, -10}, 3},
        // A rotated ellipse: from its +x vertex to its +y vertex.
        ArcCase{
            "M58.660254 55A10 5 30 0 1 47.5 54.330127", {50, 50}, 10, 5, 30, {47.5, 54.330127}, 1},
        ArcCase{"M60 50A10 5 0 1 0 50 55", {50, 50}, 10, 5, 0, {50, 55}, 3}));

TEST(Arcs, DegenerateArcsFollowTheRules) {
    // A zero radius draws a line; equal end points draw nothing.
    auto image = parseBody("<path d='M0 0A0 5 0 0 1 9 0'/><path d='M0 0A5 5 0 0 1 0 0L3 0'/>");
    ASSERT_TRUE(image);
    auto list = shapes(image.get());
    ASSERT_EQ(list.size(), 2u);
    const NSVGpath* line = list[0]->paths;
    ASSERT_EQ(line->npts, 4);
    EXPECT_FLOAT_EQ(line->pts[2], 3);
    EXPECT_FLOAT_EQ(line->pts[6], 9);
    EXPECT_EQ(line->pts[7], 0);
    ASSERT_EQ(list[1]->paths->npts, 4);
    EXPECT_FLOAT_EQ(list[1]->paths->pts[6], 3);
}

struct ShapeCase {
    const char* element;
    std::vector<int> npts; // per sub-path
    bool closed;
    float bounds[4];
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.element;
}

class BasicShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(BasicShapes, BecomeClosedOrOpenOutlines) {
    const ShapeCase& c = GetParam();
    auto image = parseBody(c.element);
    ASSERT_TRUE(image);
    auto list = shapes(image.get());
    if (c.npts.empty()) {
        EXPECT_TRUE(list.empty()) << c.element;
        return;
    }
    ASSERT_EQ(list.size(), 1u) << c.element;
    auto ps = paths(list[0]);
    ASSERT_EQ(ps.size(), c.npts.size()) << c.element;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        EXPECT_EQ(ps[i]->npts, c.npts[i]) << c.element;
        EXPECT_EQ(ps[i]->closed != 0, c.closed) << c.element;
        if (c.closed) { // closed outlines end where they start
            EXPECT_EQ(ps[i]->pts[0], ps[i]->pts[2 * ps[i]->npts - 2]);
            EXPECT_EQ(ps[i]->pts[1], ps[i]->pts[2 * ps[i]->npts - 1]);
        }
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(list[0]->bounds[k], c.bounds[k], 1e-4) << c.element << " bound " << k;
        EXPECT_NEAR(ps[0]->bounds[k], c.bounds[k], 1e-4) << c.element << " bound " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Elements, BasicShapes,
    testing::Values(
        ShapeCase{"<rect x='1' y='2' width='10' height='5'/>", {13}, true, {1, 2, 11, 7}},
        ShapeCase{"<rect x='1' y='2' width='10' height='6' rx='2'/>", {25}, true, {1, 2, 11, 8}},
        // Radii clamp to half the side; the straight edges then vanish.
        ShapeCase{"<rect width='10' height='6' rx='20' ry='3'/>", {13}, true, {0, 0, 10, 6}},
        ShapeCase{"<rect width='0' height='6'/>", {}, true, {}},
        ShapeCase{"<rect width='-3' height='6'/>", {}, true, {}},
        ShapeCase{"<rect width='10%' height='50%'/>", {13}, true, {0, 0, 10, 50}},
        ShapeCase{"<circle cx='50' cy='40' r='10'/>", {13}, true, {40, 30, 60, 50}},
        ShapeCase{"<circle r='0'/>", {}, true, {}},
        ShapeCase{"<ellipse cx='50' cy='40' rx='10' ry='4'/>", {13}, true, {40, 36, 60, 44}},
        ShapeCase{"<ellipse cx='50' cy='40' rx='10'/>", {13}, true, {40, 30, 60, 50}},
        ShapeCase{"<line x1='1' y1='2' x2='7' y2='-4'/>", {4}, false, {1, -4, 7, 2}},
        ShapeCase{"<polyline points='0,0 10,0 10,10 5'/>", {7}, false, {0, 0, 10, 10}},
        ShapeCase{"<polygon points='0 0 10 0 10 10'/>", {10}, true, {0, 0, 10, 10}}));

TEST(BasicShapes, CirclePointsLieOnTheCircle) {
    auto image = parseBody("<circle cx='50' cy='40' r='10'/>");
    ASSERT_TRUE(image);
    const NSVGpath* p = image->shapes->paths;
    for (int i = 0; i + 3 < p->npts; i += 3) {
        for (double t : {0.0, 0.3, 0.5, 0.8}) {
            Point q = cubicAt(p, i, t);
            EXPECT_NEAR(std::hypot(q.x - 50, q.y - 40), 10, 3e-3);
        }
    }
}

TEST(BasicShapes, BoundsFollowTheCurveNotItsControlPoints) {
    auto image = parseBody("<path d='M0 0C0 10 10 10 10 0'/>");
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->shapes->bounds[3], 7.5f, 1e-5); // the curve peaks at 3/4 of the controls
}

} // namespace
