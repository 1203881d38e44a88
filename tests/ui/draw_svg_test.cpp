#include "recording_context.h"
#include "ui/draw_svg.h"
#include "ui/knobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace uitest;
using tidewell::drawSvg;

const CGraphicsTransform identity;

void expectPoint(const CPoint& p, double x, double y, double tol = 1e-9) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

void expectRect(const CRect& r, const CRect& e, double tol = 1e-9) {
    EXPECT_NEAR(r.left, e.left, tol);
    EXPECT_NEAR(r.top, e.top, tol);
    EXPECT_NEAR(r.right, e.right, tol);
    EXPECT_NEAR(r.bottom, e.bottom, tol);
}

// A document covered by one solid rectangle.
struct FilledDocument : DocumentBuilder {
    FilledDocument(float w, float h) : DocumentBuilder(w, h) {
        addShape(solid(0xff0000ff), none(), 0, {rect(0, 0, w, h)});
    }
};

struct FitCase {
    const char* name;
    float docW, docH;
    CRect rect;
    bool stretch;
    CGraphicsTransform transform;
    CRect expected;
};

class Fitting : public testing::TestWithParam<FitCase> {};

TEST_P(Fitting, DocumentLandsWhereExpected) {
    const FitCase& c = GetParam();
    FilledDocument doc(c.docW, c.docH);
    RecordingContext context;
    drawSvg(&context, doc.get(), c.rect, c.stretch, c.transform);
    ASSERT_EQ(context.calls.size(), 1u);
    expectRect(context.calls[0].viewBounds(), c.expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fitting,
    testing::Values(
        FitCase{"fit", 100, 50, {0, 0, 200, 200}, false, {}, {0, 50, 200, 150}},
        FitCase{"stretch", 100, 50, {0, 0, 200, 200}, true, {}, {0, 0, 200, 200}},
        FitCase{"fitTall", 100, 50, {0, 0, 50, 200}, false, {}, {0, 87.5, 50, 112.5}},
        FitCase{"fitOffset", 100, 50, {10, 20, 110, 220}, false, {}, {10, 95, 110, 145}},
        FitCase{"stretchOffset", 100, 50, {10, 20, 110, 220}, true, {}, {10, 20, 110, 220}},
        // The caller's offsets move the result; a rotation turns it about the centre.
        FitCase{
            "translated", 100, 50, {0, 0, 200, 200}, false, {1, 0, 0, 1, 5, 7}, {5, 57, 205, 157}},
        FitCase{"quarterTurn",
                100,
                50,
                {0, 0, 200, 200},
                false,
                {0, -1, 1, 0, 0, 0},
                {50, 0, 150, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawSvg, ScaleFactorsAreRoundedToSinglePrecision) {
    FilledDocument doc(300, 700);
    RecordingContext context;
    drawSvg(&context, doc.get(), CRect(0, 0, 100, 100), true, identity);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_EQ(context.calls[0].transform.m11, static_cast<double>(static_cast<float>(100. / 300.)));
    EXPECT_EQ(context.calls[0].transform.m22, static_cast<double>(static_cast<float>(100. / 700.)));
}

TEST(DrawSvg, QuarterTurnPutsTheTopEdgeOnTheRightAboutTheCentre) {
    DocumentBuilder doc(100, 100);
    doc.addShape(DocumentBuilder::solid(0xff0000ff), DocumentBuilder::none(), 0,
                 {DocumentBuilder::rect(0, 0, 100, 10)});
    doc.addShape(DocumentBuilder::solid(0xff00ff00), DocumentBuilder::none(), 0,
                 {DocumentBuilder::rect(45, 45, 55, 55)});
    RecordingContext context;
    const CRect rect(50, 30, 250, 230);
    drawSvg(&context, doc.get(), rect, false, tidewell::rotation(std::numbers::pi / 2));
    ASSERT_EQ(context.calls.size(), 2u);
    expectRect(context.calls[0].viewBounds(), {230, 30, 250, 230}, 1e-9);
    // The centre stays where it was.
    expectRect(context.calls[1].viewBounds(), {140, 120, 160, 140}, 1e-9);
}

TEST(DrawSvg, SolidFillAndStrokeUseThePackedColoursAndUnscaledWidth) {
    DocumentBuilder doc(10, 10);
    // 0xAABBGGRR: reinterpreted byte for byte, zero alpha still drawn.
    doc.addShape(DocumentBuilder::solid(0x80402010), DocumentBuilder::solid(0x00ccbbaa), 1.5f,
                 {DocumentBuilder::rect(1, 1, 9, 9)});
    RecordingContext context;
    context.setDrawMode(VSTGUI::kAliasing | VSTGUI::kNonIntegralMode);
    drawSvg(&context, doc.get(), CRect(0, 0, 40, 40), false, identity);
    ASSERT_EQ(context.calls.size(), 2u);
    const DrawCall& fill = context.calls[0];
    const DrawCall& stroke = context.calls[1];
    EXPECT_EQ(fill.kind, DrawCall::fill);
    EXPECT_EQ(fill.color, CColor(0x10, 0x20, 0x40, 0x80));
    EXPECT_EQ(stroke.kind, DrawCall::stroke);
    EXPECT_EQ(stroke.color, CColor(0xaa, 0xbb, 0xcc, 0x00));
    EXPECT_EQ(stroke.lineWidth, 1.5);
    for (const DrawCall& c : context.calls) {
        EXPECT_EQ(c.drawMode, VSTGUI::CDrawMode(VSTGUI::kAntiAliasing));
        EXPECT_EQ(c.transform, CGraphicsTransform(4, 0, 0, 4, 0, 0));
    }
    EXPECT_EQ(context.evenOddFills, 0);
}

TEST(DrawSvg, SubPathsKeepDocumentPointsAndTheirClosedFlags) {
    DocumentBuilder doc(10, 10);
    NSVGshape& s =
        doc.addShape(DocumentBuilder::solid(0xffffffff), DocumentBuilder::solid(0xff000000), 1,
                     {DocumentBuilder::rect(1, 1, 4, 4, true), {{5, 5, 6, 5, 7, 6, 8, 8}, false}});
    s.fillRule = NSVG_FILLRULE_EVENODD; // ignored: always non-zero
    RecordingContext context;
    drawSvg(&context, doc.get(), CRect(0, 0, 10, 10), false, identity);
    ASSERT_EQ(context.calls.size(), 2u);
    for (const DrawCall& c : context.calls) {
        ASSERT_EQ(c.subPaths.size(), 2u);
        EXPECT_TRUE(c.subPaths[0].closed);
        EXPECT_FALSE(c.subPaths[1].closed);
        ASSERT_EQ(c.subPaths[1].points.size(), 4u);
        expectPoint(c.subPaths[1].points[2], 7, 6, 0);
        EXPECT_EQ(c.subPaths[0].points.size(), 13u);
    }
    EXPECT_EQ(context.evenOddFills, 0);
}

TEST(DrawSvg, IncompleteCurvesAreNotRead) {
    DocumentBuilder doc(10, 10);
    // 1 + 3 + 1 points, and a record with none: only the whole curve is used.
    doc.addShape(DocumentBuilder::solid(0xffffffff), DocumentBuilder::none(), 0,
                 {{{0, 0, 1, 1, 2, 2, 3, 3, 9, 9}, false}, {{}, false}});
    RecordingContext context;
    drawSvg(&context, doc.get(), CRect(0, 0, 10, 10), false, identity);
    ASSERT_EQ(context.calls.size(), 1u);
    ASSERT_EQ(context.calls[0].subPaths.size(), 1u);
    EXPECT_EQ(context.calls[0].subPaths[0].points.size(), 4u);
}

TEST(DrawSvg, UnpaintedAndGradientStrokedShapesShowOnlyTheirFills) {
    DocumentBuilder doc(20, 20);
    const float xform[6] = {0.05f, 0, 0, 0.05f, 0, 0};
    NSVGpaint undefinedPaint = DocumentBuilder::none();
    undefinedPaint.type = NSVG_PAINT_UNDEF;
    doc.addShape(DocumentBuilder::none(), undefinedPaint, 2, {DocumentBuilder::rect(0, 0, 5, 5)});
    doc.addShape(undefinedPaint, DocumentBuilder::none(), 2, {DocumentBuilder::rect(0, 0, 5, 5)});
    doc.addShape(
        DocumentBuilder::solid(0xff00ff00),
        doc.gradient(NSVG_PAINT_LINEAR_GRADIENT, xform, {{0xff0000ff, 0}, {0xffff0000, 1}}), 2,
        {DocumentBuilder::rect(5, 5, 15, 15)});
    RecordingContext context;
    drawSvg(&context, doc.get(), CRect(0, 0, 20, 20), false, identity);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_EQ(context.calls[0].kind, DrawCall::fill);
    EXPECT_EQ(context.calls[0].color, CColor(0, 255, 0, 255));
}

TEST(DrawSvg, EmptyDocumentStillSetsAntiAliasing) {
    DocumentBuilder doc(10, 10);
    RecordingContext context;
    context.setDrawMode(VSTGUI::kAliasing | VSTGUI::kNonIntegralMode);
    drawSvg(&context, doc.get(), CRect(0, 0, 10, 10), false, identity);
    EXPECT_TRUE(context.calls.empty());
    EXPECT_EQ(context.getDrawMode(), VSTGUI::CDrawMode(VSTGUI::kAntiAliasing));
}

TEST(DrawSvg, MissingOrSizelessDocumentsDrawNothing) {
    RecordingContext context;
    drawSvg(&context, nullptr, CRect(0, 0, 10, 10), false, identity);
    drawSvg(nullptr, nullptr, CRect(0, 0, 10, 10), false, identity);
    for (auto [w, h] : {std::pair{0.f, 10.f},
                        {10.f, 0.f},
                        {-1.f, 5.f},
                        {std::numeric_limits<float>::quiet_NaN(), 5.f},
                        {std::numeric_limits<float>::infinity(), 5.f}}) {
        DocumentBuilder doc(w, h);
        doc.addShape(DocumentBuilder::solid(0xffffffff), DocumentBuilder::none(), 0,
                     {DocumentBuilder::rect(0, 0, 1, 1)});
        drawSvg(&context, doc.get(), CRect(0, 0, 10, 10), false, identity);
    }
    EXPECT_TRUE(context.calls.empty());
}

// Gradients: the matrix maps the document into gradient space, where a linear
// gradient runs from (0, 0) to (0, 1) and a radial one is the unit circle.
struct LinearCase {
    const char* name;
    float xform[6];
    CRect rect;
    CPoint start, end;
};

class LinearGradient : public testing::TestWithParam<LinearCase> {};

TEST_P(LinearGradient, RunsBetweenTheImagesOfItsEnds) {
    const LinearCase& c = GetParam();
    DocumentBuilder doc(20, 20);
    doc.addShape(doc.gradient(NSVG_PAINT_LINEAR_GRADIENT, c.xform,
                              {{0xff0000ff, 0.f}, {0x80ff0000, 0.25f}, {0xffff0000, 1.f}}),
                 DocumentBuilder::none(), 0, {DocumentBuilder::rect(0, 0, 20, 20)});
    RecordingContext context;
    drawSvg(&context, doc.get(), c.rect, false, identity);
    ASSERT_EQ(context.calls.size(), 1u);
    const DrawCall& call = context.calls[0];
    EXPECT_EQ(call.kind, DrawCall::linearGradient);
    expectPoint(call.start, c.start.x, c.start.y, 1e-5);
    expectPoint(call.end, c.end.x, c.end.y, 1e-5);
    // The gradient path is handed over in view coordinates.
    EXPECT_TRUE(call.transform.isInvariant());
    expectRect(call.viewBounds(), c.rect, 1e-9);
    ASSERT_EQ(call.stops.size(), 3u);
    EXPECT_EQ(call.stops[1].first, 0.25);
    EXPECT_EQ(call.stops[1].second, CColor(0, 0, 255, 0x80));
    EXPECT_EQ(context.evenOddFills, 0);
}

const float nan = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, LinearGradient,
    testing::Values(
        // From (10, 0) to (10, 20) in the document.
        LinearCase{"unitScale", {0.05f, 0, 0, 0.05f, -0.5f, 0}, {0, 0, 20, 20}, {10, 0}, {10, 20}},
        LinearCase{"doubled", {0.05f, 0, 0, 0.05f, -0.5f, 0}, {0, 0, 40, 40}, {20, 0}, {20, 40}},
        // Diagonal from (0, 0) to (20, 20): rotated and scaled gradient space.
        LinearCase{"diagonal",
                   {0.025f, 0.025f, -0.025f, 0.025f, 0, 0},
                   {10, 10, 30, 30},
                   {10, 10},
                   {30, 30}},
        // No inverse: the gradient runs from the document's (0, 0) to (0, 1).
        LinearCase{"singular", {0, 0, 0, 0, 0, 0}, {0, 0, 40, 40}, {0, 0}, {0, 2}},
        LinearCase{"notANumber", {nan, 0, 0, 1, 0, 0}, {0, 0, 40, 40}, {0, 0}, {0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RadialCase {
    const char* name;
    float cx, cy, r;
    CRect rect;
    CPoint center;
    double radius;
};

class RadialGradient : public testing::TestWithParam<RadialCase> {};

TEST_P(RadialGradient, RadiusFollowsTheVerticalScale) {
    const RadialCase& c = GetParam();
    DocumentBuilder doc(20, 20);
    const float xform[6] = {1 / c.r, 0, 0, 1 / c.r, -c.cx / c.r, -c.cy / c.r};
    doc.addShape(
        doc.gradient(NSVG_PAINT_RADIAL_GRADIENT, xform, {{0xffffffff, 0}, {0xff000000, 1}}),
        DocumentBuilder::none(), 0, {DocumentBuilder::rect(0, 0, 20, 20)});
    RecordingContext context;
    drawSvg(&context, doc.get(), c.rect, false, identity);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_EQ(context.calls[0].kind, DrawCall::radialGradient);
    expectPoint(context.calls[0].center, c.center.x, c.center.y, 1e-5);
    EXPECT_NEAR(context.calls[0].radius, c.radius, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RadialGradient,
    testing::Values(RadialCase{"centred", 10, 10, 8, {0, 0, 10, 10}, {5, 5}, 4},
                    RadialCase{"offCentre", 3, 17, 8, {0, 0, 10, 10}, {1.5, 8.5}, 4},
                    RadialCase{"movedRect", 3, 17, 8, {100, 50, 110, 60}, {101.5, 58.5}, 4},
                    RadialCase{"doubled", 3, 17, 2, {0, 0, 40, 40}, {6, 34}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawSvg, SingularRadialGradientStillFills) {
    DocumentBuilder doc(20, 20);
    const float xform[6] = {1, 2, 2, 4, 0, 0};
    doc.addShape(doc.gradient(NSVG_PAINT_RADIAL_GRADIENT, xform, {{0xffffffff, 0}}),
                 DocumentBuilder::none(), 0, {DocumentBuilder::rect(0, 0, 20, 20)});
    RecordingContext context;
    drawSvg(&context, doc.get(), CRect(0, 0, 10, 10), false, identity);
    ASSERT_EQ(context.calls.size(), 1u);
    expectPoint(context.calls[0].center, 0, 0);
    EXPECT_EQ(context.calls[0].radius, 0.5);
}

// The parser's gradient matrix and the drawing agree.
TEST(DrawSvg, ParsedLinearGradientRunsBetweenItsDeclaredPoints) {
    auto image = parse("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
                       "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='10' y1='0' "
                       "x2='10' y2='20'><stop offset='0' stop-color='#ff0000'/>"
                       "<stop offset='1' stop-color='#0000ff'/></linearGradient>"
                       "<rect width='20' height='20' fill='url(#g)'/></svg>");
    ASSERT_TRUE(image);
    RecordingContext context;
    drawSvg(&context, image.get(), CRect(0, 0, 20, 20), false, identity);
    ASSERT_EQ(context.calls.size(), 1u);
    expectPoint(context.calls[0].start, 10, 0, 1e-4);
    expectPoint(context.calls[0].end, 10, 20, 1e-4);
}

TEST(DrawSvg, ParsedRadialGradientHasItsDeclaredRadius) {
    auto image = parse("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
                       "<radialGradient id='g' gradientUnits='userSpaceOnUse' cx='6' cy='9' "
                       "r='8'><stop offset='0' stop-color='#ff0000'/>"
                       "<stop offset='1' stop-color='#0000ff'/></radialGradient>"
                       "<rect width='20' height='20' fill='url(#g)'/></svg>");
    ASSERT_TRUE(image);
    RecordingContext context;
    drawSvg(&context, image.get(), CRect(0, 0, 10, 10), false, identity);
    ASSERT_EQ(context.calls.size(), 1u);
    expectPoint(context.calls[0].center, 3, 4.5, 1e-4);
    EXPECT_NEAR(context.calls[0].radius, 4, 1e-4);
}

// Pixels: what the draw context makes of the calls.
TEST(DrawSvgPixels, LinearGradientShadesFromStartToEnd) {
    auto image = parse("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
                       "<linearGradient id='g' x1='0' y1='0' x2='0' y2='1'>"
                       "<stop offset='0' stop-color='#ff0000'/>"
                       "<stop offset='1' stop-color='#0000ff'/></linearGradient>"
                       "<rect width='20' height='20' fill='url(#g)'/></svg>");
    ASSERT_TRUE(image);
    Canvas canvas(40, 40);
    drawSvg(canvas.get(), image.get(), CRect(0, 0, 40, 40), false, identity);
    const CColor top = canvas.pixel(20, 0), bottom = canvas.pixel(20, 39),
                 mid = canvas.pixel(20, 20);
    EXPECT_GT(top.red, 240);
    EXPECT_LT(top.blue, 15);
    EXPECT_GT(bottom.blue, 240);
    EXPECT_LT(bottom.red, 15);
    EXPECT_NEAR(mid.red, 127, 10);
    EXPECT_NEAR(mid.blue, 127, 10);
}

TEST(DrawSvgPixels, FitLeavesTheMarginsUntouched) {
    FilledDocument doc(100, 50);
    Canvas canvas(200, 200);
    drawSvg(canvas.get(), doc.get(), CRect(0, 0, 200, 200), false, identity);
    EXPECT_EQ(canvas.pixel(100, 45).alpha, 0);
    EXPECT_EQ(canvas.pixel(100, 155).alpha, 0);
    EXPECT_EQ(canvas.pixel(100, 100), CColor(255, 0, 0, 255));
    EXPECT_EQ(canvas.pixel(1, 51), CColor(255, 0, 0, 255));
}

TEST(DrawSvgPixels, GradientStrokeAroundASolidFillShowsOnlyTheFill) {
    auto image = parse("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
                       "<linearGradient id='g'><stop offset='0' stop-color='#0000ff'/>"
                       "<stop offset='1' stop-color='#ff00ff'/></linearGradient><rect x='5' y='5' "
                       "width='10' height='10' "
                       "fill='#00ff00' stroke='url(#g)' stroke-width='4'/></svg>");
    ASSERT_TRUE(image);
    Canvas canvas(40, 40);
    drawSvg(canvas.get(), image.get(), CRect(0, 0, 40, 40), false, identity);
    EXPECT_EQ(canvas.pixel(20, 20), CColor(0, 255, 0, 255));
    EXPECT_EQ(canvas.pixel(20, 9).alpha, 0); // where the stroke would be
    EXPECT_EQ(canvas.pixel(20, 8).alpha, 0);
}

TEST(DrawSvgPixels, OpenSubPathIsStrokedOpen) {
    // Three sides of a square: the fourth (left) side stays unstroked.
    DocumentBuilder doc(20, 20);
    doc.addShape(
        DocumentBuilder::none(), DocumentBuilder::solid(0xffffffff), 2,
        {{{4, 4, 4, 4, 16, 4, 16, 4, 16, 4, 16, 16, 16, 16, 16, 16, 4, 16, 4, 16}, false}});
    DocumentBuilder closed(20, 20);
    closed.addShape(
        DocumentBuilder::none(), DocumentBuilder::solid(0xffffffff), 2,
        {{{4, 4, 4, 4, 16, 4, 16, 4, 16, 4, 16, 16, 16, 16, 16, 16, 4, 16, 4, 16}, true}});
    Canvas open(20, 20), shut(20, 20);
    drawSvg(open.get(), doc.get(), CRect(0, 0, 20, 20), false, identity);
    drawSvg(shut.get(), closed.get(), CRect(0, 0, 20, 20), false, identity);
    EXPECT_EQ(open.pixel(16, 10).alpha, 255);
    EXPECT_EQ(open.pixel(4, 10).alpha, 0);
    EXPECT_EQ(shut.pixel(4, 10).alpha, 255);
}

TEST(DrawSvgPixels, QuarterTurnMovesTheTopBandToTheRight) {
    DocumentBuilder doc(20, 20);
    doc.addShape(DocumentBuilder::solid(0xff0000ff), DocumentBuilder::none(), 0,
                 {DocumentBuilder::rect(0, 0, 20, 4)});
    Canvas canvas(40, 40);
    drawSvg(canvas.get(), doc.get(), CRect(0, 0, 40, 40), false,
            tidewell::rotation(std::numbers::pi / 2));
    EXPECT_EQ(canvas.pixel(37, 20), CColor(255, 0, 0, 255));
    EXPECT_EQ(canvas.pixel(20, 2).alpha, 0);
}

} // namespace
